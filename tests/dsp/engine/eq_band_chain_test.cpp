// Equaliser band chain:
// - a chain of 0 bands or of disabled bands leaves the buffers untouched
// - a new band is a disabled Bell at 1000 Hz, 0 dB, Q 1
// - setSampleRate(0): the chain stores 0, bands (also later ones) run at 44100
// - removeBand shifts the later bands; out-of-range indices are refused
// - the fused steady pass is bit-identical to running the bands one by one,
//   with a non-fusable band (Butterworth gliding, mono, listen) in between
// - processing allocates nothing after warm-up
#include "AllocCounter.h"
#include "EqBandChain.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
struct Buffers
{
  std::vector<double> l, r;
  double* ch[2];
  explicit Buffers(int n) : l(n), r(n)
  {
    for (int i = 0; i < n; ++i)
    {
      l[i] = std::sin(0.013 * i) + 0.3 * std::sin(0.41 * i);
      r[i] = std::cos(0.021 * i) * 0.7;
    }
    ch[0] = l.data();
    ch[1] = r.data();
  }
};

void Configure(EqBandChain& c, bool withSpecial)
{
  const int shapes[] = {kEqLSReso, kEqBell, kEqBellButter, kEqTilt, kEqHSReso, kEqNotch};
  for (int b = 0; b < c.size(); ++b)
  {
    eqBand& band = c.band(b);
    band.setEnabled(b != 1);
    band.setShape(shapes[b % 6]);
    band.setFrequency(80 + 700 * b);
    band.setQ(0.8 + 0.5 * b);
    band.setGain(b % 2 ? 4.5 : -3);
    if (withSpecial && b == 4)
      band.setListen(true);
  }
}
} // namespace

TEST(EqBandChain, EmptyOrDisabledChainLeavesBuffersUntouched)
{
  for (int count : {0, 10})
  {
    EqBandChain c(count);
    c.setSampleRate(48000);
    c.setChannelCount(2);
    Buffers b(512), ref(512);
    c.process(b.ch, 512);
    EXPECT_EQ(b.l, ref.l);
    EXPECT_EQ(b.r, ref.r);
  }
}

TEST(EqBandChain, NewBandsAndSampleRates)
{
  EqBandChain c(10);
  EXPECT_EQ(c.size(), 10);
  eqBand& b = c.band(3);
  EXPECT_FALSE(b.isEnabled());
  EXPECT_EQ(b.getShape(), kEqBell);
  EXPECT_EQ(b.getFrequency(), 1000);
  EXPECT_EQ(b.getGain(), 0.0);
  EXPECT_EQ(b.getQ(), 1.0);
  c.setSampleRate(0);
  EXPECT_EQ(c.getSampleRate(), 0);
  EXPECT_EQ(c.band(0).getSampleRate(), 44100);
  EXPECT_EQ(c.addBand()->getSampleRate(), 44100);
  EXPECT_EQ(c.size(), 11);

  c.band(1).setFrequency(1234);
  c.removeBand(0);
  EXPECT_EQ(c.band(0).getFrequency(), 1234);
  EXPECT_EQ(c.size(), 10);
  c.removeBand(99);
  c.removeBand(-1);
  EXPECT_EQ(c.size(), 10);
  EXPECT_THROW(c.band(10), std::out_of_range);
  EXPECT_THROW(c.band(-1), std::out_of_range);
  c.deleteBands();
  EXPECT_EQ(c.size(), 0);
}

TEST(EqBandChain, FusedPassEqualsBandByBand)
{
  for (bool special : {false, true})
  {
    EqBandChain fused(8), single(8);
    for (EqBandChain* c : {&fused, &single})
    {
      c->setSampleRate(48000);
      c->setChannelCount(2);
      Configure(*c, special);
    }
    // Several blocks: glides (including Butterworth ones) run out on the way.
    for (int block = 0; block < 30; ++block)
    {
      Buffers a(480), b(480);
      fused.process(a.ch, 480);
      for (int i = 0; i < single.size(); ++i)
        single.band(i).process(b.ch, 480);
      ASSERT_EQ(a.l, b.l) << "block " << block;
      ASSERT_EQ(a.r, b.r) << "block " << block;
      ASSERT_TRUE(vztest::CheckRender(a.l.data(), 480).clean());
      if (block == 15)
        for (EqBandChain* c : {&fused, &single})
          c->band(2).setGain(-2); // a fresh glide in the middle of a run
    }
  }
}

TEST(EqBandChain, ProcessingAllocatesNothing)
{
  EqBandChain c(12);
  c.setSampleRate(48000);
  c.setChannelCount(2);
  Configure(c, false);
  Buffers b(512);
  c.process(b.ch, 512);
  vztest::AllocGuard guard;
  for (int i = 0; i < 20; ++i)
  {
    c.band(i % 12).setGain(i * 0.5 - 5);
    c.process(b.ch, 512);
  }
  EXPECT_EQ(guard.allocations(), 0u);
}
