// Through the AAX binding (32-bit float buffers), the cases of
// FloatRangeCases.h: blocks of the largest float, then a tone, through the
// room off, the simple room, the ray-traced room and a raised "Headphone
// gain" give finite output samples only.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "../../plugin/FloatRangeCases.h"
#include "AAXProductHost.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace aaxtest;
using namespace vztest::floatrange;

Heard PlayAax(const Case& c, const std::vector<float>& x)
{
  ProductHost host(static_cast<float>(kRate));
  for (const auto& [index, value] : c.params)
  {
    const iplug::IParam* param = host.product->GetParam(index);
    host.effect->UpdateParameterNormalizedValue(std::to_string(index + 1).c_str(),
                                                param->ToNormalized(param->Constrain(value)),
                                                AAX_eUpdateSource_Parameter);
  }
  // The ray-traced room plays its traced reflections from the first call.
  EXPECT_TRUE(host.product->AdvancedRoom().waitUntilIdle(60.0));
  RenderContext render(*host.effect, kBlock);
  Heard heard;
  for (size_t pos = 0; pos < x.size(); pos += kBlock)
  {
    const size_t n = std::min<size_t>(kBlock, x.size() - pos);
    for (auto& in : render.in)
      std::copy(x.begin() + long(pos), x.begin() + long(pos + n), in.begin());
    render.Render(static_cast<int>(n));
    heard.left.insert(heard.left.end(), render.out[0].begin(), render.out[0].begin() + long(n));
    heard.right.insert(heard.right.end(), render.out[1].begin(), render.out[1].begin() + long(n));
  }
  return heard;
}

} // namespace

TEST(AAXFloatRange, TheLargestFloatsInGiveFiniteFloatsOut)
{
  ExpectEveryOutputSampleFinite(PlayAax);
}
