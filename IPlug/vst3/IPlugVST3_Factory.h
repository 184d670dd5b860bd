#pragma once
// The module's plug-in factory: one class, described by the plug-in's VST3
// build (GetVST3ClassDescription) and created by its instance factory
// (MakeVST3Instance, which constructs under the process-wide instance lock).
// GetPluginFactory (ModuleEntry.h) answers the one factory of the process,
// with one more reference on every call after the first. [any thread]
#include "IPlugVST3.h"

namespace iplug
{

struct VST3ClassDescription
{
  const char* vendor;        // factory vendor
  const char* url;
  const char* email;
  const char* name;          // class name
  const char* version;
  const char* subCategories; // "Fx"
  const char* sdkVersion;
  int32_t mfrID;             // four-character codes of the class id
  int32_t uniqueID;
  uint32_t classFlags;
};

// Supplied by the plug-in's VST3 build.
const VST3ClassDescription& GetVST3ClassDescription();
IPlugVST3* MakeVST3Instance();

// The factory's description of the class (built once per process).
const Steinberg::PClassInfo2& VST3ClassInfo();

} // namespace iplug
