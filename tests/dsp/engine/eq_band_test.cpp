// Equaliser band:
// - clamps: frequency limits at 44.1 and 32 kHz, Q range, Butterworth order
//   rounding, Bell bandwidth (1.142 octaves at Q 1, 2-octave limit at 10 kHz)
// - setButterworthOrder(n) (limited to 1..8) gives every Butterworth design of
//   both slots the order-n response (closed form on the prewarped axis) and
//   leaves the listen designs alone; the Q it marks pending sets the current
//   shape's order again when the band next applies it
// - resetFilters clears the history: an impulse after noise and a reset comes
//   out as from a band that only ever heard silence (stereo and mono)
// - sample rate 0 means 44100; transition length is 0.1 s
// - unchanged frequency, gain, Q mark nothing pending; an unchanged shape does
// - magnitudeAt of every shape agrees with the gain of a sine measured through
//   process after the glide (stereo, mono and listen mode)
// - the exact RBJ shapes agree with scipy (golden file)
// - Tilt: doubled shelf gain and broadband factor
// - non-finite gain and Q are rejected, gains are bounded
// - finishGlides: a band set and finished plays, from its next sample, what a
//   band whose glides ran out on silence plays (bell, Butterworth shelf, tilt;
//   stereo and mono); a disabled or bypassed band keeps its changes pending,
//   so switched on later it still glides
// - disabled or bypassed bands leave audio untouched and answer 1.0
// - channel count 1 filters channel 0 only; 0 frames applies pending changes
// - a steady stereo band (fused pass) gives the bits of two mono bands
// - a channel-count change after a rebuild never runs a stale slot
// - listen, mid/side, saturation and analog variation render clean audio
// - processing allocates nothing after warm-up, including parameter changes
#include "../filters/GoldenFile.h"
#include "AllocCounter.h"
#include "RenderCheck.h"
#include "eqBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Dsp::ParamId;

namespace
{
constexpr int kRate = 48000;

struct Stereo
{
  std::vector<double> l, r;
  explicit Stereo(int n, double v = 0.0) : l(n, v), r(n, v) {}
  double* ch[2];
  double** channels()
  {
    ch[0] = l.data();
    ch[1] = r.data();
    return ch;
  }
};

// Runs silence through the band until every glide is over.
void Settle(eqBand& b, int channels = 2)
{
  // The first block applies what is pending, which starts the glides.
  Stereo s(4096);
  b.process(s.channels(), 4096);
  for (int i = 0; i < 40 && !b.isSteady(); ++i)
    b.process(s.channels(), 4096);
  (void)channels;
}

// Gain of a sine at hz through the band, from the projection onto sin/cos
// over whole periods after the filter has settled.
double MeasureGain(eqBand& b, double hz, int channel = 0)
{
  const int n = 19200; // 0.4 s
  Stereo s(n);
  for (int i = 0; i < n; ++i)
    s.l[i] = s.r[i] = std::sin(2 * M_PI * hz * i / kRate);
  b.process(s.channels(), n);
  const std::vector<double>& y = channel == 0 ? s.l : s.r;
  const int start = 9600, len = 9600; // 0.2 s: whole periods for the test frequencies
  double c = 0, d = 0;
  for (int i = start; i < start + len; ++i)
  {
    c += y[i] * std::sin(2 * M_PI * hz * i / kRate);
    d += y[i] * std::cos(2 * M_PI * hz * i / kRate);
  }
  EXPECT_TRUE(vztest::CheckRender(y.data(), y.size()).clean());
  return 2 * std::sqrt(c * c + d * d) / len;
}

double Param(const eqBand& b, int shape, int pos)
{
  return b.design(shape, 0)->getParam(pos);
}
} // namespace

TEST(EqBand, FrequencyAndQClamps)
{
  eqBand b;
  b.setEnabled(true);
  b.setShape(kEqLowPass);
  struct Case
  {
    int rate, hz;
    double want;
  };
  for (const Case c :
       {Case{44100, 25000, 20000}, Case{32000, 25000, 15999}, Case{44100, 5, 20}, Case{48000, 1234, 1234}})
  {
    b.setSampleRate(c.rate);
    b.setFrequency(c.hz);
    b.magnitudeAt(1000); // applies what is pending
    EXPECT_EQ(Param(b, kEqLowPass, 1), c.want) << c.rate << " " << c.hz;
  }
  b.setSampleRate(kRate);
  for (auto qc : {std::pair<double, double>{0.05, 0.1}, {20, 8}, {0.7, 0.7}})
  {
    b.setQ(qc.first);
    EXPECT_EQ(Param(b, kEqLowPass, 2), qc.second);
  }
}

