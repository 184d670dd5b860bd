// Headphone selection: no headphone (-1, or a position past the table) gives gain 0 and ten flat bands off,
// shapes kept, "None Flat", an empty picture. A profile sets gain and bands; Q of 0 / NaN / 12 gives 0.1 / 1
// / 8, an unknown filter type keeps the shape, a -25 dB preamp gives -20 dB. Selection reports to the host
// and sends every parameter value, the curve (tag 3, 1998 values) and the picture (tag 4). The curve is all
// zeros with every band off and follows "Headphone correction amount". The page's messages: tag 103 takes a
// whole number of the list ("12", "-1"; "12abc" and "" select nothing); tag 105 "-1" plays no speaker at 0 dB
// (not at the last speaker's preamp) and sends nothing. A fresh instance without preferences has nothing
// selected and no pending headphone.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "MessageTags.h"
#include "PageCallDecoder.h"
#include "PluginTestHelpers.h"
#include "RenderJob.h"
#include "SpeakerTable.h"

#include <gtest/gtest.h>
#include <map>
#include <limits>
#include <nlohmann/json.hpp>

using vztest::HostSet;
using vztest::MakePlugin;

namespace
{
std::vector<iplug::PageCall> Calls(VirizuZividiz2& plug, int msgTag)
{
  std::vector<iplug::PageCall> out;
  for (const auto& c : iplug::DecodePageCalls(plug.WebView().EvaluatedScripts()))
    if (c.kind == iplug::PageCall::kSAMFD && c.msgTag == msgTag)
      out.push_back(c);
  return out;
}
} // namespace

TEST(PluginSelection, NoHeadphone)
{
  const int pastEnd = gHeadphoneModels.Size() + 5;
  for (int position : {-1, pastEnd})
  {
    auto plug = MakePlugin();
    EXPECT_EQ(plug->SelectedHeadphone(), "");
    EXPECT_EQ(plug->PendingHeadphoneIndex(), -1);
    plug->OpenEditor();
    HostSet(*plug, EqParamIndex(4, kEqShape), 8);
    HostSet(*plug, EqParamIndex(4, kEqOnOff), 1);
    HostSet(*plug, kHeadphoneGain, 5.0);
    plug->WebView().ClearRecords();
    plug->SelectHeadphone(position);
    EXPECT_EQ(plug->SelectedHeadphone(), "None Flat");
    EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneGain)->Value(), 0.0);
    for (int b = 0; b < 10; ++b)
    {
      EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(b, kEqOnOff))->Value(), 0.0);
      EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(b, kEqFreq))->Value(), 1000.0);
      EXPECT_NEAR(plug->GetParam(EqParamIndex(b, kEqQ))->Value(), 0.7, 1e-12);
      EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(b, kEqGain))->Value(), 0.0);
      EXPECT_FALSE(plug->HeadphoneEq().band(b).isEnabled());
    }
    EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(4, kEqShape))->Value(), 8.0);
    const auto images = Calls(*plug, kHeadphoneImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].bytes.empty());
    const auto curves = Calls(*plug, kHeadphoneResponse);
    ASSERT_EQ(curves.size(), 1u);
    const auto curve = nlohmann::json::parse(curves[0].Text());
    ASSERT_EQ(curve.size(), 1998u);
    for (const auto& v : curve)
      ASSERT_EQ(v.get<double>(), 0.0);
    plug->CloseEditor();
  }
}

