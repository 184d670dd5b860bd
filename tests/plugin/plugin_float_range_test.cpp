// On the headless binding with 32-bit float buffers, the cases of
// FloatRangeCases.h: blocks of the largest float, then a tone, through the
// room off, the simple room, the ray-traced room and a raised "Headphone
// gain" give finite output samples only.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "FloatRangeCases.h"
#include "PluginTestHelpers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
using namespace vztest::floatrange;

Heard PlayHeadless(const Case& c, const std::vector<float>& x)
{
  std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
  EXPECT_TRUE(plug->Prepare(kRate, kBlock));
  for (const auto& [index, value] : c.params)
    vztest::HostSet(*plug, index, value);
  // The ray-traced room plays its traced reflections from the first block.
  EXPECT_TRUE(plug->AdvancedRoom().waitUntilIdle(60.0));
  Heard heard{std::vector<float>(x.size()), std::vector<float>(x.size())};
  std::vector<float> inL(x), inR(x);
  for (size_t pos = 0; pos < x.size(); pos += kBlock)
  {
    const int n = static_cast<int>(std::min<size_t>(kBlock, x.size() - pos));
    float* in[2] = {inL.data() + pos, inR.data() + pos};
    float* out[2] = {heard.left.data() + pos, heard.right.data() + pos};
    plug->ProcessBlock(in, 2, out, 2, n);
  }
  return heard;
}

} // namespace

TEST(PluginFloatRange, TheLargestFloatsInGiveFiniteFloatsOut)
{
  ExpectEveryOutputSampleFinite(PlayHeadless);
}