TEST(EqBand, ButterworthOrderFromQ)
{
  eqBand b;
  b.setEnabled(true);
  b.setShape(kEqLPButter);
  b.magnitudeAt(100);
  struct Case
  {
    double q;
    double order;
  };
  for (const Case c :
       {Case{0.1, 1}, Case{1.49, 1}, Case{1.5, 2}, Case{2.5, 3}, Case{3.49, 3}, Case{8, 8}, Case{30, 8}})
  {
    b.setQ(c.q);
    EXPECT_EQ(Param(b, kEqLPButter, 1), c.order) << c.q;
    EXPECT_EQ(b.listenDesign(kEqLPButter, 0)->getParam(1), c.order);
    EXPECT_EQ(b.design(kEqLPButter, 1)->getParam(1), c.order); // second slot too
  }
}

TEST(EqBand, ButterworthOrderSetsEveryButterworthDesign)
{
  const int butterShapes[] = {kEqLPButter, kEqHPButter, kEqBellButter, kEqLSButter, kEqHSButter, kEqBPButter};
  struct Case
  {
    int order;
    int want;
  };
  for (const Case c : {Case{5, 5}, Case{1, 1}, Case{8, 8}, Case{0, 1}, Case{12, 8}})
  {
    SCOPED_TRACE("order " + std::to_string(c.order));
    eqBand b;
    b.setSampleRate(kRate);
    b.setEnabled(true);
    b.setShape(kEqLPButter);
    b.setFrequency(1000);
    b.setQ(3); // order 3 from Q
    b.magnitudeAt(1000);
    ASSERT_EQ(Param(b, kEqLPButter, 1), 3);
    const double listenOrder = b.listenDesign(kEqLPButter, 0)->getParam(1);

    b.setButterworthOrder(c.order);
    EXPECT_EQ(b.getButterworthOrder(), c.want);
    for (int shape : butterShapes)
      for (int slot : {0, 1})
        EXPECT_EQ(b.design(shape, slot)->getParam(1), c.want) << EqShapeText(shape) << " slot " << slot;
    EXPECT_EQ(b.listenDesign(kEqLPButter, 0)->getParam(1), listenOrder);

    // The low pass at 1000 Hz: |H|^2 = 1 / (1 + t^2n), t the prewarped ratio.
    const double tc = std::tan(M_PI * 1000 / kRate);
    for (double hz : {250.0, 1000.0, 2000.0, 8000.0})
    {
      const double t = std::tan(M_PI * hz / kRate) / tc;
      const double want = 1 / std::sqrt(1 + std::pow(t, 2 * c.want));
      for (int slot : {0, 1})
        EXPECT_NEAR(std::abs(b.design(kEqLPButter, slot)->response(hz / kRate)), want, 1e-9 * want) << hz;
    }

    // Applying the pending values gives the current shape its order from Q
    // again; the other shapes keep the order until they become current.
    b.magnitudeAt(1000);
    EXPECT_EQ(Param(b, kEqLPButter, 1), 3);
    EXPECT_EQ(Param(b, kEqHPButter, 1), c.want);
  }
}

TEST(EqBand, ResetFiltersClearsTheHistory)
{
  struct Case
  {
    int shape;
    double q;
    int channels;
  };
  for (const Case c :
       {Case{kEqBell, 2.0, 2}, Case{kEqLPButter, 4.0, 2}, Case{kEqNotch, 1.0, 1}, Case{kEqHSButter, 3.0, 1}})
  {
    SCOPED_TRACE(std::string(EqShapeText(c.shape)) + (c.channels == 2 ? " stereo" : " mono"));
    // reset: noise, reset, impulse; fresh: silence, impulse; kept: noise, impulse.
    eqBand reset, fresh, kept;
    for (eqBand* b : {&reset, &fresh, &kept})
    {
      b->setSampleRate(kRate);
      b->setChannelCount(c.channels);
      b->setEnabled(true);
      b->setShape(c.shape);
      b->setFrequency(700);
      b->setQ(c.q);
      b->setGain(-9);
      Settle(*b);
      ASSERT_TRUE(b->isSteady());
    }
    const int n = 2048;
    unsigned seed = 5;
    Stereo noise(n), silence(n);
    for (int i = 0; i < n; ++i)
    {
      seed = seed * 1664525u + 1013904223u;
      noise.l[i] = double(seed >> 8) / double(1u << 24) - 0.5;
      seed = seed * 1664525u + 1013904223u;
      noise.r[i] = double(seed >> 8) / double(1u << 24) - 0.5;
    }
    Stereo noise2 = noise;
    reset.process(noise.channels(), n);
    kept.process(noise2.channels(), n);
    fresh.process(silence.channels(), n);
    reset.resetFilters();

    Stereo a(n), f(n), k(n);
    for (Stereo* s : {&a, &f, &k})
    {
      s->l[0] = 1.0;
      s->r[0] = -0.5;
    }
    reset.process(a.channels(), n);
    fresh.process(f.channels(), n);
    kept.process(k.channels(), n);
    double diff = 0, trace = 0;
    for (int i = 0; i < n; ++i)
    {
      // Only the anti-denormal offset's residue in the fresh band's history differs.
      diff = std::max({diff, std::fabs(a.l[i] - f.l[i]), std::fabs(a.r[i] - f.r[i])});
      trace = std::max(trace, std::fabs(k.l[i] - f.l[i]));
    }
    EXPECT_LT(diff, 1e-8);
    EXPECT_GT(trace, 1e-3); // without the reset the noise is still heard
  }
}

