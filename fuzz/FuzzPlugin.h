#pragma once
// What the plug-in fuzz targets share: a trap for a broken promise, and one
// plug-in per process, made in the sandbox settings folder.
#include "FuzzSandbox.h"
#include "VirizuZividiz2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vzfuzz
{
inline void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// The ray-traced room's trace, replaced: an input never waits for or
// competes with a trace on the worker thread (the readers fuzzed here only
// configure the room; tracing has tests of its own).
inline bool NoTrace(AdvancedRoomSimulator&, const RoomTraceSettings&, ReflectionSet&, std::vector<RayBounce>&,
                    int32_t&, uint64_t)
{
  return false;
}

// One plug-in per process with its editor closed, as a host restoring a
// project has it: no page documents are built. The trace the constructor
// started is finished before the first input.
inline VirizuZividiz2& Plugin()
{
  TheSandbox();
  static std::unique_ptr<VirizuZividiz2> plug = []
  {
    std::unique_ptr<VirizuZividiz2> p(MakePluginInstance());
    p->AdvancedRoom().waitUntilIdle(60.0);
    p->AdvancedRoom().setTraceFunction(&NoTrace);
    p->Prepare(48000.0, 256);
    p->AdvancedRoom().waitUntilIdle(60.0);
    return p;
  }();
  return *plug;
}
} // namespace vzfuzz
