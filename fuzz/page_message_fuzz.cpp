// Fuzzes the plug-in's page message handler with every tag it knows (and
// some it does not), in a sandbox settings folder: presets are saved, loaded
// and deleted, preferences and custom headphone files written under names
// taken from the data. Nothing may throw out of the handler, and no file may
// appear outside the settings folder (checked at exit).
//
// Input: one byte choosing the tag, then the payload (sent as it is, NUL
// bytes included, so the handler's own cut at the first NUL is exercised).
// Every 64th input also runs an idle tick, so finished scans deliver lists.
#include "FuzzPlugin.h"
#include "MessageTags.h"
#include "VirizuZividiz2.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
using vzfuzz::Check;
using vzfuzz::Plugin;

constexpr int kTags[] = {kSaveCustomHeadphone,
                         kSaveRoomPreset,
                         kLoadRoomPreset,
                         kDeleteRoomPreset,
                         kRoomPresetsList,
                         kSetDefaultRoomPreset,
                         kSetDefaultHeadphone,
                         kUIReady,
                         kSelectHeadphone,
                         kSelectSpeaker,
                         kUpdatePreferences,
                         kResizeEditor,
                         0,
                         -1,
                         5,
                         1000};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 16))
    return 0;
  static unsigned count = 0;
  VirizuZividiz2& plug = Plugin();
  const int tag = kTags[data[0] % (sizeof(kTags) / sizeof(kTags[0]))];
  Check(plug.HandleUIMessage(tag, -1, static_cast<int>(size - 1), size > 1 ? data + 1 : nullptr));
  if (++count % 64 == 0)
    plug.PumpIdle();
  for (int i = 0; i < kParamCount; ++i)
    Check(std::isfinite(plug.GetParam(i)->Value()));
  Check(plug.GetEditorWidth() >= 0 && plug.GetEditorWidth() <= 2400);
  return 0;
}
