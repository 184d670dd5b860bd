// What is set before the first render call is heard from its first sample
// through the AAX binding, for every case of FirstBlockCases.h:
// - a chunk set before the first render call (as a host opens a session);
// - parameter updates before it (the cases without models);
// - the default headphone of the preferences, which the reset of EffectInit
//   chooses;
// the first two rendered in calls longer than the 512 frames the binding
// starts with, so the first call also resets the plug-in, the last in calls
// of 512 frames.
#include "../../plugin/FirstBlockCases.h"
#include "AAXProductHost.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace aaxtest;
using namespace vztest::firstblock;

constexpr int kCallFrames = 1024;

// The left output of `x` played into both inputs, in calls of callFrames.
std::vector<double> Play(RenderContext& render, const std::vector<double>& x, size_t callFrames = kCallFrames)
{
  std::vector<double> out;
  for (size_t pos = 0; pos < x.size(); pos += callFrames)
  {
    const size_t n = std::min(callFrames, x.size() - pos);
    for (auto& in : render.in)
      for (size_t i = 0; i < n; ++i)
        in[i] = static_cast<float>(x[pos + i]);
    render.Render(static_cast<int>(n));
    out.insert(out.end(), render.out[0].begin(), render.out[0].begin() + long(n));
  }
  return out;
}

void SetChunk(ProductHost& host, const Case& c)
{
  const std::string text = vztest::FramedState(
      StateText(c, [&host](int i) { return std::string(host.product->GetParam(i)->GetParamName()); }));
  ChunkRecord record(0x7A45385A, std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(host.effect->SetChunk(0x7A45385A, record.Get()), AAX_SUCCESS);
  ASSERT_TRUE(host.product->LastStateReadComplete());
}

std::vector<double> Settled(const Case& c)
{
  ProductHost host(static_cast<float>(kRate));
  SetChunk(host, c);
  RenderContext render(*host.effect, kCallFrames);
  Play(render, std::vector<double>(kSettleFrames, 0.0));
  return Play(render, Tone(c.toneHz));
}

const Way kWays[] = {
    {"a chunk set before the first render call", true,
     [](const Case& c)
     {
       ProductHost host(static_cast<float>(kRate));
       SetChunk(host, c);
       RenderContext render(*host.effect, kCallFrames);
       return Play(render, Tone(c.toneHz));
     }},
    {"parameter updates before the first render call", false,
     [](const Case& c)
     {
       ProductHost host(static_cast<float>(kRate));
       for (const auto& [index, value] : Params(c))
       {
         const iplug::IParam* param = host.product->GetParam(index);
         host.effect->UpdateParameterNormalizedValue(std::to_string(index + 1).c_str(),
                                                     param->ToNormalized(param->Constrain(value)),
                                                     AAX_eUpdateSource_Parameter);
       }
       RenderContext render(*host.effect, kCallFrames);
       return Play(render, Tone(c.toneHz));
     }},
};

} // namespace

TEST(AAXFirstBlock, WhatIsSetBeforeTheFirstRenderIsHeardFromIt)
{
  ExpectEveryCaseHeardFromTheStart(kWays, Settled);
}

// EffectInit resets the plug-in, and that reset chooses the default
// headphone of the preferences; the rest comes from the page and the host.
TEST(AAXFirstBlock, TheDefaultHeadphoneChosenInEffectInitIsHeardFromTheFirstRender)
{
  for (const Case& c : Cases())
  {
    if (!c.headphone)
      continue;
    SCOPED_TRACE(c.what);
    const std::string prefs = WriteDefaultHeadphone(vztest::DefaultSettingsFolder(), c.headphone);
    ProductHost host(static_cast<float>(kRate));
    vztest::RemoveFile(prefs);
    ASSERT_EQ(host.product->SelectedHeadphone(), c.headphone);
    auto update = [&host](int index, double value)
    {
      const iplug::IParam* param = host.product->GetParam(index);
      host.effect->UpdateParameterNormalizedValue(std::to_string(index + 1).c_str(),
                                                  param->ToNormalized(param->Constrain(value)),
                                                  AAX_eUpdateSource_Parameter);
    };
    update(kEnableRoomSimulation, c.room ? 1.0 : 0.0);
    if (c.speaker)
      host.product->SelectSpeaker(FindSpeakerByFullName(c.speaker));
    for (const auto& [index, value] : c.params)
      update(index, value);
    RenderContext render(*host.effect, kCallFrames);
    ExpectSettledFromTheStart(Play(render, Tone(c.toneHz), kBlock), Settled(c));
  }
}
