// The bell at the top of the range and the glides of a band, sample by
// sample:
// - the design a band runs at the top of its range is the same whatever order
//   shape, frequency, gain and Q arrive in (32, 44.1 and 96 kHz; 19999 and
//   20000 Hz alike at 44.1 kHz), and a bell at the top is flat; moved back
//   from the top, in any order, it is the bell of a band set there alone;
// - every design heard during a glide (the per-sample transition design,
//   rebuilt here from the glide's values) lies, at every frequency of a grid,
//   between the response heard before the change and the target's, within
//   0.05 dB: a bell moved to and from the top, a wide bell moved near the top
//   (its old width held inside the range for the new centre), a bell switched
//   on at the top (the click that peaked 27 dB over its input), and a fresh
//   band's first glide to each band of a headphone profile at 8, 16 and 44.1 kHz;
// - a Butterworth bell's or band pass's width, its frequency in Hz, follows a
//   frequency set after the Q;
// - a width set while a bell glides to 0 dB but still sounds glides too;
// - the click case through the band: the output of noise never exceeds the
//   input's peak by more than a few tenths of a dB.
#include "eqBand.h"

#include "Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
using Dsp::ParamValues;
using Dsp::SmoothedFilterDesign;

struct Setting
{
  int shape;
  int hz;
  double q;
  double gain;
};

// The magnitude at hz of the design a gliding filter ran for its last
// sample (the target when steady), rebuilt from the glide's values.
template <class D> bool heardMagnitude(const Dsp::Filter& f, double hz, double& magnitude)
{
  const auto* s = dynamic_cast<const SmoothedFilterDesign<D, 1, Dsp::DirectFormII>*>(&f);
  if (!s)
    return false;
  ParamValues v = s->getParams();
  if (s->getRemainingSamples() > 0)
  {
    const double position1 = v[1];
    v = s->getTransitionParams();
    v[1] = position1;
  }
  D design;
  design.setParams(v);
  magnitude = std::abs(design.response(hz / v[0]));
  return true;
}

double heard(const eqBand& band, int shape, double hz)
{
  const Dsp::Filter& f = *band.design(shape, 0);
  double m = 0.0;
  if (heardMagnitude<EqBellDesign>(f, hz, m) || heardMagnitude<Dsp::RBJ::Design::LowShelf>(f, hz, m) ||
      heardMagnitude<Dsp::RBJ::Design::HighShelf>(f, hz, m))
    return m;
  ADD_FAILURE() << "no gliding design of shape " << shape;
  return 1.0;
}

std::vector<double> grid(int fs)
{
  std::vector<double> hz;
  for (double f = 20.0; f < 0.5 * fs; f *= 1.08)
    hz.push_back(f);
  return hz;
}

double dB(double m)
{
  return 20.0 * std::log10(m);
}

void apply(eqBand& band, const Setting& s, const std::string& order)
{
  for (const char c : order)
  {
    switch (c)
    {
    case 'S':
      band.setShape(s.shape);
      break;
    case 'F':
      band.setFrequency(s.hz);
      break;
    case 'Q':
      band.setQ(s.q);
      break;
    case 'G':
      band.setGain(s.gain);
      break;
    }
  }
}

// A band of one channel at fs, switched on; `before` applied and settled
// unless the band is to start fresh.
void makeBand(eqBand& band, int fs, const Setting* before)
{
  band.setSampleRate(fs);
  band.setChannelCount(1);
  band.setEnabled(true);
  if (!before)
    return;
  apply(band, *before, "SFQG");
  std::vector<double> x(size_t(band.transitionSamples()) + 1, 0.0);
  double* ch[1] = {x.data()};
  band.process(ch, int(x.size()));
  ASSERT_TRUE(band.isSteady());
}

