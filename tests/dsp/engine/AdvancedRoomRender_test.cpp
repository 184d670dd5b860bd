// No published set: output = input x dry level, in place or not.
// Routing: mode 0 feeds both outputs, mode 1 its receiver; source 5 reads history 0; delays shift.
// Taps below the 1e-8 gain threshold are silent; filtered taps match readBlock + TapFilter.
// Cross-fade (hand-made sets): outgoing set falls linearly to exactly zero, no step, weights sum to one.
// Identical sets cross-fade without any change in the output.
// A publication during a fade restarts it at position 0.
// A set published and replaced before any block rendered it is dropped: the fade starts from what was heard.
// A NaN input reaches the dry output only; later reflections stay finite.
// Input 1 absent: history 1 records input 0, output 1 has no dry part; absent outputs are skipped.
// Blocks longer than the scratch buffer render as a run of short blocks.
// A rate change mid-fade: silent histories, redesigned tap filters (state kept), the fade goes on.
// After setSampleRate and one block, processing allocates and frees nothing (blocks up to 16384).
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AdvancedRoomSimulator.h"
#include "RoomTracer.h"

#include "AllocCounter.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kFs = 44100.0;
constexpr int kFade = 2205;

RoomReflection makeTap(double gain, double delaySeconds, int source, int receiver, double lowHz = 20000.0,
                       double highHz = 20.0)
{
  RoomReflection r;
  r.distance = std::max(0.1, delaySeconds * 343.0);
  r.delay = delaySeconds;
  r.gain = gain;
  r.source = source;
  r.receiver = receiver;
  r.lowPassHz = lowHz;
  r.highPassHz = highHz;
  return r;
}

ReflectionSet makeSet(std::vector<RoomReflection> taps, double fs = kFs)
{
  ReflectionSet set;
  set.taps = std::move(taps);
  roomtrace::designTapFilters(set, fs);
  return set;
}

std::vector<double> noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<size_t>(n));
  for (auto& x : v)
    x = u(rng);
  return v;
}

// Renders `blocks` blocks of `n` frames of stereo noise; returns both outputs
// and the inputs.
struct Rendered
{
  std::vector<double> in0, in1, out0, out1;
};

Rendered render(AdvancedRoomSimulator& sim, int blocks, int n, unsigned seed, bool inPlace = false)
{
  Rendered r;
  r.in0 = noise(blocks * n, seed);
  r.in1 = noise(blocks * n, seed + 1);
  r.out0.resize(r.in0.size());
  r.out1.resize(r.in1.size());
  for (int b = 0; b < blocks; ++b)
  {
    const size_t off = static_cast<size_t>(b) * n;
    if (inPlace)
    {
      std::copy(r.in0.begin() + off, r.in0.begin() + off + n, r.out0.begin() + off);
      std::copy(r.in1.begin() + off, r.in1.begin() + off + n, r.out1.begin() + off);
      double* io[2] = {r.out0.data() + off, r.out1.data() + off};
      sim.process(io, io, n);
    }
    else
    {
      const double* in[2] = {r.in0.data() + off, r.in1.data() + off};
      double* out[2] = {r.out0.data() + off, r.out1.data() + off};
      sim.process(in, out, n);
    }
  }
  return r;
}

void setWetOnly(AdvancedRoomSimulator& sim)
{
  sim.setSampleRate(kFs);
  sim.setLevels(0.0, 1.0);
  sim.setReflectionGain(1.0);
}

// Installs a set and renders past its fade-in.
void installSettled(AdvancedRoomSimulator& sim, ReflectionSet set)
{
  sim.installReflectionSet(std::move(set));
  render(sim, 5, 512, 999);
  ASSERT_FALSE(sim.crossfadeActive());
}
} // namespace

TEST(AdvancedRoomRender, DryOnlyBeforeAnyPublication)
{
  for (bool inPlace : {false, true})
  {
    AdvancedRoomSimulator sim;
    sim.setSampleRate(kFs);
    sim.setLevels(0.7, 1.0);
    const Rendered r = render(sim, 4, 256, 1, inPlace);
    for (size_t i = 0; i < r.in0.size(); ++i)
    {
      ASSERT_EQ(r.out0[i], r.in0[i] * 0.7);
      ASSERT_EQ(r.out1[i], r.in1[i] * 0.7);
    }
    EXPECT_TRUE(vztest::CheckRender(r.out0.data(), r.out0.size()).clean());
  }
}

