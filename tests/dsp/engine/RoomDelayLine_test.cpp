// TapFilter: zero record is silent; n <= 0 is a no-op.
// TapFilter: coefficients follow the single-precision ratio rule.
// TapFilter: one-pole closed-form magnitude; low-pass unity at DC, high-pass zero at DC and unity at Nyquist.
// Capacity: round(seconds * rate), halves away from zero (10 s at 44.1 kHz = 441000).
// Block read: delay 0 returns the last block, 1.5 samples averages neighbours, bad delays count as 0.
// Block read: non-finite input reads as 0; reads across the wrap and beyond the capacity match a reference.
// Before prepare: reads zeros, ignores pushes; prepare again keeps samples and restarts the indices.
// Per-sample primitives: readOldest / push / advance / clear; filled saturates at the length.
// Filter edges switch on and off at their bounds; switching off zeroes the state.
// Block push and read allocate nothing and produce clean output.
#include "RoomDelayLine.h"

#include "AllocCounter.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

// Literal per-sample form of the block read, as the algorithm is defined:
// the position advances by one each sample and wraps on its own.
std::vector<double> referenceRead(const RoomDelayLine& line, int n, double delayMs)
{
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  if (line.buffer.empty())
    return out;
  const double L = static_cast<double>(line.buffer.size());
  double d = 0.0;
  if (std::isfinite(delayMs) && delayMs >= 0.0)
    d = delayMs / 1000.0 * line.sampleRate;
  double p = line.writeIndex - n - d;
  if (p < 0.0 || p >= L)
  {
    p = std::fmod(p, L);
    if (p < 0.0)
      p += L;
  }
  for (int i = 0; i < n; ++i)
  {
    if (p >= L)
      p -= L;
    if (p < 0.0)
      p += L;
    const size_t i0 = static_cast<size_t>(std::fmod(std::trunc(p), L));
    size_t i1 = i0 + 1;
    if (i1 >= line.buffer.size())
      i1 = 0;
    const double frac = p - std::trunc(p);
    const double v = line.buffer[i0] + frac * (line.buffer[i1] - line.buffer[i0]);
    out[static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0;
    p += 1.0;
  }
  return out;
}

std::vector<double> ramp(int n, double start)
{
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = start + i;
  return v;
}
} // namespace

TEST(TapFilter, ZeroRecordIsSilentAndNoOpOnEmptyBlock)
{
  TapFilter f{};
  std::vector<double> x{1.0, -2.0, 3.0};
  f.processBlock(x.data(), 3);
  for (double v : x)
    EXPECT_EQ(v, 0.0);
  TapFilter g;
  g.setLowPass(1000.0, 48000.0);
  std::vector<double> y{5.0};
  g.processBlock(y.data(), 0);
  g.processBlock(y.data(), -3);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(g.y1[0], 0.0);
}

TEST(TapFilter, CoefficientsUseSinglePrecisionRatio)
{
  const double f = 700.0, fs = 44100.0;
  const float ratio = 700.0f / 44100.0f;
  const double t = std::pow(2.718281828459045, static_cast<double>(ratio) * -6.283185307179586);
  TapFilter lp, hp;
  lp.setLowPass(f, fs);
  hp.setHighPass(f, fs);
  EXPECT_EQ(lp.b0, 1.0 - t);
  EXPECT_EQ(lp.b1, 0.0);
  EXPECT_EQ(lp.a1, t);
  EXPECT_EQ(hp.b0, 0.5 * (1.0 + t));
  EXPECT_EQ(hp.b1, -0.5 * (1.0 + t));
  EXPECT_EQ(hp.a1, t);
}

TEST(TapFilter, MagnitudeMatchesOnePoleClosedForm)
{
  struct Case
  {
    bool lowPass;
    double edgeHz, fs, probeHz;
  };
  const Case cases[] = {
      {true, 1000.0, 48000.0, 0.0},     {true, 1000.0, 48000.0, 1000.0}, {true, 8000.0, 44100.0, 5000.0},
      {false, 100.0, 48000.0, 24000.0}, {false, 100.0, 48000.0, 100.0},  {false, 20.0, 44100.0, 1000.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << (c.lowPass ? "LP " : "HP ") << c.edgeHz << " Hz at " << c.probeHz);
    TapFilter f;
    if (c.lowPass)
      f.setLowPass(c.edgeHz, c.fs);
    else
      f.setHighPass(c.edgeHz, c.fs);
    const double w = 2.0 * kPi * c.probeHz / c.fs;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const double expected = std::abs((f.b0 + f.b1 * z1) / (1.0 - f.a1 * z1));

    // Drive a long sine (or DC) and measure the settled amplitude by
    // correlation over whole periods.
    const int n = 96000;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
      x[i] = c.probeHz == 0.0 ? 1.0 : std::cos(w * i);
    f.processBlock(x.data(), n);
    auto stats = vztest::CheckRender(x.data(), x.size());
    EXPECT_TRUE(stats.clean());
    double measured;
    if (c.probeHz == 0.0)
      measured = std::abs(x[n - 1]);
    else if (c.probeHz * 2.0 == c.fs)
      measured = std::abs(x[n - 1]);
    else
    {
      std::complex<double> acc = 0.0;
      const int start = n / 2;
      for (int i = start; i < n; ++i)
        acc += x[i] * std::polar(1.0, -w * i);
      measured = 2.0 * std::abs(acc) / (n - start);
    }
    EXPECT_NEAR(measured, expected, 2e-3 * std::max(expected, 1e-3) + 1e-6);
    if (c.probeHz == 0.0)
    {
      EXPECT_NEAR(expected, c.lowPass ? 1.0 : 0.0, 1e-12);
    }
    if (!c.lowPass && c.probeHz * 2.0 == c.fs)
    {
      EXPECT_NEAR(expected, 1.0, 1e-12);
    }
  }
}

