// Fuzzes the plug-in's state reader (ReadState, then AfterStateLoaded) with
// arbitrary chunks at arbitrary start positions, in a sandbox settings
// folder, with the editor closed and the room tracer replaced (FuzzPlugin.h).
//
// Input: two bytes of start position (little-endian, signed), then the chunk.
// Checks after every load: the result is -1 or lies within the chunk, every
// parameter value is finite and inside its range, and what the plug-in then
// writes it reads back to the same values.
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "VirizuZividiz2.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
using vzfuzz::Check;
using vzfuzz::Plugin;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < vzfuzz::kStateStartBytes || size > (1u << 20))
    return 0;
  VirizuZividiz2& plug = Plugin();
  const int16_t start = static_cast<int16_t>(data[0] | (data[1] << 8));
  iplug::StateChunk chunk;
  chunk.Append(data + vzfuzz::kStateStartBytes, static_cast<int>(size - vzfuzz::kStateStartBytes));
  const int pos = plug.ReadState(chunk, start);
  Check(pos == -1 || (pos >= 4 && pos <= chunk.GetSize()));
  // The reselection and the write-back read and write a whole state (with
  // the headphone's picture): every 16th input, so the reader gets the time.
  static unsigned count = 0;
  if (++count % 16 != 0)
  {
    vzfuzz::CheckParams(plug, false);
    return 0;
  }
  plug.AfterStateLoaded();
  vzfuzz::CheckParams(plug, true);

  double before[kParamCount];
  for (int i = 0; i < kParamCount; ++i)
    before[i] = plug.GetParam(i)->Value();
  iplug::StateChunk again;
  Check(plug.WriteState(again));
  Check(plug.ReadState(again, 0) == again.GetSize());
  for (int i = 0; i < kParamCount; ++i)
    Check(plug.GetParam(i)->Value() == before[i]);
  return 0;
}