TEST(AdvancedRoomRender, TapRoutingAndDelay)
{
  struct Case
  {
    int mode, source, receiver;
    double delaySeconds;
    // Expected: output c equals input `from[c]` (-1: silence), delayed.
    int from0, from1;
  };
  const Case cases[] = {
      {1, 0, 0, 0.0, 0, -1},  {0, 0, 0, 0.0, 0, 0},   {1, 0, 1, 0.0, -1, 0},
      {1, 1, 0, 0.0, 1, -1},  {1, 5, 1, 0.0, -1, 0},  {0, 1, 1, 0.0, 1, 1},
      {1, 0, 0, 0.01, 0, -1}, {2, 1, 1, 0.02, -1, 1}, {1, -3, 7, 0.0, -1, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " source " << c.source << " receiver "
                                    << c.receiver << " delay " << c.delaySeconds);
    AdvancedRoomSimulator sim;
    setWetOnly(sim);
    sim.setReceiverMode(c.mode);
    installSettled(sim, makeSet({makeTap(1.0, c.delaySeconds, c.source, c.receiver)}));
    const Rendered r = render(sim, 6, 512, 7);
    const int shift = static_cast<int>(std::lround(c.delaySeconds * kFs));
    for (size_t i = static_cast<size_t>(shift); i < r.in0.size(); ++i)
    {
      const double e0 = c.from0 < 0 ? 0.0 : (c.from0 == 0 ? r.in0 : r.in1)[i - shift];
      const double e1 = c.from1 < 0 ? 0.0 : (c.from1 == 0 ? r.in0 : r.in1)[i - shift];
      ASSERT_NEAR(r.out0[i], e0, 1e-12) << i;
      ASSERT_NEAR(r.out1[i], e1, 1e-12) << i;
    }
  }
}

TEST(AdvancedRoomRender, GainThresholdAndFilteredTaps)
{
  {
    AdvancedRoomSimulator sim;
    setWetOnly(sim);
    sim.setReceiverMode(1);
    installSettled(sim, makeSet({makeTap(1e-9, 0.0, 0, 0, 8000.0, 100.0)}));
    const Rendered r = render(sim, 2, 512, 3);
    for (double v : r.out0)
      ASSERT_EQ(v, 0.0);
  }
  // A filtered tap: delay line read, then its low-pass, then its high-pass,
  // all from the moment the set is installed (the filters also run while it
  // fades in).
  AdvancedRoomSimulator sim;
  setWetOnly(sim);
  sim.setReceiverMode(1);
  sim.setReflectionGain(0.5);
  sim.setLevels(0.0, 0.8);
  const double delay = 0.00123;
  sim.installReflectionSet(makeSet({makeTap(1.5, delay, 0, 0, 6000.0, 150.0)}));
  const Rendered r = render(sim, 12, 480, 11);

  RoomDelayLine ref;
  ref.prepare(kFs, 10.0);
  TapFilter lp, hp;
  lp.setLowPass(6000.0, kFs);
  hp.setHighPass(150.0, kFs);
  std::vector<double> block(480);
  const double g = 1.5 * 0.5 * 0.8;
  for (int b = 0; b < 12; ++b)
  {
    ref.pushBlock(r.in0.data() + b * 480, 480);
    ref.readBlock(block.data(), 480, delay * 1000.0);
    lp.processBlock(block.data(), 480);
    hp.processBlock(block.data(), 480);
    for (int i = 0; i < 480; ++i)
    {
      const int pos = b * 480 + i;
      const double w = std::min(1.0, static_cast<double>(pos) / kFade);
      ASSERT_NEAR(r.out0[pos], w * g * block[i], 1e-12) << pos;
    }
  }
  EXPECT_TRUE(vztest::CheckRender(r.out0.data(), r.out0.size()).clean());
}

