// Every band shape at every accepted rate (8 kHz to 384 kHz), up to the top of
// the frequency range (Nyquist - 1 Hz below 40 kHz, 20 kHz above):
// - the design the band runs is finite and stable at every frequency of a grid
//   that ends at the top, for Q 0.1, 1 and 8 and gains of -48 and +48 dB: an
//   RBJ section's poles lie inside the unit circle (stability triangle on its
//   stored coefficients), a Butterworth design's poles too, and the response
//   is finite from 0 Hz to Nyquist;
// - impulse responses through the band, glide from its previous setting
//   included, stay finite and bounded at the top of the range;
// - a bell at the very top of a range that ends at Nyquist - 1 Hz narrows to
//   nothing, as it does 1 Hz lower, instead of asking for a band past Nyquist;
//   band pass and notch bands that would need an infinitely wide section there
//   get the widest stable one (the band pass passes, the notch removes);
// - at 44.1 and 48 kHz the designs of the range the headphone rows use are the
//   cookbook's (the band-edge guard never touches them).
#include "BandDesignCheck.h"
#include "eqBand.h"

#include "Dsp.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
const int kRates[] = {8000, 11025, 16000, 22050, 32000, 39000, 44100, 48000, 88200, 96000, 176400, 192000, 352800,
                      384000};

int topHz(int fs)
{
  return static_cast<int>(std::min(0.5 * fs - 1, 20000.0));
}

// Frequencies from 20 Hz to the top: a coarse grid, then the last 500 Hz
// densely, the last 10 Hz one by one.
std::vector<int> frequencyGrid(int fs)
{
  const int top = topHz(fs);
  std::vector<int> f;
  for (double v = 20; v < top - 500; v *= 1.6)
    f.push_back(static_cast<int>(v));
  for (int d : {500, 300, 200, 150, 100, 70, 50, 30, 20})
    f.push_back(top - d);
  for (int d = 10; d >= 0; --d)
    f.push_back(top - d);
  return f;
}

void setBand(eqBand& band, int shape, int hz, double q, double gain)
{
  band.setShape(shape);
  band.setFrequency(hz);
  band.setQ(q);
  band.setGain(gain);
  band.magnitudeAt(1000.0); // applies what is pending
}
} // namespace

TEST(EqBandRates, EveryShapeIsFiniteAndStableUpToTheTopOfTheRange)
{
  int failures = 0;
  for (int fs : kRates)
  {
    eqBand band;
    band.setSampleRate(fs);
    band.setChannelCount(1);
    band.setEnabled(true);
    const std::vector<int> grid = frequencyGrid(fs);
    for (int shape = 0; shape < kNumEqShapes; ++shape)
      for (int hz : grid)
        for (double q : {0.1, 1.0, 8.0})
          for (double gain : {-48.0, 48.0})
          {
            setBand(band, shape, hz, q, gain);
            const std::string fault = vztest::designFault(shape, *band.design(shape, 0));
            if (!fault.empty() && ++failures <= 10)
              ADD_FAILURE() << fs << " Hz, shape " << shape << ", " << hz << " Hz, Q " << q << ", " << gain
                            << " dB: " << fault;
          }
  }
  EXPECT_EQ(failures, 0);
}

TEST(EqBandRates, ImpulseResponsesAtTheTopStayFiniteAndBounded)
{
  for (int fs : {8000, 22050, 32000, 384000})
  {
    eqBand band;
    band.setSampleRate(fs);
    band.setChannelCount(1);
    band.setEnabled(true);
    const int top = topHz(fs);
    // The glide (0.1 s) from each setting to the next, then 2048 samples of
    // the steady design.
    const int n = band.transitionSamples() + 2048;
    std::vector<double> x(static_cast<size_t>(n));
    for (int shape = 0; shape < kNumEqShapes; ++shape)
      for (double q : {0.1, 8.0})
      {
        SCOPED_TRACE(testing::Message() << fs << " Hz, shape " << shape << ", Q " << q);
        setBand(band, shape, top, q, 48.0);
        std::fill(x.begin(), x.end(), 0.0);
        x[0] = 1.0;
        double* ch[1] = {x.data()};
        band.process(ch, n);
        const auto stats = vztest::CheckRender(x.data(), x.size());
        EXPECT_EQ(stats.nan + stats.inf, 0u);
        EXPECT_LT(stats.peak, 1000.0); // +48 dB is 251
      }
  }
}

TEST(EqBandRates, BandsAtNyquistTakeTheClosestStableForm)
{
  for (int fs : {8000, 16000, 32000})
  {
    SCOPED_TRACE(fs);
    const int top = topHz(fs);
    eqBand band;
    band.setSampleRate(fs);
    band.setChannelCount(1);
    band.setEnabled(true);
    // A bell at the top is as flat as one 1 Hz lower: no room above it.
    for (double q : {0.1, 1.0, 8.0})
    {
      setBand(band, kEqBell, top - 1, q, 12.0);
      const double below = band.magnitudeAt(0.8 * top);
      setBand(band, kEqBell, top, q, 12.0);
      EXPECT_NEAR(band.magnitudeAt(0.8 * top), below, 1e-3);
      EXPECT_NEAR(band.magnitudeAt(0.8 * top), 1.0, 1e-2);
    }
    // The widest band pass passes the audible band; the widest notch removes it.
    setBand(band, kEqBandPass, top, 0.1, 0.0);
    EXPECT_NEAR(band.magnitudeAt(0.5 * top), 1.0, 1e-3);
    setBand(band, kEqNotch, top, 0.1, 0.0);
    EXPECT_LT(band.magnitudeAt(0.5 * top), 1e-3);
  }
}

TEST(EqBandRates, DesignsOfTheHeadphoneRangeAreTheCookbookOnes)
{
  // The guard changes a section only where it is not finite and stable, which
  // never happens at 44.1 or 48 kHz up to 20 kHz: each RBJ section there is
  // the plain formula.
  for (int fs : {44100, 48000})
  {
    eqBand band;
    band.setSampleRate(fs);
    band.setChannelCount(1);
    band.setEnabled(true);
    for (int shape : {kEqBell, kEqBandPass, kEqNotch})
      for (int hz : {20, 1000, 10000, 16000, 20000})
        for (double q : {0.1, 0.7, 8.0})
        {
          setBand(band, shape, hz, q, 12.0);
          const Dsp::ParamValues v = band.design(shape, 0)->getParams();
          const double w0 = v[1] * 6.283185307179586 / v[0];
          double al = 0.0;
          if (shape == kEqBell)
          {
            Dsp::RBJ::Design::BandShelf d;
            d.setParams(v);
            double w = w0 > 3.141592653589793 ? w0 - 6.283185307179586 : w0;
            double sn = Dsp::fastSin(w);
            sn = sn + 0.225 * (sn * std::fabs(sn) - sn);
            al = sn * std::sinh(v[3] * 0.34657359027997264 * w0 / sn);
            const double A = std::pow(10.0, v[2] * 0.025);
            EXPECT_EQ(d.a2(), (1 - al / A) / (1 + al / A)) << fs << " " << hz << " " << q;
          }
          else
          {
            const double sn = std::sin(w0);
            al = sn * std::sinh(std::log(2.0) * 0.5 * v[2] * w0 / sn);
            auto s = vztest::rbjSection(shape, *band.design(shape, 0));
            EXPECT_EQ(s->a2(), (1 - al) / (1 + al)) << fs << " " << shape << " " << hz << " " << q;
          }
        }
  }
}
