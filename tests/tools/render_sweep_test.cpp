// The whole chain through the renderer at every kind of rate (8 kHz to
// 384 kHz), with both rooms (and none), several headphone profiles and
// speakers (the ones that failed at low rates among them), a user band at
// 20 kHz and one NaN in the input: every output sample is finite, the output
// is not silent after the NaN, and blocks of 1, 64 and 4096 frames give the
// same samples, bit for bit.
// Signals are short (60 ms plus 40 ms of tail) to keep the run cheap.
// vz-label: threaded-cases (none marked: one thread through the audio path at every rate)
#include "DataFolder.h"
#include "ParamIndex.h"
#include "RenderJob.h"
#include "Utf8Fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vzrender::AudioData;
using vzrender::RenderSettings;
using vzrender::RoomChoice;

namespace
{
struct Case
{
  int rate;
  RoomChoice room;
  int size;
  std::string headphone; // a full name, or "#n" for row n
  std::string speaker;   // a full name, or "#n" for row n
};

const Case kCases[] = {
    {8000, RoomChoice::kSimple, 0, "Sennheiser HD 600", "Yamaha NS10"},
    {11025, RoomChoice::kAdvanced, 1, "#37", "Neumann KH310"},
    {16000, RoomChoice::kOff, 2, "Sennheiser HD 600", "None Flat"},
    {16000, RoomChoice::kSimple, 2, "#300", "Adam A7X"},
    {22050, RoomChoice::kAdvanced, 0, "#74", "#3"},
    {32000, RoomChoice::kSimple, 1, "#111", "#4"},
    {44100, RoomChoice::kAdvanced, 2, "#148", "#5"},
    {48000, RoomChoice::kSimple, 0, "#185", "#6"},
    {96000, RoomChoice::kAdvanced, 1, "#222", "#7"},
    {192000, RoomChoice::kSimple, 2, "#259", "#8"},
    {384000, RoomChoice::kAdvanced, 0, "#296", "#9"},
};

std::string nameOf(const std::string& wanted, const std::vector<std::string>& names)
{
  if (wanted.empty() || wanted[0] != '#')
    return wanted;
  return names.at(static_cast<size_t>(std::stoi(wanted.substr(1))) % names.size());
}

const char* roomName(RoomChoice r)
{
  return r == RoomChoice::kOff ? "off" : r == RoomChoice::kSimple ? "simple" : "advanced";
}

class RenderSweep : public testing::Test
{
protected:
  void SetUp() override
  {
    mDir = vztest::MakeTempFolder("vz2-sweep-test-");
    ASSERT_FALSE(mDir.empty());
    iplug::SetPluginDataFolderOverride(mDir); // never the real per-user folder
  }
  void TearDown() override
  {
    iplug::SetPluginDataFolderOverride("");
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  std::string mDir;
};
} // namespace

TEST_F(RenderSweep, EveryRateIsFiniteAudibleAndIndependentOfTheBlockSize)
{
  const std::vector<std::string> headphones = vzrender::HeadphoneNames();
  const std::vector<std::string> speakers = vzrender::SpeakerNames();
  for (const Case& c : kCases)
  {
    RenderSettings settings;
    settings.headphone = nameOf(c.headphone, headphones);
    settings.speaker = nameOf(c.speaker, speakers);
    settings.room = c.room;
    settings.roomSize = c.size;
    settings.tailSeconds = 0.04;
    // A user band: a bell of +6 dB at 20 kHz (held below Nyquist where the
    // rate asks for it).
    settings.params = {{EqParamIndex(9, kEqOnOff), 1.0},
                       {EqParamIndex(9, kEqShape), 4.0},
                       {EqParamIndex(9, kEqFreq), 20000.0},
                       {EqParamIndex(9, kEqGain), 6.0},
                       {EqParamIndex(9, kEqQ), 1.0}};
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, room " << roomName(c.room) << ", size " << c.size << ", "
                                    << settings.headphone << ", " << settings.speaker);
    ASSERT_GE(vzrender::FindHeadphone(settings.headphone), -1);
    ASSERT_GE(vzrender::FindSpeaker(settings.speaker), -1);

    AudioData in;
    in.sampleRateHz = c.rate;
    in.channels = 2;
    in.frames = c.rate * 6 / 100;
    in.format = vzrender::SampleFormat::kFloat32;
    std::mt19937 rng(static_cast<unsigned>(c.rate));
    std::uniform_real_distribution<double> dist(-0.25, 0.25);
    in.samples.resize(static_cast<size_t>(2 * in.frames));
    for (double& v : in.samples)
      v = dist(rng);
    const size_t nanAt = static_cast<size_t>(2 * (in.frames / 3));
    in.samples[nanAt] = std::numeric_limits<double>::quiet_NaN();

    std::vector<double> first;
    for (int block : {4096, 64, 1})
    {
      SCOPED_TRACE(testing::Message() << "blocks of " << block);
      settings.blockFrames = block;
      AudioData out;
      vzrender::RenderReport report;
      std::string error;
      ASSERT_TRUE(vzrender::RenderAudio(in, settings, out, report, error)) << error;
      EXPECT_EQ(report.nonFiniteSamples, 0);
      size_t nonFinite = 0;
      double energyAfterNan = 0.0;
      for (size_t i = 0; i < out.samples.size(); ++i)
      {
        if (!std::isfinite(out.samples[i]))
          ++nonFinite;
        else if (i > nanAt && i < in.samples.size())
          energyAfterNan += out.samples[i] * out.samples[i];
      }
      EXPECT_EQ(nonFinite, 0u);
      const double rmsAfterNan = std::sqrt(energyAfterNan / static_cast<double>(in.samples.size() - nanAt));
      EXPECT_GT(rmsAfterNan, 1e-3) << "silent after the NaN"; // -60 dBFS
      if (first.empty())
        first = out.samples;
      else
        EXPECT_TRUE(out.samples == first) << "differs from blocks of 4096";
    }
  }
}