TEST(AdvancedRoomRender, CrossfadeIsContinuousAndComplete)
{
  // Set A sends a unit tap to output 0, set B to output 1. With a constant
  // input of 1, output 0 shows the outgoing weight and output 1 the incoming.
  AdvancedRoomSimulator sim;
  setWetOnly(sim);
  sim.setReceiverMode(1);
  installSettled(sim, makeSet({makeTap(1.0, 0.0, 0, 0)}));
  sim.installReflectionSet(makeSet({makeTap(1.0, 0.0, 0, 1)}));
  EXPECT_TRUE(sim.crossfadeActive());
  EXPECT_EQ(sim.crossfadePosition(), 0);

  const int n = 512;
  std::vector<double> ones(n, 1.0), out0(n), out1(n);
  double previousOut = 1.0;
  double maxStep = 0.0;
  for (int b = 0; b < 6; ++b)
  {
    const double* in[2] = {ones.data(), ones.data()};
    double* out[2] = {out0.data(), out1.data()};
    sim.process(in, out, n);
    for (int i = 0; i < n; ++i)
    {
      const int p = b * n + i;
      const double outgoing = std::max(0.0, static_cast<double>(kFade - p) / kFade);
      const double incoming = std::min(1.0, static_cast<double>(p) / kFade);
      ASSERT_NEAR(out0[i], outgoing, 1e-12) << p;
      ASSERT_NEAR(out1[i], incoming, 1e-12) << p;
      ASSERT_NEAR(out0[i] + out1[i], 1.0, 1e-12) << p;
      maxStep = std::max(maxStep, std::abs(out0[i] - previousOut));
      previousOut = out0[i];
    }
    // p = 0, 512, 1024, 1536, 2048 fade; the fifth block ends it (p = 2560).
    EXPECT_EQ(sim.crossfadeActive(), b < 4) << "after block " << b;
  }
  EXPECT_LE(maxStep, 1.0 / kFade + 1e-12); // no step larger than one ramp increment
  EXPECT_EQ(out0[n - 1], 0.0);
  EXPECT_EQ(sim.crossfadePosition(), 2560);
}

TEST(AdvancedRoomRender, IdenticalSetsCrossfadeWithoutAnyChange)
{
  AdvancedRoomSimulator sim;
  setWetOnly(sim);
  sim.setReceiverMode(0);
  auto taps = []
  {
    return std::vector<RoomReflection>{makeTap(0.6, 0.0031, 0, 0), makeTap(-0.3, 0.0107, 1, 0),
                                       makeTap(0.2, 0.02345, 0, 0)};
  };
  installSettled(sim, makeSet(taps()));
  const Rendered before = render(sim, 3, 256, 5);
  sim.installReflectionSet(makeSet(taps()));
  AdvancedRoomSimulator reference;
  setWetOnly(reference);
  reference.setReceiverMode(0);
  installSettled(reference, makeSet(taps()));
  render(reference, 3, 256, 5);
  const Rendered during = render(sim, 12, 256, 77);
  const Rendered steady = render(reference, 12, 256, 77);
  for (size_t i = 0; i < during.out0.size(); ++i)
  {
    ASSERT_NEAR(during.out0[i], steady.out0[i], 1e-12) << i;
    ASSERT_NEAR(during.out1[i], steady.out1[i], 1e-12) << i;
  }
}

TEST(AdvancedRoomRender, PublicationDuringFadeRestartsIt)
{
  AdvancedRoomSimulator sim;
  setWetOnly(sim);
  sim.installReflectionSet(makeSet({makeTap(1.0, 0.0, 0, 0)}));
  render(sim, 2, 512, 1);
  EXPECT_TRUE(sim.crossfadeActive());
  EXPECT_EQ(sim.crossfadePosition(), 1024);
  sim.installReflectionSet(makeSet({makeTap(0.5, 0.0, 0, 0)}));
  EXPECT_TRUE(sim.crossfadeActive());
  EXPECT_EQ(sim.crossfadePosition(), 0);
  const Rendered r = render(sim, 10, 512, 2);
  EXPECT_FALSE(sim.crossfadeActive());
  // Settled on the new set.
  EXPECT_NEAR(r.out0.back(), 0.5 * r.in0.back(), 1e-12);
}

