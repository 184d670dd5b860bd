// What "None Flat" plays as the speaker, heard through the plug-in as a host runs it (a sine at 200 Hz, 1 kHz
// and 4 kHz in a dry room, blocks running all along): the level of a fresh instance, whatever speaker played
// before it. Chosen with the page's message after each of five speakers; loaded from a room preset that names
// no speaker ("None Flat", or the empty name a save writes when none was ever chosen) after the quietest, the
// loudest and another speaker. A state saved with no speaker after browsing the speakers goes round: a new
// instance restoring it saves the same bytes, plays from its first sample the samples of an instance that
// never had a speaker, and plays what the saving instance played, as does the saving instance restoring it
// after choosing the NS10. A state naming a speaker this list lacks, restored where another speaker played
// (or None after one), plays as in a fresh instance.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"
#include "StateTexts.h"
#include "userfiles/SandboxFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using vztest::HostSet;
using vztest::MakePlugin;
using vztest::PostTagged;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr std::array<double, 3> kProbeHz = {200.0, 1000.0, 4000.0};
// Far below the smallest preamp a speaker has (0.57 dB), far above what a
// settled sine's level varies by.
constexpr double kSameLevelDb = 0.01;

using Levels = std::array<double, 3>;

// A sine at each probe frequency at once through the plug-in, block after
// block as a host runs it, its stream going on from what came before: the
// gain in dB from input to left output at each, over 50 ms (whole periods of
// each) once 0.15 s have settled (a band's glide takes 0.1 s).
Levels Plays(VirizuZividiz2& plug)
{
  const size_t settle = static_cast<size_t>(0.15 * kRate);
  const size_t window = static_cast<size_t>(0.05 * kRate);
  std::vector<double> in(settle + window, 0.0), outL, outR;
  for (size_t i = 0; i < in.size(); ++i)
    for (double hz : kProbeHz)
      in[i] += 0.25 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate);
  vztest::RenderSignal(plug, in, in, outL, outR, kBlock);
  const std::vector<double> x(in.begin() + static_cast<long>(settle), in.end());
  const std::vector<double> y(outL.begin() + static_cast<long>(settle), outL.end());
  Levels out{};
  for (size_t k = 0; k < kProbeHz.size(); ++k)
    out[k] = vztest::MagnitudeDb(y, kProbeHz[k], kRate) - vztest::MagnitudeDb(x, kProbeHz[k], kRate);
  return out;
}

std::string Text(const Levels& l)
{
  char s[96];
  std::snprintf(s, sizeof s, "%.2f / %.2f / %.2f dB", l[0], l[1], l[2]);
  return s;
}

// `what` plays `got` where `want` (what `wanted` plays) is due.
void ExpectSameLevels(const Levels& got, const Levels& want, const std::string& what,
                      const char* wanted = "a fresh instance")
{
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(got[k], want[k], kSameLevelDb)
        << what << " plays " << Text(got) << ", " << wanted << " " << Text(want);
}

// A fresh instance in a dry room, as a host prepares it.
std::unique_ptr<VirizuZividiz2> DryRoom()
{
  auto plug = MakePlugin(kRate, kBlock);
  HostSet(*plug, kRoomAmbience, 0.0);
  return plug;
}

// What a fresh instance in a dry room plays, no speaker ever chosen.
Levels NoSpeakerAtTheStart()
{
  auto plug = DryRoom();
  return Plays(*plug);
}

void ChooseSpeaker(VirizuZividiz2& plug, const std::string& fullName)
{
  const int row = fullName == VirizuZividiz2::kNoModelName ? -1 : FindSpeakerByFullName(fullName);
  ASSERT_TRUE(row >= 0 || fullName == VirizuZividiz2::kNoModelName) << fullName;
  PostTagged(plug, kSelectSpeaker, std::to_string(row));
  ASSERT_EQ(plug.SelectedSpeaker(), fullName);
}

