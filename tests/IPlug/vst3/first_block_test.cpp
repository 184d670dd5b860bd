// What is set before the first block is heard from its first sample through
// the VST3 binding, for every case of FirstBlockCases.h:
// - a state restored into a new instance before setActive/setProcessing (as
//   a host loads a session), and after them;
// - a state restored while processing is switched off, after audio played;
// - parameter changes in the first block's queue (the cases without models).
#include "../../plugin/FirstBlockCases.h"
#include "StateTexts.h"
#include "Vst3TestPlugin.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vztest;
using namespace vztest::firstblock;

// The left output of `x` played into both inputs in blocks of kBlock; the
// first block brings `changes`.
std::vector<double> Play(LinkedPlugin& p, const std::vector<double>& x, IParameterChanges* changes = nullptr)
{
  StereoBlock<double> block(kBlock);
  std::vector<double> out;
  for (size_t pos = 0; pos < x.size(); pos += kBlock)
  {
    const size_t n = std::min<size_t>(kBlock, x.size() - pos);
    for (auto& in : block.in)
      std::copy(x.begin() + long(pos), x.begin() + long(pos + n), in.begin());
    ProcessData d = block.Data(static_cast<int>(n), pos == 0 ? changes : nullptr);
    EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
    out.insert(out.end(), block.out[0].begin(), block.out[0].begin() + long(n));
  }
  return out;
}

// The component state a host saved with the case's settings (bypass off).
std::vector<uint8> SavedState(LinkedPlugin& p, const Case& c)
{
  std::string bytes =
      FramedState(StateText(c, [&p](int i) { return std::string(p.product->GetParam(i)->GetParamName()); }));
  bytes.append(4, '\0');
  return std::vector<uint8>(bytes.begin(), bytes.end());
}

void Restore(LinkedPlugin& p, const Case& c)
{
  ASSERT_EQ(LoadState(p.hosted->component(), SavedState(p, c)), kResultOk);
  ASSERT_TRUE(p.product->LastStateReadComplete());
}

std::vector<double> Settled(const Case& c)
{
  LinkedPlugin p;
  p.Start(kRate, kBlock);
  Restore(p, c);
  Play(p, std::vector<double>(kSettleFrames, 0.0));
  return Play(p, Tone(c.toneHz));
}

const Way kWays[] = {
    {"a state restored before activation", true,
     [](const Case& c)
     {
       LinkedPlugin p;
       Restore(p, c);
       p.Start(kRate, kBlock);
       return Play(p, Tone(c.toneHz));
     }},
    {"a state restored after activation", true,
     [](const Case& c)
     {
       LinkedPlugin p;
       p.Start(kRate, kBlock);
       Restore(p, c);
       return Play(p, Tone(c.toneHz));
     }},
    {"a state restored while processing is off, after audio played", true,
     [](const Case& c)
     {
       LinkedPlugin p;
       p.Start(kRate, kBlock);
       Play(p, std::vector<double>(2400, 0.0));
       p.hosted->stopProcessing();
       Restore(p, c);
       p.Start(kRate, kBlock);
       return Play(p, Tone(c.toneHz));
     }},
    {"parameter changes in the first block's queue", false,
     [](const Case& c)
     {
       LinkedPlugin p;
       p.Start(kRate, kBlock);
       IPtr<ParameterChanges> changes(new ParameterChanges, false);
       for (const auto& [index, value] : Params(c))
       {
         const iplug::IParam* param = p.product->GetParam(index);
         changes->add(static_cast<ParamID>(index), 0, param->ToNormalized(param->Constrain(value)));
       }
       return Play(p, Tone(c.toneHz), changes.get());
     }},
};

} // namespace

TEST(Vst3FirstBlock, WhatIsSetBeforeTheFirstBlockIsHeardFromIt)
{
  ExpectEveryCaseHeardFromTheStart(kWays, Settled);
}