TEST(EqBand, BellBandwidth)
{
  eqBand b;
  b.setSampleRate(44100);
  b.setEnabled(true);
  b.setShape(kEqBell);
  b.setFrequency(1000);
  b.setQ(1);
  b.magnitudeAt(1000);
  EXPECT_NEAR(Param(b, kEqBell, 3), std::log2(1.5 + std::sqrt(0.5)), 1e-12);
  EXPECT_NEAR(Param(b, kEqBell, 3), 1.142, 1e-3);
  const double u = 1 / (2 * 9.0);
  EXPECT_NEAR(b.listenDesign(kEqBell, 0)->getParam(2), std::log2(1 + u + std::sqrt(u)), 1e-12);
  EXPECT_NEAR(b.listenDesign(kEqBell, 0)->getParam(2), 0.369, 1e-3);

  b.setFrequency(10000);
  b.setQ(0.5);
  EXPECT_EQ(Param(b, kEqBell, 3), 2.0); // 2.142 limited so the upper edge stays at 20 kHz
  b.setFrequency(2);                    // designed at 20 Hz, but the bandwidth follows the band's own 2 Hz
  b.setQ(0.3);
  EXPECT_NEAR(Param(b, kEqBell, 3), 2.0, 1e-12); // lower edge kept above 1 Hz
}

TEST(EqBand, SampleRateAndTransitionLength)
{
  eqBand b;
  b.setSampleRate(0);
  EXPECT_EQ(b.getSampleRate(), 44100);
  EXPECT_EQ(b.transitionSamples(), 4410);
  b.setSampleRate(48000);
  EXPECT_EQ(b.transitionSamples(), 4800);
  b.setSampleRate(-5);
  EXPECT_EQ(b.getSampleRate(), 44100);
}

TEST(EqBand, UnchangedValuesMarkNothingPending)
{
  eqBand b;
  b.setSampleRate(kRate);
  b.setEnabled(true);
  b.setShape(kEqBell);
  b.setFrequency(2000);
  b.setQ(2);
  b.setGain(4);
  Settle(b);
  ASSERT_TRUE(b.isSteady());
  Stereo s(64);
  b.setFrequency(2000);
  b.setGain(4);
  b.setQ(2);
  b.process(s.channels(), 64);
  EXPECT_TRUE(b.isSteady()); // nothing re-applied, so no new glide
  b.setShape(kEqBell);       // same shape: still marks everything pending
  b.process(s.channels(), 64);
  EXPECT_FALSE(b.isSteady());
}

TEST(EqBand, MagnitudeMatchesMeasuredSineForEveryShape)
{
  for (int shape = 0; shape < kNumEqShapes; ++shape)
  {
    for (int variant : {0, 1, 2})
    {
      const int channels = variant == 1 ? 1 : 2;
      const bool listen = variant == 2;
      // In listen mode Tilt's magnitude describes its shelf while the audio
      // goes through the tilt listen pair, so the two do not meet.
      if (listen && shape == kEqTilt)
        continue;
      SCOPED_TRACE(std::string(EqShapeText(shape)) + (channels == 2 ? " stereo" : " mono") +
                   (listen ? " listen" : ""));
      eqBand b;
      b.setSampleRate(kRate);
      b.setChannelCount(channels);
      b.setListen(listen);
      b.setEnabled(true);
      b.setShape(shape);
      b.setFrequency(1000);
      b.setQ(shape & 1 ? 3.0 : 1.3); // Butterworth shapes: order 3
      b.setGain(6);
      Settle(b);
      ASSERT_TRUE(b.isSteady());
      for (double hz : {300.0, 1000.0, 3000.0})
      {
        const double want = b.magnitudeAt(hz);
        const double got = MeasureGain(b, hz);
        EXPECT_NEAR(got, want, 2e-4 * std::max(1.0, want)) << hz << " Hz";
      }
    }
  }
}