std::vector<double> Sine(double hz, int frames)
{
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = 0.5 * std::sin(2.0 * M_PI * hz * i / kRate);
  return x;
}

std::vector<uint8_t> Bytes(const iplug::StateChunk& c)
{
  return std::vector<uint8_t>(c.Bytes(), c.Bytes() + c.GetSize());
}

// The settings sandbox of the room preset cases.
class SpeakerLevel : public ::testing::Test
{
protected:
  void SetUp() override { iplug::SetPluginDataFolderOverride(box.path()); }
  void TearDown() override { iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder()); }
  vztest::SandboxFolder box;
};
} // namespace

TEST_F(SpeakerLevel, NoneChosenAfterAnySpeakerPlaysAsAtTheStart)
{
  const Levels fresh = NoSpeakerAtTheStart();
  auto plug = DryRoom();
  vztest::OpenPage(*plug);
  Plays(*plug);
  // The quietest (-10.78 dB) and the loudest (-0.12 dB) speaker, and three
  // between them.
  for (const std::string name :
       {"Yamaha NS10", "Genelec 8030C", "Apple iPhone14 pro", "JBL Flip 4", "Avantone Pro mixcube"})
  {
    ChooseSpeaker(*plug, name);
    const Levels speaker = Plays(*plug);
    double apart = 0.0; // the speaker itself plays: its preamp, its bands
    for (size_t k = 0; k < speaker.size(); ++k)
      apart = std::max(apart, std::fabs(speaker[k] - fresh[k]));
    EXPECT_GT(apart, 0.5) << name << " plays " << Text(speaker);
    ChooseSpeaker(*plug, VirizuZividiz2::kNoModelName);
    ExpectSameLevels(Plays(*plug), fresh, name + ", then None");
  }
}

TEST_F(SpeakerLevel, PresetWithNoSpeakerPlaysAsAtTheStart)
{
  // One written by a save in an instance where no speaker was ever chosen
  // (its "speakerModel" is empty), one naming "None Flat"; both dry.
  {
    auto saver = DryRoom();
    PostTagged(*saver, kSaveRoomPreset, "Saved dry");
  }
  const std::string saved = vztest::ReadText(box / "RoomPresets/Saved dry.json");
  ASSERT_EQ(nlohmann::json::parse(saved).at("speakerModel"), "") << saved;
  ASSERT_TRUE(
      vztest::WriteText(box / "RoomPresets/None dry.json", R"({"ambience":0,"speakerModel":"None Flat"})"));

  const Levels fresh = NoSpeakerAtTheStart();
  for (const char* preset : {"Saved dry", "None dry"})
  {
    auto plug = MakePlugin(kRate, kBlock);
    vztest::OpenPage(*plug);
    Plays(*plug);
    // The quietest speaker (-10.78 dB), the NS10 and the loudest (-0.12 dB).
    for (const char* before : {"Apple iPhone14 pro", "Yamaha NS10", "JBL Flip 4"})
    {
      ChooseSpeaker(*plug, before);
      Plays(*plug);
      PostTagged(*plug, kLoadRoomPreset, preset);
      ASSERT_EQ(plug->SelectedRoomPreset(), preset);
      ASSERT_EQ(plug->SelectedSpeaker(), VirizuZividiz2::kNoModelName);
      ExpectSameLevels(Plays(*plug), fresh, std::string(before) + ", then the preset \"" + preset + "\"");
    }
  }
}