TEST(RoomDelayLine, CapacityRoundsHalvesAwayFromZero)
{
  struct Case
  {
    double fs, seconds;
    size_t expected;
  };
  const Case cases[] = {{44100.0, 10.0, 441000}, {48000.9, 2.0, 96000}, {3.0, 0.5, 2},
                        {5.0, 0.1, 1},           {44100.0, 0.0, 0},     {44100.0, -1.0, 0}};
  for (const Case& c : cases)
  {
    RoomDelayLine line;
    line.prepare(c.fs, c.seconds);
    EXPECT_EQ(line.buffer.size(), c.expected) << c.fs << " Hz, " << c.seconds << " s";
    EXPECT_EQ(line.writeIndex, 0);
    EXPECT_EQ(line.filled, 0);
  }
  RoomDelayLine line;
  line.prepare(48000.9, 1.0);
  EXPECT_EQ(line.sampleRate, 48000);
}

TEST(RoomDelayLine, BlockReadBasics)
{
  RoomDelayLine line;
  line.prepare(1000.0, 1.0); // 1000 samples, 1 sample per ms
  const auto first = ramp(64, 1.0);
  line.pushBlock(first.data(), 64);
  auto block = ramp(32, 100.0);
  block[5] = std::numeric_limits<double>::quiet_NaN();
  block[6] = std::numeric_limits<double>::infinity();
  line.pushBlock(block.data(), 32);

  std::vector<double> out(32);
  line.readBlock(out.data(), 32, 0.0);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(out[i], (i == 5 || i == 6) ? 0.0 : block[i]) << i;

  for (double bad : {-3.0, std::nan(""), std::numeric_limits<double>::infinity()})
  {
    std::vector<double> o2(32);
    line.readBlock(o2.data(), 32, bad);
    EXPECT_EQ(o2, out) << bad;
  }

  // 1.5 samples behind: the mean of two neighbouring history samples.
  line.readBlock(out.data(), 32, 1.5);
  // out[i] lies between history positions (64 + i - 2) and (64 + i - 1).
  EXPECT_DOUBLE_EQ(out[10], 0.5 * (block[8] + block[9]));
  EXPECT_DOUBLE_EQ(out[0], 0.5 * (first[62] + first[63]));

  // Absent output or n <= 0 does nothing.
  line.readBlock(nullptr, 8, 0.0);
  std::vector<double> keep{7.0};
  line.readBlock(keep.data(), 0, 0.0);
  EXPECT_EQ(keep[0], 7.0);
}

TEST(RoomDelayLine, ReadsMatchLiteralReferenceAcrossWrapAndBeyondCapacity)
{
  const unsigned seed = 20261212u;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  RoomDelayLine line;
  line.prepare(1000.0, 0.257); // 257 samples: odd length, frequent wraps
  std::vector<double> in(300), out(300);
  for (int round = 0; round < 400; ++round)
  {
    const int n = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i)
      in[i] = uni(rng);
    line.pushBlock(in.data(), n);
    const int m = 1 + static_cast<int>(rng() % 300);
    const double delayMs = (round % 7 == 0) ? 1000.0 * uni(rng) * 3.0 : 300.0 * (0.5 + 0.5 * uni(rng));
    line.readBlock(out.data(), m, delayMs);
    const auto ref = referenceRead(line, m, delayMs);
    for (int i = 0; i < m; ++i)
      ASSERT_NEAR(out[i], ref[i], 1e-9) << "round " << round << " i " << i << " delay " << delayMs;
  }
}

TEST(RoomDelayLine, UnpreparedLineReadsZerosAndIgnoresPushes)
{
  RoomDelayLine line;
  const auto block = ramp(16, 1.0);
  line.pushBlock(block.data(), 16);
  line.push(3.0);
  line.advance();
  EXPECT_EQ(line.writeIndex, 0);
  EXPECT_EQ(line.filled, 0);
  EXPECT_EQ(line.readOldest(), 0.0);
  std::vector<double> out(16, 9.0);
  line.readBlock(out.data(), 16, 0.0);
  for (double v : out)
    EXPECT_EQ(v, 0.0);
}

