// setupAllPass: unit magnitude at every frequency, phase -pi at the centre, b2 = 1 and b0 = -a2.
// A set-up writes the same coefficients whatever the stage held; running set and history stay.
// Centres at or above half the sample rate (and at or below 0) give the pass-through stage.
// The room network's 40 stage frequencies give bounded impulse responses of unit energy at
// 22.05, 32, 44.1, 48, 96 and 192 kHz on both paths.
// Construction: one stage, two channels, zero history, pass-through target until set up.
#include "RenderCheck.h"

#include "DspOld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using DspOld::ProcessingPath;

struct PathScope
{
  explicit PathScope(ProcessingPath p) { DspOld::setProcessingPathOverride(p); }
  ~PathScope() { DspOld::setProcessingPathOverride(ProcessingPath::automatic); }
};

constexpr double kPi = 3.141592653589793;

TEST(DspOldAllPass, UnitMagnitudeAndPhaseThroughMinusPiAtCentre)
{
  const double freqs[] = {0.001, 0.01, 100.0 / 44100.0, 0.125, 0.25, 0.4, 0.49};
  const double qs[] = {0.3, 0.5, 0.707, 4.0};
  for (double f : freqs)
    for (double q : qs)
    {
      DspOld::BiquadAp ap;
      ap.setupAllPass(f, q);
      const auto& t = ap.getStages()[0].target;
      EXPECT_NEAR(t.b2, 1.0, 2.3e-16) << f << " " << q;
      EXPECT_EQ(t.b0, -t.a2);
      EXPECT_EQ(t.b1, -t.a1);
      for (int i = 1; i < 64; ++i)
      {
        const double w = kPi * i / 64.0;
        EXPECT_NEAR(std::abs(ap.response(w)), 1.0, 1e-12) << f << " " << q << " w " << w;
      }
      // At the centre the response is -1 (phase -pi).
      const auto hc = ap.response(2.0 * kPi * f);
      EXPECT_NEAR(hc.real(), -1.0, 1e-9) << f << " " << q;
      EXPECT_NEAR(hc.imag(), 0.0, 1e-7) << f << " " << q;
      // Poles inside the unit circle: |a2| < 1 and |a1| < 1 - a2 (with the inverted signs).
      EXPECT_LT(std::fabs(t.a2), 1.0);
      EXPECT_LT(std::fabs(t.a1), 1.0 - t.a2);
    }
}

TEST(DspOldAllPass, ConstructionAndRepeatedSetUp)
{
  DspOld::BiquadAllPass<2> ap;
  EXPECT_EQ(ap.getNumStages(), 1);
  EXPECT_EQ(ap.getNumChannels(), 2);
  const auto& st = ap.getStages()[0];
  EXPECT_EQ(st.running.a1, 0.0);
  EXPECT_EQ(st.running.b0, 0.0);
  EXPECT_EQ(st.target.b0, 1.0); // pass-through until set up
  for (int c = 0; c < 2; ++c)
    for (double v : ap.getHistory(c, 0).v)
      EXPECT_EQ(v, 0.0);

  DspOld::BiquadAllPass<1> mono;
  EXPECT_EQ(mono.getNumChannels(), 1);

  // Warm up history and running set, then set up twice from different states.
  {
    PathScope scope(ProcessingPath::twoLane);
    double x[4] = {1.0, -1.0, 0.5, 0.5};
    ap.setupAllPass(0.3, 2.0);
    ap.processBlock(2, x);
  }
  const auto running = st.running;
  const auto h0 = ap.getHistory(0, 0);
  ap.setupAllPass(0.05, 0.5);
  const auto first = st.target;
  ap.setupAllPass(0.2, 1.0);
  ap.setupAllPass(0.05, 0.5);
  EXPECT_EQ(st.target.a1, first.a1);
  EXPECT_EQ(st.target.a2, first.a2);
  EXPECT_EQ(st.target.b0, first.b0);
  EXPECT_EQ(st.target.b1, first.b1);
  EXPECT_EQ(st.target.b2, first.b2);
  EXPECT_EQ(st.running.a1, running.a1);
  EXPECT_EQ(st.running.b2, running.b2);
  EXPECT_EQ(ap.getHistory(0, 0).v[0], h0.v[0]);
  EXPECT_EQ(ap.getHistory(0, 0).v[1], h0.v[1]);
}