// Runs the glide to `after` sample by sample and answers the largest step
// outside the band between the responses before and after, in dB.
double worstOvershoot(eqBand& band, int fs, const Setting& after, bool fresh)
{
  const std::vector<double> hz = grid(fs);
  std::vector<double> before(hz.size(), 1.0); // a fresh band was not heard
  if (!fresh)
    for (size_t i = 0; i < hz.size(); ++i)
      before[i] = heard(band, after.shape, hz[i]);
  apply(band, after, "SFQG");
  double x = 0.0;
  double* ch[1] = {&x};
  band.process(ch, 0); // applies what is pending
  std::vector<double> target(hz.size());
  for (size_t i = 0; i < hz.size(); ++i)
    target[i] = std::abs(band.design(after.shape, 0)->response(hz[i] / fs));
  double worst = 0.0;
  const int t = band.transitionSamples();
  for (int n = 0; n <= t; ++n)
  {
    band.process(ch, 1);
    if (n > 64 && n % 16 != 0 && n != t)
      continue;
    for (size_t i = 0; i < hz.size(); ++i)
    {
      const double m = dB(heard(band, after.shape, hz[i]));
      const double lo = std::min(dB(before[i]), dB(target[i])), hi = std::max(dB(before[i]), dB(target[i]));
      worst = std::max({worst, m - hi, lo - m});
    }
  }
  return worst;
}

} // namespace

TEST(EqBandGlide, TheTopOfTheRangeIsTheSameInEveryOrder)
{
  const char* const orders[] = {"SFQG", "SFGQ", "SQFG", "SGQF", "QGFS", "GFSQ"};
  struct Case
  {
    int fs;
    int hz;
  } cases[] = {{32000, 20000}, {32000, 15999}, {44100, 20000},
               {44100, 19999}, {96000, 20000}, {96000, 25000}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz, bell at " << c.hz << " Hz");
    for (const char* order : orders)
    {
      SCOPED_TRACE(order);
      eqBand band;
      makeBand(band, c.fs, nullptr);
      // From a bell at 1 kHz, Q 2, to one at the top, Q 1, +12 dB.
      apply(band, {kEqBell, 1000, 2.0, 3.0}, "SFQG");
      apply(band, {kEqBell, c.hz, 1.0, 12.0}, order);
      for (double hz : {100.0, 1000.0, 5000.0, 0.45 * std::min(c.fs, 40000)})
        EXPECT_NEAR(dB(band.magnitudeAt(hz)), 0.0, 0.01) << hz << " Hz";

      // And back from the top to 1 kHz: the bell of a band set there alone.
      eqBand alone;
      makeBand(alone, c.fs, nullptr);
      apply(alone, {kEqBell, 1000, 1.5, 6.0}, "SFQG");
      apply(band, {kEqBell, 1000, 1.5, 6.0}, order);
      for (double hz : {500.0, 1000.0, 1500.0, 3000.0})
        EXPECT_NEAR(dB(band.magnitudeAt(hz)), dB(alone.magnitudeAt(hz)), 1e-9) << hz << " Hz";
    }
  }
}