TEST(PluginSelection, ProfileValuesAndClamps)
{
  HeadphoneModel m;
  m.brand = "Test";
  m.model = "Clamps";
  m.preamp = -25.0f;
  for (int b = 0; b < 10; ++b)
    m.filters[size_t(b)] = EqPoint{true, kEqPointPeak, 100 * (b + 1), 0.5f * b, 1.5f};
  m.filters[0].q = 0.0f;
  m.filters[1].q = std::numeric_limits<float>::quiet_NaN();
  m.filters[2].q = 12.0f;
  m.filters[3].type = 3;
  m.filters[4].type = kEqPointLowShelf;
  m.filters[5].type = kEqPointHighShelf;
  m.filters[6].enabled = false;
  const int index = gHeadphoneModels.AddOrReplace(m);

  auto plug = MakePlugin();
  plug->OpenEditor();
  HostSet(*plug, EqParamIndex(3, kEqShape), 5);
  const int reportsBefore = plug->HostReports();
  plug->WebView().ClearRecords();
  plug->SelectHeadphone(index);

  EXPECT_EQ(plug->SelectedHeadphone(), "Test Clamps");
  EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneGain)->Value(), -20.0);
  EXPECT_NEAR(plug->GetParam(EqParamIndex(0, kEqQ))->Value(), 0.1, 1e-12);
  EXPECT_NEAR(plug->GetParam(EqParamIndex(1, kEqQ))->Value(), 1.0, 1e-12);
  EXPECT_NEAR(plug->GetParam(EqParamIndex(2, kEqQ))->Value(), 8.0, 1e-12);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(3, kEqShape))->Value(), 5.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(4, kEqShape))->Value(), 6.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(5, kEqShape))->Value(), 8.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(0, kEqShape))->Value(), 4.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(7, kEqFreq))->Value(), 800.0);
  EXPECT_NEAR(plug->GetParam(EqParamIndex(9, kEqGain))->Value(), 4.5, 1e-12);
  EXPECT_EQ(plug->HeadphoneEq().band(7).getFrequency(), 800);
  EXPECT_NEAR(plug->HeadphoneEq().band(9).getGain(), 4.5, 1e-6);
  EXPECT_FALSE(plug->HeadphoneEq().band(6).isEnabled());
  EXPECT_TRUE(plug->HeadphoneEq().band(5).isEnabled());
  // 51 parameters less the shape of the unknown filter type, each reported once.
  EXPECT_EQ(plug->HostReports() - reportsBefore, 50);

  std::map<int, int> values; // parameter index -> values pushed to the page
  for (const auto& c : iplug::DecodePageCalls(plug->WebView().EvaluatedScripts()))
    if (c.kind == iplug::PageCall::kSPVFD)
      ++values[c.index];
  EXPECT_EQ(values, vztest::EveryParamOnce());
  EXPECT_EQ(Calls(*plug, kHeadphoneResponse).size(), 1u);
  EXPECT_EQ(Calls(*plug, kHeadphoneImage).size(), 1u);

  // Half the correction: the parameters keep the profile, the curve halves.
  nlohmann::json full, half;
  plug->MakeHeadphoneResponse(full);
  HostSet(*plug, kHeadphoneCorrectionAmount, 50.0);
  plug->MakeHeadphoneResponse(half);
  EXPECT_NEAR(plug->GetParam(EqParamIndex(9, kEqGain))->Value(), 4.5, 1e-12);
  EXPECT_NEAR(plug->HeadphoneEq().band(9).getGain(), 2.25, 1e-6);
  double fullAt = full[98].get<double>(); // 1000 Hz
  double halfAt = half[98].get<double>();
  EXPECT_GT(std::fabs(fullAt), 0.5);
  EXPECT_NEAR(halfAt, fullAt / 2.0, 0.05 * std::fabs(fullAt));
  plug->CloseEditor();
}

TEST(PluginSelection, PageMessagesSelectModels)
{
  auto plug = MakePlugin();
  std::string name0, name12, brand, model;
  ASSERT_TRUE(gHeadphoneModels.GetName(12, brand, model));
  name12 = brand + " " + model;
  ASSERT_TRUE(gHeadphoneModels.GetName(0, brand, model));
  name0 = brand + " " + model;

  vzrender::PostTaggedPageMessage(*plug, kSelectHeadphone, "12");
  EXPECT_EQ(plug->SelectedHeadphone(), name12);
  // Only a whole number of the list selects: a typo selects nothing rather
  // than the wrong correction.
  vzrender::PostTaggedPageMessage(*plug, kSelectHeadphone, "12abc");
  EXPECT_EQ(plug->SelectedHeadphone(), name12);
  vzrender::PostTaggedPageMessage(*plug, kSelectHeadphone, "");
  EXPECT_EQ(plug->SelectedHeadphone(), name12);
  vzrender::PostTaggedPageMessage(*plug, kSelectHeadphone, "0");
  EXPECT_EQ(plug->SelectedHeadphone(), name0);
  vzrender::PostTaggedPageMessage(*plug, kSelectHeadphone, "-1");
  EXPECT_EQ(plug->SelectedHeadphone(), "None Flat");

  // Speakers: the audio thread applies the choice with its next block.
  const int ns10 = FindSpeakerByFullName("Yamaha NS10");
  vzrender::PostTaggedPageMessage(*plug, kSelectSpeaker, std::to_string(ns10));
  EXPECT_EQ(plug->SelectedSpeaker(), "Yamaha NS10");
  std::vector<double> sig(64, 0.1), outL, outR;
  vztest::RenderSignal(*plug, sig, sig, outL, outR, 64);
  const double ns10Gain = plug->SpeakerGain();
  EXPECT_NEAR(ns10Gain, std::exp(gSpeakerModels[size_t(ns10)].preamp * VirizuZividiz2::kDbToNeper), 1e-12);
  EXPECT_TRUE(plug->SpeakerEq().band(0).isEnabled() == gSpeakerModels[size_t(ns10)].filters[0].enabled);

  plug->OpenEditor();
  plug->WebView().ClearRecords();
  vzrender::PostTaggedPageMessage(*plug, kSelectSpeaker, "-1");
  EXPECT_TRUE(plug->WebView().EvaluatedScripts().empty());
  EXPECT_EQ(plug->SelectedSpeaker(), "None Flat");
  vztest::RenderSignal(*plug, sig, sig, outL, outR, 64);
  EXPECT_DOUBLE_EQ(plug->SpeakerGain(), 1.0); // no speaker plays at 0 dB, not at the NS10's level
  EXPECT_FLOAT_EQ(plug->PendingSpeakerCopy().preamp, 0.0f);
  for (int b = 0; b < 12; ++b)
    EXPECT_FALSE(plug->SpeakerEq().band(b).isEnabled());

  // An index outside the speaker table changes nothing.
  vzrender::PostTaggedPageMessage(*plug, kSelectSpeaker, "99");
  EXPECT_EQ(plug->SelectedSpeaker(), "None Flat");
  plug->CloseEditor();
}
