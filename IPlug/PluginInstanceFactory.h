#pragma once
// The one instance factory of every format binding. Each binding creates
// its plug-in objects only through MakePluginInstance, which the plug-in
// defines once for all builds; it constructs the object under the
// process-wide instance lock, so instances are built one at a time whatever
// threads the host creates them on.
#include "IPlugStructs.h"

#include <mutex>

namespace iplug
{

class IPlugAPIBase;

// The process-wide instance lock: made on first use, destroyed when the
// module unloads. [any thread]
std::mutex& InstanceConstructionLock();

// Allocates and constructs a Plug under the instance lock. When the
// constructor throws, the memory is freed and the lock released before the
// exception goes on. [the host's creating thread]
template <class Plug> Plug* ConstructPluginInstance(const InstanceInfo& info)
{
  std::lock_guard<std::mutex> lock(InstanceConstructionLock());
  return new Plug(info);
}

} // namespace iplug

// Defined by the plug-in: a new plug-in object, made with
// iplug::ConstructPluginInstance. Never null; throws what construction
// throws (the bindings' creation procedures catch it).
iplug::IPlugAPIBase* MakePluginInstance(const iplug::InstanceInfo& info);