TEST(EqBandGlide, GlidesStayBetweenTheirEnds)
{
  const Setting bell1k{kEqBell, 1000, 1.0, 12.0};
  const Setting topBell32{kEqBell, 20000, 1.0, 12.0};
  const Setting wide1k{kEqBell, 1000, 0.1, 12.0};
  struct Case
  {
    const char* what;
    int fs;
    bool fresh;
    Setting before, after;
  } cases[] = {
      {"bell switched on at the top, 32 kHz", 32000, true, {}, topBell32},
      {"bell switched on at the top, 44.1 kHz", 44100, true, {}, topBell32},
      {"bell switched on at the top, 16 kHz", 16000, true, {}, {kEqBell, 10000, 0.5, -12.0}},
      {"bell moved to the top", 32000, false, bell1k, topBell32},
      {"bell moved to the top, 44.1 kHz", 44100, false, bell1k, topBell32},
      {"bell moved from the top", 32000, false, topBell32, bell1k},
      {"bell at the top, wider", 44100, false, topBell32, {kEqBell, 20000, 0.1, 12.0}},
      {"bell at 1 kHz, louder", 44100, false, bell1k, {kEqBell, 1000, 1.0, -6.0}},
      {"bell at 1 kHz, wider", 44100, false, bell1k, {kEqBell, 1000, 0.3, 12.0}},
      {"wide bell moved near the top", 32000, false, wide1k, {kEqBell, 12000, 0.1, 12.0}},
      {"wide bell moved near the top, 44.1 kHz", 44100, false, wide1k, {kEqBell, 15000, 1.0, 12.0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    eqBand band;
    makeBand(band, c.fs, c.fresh ? nullptr : &c.before);
    EXPECT_LT(worstOvershoot(band, c.fs, c.after, c.fresh), 0.05);
  }

  // A fresh band's first glide to each band of a headphone profile (the
  // Sennheiser HD 600 row), at rates whose top cuts some bands off.
  const Setting profile[] = {{kEqLSReso, 105, 0.70, 7.2}, {kEqBell, 162, 0.73, -4.0},
                             {kEqBell, 8032, 1.49, 3.7},  {kEqBell, 56, 0.90, 0.2},
                             {kEqBell, 1313, 2.73, -1.1}, {kEqHSReso, 10000, 0.70, -3.1},
                             {kEqBell, 3163, 3.64, -1.8}, {kEqBell, 2198, 2.70, 1.0},
                             {kEqBell, 6550, 5.31, 1.7},  {kEqBell, 5521, 5.93, -1.5}};
  for (int fs : {8000, 16000, 44100})
    for (const Setting& s : profile)
    {
      SCOPED_TRACE(testing::Message() << fs << " Hz: shape " << s.shape << " at " << s.hz << " Hz");
      eqBand band;
      makeBand(band, fs, nullptr);
      EXPECT_LT(worstOvershoot(band, fs, s, true), 0.05);
    }
}

// The click: a bell switched on at 20 kHz, +12 dB, on noise at 32 kHz. The
// band is flat there, so the output is the input, glide included.
TEST(EqBandGlide, ABellSwitchedOnAtTheTopDoesNotClick)
{
  for (int fs : {32000, 44100})
  {
    SCOPED_TRACE(fs);
    eqBand band;
    makeBand(band, fs, nullptr);
    apply(band, {kEqBell, 20000, 1.0, 12.0}, "FG");
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> x(size_t(fs) / 5), in;
    for (double& v : x)
      v = noise(rng);
    in = x;
    double* ch[1] = {x.data()};
    band.process(ch, int(x.size()));
    double inPeak = 0.0, outPeak = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
      inPeak = std::max(inPeak, std::fabs(in[i]));
      outPeak = std::max(outPeak, std::fabs(x[i]));
    }
    EXPECT_LT(dB(outPeak / inPeak), 0.3);
  }
}

// The Butterworth bell's and band pass's width is the band's frequency in Hz:
// a frequency set after the Q moves the width too, so the band is the one set
// there from the start.
TEST(EqBandGlide, AWidthTakenFromTheFrequencyFollowsIt)
{
  for (int shape : {kEqBellButter, kEqBPButter})
  {
    SCOPED_TRACE(EqShapeText(shape));
    eqBand moved, alone;
    makeBand(moved, 44100, nullptr);
    makeBand(alone, 44100, nullptr);
    apply(moved, {shape, 1000, 2.0, 6.0}, "SFQG");
    moved.setFrequency(4000);
    apply(alone, {shape, 4000, 2.0, 6.0}, "SFQG");
    for (double hz : {1000.0, 2500.0, 4000.0, 6000.0, 12000.0})
      EXPECT_NEAR(dB(moved.magnitudeAt(hz)), dB(alone.magnitudeAt(hz)), 1e-9) << hz << " Hz";
  }
}

// A bell gliding to 0 dB still sounds: a width set meanwhile glides from
// where the bell stands instead of jumping there at +12 dB.
TEST(EqBandGlide, AWidthSetWhileTheBellStillSoundsGlides)
{
  const int fs = 44100;
  eqBand band;
  makeBand(band, fs, nullptr);
  apply(band, {kEqBell, 1000, 1.0, 12.0}, "SFQG");
  std::vector<double> x(size_t(band.transitionSamples()) + 1, 0.0);
  double* ch[1] = {x.data()};
  band.process(ch, int(x.size()));
  band.setGain(0.0);
  band.process(ch, 32);
  const std::vector<double> hz = grid(fs);
  std::vector<double> before(hz.size());
  for (size_t i = 0; i < hz.size(); ++i)
    before[i] = dB(heard(band, kEqBell, hz[i]));
  band.setQ(0.3);
  band.process(ch, 1);
  for (size_t i = 0; i < hz.size(); ++i)
    EXPECT_NEAR(dB(heard(band, kEqBell, hz[i])), before[i], 0.1) << hz[i] << " Hz";
}