TEST_F(SpeakerLevel, StateSavedWithNoSpeakerGoesRoundAsItPlayed)
{
  // Browsed: three speakers, then None, audio running all along.
  auto a = DryRoom();
  Plays(*a);
  for (const char* name : {"Yamaha NS10", "Genelec 8030C", "Apple iPhone14 pro"})
  {
    ChooseSpeaker(*a, name);
    Plays(*a);
  }
  ChooseSpeaker(*a, VirizuZividiz2::kNoModelName);
  const Levels beforeTheSave = Plays(*a);
  iplug::StateChunk saved;
  ASSERT_TRUE(a->SaveState(saved));

  // Reopened: restored before the first block, it saves the same bytes and
  // plays from its first sample what an instance that never had a speaker
  // plays; settled, what played before the save.
  auto b = MakePlugin(kRate, kBlock);
  ASSERT_EQ(b->LoadState(saved), saved.GetSize());
  iplug::StateChunk again;
  ASSERT_TRUE(b->SaveState(again));
  EXPECT_EQ(Bytes(again), Bytes(saved));
  auto never = DryRoom();
  const std::vector<double> left = Sine(1000.0, 4800), right = Sine(200.0, 4800);
  std::vector<double> bL, bR, nL, nR;
  vztest::RenderSignal(*b, left, right, bL, bR, kBlock);
  vztest::RenderSignal(*never, left, right, nL, nR, kBlock);
  EXPECT_EQ(bL, nL);
  EXPECT_EQ(bR, nR);
  ExpectSameLevels(Plays(*b), beforeTheSave, "Reopened, it", "before the save it played");
  ExpectSameLevels(beforeTheSave, NoSpeakerAtTheStart(), "None after browsing");

  // Restored where the NS10 plays since: what played before the save, and
  // the speaker record keeps no level of the NS10.
  ChooseSpeaker(*a, "Yamaha NS10");
  Plays(*a);
  ASSERT_EQ(a->LoadState(saved), saved.GetSize());
  ExpectSameLevels(Plays(*a), beforeTheSave, "Restored over the NS10, it", "before the save it played");
  EXPECT_EQ(a->PendingSpeakerCopy().preamp, 0.0f);
}

TEST_F(SpeakerLevel, StateWithASpeakerNotInTheListPlaysAsInAFreshInstance)
{
  // Saved where the list holds "Acme Monitor 5" (another computer's newer
  // list): its twelve bands, a cut of 6 dB at 1 kHz among them.
  nlohmann::json eq = nlohmann::json::array();
  for (int k = 0; k < 12; ++k)
    eq.push_back(
        {{"enabled", k == 0}, {"freq", 1000}, {"gain", k == 0 ? -6.0 : 0.0}, {"q", 1.0}, {"type", 1}});
  iplug::StateChunk state;
  {
    auto saver = DryRoom();
    ASSERT_TRUE(saver->SaveState(state));
  }
  nlohmann::json doc = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(state.Bytes()) + 4,
                                                         static_cast<size_t>(state.GetSize() - 4)));
  doc["speakers"] = "Acme Monitor 5";
  doc["speakersEQ"] = eq;
  const std::string text = doc.dump();
  const std::string framed = vztest::FramedState(text);
  iplug::StateChunk chunk;
  chunk.Append(framed.data(), static_cast<int>(framed.size()));

  auto fresh = MakePlugin(kRate, kBlock);
  ASSERT_EQ(fresh->LoadState(chunk), chunk.GetSize());
  const Levels wanted = Plays(*fresh);
  // The band plays: 6 dB down at 1 kHz, not at 4 kHz.
  EXPECT_LT(wanted[1], wanted[2] - 5.0) << Text(wanted);

  auto plug = DryRoom();
  Plays(*plug);
  for (const char* before : {"Apple iPhone14 pro", "Yamaha NS10"})
    for (const bool noneBetween : {false, true})
    {
      ChooseSpeaker(*plug, before);
      Plays(*plug);
      if (noneBetween)
      {
        ChooseSpeaker(*plug, VirizuZividiz2::kNoModelName);
        Plays(*plug);
      }
      ASSERT_EQ(plug->LoadState(chunk), chunk.GetSize());
      ASSERT_EQ(plug->SelectedSpeaker(), "Acme Monitor 5");
      ExpectSameLevels(Plays(*plug), wanted,
                       std::string(before) + (noneBetween ? ", None" : "") + ", then the state restored");
    }
}
