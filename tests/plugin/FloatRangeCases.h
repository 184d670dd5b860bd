#pragma once
// What a hostile host's largest floats must give: the cases the headless,
// VST3, AAX and renderer tests share.
//
// The input is ten blocks of 512 frames holding the largest finite float at
// every third sample (the same sign in both channels, so the room's sum of
// the two does not cancel), then a clean tone. Every output sample the
// plug-in writes as a 32-bit float must be finite, whatever room plays it:
// the simple room's sum of such samples and a raised "Headphone gain" leave
// the float range in the plug-in's 64-bit samples, and must come out as the
// largest float of their sign, never as an infinity that would poison every
// filter after the plug-in.
#include "ParamIndex.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vztest::floatrange
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kHotBlocks = 10;
constexpr int kCleanBlocks = 10;
constexpr int kFrames = (kHotBlocks + kCleanBlocks) * kBlock;

struct Case
{
  const char* what;
  const char* room;                           // the renderer's --room: "off", "simple" or "advanced"
  std::vector<std::pair<int, double>> params; // index, plain value, in this order
};

inline std::vector<Case> Cases()
{
  return {
      {"room off", "off", {{kEnableRoomSimulation, 0.0}}},
      {"simple room", "simple", {{kEnableRoomSimulation, 1.0}, {kRoomSimulationType, 0.0}}},
      {"ray-traced room", "advanced", {{kEnableRoomSimulation, 1.0}, {kRoomSimulationType, 1.0}}},
      {"room off, \"Headphone gain\" +6 dB", "off", {{kEnableRoomSimulation, 0.0}, {kHeadphoneGain, 6.0}}},
  };
}

// Both signs of the largest float.
inline const float kSigns[] = {1.0f, -1.0f};

// One channel of the input (both channels carry the same samples).
inline std::vector<float> Input(float sign)
{
  std::vector<float> x(static_cast<size_t>(kFrames), 0.0f);
  const int hotFrames = kHotBlocks * kBlock;
  for (int i = 0; i < hotFrames; i += 3)
    x[static_cast<size_t>(i)] = sign * FLT_MAX;
  for (int i = hotFrames; i < kFrames; ++i)
    x[static_cast<size_t>(i)] =
        static_cast<float>(0.3 * std::sin(2.0 * M_PI * 440.0 * (i - hotFrames) / kRate));
  return x;
}

inline std::string Describe(const Case& c, float sign)
{
  return std::string(c.what) + (sign > 0.0f ? ", +" : ", -") + "largest float";
}

// What one binding played: both output channels, as the host received them.
struct Heard
{
  std::vector<float> left, right;
};

// Every case with both signs through `play` (the binding's way of playing
// the input through a new instance given the case's parameters): every
// output sample finite.
template <class PlayFn> void ExpectEveryOutputSampleFinite(PlayFn&& play)
{
  for (const Case& c : Cases())
    for (const float sign : kSigns)
    {
      SCOPED_TRACE(Describe(c, sign));
      const Heard heard = play(c, Input(sign));
      ASSERT_EQ(heard.left.size(), static_cast<size_t>(kFrames));
      ASSERT_EQ(heard.right.size(), static_cast<size_t>(kFrames));
      RenderStats total;
      Accumulate(total, CheckRender(heard.left.data(), heard.left.size()));
      Accumulate(total, CheckRender(heard.right.data(), heard.right.size()));
      EXPECT_EQ(total.inf, 0u) << "infinite output samples";
      EXPECT_EQ(total.nan, 0u) << "NaN output samples";
    }
}

} // namespace vztest::floatrange
