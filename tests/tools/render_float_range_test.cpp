// Float output beyond the 32-bit float range:
// - the float writer writes a sample beyond the largest float (or an infinity) as the largest float of its
//   sign, and every sample within the range exactly as a plain conversion to float does; NaN stays NaN;
// - the renderer with --bits float, for the cases of FloatRangeCases.h (blocks of the largest float, then a
//   tone, through the room off, the simple room, the ray-traced room and a raised "Headphone gain"): every
//   sample of the file finite, each the plug-in's own 64-bit sample held to the float range, and the summary
//   names how many samples were held, as it names clipping, only when there were any.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "../plugin/FloatRangeCases.h"
#include "AudioFile.h"
#include "RenderCliFixture.h"
#include "RenderJob.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using vzrender::AudioData;
using vzrender::SampleFormat;

namespace
{
using namespace vztest::floatrange;

uint32_t Bits(float v)
{
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

using RenderFloatRange = vztest::RenderCliFixture;

AudioData StereoFloat(const std::vector<float>& x)
{
  AudioData a;
  a.sampleRateHz = static_cast<int>(kRate);
  a.channels = 2;
  a.frames = static_cast<int64_t>(x.size());
  a.format = SampleFormat::kFloat32;
  for (float v : x)
  {
    a.samples.push_back(v);
    a.samples.push_back(v);
  }
  return a;
}

vzrender::RoomChoice RoomOf(const Case& c)
{
  const std::string room = c.room;
  return room == "off"      ? vzrender::RoomChoice::kOff
         : room == "simple" ? vzrender::RoomChoice::kSimple
                            : vzrender::RoomChoice::kAdvanced;
}

std::string SamplesNote(int64_t n)
{
  return "  note: " + std::to_string(n) + (n == 1 ? " output sample lay" : " output samples lay") +
         " beyond the 32-bit float range and " + (n == 1 ? "was" : "were") +
         " clipped to the largest float\n";
}

} // namespace

TEST_F(RenderFloatRange, TheWriterHoldsSamplesToTheFloatRange)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double justAbove = std::nextafter(double(FLT_MAX), inf); // a plain conversion rounds it to FLT_MAX
  struct Sample
  {
    double written;
    float expected;
  };
  const Sample samples[] = {
      {0.0, 0.0f},
      {0.1, 0.1f},
      {-1.5, -1.5f},
      {1e-40, static_cast<float>(1e-40)}, // a subnormal float
      {FLT_MAX, FLT_MAX},
      {-double(FLT_MAX), -FLT_MAX},
      {justAbove, FLT_MAX},
      {2.0 * FLT_MAX, FLT_MAX},
      {-2.0 * FLT_MAX, -FLT_MAX},
      {1e300, FLT_MAX},
      {-DBL_MAX, -FLT_MAX},
      {inf, FLT_MAX},
      {-inf, -FLT_MAX},
  };
  AudioData direct;
  direct.sampleRateHz = 48000;
  direct.channels = 1;
  direct.format = SampleFormat::kFloat32;
  for (const Sample& s : samples)
    direct.samples.push_back(s.written);
  direct.samples.push_back(std::numeric_limits<double>::quiet_NaN());
  direct.frames = static_cast<int64_t>(direct.samples.size());
  WriteAudio("direct.wav", direct);
  const AudioData back = ReadBack("direct.wav");
  ASSERT_EQ(back.frames, direct.frames);
  for (size_t i = 0; i < std::size(samples); ++i)
    EXPECT_EQ(Bits(static_cast<float>(back.samples[i])), Bits(samples[i].expected))
        << samples[i].written << " came back as " << back.samples[i];
  EXPECT_TRUE(std::isnan(back.samples.back()));
}

TEST_F(RenderFloatRange, TheLargestFloatsInGiveFiniteFloatsOutAndTheSummarySaysSo)
{
  std::unique_ptr<VirizuZividiz2> names(MakePluginInstance());
  int casesBeyond = 0;
  for (const Case& c : Cases())
    for (const float sign : kSigns)
    {
      SCOPED_TRACE(Describe(c, sign));
      const AudioData in = StereoFloat(Input(sign));
      WriteAudio("in.wav", in);

      // The plug-in's own 64-bit samples, through the renderer's job.
      vzrender::RenderSettings settings;
      settings.room = RoomOf(c);
      settings.tailSeconds = 0.0;
      std::vector<std::string> args = {"--room", c.room, "--tail", "0", "--bits", "float"};
      for (const auto& [index, value] : c.params)
        if (index != kEnableRoomSimulation && index != kRoomSimulationType)
        {
          settings.params.emplace_back(index, value);
          args.insert(args.end(), {"--param", std::string(names->GetParam(index)->GetParamName()) + "=" +
                                                  std::to_string(value)});
        }
      AudioData expected;
      vzrender::RenderReport report;
      std::string error;
      ASSERT_TRUE(vzrender::RenderAudio(in, settings, expected, report, error)) << error;
      int64_t beyond = 0;
      for (double v : expected.samples)
        beyond += std::isfinite(v) && std::fabs(v) > FLT_MAX ? 1 : 0;
      casesBeyond += beyond > 0 ? 1 : 0;

      args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
      ASSERT_EQ(Run(args), 0) << mErr.str();
      const AudioData out = ReadBack("out.wav");
      ASSERT_EQ(out.samples.size(), expected.samples.size());
      vztest::RenderStats stats = vztest::CheckRender(out.samples.data(), out.samples.size());
      EXPECT_EQ(stats.inf, 0u) << "infinite samples in the file";
      EXPECT_EQ(stats.nan, 0u) << "NaN samples in the file";
      size_t differing = 0;
      for (size_t i = 0; i < out.samples.size(); ++i)
      {
        const double held = std::fmin(std::fmax(expected.samples[i], -double(FLT_MAX)), double(FLT_MAX));
        differing += Bits(static_cast<float>(out.samples[i])) != Bits(static_cast<float>(held)) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0u) << "samples that are not the plug-in's own, held to the float range";

      const std::string summary = mOut.str();
      if (beyond > 0)
        EXPECT_NE(summary.find(SamplesNote(beyond)), std::string::npos) << summary;
      else
        EXPECT_EQ(summary.find("float range"), std::string::npos) << summary;
      EXPECT_EQ(mErr.str().find("not finite"), std::string::npos) << mErr.str();
    }
  // The simple room and the raised gain leave the float range with both signs.
  EXPECT_EQ(casesBeyond, 4);
}
