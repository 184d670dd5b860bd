// Through the VST3 binding with 32-bit processing, the cases of
// FloatRangeCases.h: blocks of the largest float, then a tone, through the
// room off, the simple room, the ray-traced room and a raised "Headphone
// gain" give finite output samples only.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "../../plugin/FloatRangeCases.h"
#include "Vst3TestPlugin.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using namespace vztest;
using namespace vztest::floatrange;

Heard PlayVst3(const Case& c, const std::vector<float>& x)
{
  LinkedPlugin p;
  p.Start(kRate, kBlock, kSample32);
  StereoBlock<float> block(kBlock);
  // The case's parameters arrive with a silent block; the ray-traced room
  // then finishes its trace before the input plays.
  IPtr<ParameterChanges> changes(new ParameterChanges, false);
  for (const auto& [index, value] : c.params)
  {
    const iplug::IParam* param = p.product->GetParam(index);
    changes->add(static_cast<ParamID>(index), 0, param->ToNormalized(param->Constrain(value)));
  }
  ProcessData first = block.Data(kBlock, changes.get());
  EXPECT_EQ(p.hosted->processor()->process(first), kResultOk);
  EXPECT_TRUE(p.product->AdvancedRoom().waitUntilIdle(60.0));

  Heard heard;
  for (size_t pos = 0; pos < x.size(); pos += kBlock)
  {
    const size_t n = std::min<size_t>(kBlock, x.size() - pos);
    for (auto& in : block.in)
      std::copy(x.begin() + long(pos), x.begin() + long(pos + n), in.begin());
    ProcessData d = block.Data(static_cast<int>(n));
    EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
    heard.left.insert(heard.left.end(), block.out[0].begin(), block.out[0].begin() + long(n));
    heard.right.insert(heard.right.end(), block.out[1].begin(), block.out[1].begin() + long(n));
  }
  return heard;
}

} // namespace

TEST(Vst3FloatRange, TheLargestFloatsInGiveFiniteFloatsOut)
{
  ExpectEveryOutputSampleFinite(PlayVst3);
}
