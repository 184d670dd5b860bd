#pragma once
// The exported entry points of a VST3 module. Each bundle compiles
// ModuleEntry.cpp itself (a static library would drop the unreferenced
// entry points) and defines GetPluginFactory.
//
// Linux: ModuleEntry(dlopen handle) and ModuleExit; Windows: InitDll and
// ExitDll. Hosts may call the entry more than once: a counter keeps the
// module entered until the matching last exit. GetPluginFactory returns the
// factory with one reference for the caller. [host's main thread]
#include "../Vst3Base.h"

extern "C"
{
  VST3_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
#if defined(_WIN32)
  VST3_EXPORT bool InitDll();
  VST3_EXPORT bool ExitDll();
#else
  VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
  VST3_EXPORT bool ModuleExit();
#endif
}

namespace Steinberg
{
namespace EntryPoints
{
// Entries not yet matched by an exit.
int entryCount();
// The handle the first entry brought (null on Windows and before entry).
void* handle();
} // namespace EntryPoints
} // namespace Steinberg