TEST(EqBand, ExactShapesMatchScipy)
{
  const auto g = vztest::LoadGolden("eq_band.json");
  const std::vector<double> freqs = g["freqs"];
  int compared = 0;
  for (const auto& c : g["cases"])
  {
    const int shape = c["shape"];
    const int fs = int(c["fs"].get<double>());
    eqBand b;
    b.setSampleRate(fs);
    b.setEnabled(true);
    b.setShape(shape);
    b.setFrequency(int(c["f"].get<double>()));
    b.setQ(c["q"]);
    for (size_t i = 0; i < freqs.size(); ++i)
    {
      if (freqs[i] > std::min(0.5 * fs - 1, 20000.0))
        continue;
      const double want = c["mag"][i];
      ASSERT_NEAR(b.magnitudeAt(freqs[i]), want, 1e-9 * std::max(1.0, want))
          << EqShapeText(shape) << " fs " << fs << " f " << c["f"] << " q " << c["q"] << " at " << freqs[i];
      ++compared;
    }
  }
  EXPECT_GT(compared, 100) << "golden file empty or stale";
}

TEST(EqBand, Tilt)
{
  eqBand b;
  b.setSampleRate(kRate);
  b.setEnabled(true);
  b.setShape(kEqTilt);
  b.setFrequency(5000); // ignored
  b.setQ(4);            // ignored
  b.setGain(6);
  const double k = std::exp(-0.5 * 12 * kDbToNeper);
  EXPECT_NEAR(k, 0.5012, 1e-4);
  EXPECT_NEAR(b.magnitudeAt(1), k, 1e-3);
  EXPECT_EQ(Param(b, kEqTilt, 2), 12);
  EXPECT_EQ(Param(b, kEqTilt, 1), 700);
  EXPECT_EQ(Param(b, kEqTilt, 3), 0.7);
  EXPECT_NEAR(20 * std::log10(b.magnitudeAt(20000)), 6, 0.1);
}

TEST(EqBand, RejectsNonFiniteAndBoundsGain)
{
  eqBand b;
  b.setEnabled(true);
  b.setGain(3);
  b.setQ(2);
  const double inf = std::numeric_limits<double>::infinity();
  b.setGain(std::nan(""));
  b.setGain(inf);
  b.setQ(std::nan(""));
  b.setQ(-inf);
  EXPECT_EQ(b.getGain(), 3);
  EXPECT_EQ(b.getQ(), 2);
  b.setGain(1e9);
  EXPECT_EQ(b.getGain(), eqBand::kMaxGainDb);
  b.setGain(-1e9);
  EXPECT_EQ(b.getGain(), -eqBand::kMaxGainDb);
  EXPECT_TRUE(std::isfinite(b.magnitudeAt(1000)));
  b.setShape(kEqTilt);
  b.setGain(1e9);
  EXPECT_TRUE(std::isfinite(b.magnitudeAt(1000)));
  b.setSaturationDrive(0);
  b.setSaturationDrive(std::nan(""));
  b.setSaturation(true);
  Stereo s(256, 0.5);
  b.process(s.channels(), 256);
  EXPECT_TRUE(vztest::CheckRender(s.l.data(), 256).clean());
}