TEST(DspOldAllPass, CentreAtOrAboveNyquistIsPassThrough)
{
  // As designed without a limit, 17105 Hz at 32 kHz has pole radius^2 1.55.
  const double centres[] = {0.5, 17105.0 / 32000.0, 17155.0 / 22050.0, 0.75, 1.0, 1.3, 0.0, -0.1, std::nan("")};
  for (double f : centres)
  {
    DspOld::BiquadAp ap;
    ap.setupAllPass(0.1, 0.5); // whatever was there before
    ap.setupAllPass(f, 0.5);
    const auto& t = ap.getStages()[0].target;
    EXPECT_EQ(t.a1, 0.0) << f;
    EXPECT_EQ(t.a2, 0.0) << f;
    EXPECT_EQ(t.b0, 1.0) << f;
    EXPECT_EQ(t.b1, 0.0) << f;
    EXPECT_EQ(t.b2, 0.0) << f;
  }
  // Just below Nyquist the formula still holds.
  DspOld::BiquadAp below;
  below.setupAllPass(0.4999, 0.5);
  EXPECT_NE(below.getStages()[0].target.a2, 0.0);
  EXPECT_LT(std::fabs(below.getStages()[0].target.a2), 1.0);
}

// Impulse through the 40 room-network stages (input chain then output chain).
void checkRoomImpulse(double rateHz, ProcessingPath path)
{
  PathScope scope(path);
  DspOld::BiquadAllPass<2> stages[40];
  for (int j = 0; j < 20; ++j)
  {
    stages[j].setupAllPass((150.0 + 895.0 * j) / rateHz, 0.5);
    stages[20 + j].setupAllPass((100.0 + 895.0 * j) / rateHz, 0.5);
  }
  if (path == ProcessingPath::twoLane)
  {
    // Arrive at the targets first so the response is the filters', not the fade-in's.
    for (auto& s : stages)
    {
      double z[2] = {0.0, 0.0};
      s.processBlock(1, z);
      s.reset();
    }
  }
  const int frames = 512, blocks = 64;
  std::vector<double> block(2 * frames, 0.0);
  block[0] = 1.0;
  block[1] = -1.0;
  vztest::RenderStats total;
  double energy = 0.0, tail = 0.0;
  for (int b = 0; b < blocks; ++b)
  {
    for (auto& s : stages)
      s.processBlock(frames, block.data());
    vztest::Accumulate(total, vztest::CheckRender(block.data(), block.size()));
    for (int i = 0; i < frames; ++i)
    {
      energy += block[2 * i] * block[2 * i];
      if (b == blocks - 1)
        tail = std::max(tail, std::fabs(block[2 * i]));
    }
    std::fill(block.begin(), block.end(), 0.0);
  }
  const char* p = path == ProcessingPath::scalar ? "scalar" : "two-lane";
  EXPECT_TRUE(total.clean()) << rateHz << " " << p;
  // A cascade of all-passes: every sample within 1, total energy 1, and it dies away.
  EXPECT_LE(total.peak, 1.0 + 1e-9) << rateHz << " " << p;
  EXPECT_NEAR(energy, 1.0, 1e-6) << rateHz << " " << p;
  EXPECT_LT(tail, 1e-9) << rateHz << " " << p;
}

TEST(DspOldAllPass, RoomNetworkStagesStayBoundedAtEveryRate)
{
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0})
    for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
      checkRoomImpulse(rate, path);
}
} // namespace
