#pragma once
// What the plug-in fuzz targets share: a trap for a broken promise, the
// room tracer replaced, the parameter checks, and (on the headless binding)
// one plug-in per process, made in the sandbox settings folder.
#include "FuzzSandbox.h"
#include "VirizuZividiz2.h"

#include <cmath>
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

// Finishes the trace the constructor (or a reset) started and replaces the
// tracer.
inline void QuietRoom(VirizuZividiz2& plug)
{
  plug.AdvancedRoom().waitUntilIdle(60.0);
  plug.AdvancedRoom().setTraceFunction(&NoTrace);
}

// Every parameter value is a number; with inRange, also inside its range.
inline void CheckParams(VirizuZividiz2& plug, bool inRange)
{
  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* p = plug.GetParam(i);
    Check(std::isfinite(p->Value()));
    if (inRange)
      Check(p->Value() >= p->GetMin() && p->Value() <= p->GetMax());
  }
}

// What the plug-in saves it restores (load answers true), and a restored
// state saves unchanged. The first restore of its own state settles the
// bands of the named headphone (they follow the model, not the saved
// values); from then on the state goes round unchanged.
template <class Save, class Load> void CheckStateRoundTrip(Save&& save, Load&& load)
{
  Check(load(save()));
  const auto settled = save();
  Check(load(settled));
  Check(save() == settled);
}

#if !defined(VZ_API_VST3) && !defined(VZ_API_AAX)
// One plug-in per process with its editor closed, as a host restoring a
// project has it: no page documents are built. The trace the constructor
// started is finished before the first input. (The targets on the format
// bindings make their instance as their host does.)
inline VirizuZividiz2& Plugin()
{
  TheSandbox();
  static std::unique_ptr<VirizuZividiz2> plug = []
  {
    std::unique_ptr<VirizuZividiz2> p(MakePluginInstance());
    QuietRoom(*p);
    p->Prepare(48000.0, 256);
    p->AdvancedRoom().waitUntilIdle(60.0);
    return p;
  }();
  return *plug;
}
#endif
} // namespace vzfuzz
