// Fuzzes the plug-in's page message handler with every tag it knows (and
// some it does not), in a sandbox settings folder: presets are saved, loaded
// and deleted, preferences and custom headphone files written under names
// taken from the data. Nothing may throw out of the handler, and no file may
// appear outside the settings folder (checked at exit).
//
// Input: one byte choosing the tag (FuzzInputs.h), then the payload (sent as it is, NUL
// bytes included, so the handler's own cut at the first NUL is exercised).
// Every 64th input also runs an idle tick. The editor is closed (FuzzPlugin.h),
// so no page documents are built; every 1024th input empties the settings
// folder and puts the built-in headphone table back.
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "HeadphoneTable.h"
#include "VirizuZividiz2.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using vzfuzz::Check;
using vzfuzz::Plugin;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 16))
    return 0;
  static unsigned count = 0;
  VirizuZividiz2& plug = Plugin();
  const int tag = vzfuzz::kPageMessageTags[data[0] % vzfuzz::kPageMessageTagCount];
  // The headphone table and the folder as the run started, now and then:
  // every input would otherwise search and list what all before it added.
  static const std::vector<HeadphoneModel> builtIn = gHeadphoneModels.Snapshot();
  if (++count % 1024 == 0)
  {
    vzfuzz::TheSandbox().ClearSettings();
    gHeadphoneModels.Reset(std::vector<HeadphoneModel>(builtIn));
  }
  const bool handled = plug.HandleUIMessage(tag, -1, static_cast<int>(size - 1), size > 1 ? data + 1 : nullptr);
  Check(handled);
  if (count % 64 == 0)
    plug.PumpIdle();
  for (int i = 0; i < kParamCount; ++i)
    Check(std::isfinite(plug.GetParam(i)->Value()));
  Check(plug.GetEditorWidth() >= 0 && plug.GetEditorWidth() <= 2400);
  return 0;
}