TEST(AdvancedRoomRender, SetNoBlockRenderedIsDropped)
{
  // Heard: A. Then B and C come before the next block: the block fades from A
  // to C, exactly as if B had never come.
  AdvancedRoomSimulator withB, withoutB;
  for (AdvancedRoomSimulator* sim : {&withB, &withoutB})
  {
    setWetOnly(*sim);
    installSettled(*sim, makeSet({makeTap(1.0, 0.001, 0, 0)}));
  }
  ReflectionSet left = withB.installReflectionSet(makeSet({makeTap(0.8, 0.002, 1, 0)}));
  EXPECT_TRUE(left.empty()); // the one before A
  left = withB.installReflectionSet(makeSet({makeTap(0.3, 0.003, 0, 0)}));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.taps[0].gain, 0.8); // B goes, A stays to fade out
  withoutB.installReflectionSet(makeSet({makeTap(0.3, 0.003, 0, 0)}));
  const Rendered a = render(withB, 6, 512, 7);
  const Rendered b = render(withoutB, 6, 512, 7);
  EXPECT_EQ(a.out0, b.out0);
  EXPECT_EQ(a.out1, b.out1);
  // A heard set becomes the one that fades out.
  left = withB.installReflectionSet(makeSet({makeTap(0.5, 0.0, 0, 0)}));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.taps[0].gain, 1.0);
}

TEST(AdvancedRoomRender, NanInputStaysOutOfTheReflections)
{
  AdvancedRoomSimulator sim;
  sim.setSampleRate(kFs);
  sim.setLevels(1.0, 1.0);
  installSettled(sim, makeSet({makeTap(0.5, 0.001, 0, 0), makeTap(0.25, 0.0021, 1, 0, 9000.0, 60.0)}));
  std::vector<double> a(256, 0.1), b(256, 0.1), o0(256), o1(256);
  a[10] = std::numeric_limits<double>::quiet_NaN();
  b[20] = std::numeric_limits<double>::infinity();
  const double* in[2] = {a.data(), b.data()};
  double* out[2] = {o0.data(), o1.data()};
  sim.process(in, out, 256);
  EXPECT_TRUE(std::isnan(o0[10]));
  EXPECT_TRUE(std::isinf(o1[20]));
  vztest::RenderStats later;
  a[10] = 0.1;
  b[20] = 0.1;
  for (int k = 0; k < 4; ++k)
  {
    sim.process(in, out, 256);
    vztest::Accumulate(later, vztest::CheckRender(o0.data(), o0.size()));
    vztest::Accumulate(later, vztest::CheckRender(o1.data(), o1.size()));
  }
  EXPECT_TRUE(later.clean());
}

TEST(AdvancedRoomRender, AbsentChannels)
{
  AdvancedRoomSimulator sim;
  sim.setSampleRate(kFs);
  sim.setLevels(1.0, 1.0);
  sim.setReceiverMode(1);
  installSettled(sim, makeSet({makeTap(1.0, 0.0, 1, 1)}));
  std::vector<double> a = noise(512, 3), o0(512), o1(512);
  const double* in[2] = {a.data(), nullptr};
  double* out[2] = {o0.data(), o1.data()};
  sim.process(in, out, 512);
  for (int i = 0; i < 512; ++i)
  {
    ASSERT_EQ(o0[i], a[i]);          // dry only
    ASSERT_NEAR(o1[i], a[i], 1e-15); // no dry, reflection of history 1 = input 0
  }
  // No inputs at all, one output absent: silence, no crash.
  const double* none[2] = {nullptr, nullptr};
  double* half[2] = {o0.data(), nullptr};
  sim.process(none, half, 512);
  sim.process(nullptr, half, 512);
  sim.process(in, nullptr, 512);
  for (double v : o0)
    ASSERT_EQ(v, 0.0);
}