TEST(RoomDelayLine, PrepareAgainKeepsSamplesAndRestartsIndices)
{
  RoomDelayLine line;
  line.prepare(100.0, 0.1); // 10 samples
  const auto block = ramp(7, 1.0);
  line.pushBlock(block.data(), 7);
  EXPECT_EQ(line.filled, 7);
  line.prepare(100.0, 0.2); // 20 samples
  ASSERT_EQ(line.buffer.size(), 20u);
  EXPECT_EQ(line.writeIndex, 0);
  EXPECT_EQ(line.filled, 0);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(line.buffer[i], block[i]);
  for (int i = 7; i < 20; ++i)
    EXPECT_EQ(line.buffer[i], 0.0);
  line.prepare(100.0, 0.03); // shrinks, drops the tail
  ASSERT_EQ(line.buffer.size(), 3u);
  EXPECT_EQ(line.buffer[2], 3.0);
}

TEST(RoomDelayLine, PerSamplePrimitives)
{
  RoomDelayLine line;
  line.prepare(4.0, 1.0); // 4 samples
  EXPECT_EQ(line.readOldest(), 0.0);
  line.push(1.0);
  line.push(2.0);
  line.push(3.0);
  EXPECT_EQ(line.filled, 3);
  // Not yet full: the write position still holds the initial zero.
  EXPECT_EQ(line.readOldest(), 0.0);
  line.push(4.0);
  EXPECT_EQ(line.writeIndex, 0);
  EXPECT_EQ(line.readOldest(), 1.0); // oldest of a full ring
  line.push(5.0);
  EXPECT_EQ(line.filled, 4); // saturates at the length
  EXPECT_EQ(line.readOldest(), 2.0);
  line.advance();
  EXPECT_EQ(line.writeIndex, 2);
  EXPECT_EQ(line.readOldest(), 3.0);
  line.clear();
  EXPECT_EQ(line.writeIndex, 0);
  EXPECT_EQ(line.filled, 0);
  EXPECT_EQ(line.readOldest(), 0.0);
  for (double v : line.buffer)
    EXPECT_EQ(v, 0.0);
}

TEST(RoomDelayLine, FilterEdgesSwitchAtBoundsAndZeroState)
{
  RoomDelayLine line;
  line.prepare(48000.0, 0.01);
  line.setLowPass(5000.0);
  line.setHighPass(50.0);
  EXPECT_TRUE(line.lowPassOn);
  EXPECT_TRUE(line.highPassOn);
  for (int i = 0; i < 10; ++i)
    line.filterSample(1.0);
  EXPECT_NE(line.lowPass.y1[0], 0.0);
  // Low-pass then high-pass: feeding the same sample through both sections
  // by hand gives the same result.
  TapFilter lp = line.lowPass, hp = line.highPass;
  const double expected = hp.step(lp.step(0.25));
  EXPECT_EQ(line.filterSample(0.25), expected);

  struct Case
  {
    double hz;
    bool on;
  };
  const double limit = 0.98 * 48000.0 / 2.0; // 23520
  for (const Case& c : {Case{limit, false}, Case{limit - 0.01, true}, Case{0.0, false}, Case{-5.0, false},
                        Case{std::nan(""), false}, Case{30000.0, false}})
  {
    line.lowPass.y1[0] = line.lowPass.x1[0] = 0.5;
    line.setLowPass(c.hz);
    EXPECT_EQ(line.lowPassOn, c.on) << c.hz;
    if (!c.on)
    {
      EXPECT_EQ(line.lowPass.y1[0], 0.0);
      EXPECT_EQ(line.lowPass.x1[0], 0.0);
    }
  }
  // The high-pass has no upper bound.
  line.setHighPass(40000.0);
  EXPECT_TRUE(line.highPassOn);
  line.highPass.y1[0] = 0.5;
  line.setHighPass(0.0);
  EXPECT_FALSE(line.highPassOn);
  EXPECT_EQ(line.highPass.y1[0], 0.0);

  // prepare recomputes the flags from the stored edges.
  line.setLowPass(20000.0);
  EXPECT_TRUE(line.lowPassOn);
  line.prepare(22050.0, 0.01);
  EXPECT_FALSE(line.lowPassOn);
}

TEST(RoomDelayLine, BlockPathAllocatesNothingAndStaysClean)
{
  RoomDelayLine line;
  line.prepare(44100.0, 10.0);
  std::vector<double> in(512), out(512);
  for (int i = 0; i < 512; ++i)
    in[i] = std::sin(0.01 * i);
  vztest::RenderStats total;
  {
    vztest::AllocGuard guard;
    for (int b = 0; b < 1000; ++b)
    {
      line.pushBlock(in.data(), 512);
      line.readBlock(out.data(), 512, 123.456);
      vztest::Accumulate(total, vztest::CheckRender(out.data(), out.size()));
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.deallocations(), 0u);
  }
  EXPECT_TRUE(total.clean());
  EXPECT_GT(total.peak, 0.5);
}
