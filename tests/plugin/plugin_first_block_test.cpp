// What is set before the first block is heard from its first sample, on the
// headless binding (the renderer's), for every case of FirstBlockCases.h:
// - given by host parameters and the page's headphone and speaker choices;
// - given by a restored state;
// - given by a state restored after a reset, once audio has played (a new
//   block length, and a reset that changes nothing);
// - a default headphone of the preferences, applied by the first reset;
// and a value changed while audio plays still glides over 0.1 s.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "FirstBlockCases.h"
#include "PluginTestHelpers.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vztest::firstblock;
using Plugin = std::unique_ptr<VirizuZividiz2>;

// The left output of `x` played into both inputs.
std::vector<double> Play(VirizuZividiz2& plug, const std::vector<double>& x)
{
  std::vector<double> outL, outR;
  vztest::RenderSignal(plug, x, x, outL, outR, kBlock);
  return outL;
}

// As a host and the page give them: the room switch and the case's own
// parameters from the host, the models from the page (tags 103 and 105).
void GiveAsHostAndPage(VirizuZividiz2& plug, const Case& c)
{
  vztest::HostSet(plug, kEnableRoomSimulation, c.room ? 1.0 : 0.0);
  if (c.headphone)
    plug.SelectHeadphone(gHeadphoneModels.FindByFullName(c.headphone));
  if (c.speaker)
    plug.SelectSpeaker(FindSpeakerByFullName(c.speaker));
  for (const auto& [index, value] : c.params)
    vztest::HostSet(plug, index, value);
}

void GiveAsState(VirizuZividiz2& plug, const Case& c)
{
  const std::string chunk = vztest::FramedState(
      StateText(c, [&plug](int i) { return std::string(plug.GetParam(i)->GetParamName()); }));
  ASSERT_GT(plug.LoadState(chunk.data(), static_cast<int>(chunk.size())), 0);
  ASSERT_TRUE(plug.LastStateReadComplete());
}

// The case's tone through an instance given the same settings whose glides
// have run out on silence.
std::vector<double> Settled(const Case& c)
{
  Plugin plug = vztest::MakePlugin(kRate, kBlock);
  GiveAsHostAndPage(*plug, c);
  Play(*plug, std::vector<double>(kSettleFrames, 0.0));
  return Play(*plug, Tone(c.toneHz));
}

const Way kWays[] = {
    {"host parameters and the page", true,
     [](const Case& c)
     {
       Plugin plug = vztest::MakePlugin(kRate, kBlock);
       GiveAsHostAndPage(*plug, c);
       return Play(*plug, Tone(c.toneHz));
     }},
    {"a restored state", true,
     [](const Case& c)
     {
       Plugin plug = vztest::MakePlugin(kRate, kBlock);
       GiveAsState(*plug, c);
       return Play(*plug, Tone(c.toneHz));
     }},
    {"a state restored after a reset to a new block length", true,
     [](const Case& c)
     {
       Plugin plug = vztest::MakePlugin(kRate, kBlock);
       Play(*plug, std::vector<double>(2400, 0.0));
       plug->Prepare(kRate, kBlock / 2);
       GiveAsState(*plug, c);
       return Play(*plug, Tone(c.toneHz));
     }},
    {"a state restored after a reset that changes nothing", true,
     [](const Case& c)
     {
       Plugin plug = vztest::MakePlugin(kRate, kBlock);
       Play(*plug, std::vector<double>(2400, 0.0));
       plug->Prepare(kRate, kBlock);
       GiveAsState(*plug, c);
       return Play(*plug, Tone(c.toneHz));
     }},
};

} // namespace

TEST(PluginFirstBlock, WhatIsSetBeforeTheFirstBlockIsHeardFromIt)
{
  ExpectEveryCaseHeardFromTheStart(kWays, Settled);
}

// The default headphone of the preferences is chosen by the first reset
// (Prepare), before any block.
TEST(PluginFirstBlock, TheDefaultHeadphoneIsHeardFromTheFirstBlock)
{
  for (const Case& c : Cases())
  {
    if (!c.headphone)
      continue;
    SCOPED_TRACE(c.what);
    const std::string prefs = WriteDefaultHeadphone(vztest::DefaultSettingsFolder(), c.headphone);
    Plugin plug(MakePluginInstance());
    vztest::RemoveFile(prefs);
    ASSERT_GE(plug->PendingHeadphoneIndex(), 0);
    plug->Prepare(kRate, kBlock);
    ASSERT_EQ(plug->SelectedHeadphone(), c.headphone);
    vztest::HostSet(*plug, kEnableRoomSimulation, c.room ? 1.0 : 0.0);
    if (c.speaker)
      plug->SelectSpeaker(FindSpeakerByFullName(c.speaker));
    for (const auto& [index, value] : c.params)
      vztest::HostSet(*plug, index, value);
    ExpectSettledFromTheStart(Play(*plug, Tone(c.toneHz)), Settled(c));
  }
}

// Once audio plays, a change glides over 0.1 s as it always has: a band cut
// from -20 dB to 0 dB is on its way 10-20 ms after the change, and there
// from 0.1 s on.
TEST(PluginFirstBlock, AChangeWhileAudioPlaysStillGlides)
{
  const Case cut = Cases()[0];
  Plugin plug = vztest::MakePlugin(kRate, kBlock);
  GiveAsHostAndPage(*plug, cut);
  const std::vector<double> tone = Tone(1000.0, 4 * kToneFrames);
  const std::vector<double> before =
      Play(*plug, std::vector<double>(tone.begin(), tone.begin() + 2 * kToneFrames));
  const double cutDb = WindowDb(std::vector<double>(before.end() - kToneFrames, before.end()), 0);

  vztest::HostSet(*plug, EqParamIndex(0, kEqGain), 0.0);
  const std::vector<double> after =
      Play(*plug, std::vector<double>(tone.begin() + 2 * kToneFrames, tone.end()));
  const double openDb = 20.0 * std::log10(kToneAmplitude / std::sqrt(2.0));
  EXPECT_NEAR(cutDb, openDb - 20.0, kToleranceDb);
  const double early = WindowDb(after, 1); // 11-21 ms after the change
  EXPECT_GT(early, cutDb + 1.0);
  EXPECT_LT(early, openDb - 1.0);
  for (int w = 10; w < 2 * kWindows; ++w) // from 0.1 s on
    EXPECT_NEAR(WindowDb(after, w), openDb, kToleranceDb) << "window from " << 1 + 10 * w << " ms";
}