TEST(EqBand, FinishedGlidesPlayTheSettingsFromTheNextSample)
{
  for (const int shape : {kEqBell, kEqLSButter, kEqTilt})
    for (const int channels : {2, 1})
    {
      SCOPED_TRACE(std::string(EqShapeText(shape)) + (channels == 2 ? " stereo" : " mono"));
      eqBand finished, settled;
      for (eqBand* b : {&finished, &settled})
      {
        b->setSampleRate(kRate);
        b->setChannelCount(channels);
        b->setEnabled(true);
        b->setShape(shape);
        b->setFrequency(700);
        b->setQ(2.0);
        b->setGain(-9);
      }
      finished.finishGlides();
      EXPECT_TRUE(finished.isSteady());
      Settle(settled);
      settled.resetFilters();

      const int n = 2048;
      Stereo a(n), b(n);
      for (Stereo* s : {&a, &b})
        for (int i = 0; i < n; ++i)
          s->l[i] = s->r[i] = std::sin(2 * M_PI * 300.0 * i / kRate);
      finished.process(a.channels(), n);
      settled.process(b.channels(), n);
      double diff = 0;
      for (int i = 0; i < n; ++i)
        diff = std::max({diff, std::fabs(a.l[i] - b.l[i]), std::fabs(a.r[i] - b.r[i])});
      EXPECT_LT(diff, 1e-8); // only the anti-denormal offsets' residue differs
      EXPECT_GT(std::fabs(a.l[n - 1] - std::sin(2 * M_PI * 300.0 * (n - 1) / kRate)), 1e-3); // it filters
    }

  // Disabled, then bypassed: nothing applied, nothing finished.
  for (const bool bypass : {false, true})
  {
    eqBand b;
    b.setSampleRate(kRate);
    b.setEnabled(bypass);
    b.setBypass(bypass);
    b.setGain(6);
    b.finishGlides();
    b.setEnabled(true);
    b.setBypass(false);
    Stereo s(64);
    b.process(s.channels(), 0); // applies the pending gain: it glides in
    EXPECT_FALSE(b.isSteady()) << (bypass ? "bypassed" : "disabled");
  }
}

TEST(EqBand, OffOrBypassedLeavesAudioUntouched)
{
  eqBand b;
  b.setGain(6);
  Stereo s(128, 0.25);
  b.process(s.channels(), 128); // disabled
  EXPECT_EQ(b.magnitudeAt(1000), 1.0);
  b.setEnabled(true);
  b.setBypass(true);
  b.process(s.channels(), 128);
  EXPECT_EQ(b.magnitudeAt(1000), 1.0);
  for (int i = 0; i < 128; ++i)
    ASSERT_TRUE(s.l[i] == 0.25 && s.r[i] == 0.25);
  b.setBypass(false);
  EXPECT_NEAR(20 * std::log10(b.magnitudeAt(1000)), 6, 0.05); // pending gain applied now
  EXPECT_EQ(b.getShape(), kEqBell);
  b.setShape(kEqLowPass);
  EXPECT_EQ(b.getGain(), -999);
  b.setShape(kEqLPButter);
  EXPECT_EQ(b.getQ(), -999); // only an order: no Q-like parameter
  b.setShape(kEqBellButter);
  EXPECT_EQ(b.getQ(), 0.707); // bandwidth in Hz counts as Q-like
}

TEST(EqBand, MagnitudeFrequencyClampAndImmediateGain)
{
  eqBand b;
  b.setSampleRate(44100);
  b.setEnabled(true);
  b.setShape(kEqHSReso);
  b.setFrequency(3000);
  b.setGain(-6);
  EXPECT_EQ(b.magnitudeAt(0), b.magnitudeAt(1));
  EXPECT_EQ(b.magnitudeAt(30000), b.magnitudeAt(20000));
  b.setGain(9);
  EXPECT_NEAR(20 * std::log10(b.magnitudeAt(20000)), 9, 0.3);
}

TEST(EqBand, ChannelCountAndZeroFrames)
{
  eqBand b;
  b.setSampleRate(kRate);
  b.setEnabled(true);
  b.setGain(12);
  b.setChannelCount(1);
  Stereo s(256);
  for (int i = 0; i < 256; ++i)
    s.l[i] = s.r[i] = std::sin(0.2 * i);
  const std::vector<double> before = s.r;
  b.process(s.channels(), 256);
  EXPECT_EQ(s.r, before);
  EXPECT_NE(s.l, before);

  eqBand z;
  z.setEnabled(true);
  z.setGain(3);
  z.process(s.channels(), 0);
  const std::vector<double> l = s.l;
  EXPECT_EQ(s.l, l);
  EXPECT_FALSE(z.isSteady()); // the pending gain was applied: a glide started
}