TEST(AdvancedRoomRender, LongBlocksMatchShortBlocks)
{
  std::vector<RoomReflection> taps;
  for (int i = 0; i < 40; ++i)
    taps.push_back(makeTap(0.05 * ((i % 3) - 1), 0.0005 + 0.0031 * i, i % 2, (i / 2) % 2,
                           i % 5 == 0 ? 7000.0 : 20000.0));
  AdvancedRoomSimulator longSim, shortSim;
  for (auto* s : {&longSim, &shortSim})
  {
    s->setSampleRate(kFs);
    s->setReceiverMode(1);
    s->setLevels(0.9, 0.8);
    s->installReflectionSet(makeSet(taps));
  }
  const Rendered a = render(longSim, 1, 20000, 21);
  const Rendered b = render(shortSim, 40, 500, 21);
  ASSERT_EQ(a.in0, b.in0);
  // The read position is a double near the history length (441000), whose
  // last bit is 6e-11 of a sample: fractional parts differ at that level.
  for (size_t i = 0; i < a.out0.size(); ++i)
  {
    ASSERT_NEAR(a.out0[i], b.out0[i], 1e-9) << i;
    ASSERT_NEAR(a.out1[i], b.out1[i], 1e-9) << i;
  }
}

TEST(AdvancedRoomRender, AudioPathAllocatesNothing)
{
  AdvancedRoomSimulator sim;
  sim.setSampleRate(48000.0);
  sim.setReceiverMode(1);
  std::vector<RoomReflection> taps;
  for (int i = 0; i < 2000; ++i)
    taps.push_back(makeTap(1e-3, 0.001 + 0.00037 * i, i % 2, i % 2, i % 100 == 0 ? 5000.0 : 20000.0));
  sim.installReflectionSet(makeSet(taps, 48000.0));
  std::vector<double> in0 = noise(16384, 4), in1 = noise(16384, 5), o0(16384), o1(16384);
  const double* in[2] = {in0.data(), in1.data()};
  double* out[2] = {o0.data(), o1.data()};
  sim.process(in, out, 64); // warm-up
  vztest::RenderStats stats;
  {
    vztest::AllocGuard guard;
    for (int n : {16384, 64, 4096, 9000, 1})
    {
      sim.process(in, out, n);
      vztest::Accumulate(stats, vztest::CheckRender(o0.data(), static_cast<size_t>(n)));
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.deallocations(), 0u);
  }
  EXPECT_TRUE(stats.clean());
}

TEST(AdvancedRoomRender, SampleRateChangeRedesignsTapFiltersAndKeepsTheFade)
{
  AdvancedRoomSimulator sim;
  setWetOnly(sim);
  sim.setReceiverMode(1);
  const double delay = 0.002;
  sim.installReflectionSet(makeSet({makeTap(1.0, delay, 0, 0, 5000.0, 20.0)}));

  RoomDelayLine ref;
  ref.prepare(kFs, 10.0);
  TapFilter lp;
  lp.setLowPass(5000.0, kFs);
  const int n = 300;
  std::vector<double> in0 = noise(n * 12, 8), out0(n), out1(n), block(n);
  double fs = kFs;
  int pos = 0;
  for (int b = 0; b < 12; ++b)
  {
    if (b == 4)
    {
      // Mid-fade: new rate, same fade position; the tap's low-pass is
      // redesigned for the new rate and keeps its state.
      const int before = sim.crossfadePosition();
      sim.setSampleRate(48000.0);
      fs = 48000.0;
      EXPECT_EQ(sim.crossfadePosition(), before);
      EXPECT_TRUE(sim.crossfadeActive());
      EXPECT_EQ(sim.crossfadeLength(), 2400);
      ref = RoomDelayLine(); // the histories restart from silence
      ref.prepare(fs, 10.0);
      lp.setLowPass(5000.0, fs);
    }
    const double* in[2] = {in0.data() + b * n, nullptr};
    double* out[2] = {out0.data(), out1.data()};
    sim.process(in, out, n);
    ref.pushBlock(in0.data() + b * n, n);
    ref.readBlock(block.data(), n, delay * 1000.0);
    lp.processBlock(block.data(), n);
    const int length = b < 4 ? kFade : 2400;
    for (int i = 0; i < n; ++i, ++pos)
    {
      const double w = std::min(1.0, static_cast<double>(pos) / length);
      ASSERT_NEAR(out0[i], w * block[i], 1e-12) << "block " << b << " sample " << i;
    }
  }
}
