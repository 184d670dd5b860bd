// The simple room network's output, sample by sample, against an independent
// model (tools/engine/gen_simple_room_golden.py): two rates (48 kHz and
// 22.05 kHz), two rooms (4 x 5 x 3 m, 6 x 7 x 3 m), an impulse and a seeded
// noise burst, 6000 frames each.
// - Scalar path, one block, frame-by-frame blocks and uneven blocks: every
//   sample within rounding of the model (the loop has gain < 1, so rounding
//   differences stay near the last bits of the signal's peak).
// - Two-lane path: the same samples (its stages start with their
//   coefficients in place; only its 1e-18 input offsets differ).
// - The mode periods the model used equal the network's.
#include "SimpleRoomNetwork.h"
#include "SimpleRoomSetUp.h"

#include "DspOldCpuFeatures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string kGoldenDir = std::string(VZ_SOURCE_DIR) + "/tests/dsp/engine/golden/";

struct Golden
{
  nlohmann::json doc;
  std::vector<double> samples;
};

const Golden& golden()
{
  static const Golden g = []
  {
    Golden out;
    std::ifstream js(kGoldenDir + "simple_room_network.json");
    out.doc = nlohmann::json::parse(js);
    std::ifstream bin(kGoldenDir + "simple_room_network.bin", std::ios::binary);
    bin.seekg(0, std::ios::end);
    const auto bytes = static_cast<size_t>(bin.tellg());
    bin.seekg(0);
    out.samples.resize(bytes / sizeof(double));
    bin.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(bytes));
    return out;
  }();
  return g;
}

struct PathOverride
{
  explicit PathOverride(DspOld::ProcessingPath p) { DspOld::setProcessingPathOverride(p); }
  ~PathOverride() { DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic); }
};


std::vector<double> inputFor(const nlohmann::json& c)
{
  const Golden& g = golden();
  const int frames = g.doc["frames"];
  std::vector<double> x(2 * static_cast<size_t>(frames), 0.0);
  if (c["input"] == "impulse")
  {
    x[0] = 1.0;
    x[1] = 1.0;
  }
  else
  {
    const auto& burst = g.doc["burst"];
    for (size_t i = 0; i < burst.size(); ++i)
      x[i] = burst[i].get<double>();
  }
  return x;
}

// Renders one case in blocks whose sizes cycle through `blocks`.
std::vector<double> render(const nlohmann::json& c, const std::vector<int>& blocks)
{
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, c["fs"], c["width"], c["depth"], c["height"]);
  std::vector<double> x = inputFor(c);
  const int frames = static_cast<int>(x.size() / 2);
  size_t k = 0;
  for (int start = 0; start < frames; ++k)
  {
    const int n = std::min(blocks[k % blocks.size()], frames - start);
    net.process(x.data() + 2 * static_cast<size_t>(start), n);
    start += n;
  }
  return x;
}

std::string label(const nlohmann::json& c)
{
  return std::to_string(c["fs"].get<int>()) + " Hz, " + c["room"].get<std::string>() + " room, " +
         c["input"].get<std::string>();
}

// Largest difference from the model's samples, relative to the model's peak.
// Also fails at the first sample that misses by more than `tolerance`.
void expectMatches(const nlohmann::json& c, const std::vector<double>& y, double tolerance)
{
  const Golden& g = golden();
  const size_t offset = c["offset"];
  double peak = 0.0;
  for (size_t i = 0; i < y.size(); ++i)
    peak = std::max(peak, std::fabs(g.samples[offset + i]));
  ASSERT_GT(peak, 1e-3);
  for (size_t i = 0; i < y.size(); ++i)
  {
    const double want = g.samples[offset + i];
    if (!(std::fabs(y[i] - want) <= tolerance * peak))
    {
      ADD_FAILURE() << label(c) << ": sample " << i / 2 << " channel " << i % 2 << " is " << y[i] << ", model "
                    << want << " (peak " << peak << ")";
      return;
    }
  }
}

// Rounding differences of a different summation order, relative to the peak.
constexpr double kTolerance = 1e-12;
} // namespace

TEST(SimpleRoomGolden, PeriodsAgreeWithTheModel)
{
  for (const auto& c : golden().doc["cases"])
  {
    SimpleRoomNetwork net;
    vztest::SetUpLikeTheSimulator(net, c["fs"], c["width"], c["depth"], c["height"]);
    for (int i = 0; i < SimpleRoomNetwork::kNumModes; ++i)
      EXPECT_EQ(net.leftLine(i).delaySamples, c["periods"][static_cast<size_t>(i)].get<int>())
          << label(c) << " line " << i;
  }
}

TEST(SimpleRoomGolden, ScalarPathMatchesTheModelSampleBySample)
{
  PathOverride scalar(DspOld::ProcessingPath::scalar);
  for (const auto& c : golden().doc["cases"])
  {
    SCOPED_TRACE(label(c));
    expectMatches(c, render(c, {6000}), kTolerance);
  }
}

TEST(SimpleRoomGolden, BlockSizeDoesNotChangeTheScalarPath)
{
  PathOverride scalar(DspOld::ProcessingPath::scalar);
  const auto& cases = golden().doc["cases"];
  // One case per rate is enough for the block cut: the loop is the same.
  for (size_t k : {size_t{1}, size_t{6}})
  {
    const auto& c = cases[k];
    SCOPED_TRACE(label(c));
    const std::vector<double> whole = render(c, {6000});
    EXPECT_EQ(render(c, {1}), whole);
    EXPECT_EQ(render(c, {7, 250, 1, 1000, 64}), whole);
    expectMatches(c, render(c, {7, 250, 1, 1000, 64}), kTolerance);
  }
}

TEST(SimpleRoomGolden, TwoLanePathMatchesTheModelFromTheFirstFrame)
{
  PathOverride twoLane(DspOld::ProcessingPath::twoLane);
  for (const auto& c : golden().doc["cases"])
  {
    SCOPED_TRACE(label(c));
    expectMatches(c, render(c, {512}), kTolerance);
    // Blocks of 512 and of 4096 cut the stages' work differently but give
    // the same samples.
    EXPECT_EQ(render(c, {4096}), render(c, {512}));
  }
}