TEST(EqBand, SteadyStereoEqualsTwoMonoBands)
{
  struct Case
  {
    int shape;
    double q;
  };
  const Case cases[] = {
      {kEqBell, 1.0}, {kEqBellButter, 8.0}, {kEqLSButter, 3.0}, {kEqTilt, 1.0}, {kEqLowPass, 0.7}};
  for (const Case& c : cases)
  {
    eqBand stereo, left, right;
    for (eqBand* b : {&stereo, &left, &right})
    {
      b->setSampleRate(kRate);
      b->setChannelCount(b == &stereo ? 2 : 1);
      b->setEnabled(true);
      b->setShape(c.shape);
      b->setFrequency(900);
      b->setQ(c.q);
      b->setGain(5);
      Settle(*b);
    }
    ASSERT_TRUE(stereo.isSteady());
    unsigned seed = 11;
    for (int n : {512, 511, 1})
    {
      Stereo s(n), l(n), r(n);
      for (int i = 0; i < n; ++i)
      {
        seed = seed * 1664525u + 1013904223u;
        s.l[i] = l.l[i] = double(seed >> 8) / double(1u << 24) - 0.5;
        seed = seed * 1664525u + 1013904223u;
        s.r[i] = r.l[i] = double(seed >> 8) / double(1u << 24) - 0.5;
      }
      stereo.process(s.channels(), n);
      left.process(l.channels(), n);
      right.process(r.channels(), n);
      ASSERT_EQ(s.l, l.l) << EqShapeText(c.shape) << ", block of " << n;
      ASSERT_EQ(s.r, r.l) << EqShapeText(c.shape) << ", block of " << n;
      EXPECT_TRUE(vztest::CheckRender(s.l.data(), s.l.size()).clean());
    }
  }
}

TEST(EqBand, ChannelCountChangeAfterRebuildUsesFreshSlots)
{
  eqBand b;
  b.setEnabled(true);
  b.setShape(kEqBell);
  b.setGain(9);
  b.setFrequency(2000);
  b.setChannelCount(1);
  b.setSampleRate(96000);
  b.setChannelCount(2);
  Stereo s(20000);
  for (int i = 0; i < 20000; ++i)
    s.l[i] = s.r[i] = std::sin(0.05 * i) * 0.5;
  b.process(s.channels(), 20000);
  for (int i = 0; i < 20000; ++i)
    ASSERT_NEAR(s.l[i], s.r[i], 1e-7) << i;
  EXPECT_EQ(b.design(kEqBell, 1)->getParam(0), 96000);
}

TEST(EqBand, OptionalFacilitiesRenderClean)
{
  for (int variant = 0; variant < 6; ++variant)
  {
    eqBand b;
    b.setSampleRate(kRate);
    b.setEnabled(true);
    b.setShape(variant == 5 ? kEqTilt : kEqBell);
    b.setGain(6);
    switch (variant)
    {
    case 0:
      b.setListen(true);
      break;
    case 1:
      b.setStereoMode(1);
      break;
    case 2:
      b.setStereoMode(2);
      break;
    case 3:
      b.setSaturation(true);
      break;
    case 4:
      b.setAnalogVariation(true);
      break;
    default:
      b.setListen(true);
      break;
    }
    Stereo s(9600);
    for (int i = 0; i < 9600; ++i)
    {
      s.l[i] = 0.5 * std::sin(0.03 * i);
      s.r[i] = variant == 2 ? s.l[i] : 0.3 * std::cos(0.07 * i);
    }
    b.process(s.channels(), 9600);
    EXPECT_TRUE(vztest::CheckRender(s.l.data(), 9600).clean()) << variant;
    EXPECT_TRUE(vztest::CheckRender(s.r.data(), 9600).clean()) << variant;
    if (variant == 2) // side-only on a pure mid signal: nothing to filter
    {
      for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR(s.l[i], 0.5 * std::sin(0.03 * i), 1e-6);
    }
  }
  // Saturation at drive 1 is unity for small signals.
  eqBand b;
  b.setEnabled(true);
  b.setGain(0);
  b.setSaturation(true);
  Settle(b);
  Stereo s(64, 1e-4);
  b.process(s.channels(), 64);
  EXPECT_NEAR(s.l[63], 1e-4, 1e-8);
}

TEST(EqBand, ProcessingAllocatesNothing)
{
  eqBand b;
  b.setSampleRate(kRate);
  b.setEnabled(true);
  Stereo s(512, 0.1);
  b.process(s.channels(), 512);
  vztest::AllocGuard guard;
  for (int shape = 0; shape < kNumEqShapes; ++shape)
  {
    b.setShape(shape);
    b.setFrequency(500 + shape * 100);
    b.setQ(1 + shape * 0.1);
    b.setGain(shape - 7);
    b.process(s.channels(), 512);
    b.magnitudeAt(1000);
  }
  EXPECT_EQ(guard.allocations(), 0u);
}
