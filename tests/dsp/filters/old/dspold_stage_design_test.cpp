// Stage designs: exact and precomputed (Trig) variants write identical bits for the same sine and cosine.
// Each kind has its defining gains: low-pass 1 at DC, high-pass 1 at Nyquist, band-passes q or 1 at the
// centre, band-stop 0 there, shelves and peaking 10^(gainDb/20) where they act, peaking at 0 dB an all-pass.
// The peaking stage has the cookbook magnitude with its numerator reversed.
// Fast variants: parabolic sine within 0.0011 on [-pi, pi], 0 at 0 and 1 at pi/2; fast square root within
// 6.1 %; fast designs close to the exact ones. All-pass variants: b2 = 1, b0 = -a2, pass-through at or
// above Nyquist.
// Cascade utilities: setCoefficients stores as given, identity responds 1, scale(k) makes it k,
// NegatedMagnitude is never positive, a NaN denominator answers NaN.
#include "DspOld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;

bool sameBits(const DspOld::Cascade::Coefficients& a, const DspOld::Cascade::Coefficients& b)
{
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const DspOld::Cascade::Coefficients& target(const DspOld::Cascade& c)
{
  return c.getStages()[0].target;
}

double magnitude(const DspOld::Cascade& c, double w)
{
  return std::abs(c.response(w));
}

// A (frequency, q) design and its Trig form given the same sine and cosine.
template <class Stage>
void expectTrigFormAgrees(void (Stage::*exact)(double, double), void (Stage::*trig)(double, double, double),
                          double f, double s, double c, double q)
{
  Stage a, b;
  (a.*exact)(f, q);
  (b.*trig)(s, c, q);
  EXPECT_TRUE(sameBits(target(a), target(b))) << f;
}

TEST(DspOldStageDesign, ExactAndTrigVariantsAgreeToTheBit)
{
  const double fs[] = {0.01, 0.07, 0.23, 0.41};
  for (double f : fs)
  {
    const double w = 2.0 * kPi * f;
    const double s = std::sin(w), c = std::cos(w), q = 0.9;
    expectTrigFormAgrees(&DspOld::BiquadLp::setupLowPass, &DspOld::BiquadLp::setupLowPassTrig, f, s, c, q);
    expectTrigFormAgrees(&DspOld::BiquadHp::setupHighPass, &DspOld::BiquadHp::setupHighPassTrig, f, s, c, q);
    expectTrigFormAgrees(&DspOld::BiquadBpSkirt::setupBandPassSkirt,
                         &DspOld::BiquadBpSkirt::setupBandPassSkirtTrig, f, s, c, q);
    expectTrigFormAgrees(&DspOld::BiquadBpPeak::setupBandPassPeak,
                         &DspOld::BiquadBpPeak::setupBandPassPeakTrig, f, s, c, q);
    expectTrigFormAgrees(&DspOld::BiquadBs::setupBandStop, &DspOld::BiquadBs::setupBandStopTrig, f, s, c, q);
    expectTrigFormAgrees(&DspOld::BiquadAp::setupAllPass, &DspOld::BiquadAp::setupAllPassTrig, f, s, c, q);
    {
      const double A = std::pow(10.0, 6.0 / 40.0);
      const double alpha = 0.5 * s * std::sqrt((A + 1.0 / A) * (1.0 / 0.8 - 1.0) + 2.0);
      DspOld::BiquadLs a, b;
      a.setupLowShelf(f, 6.0, 0.8);
      b.setupLowShelfTrig(c, A, 2.0 * std::sqrt(A) * alpha);
      EXPECT_TRUE(sameBits(target(a), target(b))) << f;
      DspOld::BiquadHs h, g;
      h.setupHighShelf(f, 6.0, 0.8);
      g.setupHighShelfTrig(c, A, 2.0 * std::sqrt(A) * alpha);
      EXPECT_TRUE(sameBits(target(h), target(g))) << f;
    }
    {
      const double A = std::pow(10.0, -9.0 / 40.0);
      DspOld::BiquadPeq a, b;
      a.setupPeak(f, -9.0, q);
      b.setupPeakTrig(12345.0 /* unused */, c, s / (2.0 * q), A);
      EXPECT_TRUE(sameBits(target(a), target(b))) << f;
    }
  }
}

TEST(DspOldStageDesign, DefiningGainsOfEachKind)
{
  for (double f : {0.005, 0.05, 0.2, 0.45})
  {
    const double wc = 2.0 * kPi * f;
    const double q = 2.5;
    DspOld::BiquadLp lp;
    lp.setupLowPass(f, q);
    EXPECT_NEAR(magnitude(lp, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(magnitude(lp, wc), q, 1e-9 * q); // cookbook: gain q at the corner
    DspOld::BiquadHp hp;
    hp.setupHighPass(f, q);
    EXPECT_NEAR(magnitude(hp, kPi), 1.0, 1e-12);
    EXPECT_NEAR(magnitude(hp, 0.0), 0.0, 1e-12);
    DspOld::BiquadBpSkirt bs;
    bs.setupBandPassSkirt(f, q);
    EXPECT_NEAR(magnitude(bs, wc), q, 1e-9);
    DspOld::BiquadBpPeak bp;
    bp.setupBandPassPeak(f, q);
    EXPECT_NEAR(magnitude(bp, wc), 1.0, 1e-9);
    DspOld::BiquadBs notch;
    notch.setupBandStop(f, q);
    EXPECT_NEAR(magnitude(notch, wc), 0.0, 1e-9);
    EXPECT_NEAR(magnitude(notch, 0.0), 1.0, 1e-12);

    for (double gainDb : {-12.0, -3.0, 4.5, 15.0})
    {
      const double g = std::pow(10.0, gainDb / 20.0);
      DspOld::BiquadLs ls;
      ls.setupLowShelf(f, gainDb, 1.0);
      EXPECT_NEAR(magnitude(ls, 0.0), g, 1e-9 * g) << f << " " << gainDb;
      EXPECT_NEAR(magnitude(ls, kPi), 1.0, 1e-9);
      DspOld::BiquadHs hs;
      hs.setupHighShelf(f, gainDb, 1.0);
      EXPECT_NEAR(magnitude(hs, kPi), g, 1e-9 * g);
      EXPECT_NEAR(magnitude(hs, 0.0), 1.0, 1e-9);
      // Shelf midpoint: half the gain in dB at the corner.
      EXPECT_NEAR(20.0 * std::log10(magnitude(ls, wc)), gainDb / 2.0, 1e-9);

      DspOld::BiquadPeq peq;
      peq.setupPeak(f, gainDb, 1.4);
      EXPECT_NEAR(magnitude(peq, wc), g, 1e-9 * g);
      EXPECT_NEAR(magnitude(peq, 0.0), 1.0, 1e-9);
      // The cookbook peaking filter, numerator in published order.
      const double s = std::sin(wc), c = std::cos(wc), A = std::pow(10.0, gainDb / 40.0), alpha = s / 2.8;
      for (int i = 1; i < 32; ++i)
      {
        const double w = kPi * i / 32.0;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
        const std::complex<double> h = (1.0 + alpha * A - 2.0 * c * z1 + (1.0 - alpha * A) * z2) /
                                       (1.0 + alpha / A - 2.0 * c * z1 + (1.0 - alpha / A) * z2);
        EXPECT_NEAR(magnitude(peq, w), std::abs(h), 1e-9);
      }
    }
    // 0 dB peaking: an all-pass, not the identity.
    DspOld::BiquadPeq flat;
    flat.setupPeak(f, 0.0, 1.0);
    for (int i = 1; i < 16; ++i)
      EXPECT_NEAR(magnitude(flat, kPi * i / 16.0), 1.0, 1e-12);
    EXPECT_NE(target(flat).b0, 1.0);

    // Bandwidth form: the peak keeps its gain at the centre.
    DspOld::BiquadPeq bw;
    bw.setupPeakBandwidth(f, 6.0, 1.0);
    EXPECT_NEAR(magnitude(bw, wc), std::pow(10.0, 6.0 / 20.0), 1e-9);
  }
}

TEST(DspOldStageDesign, FastMath)
{
  EXPECT_EQ(DspOld::FastMath::sin(0.0), 0.0);
  EXPECT_NEAR(DspOld::FastMath::sin(kPi / 2.0), 1.0, 5e-8); // 1 to eight digits
  double worstSin = 0.0, worstCos = 0.0;
  for (int i = -2000; i <= 2000; ++i)
  {
    const double w = kPi * i / 2000.0;
    worstSin = std::max(worstSin, std::fabs(DspOld::FastMath::sin(w) - std::sin(w)));
    worstCos = std::max(worstCos, std::fabs(DspOld::FastMath::cos(w) - std::cos(w)));
  }
  EXPECT_LT(worstSin, 0.0011);
  EXPECT_LT(worstCos, 0.0011);
  // Wrapped once: arguments up to 2 pi.
  EXPECT_NEAR(DspOld::FastMath::sin(1.5 * kPi), -1.0, 1e-3);

  double worstSqrt = 0.0;
  for (double x = 1e-6; x < 1e6; x *= 1.01)
    worstSqrt = std::max(worstSqrt, std::fabs(DspOld::FastMath::sqrt(x) / std::sqrt(x) - 1.0));
  EXPECT_LT(worstSqrt, 0.061);
  EXPECT_EQ(DspOld::FastMath::sqrt(4.0), 2.0);
}

TEST(DspOldStageDesign, FastVariantsFollowExactOnes)
{
  for (double f : {0.01, 0.1, 0.3})
  {
    DspOld::BiquadLp a, b;
    a.setupLowPass(f, 0.707);
    b.setupLowPassFast(f, 0.707);
    DspOld::BiquadHs c, d;
    c.setupHighShelf(f, 6.0, 1.0);
    d.setupHighShelfFast(f, 6.0, 1.0);
    DspOld::BiquadPeq e, g;
    e.setupPeakBandwidth(f, -6.0, 1.0);
    g.setupPeakBandwidthFast(f, -6.0, 1.0);
    for (int i = 0; i <= 32; ++i)
    {
      const double w = kPi * i / 32.0;
      EXPECT_NEAR(20 * std::log10(magnitude(a, w) + 1e-12), 20 * std::log10(magnitude(b, w) + 1e-12), 0.5)
          << f;
      EXPECT_NEAR(20 * std::log10(magnitude(c, w)), 20 * std::log10(magnitude(d, w)), 0.5) << f;
      EXPECT_NEAR(20 * std::log10(magnitude(e, w)), 20 * std::log10(magnitude(g, w)), 0.5) << f;
    }
  }
  for (double f : {0.001, 0.1, 0.3, 0.49})
  {
    DspOld::BiquadAp ap;
    ap.setupAllPassFast(f, 0.5);
    EXPECT_NEAR(target(ap).b2, 1.0, 2.3e-16);
    EXPECT_EQ(target(ap).b0, -target(ap).a2);
    EXPECT_LT(std::fabs(target(ap).a2), 1.0);
  }
  DspOld::BiquadAp high;
  high.setupAllPassFast(0.6, 0.5);
  EXPECT_EQ(target(high).b0, 1.0);
  EXPECT_EQ(target(high).a1, 0.0);
  high.setupAllPassTrig(-0.3, 0.5, 0.5);
  EXPECT_EQ(target(high).a2, 0.0);
}

TEST(DspOldStageDesign, CascadeUtilities)
{
  DspOld::StageCascade<3, 1> c;
  c.setCoefficients(0.5, -0.25, 2.0, 3.0, 4.0);
  const auto& t = target(c);
  EXPECT_EQ(t.a1, 0.5);
  EXPECT_EQ(t.a2, -0.25);
  EXPECT_EQ(t.b0, 2.0);
  EXPECT_EQ(t.b1, 3.0);
  EXPECT_EQ(t.b2, 4.0);

  c.setIdentity();
  for (int i = 0; i <= 16; ++i)
  {
    const auto h = c.response(kPi * i / 16.0);
    EXPECT_NEAR(h.real(), 1.0, 1e-15);
    EXPECT_NEAR(h.imag(), 0.0, 1e-15);
  }
  c.scale(-2.5);
  EXPECT_NEAR(c.response(1.0).real(), -2.5, 1e-15);

  c.setNumStages(0);
  EXPECT_EQ(c.response(0.3), std::complex<double>(1.0, 0.0));

  DspOld::BiquadLp lp;
  lp.setupLowPass(0.1, 4.0);
  DspOld::NegatedMagnitude neg(&lp);
  for (int i = 0; i <= 64; ++i)
  {
    const double w = kPi * i / 64.0;
    EXPECT_LE(neg(w), 0.0);
    EXPECT_NEAR(neg(w), -magnitude(lp, w), 1e-15);
  }

  DspOld::Biquad nan;
  nan.setCoefficients(std::nan(""), 0.0, 1.0, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(nan.response(0.5).real()));
  EXPECT_TRUE(std::isnan(nan.response(0.5).imag()));
  // A denominator that vanishes at w = 0: 1 - 2 z^-1 + z^-2.
  DspOld::Biquad pole;
  pole.setCoefficients(2.0, -1.0, 1.0, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(pole.response(0.0).real()));
}
} // namespace
