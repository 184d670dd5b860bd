/*
 * Turns a normalised frequency f (cycles per sample) into the coefficients of one second-order
 * section for the cookbook responses. Each public design forms w = 2 pi f, takes sine and cosine
 * from either the maths library or FastMath, and hands them to a shared *Trig routine, so the
 * exact and fast variants of a response differ only in where their trigonometry comes from. The
 * Trig routines pass cookbook numerator and denominator terms to setPublished, which normalises
 * them into the first stage's target. The all-pass writes that target itself, and the shelves get
 * their terms from shelfTerms, chosen by a maths flavour.
 */
#include "DspOldBiquad.h"

#include "DspOldConstants.h"

#include "DspOldFastMath.h"

#include <cmath>

namespace DspOld
{
namespace
{
// ln(2) / 2: octaves to the cookbook's bandwidth argument.
constexpr double kHalfLn2 = 0.34657359027997264;

// True when an all-pass centre lies strictly between 0 and half the sample
// rate (false for NaN): only there is the section's pole pair inside the
// unit circle.
inline bool insideNyquist(double normalizedFrequency)
{
  return normalizedFrequency > 0.0 && normalizedFrequency < 0.5;
}

// A is the square root of the linear amplitude gain: 6 dB gives 10^0.15, about 1.413, and 0 dB
// gives exactly 1.
inline double gainToA(double gainDb) { return std::pow(10.0, gainDb / 40.0); }

// The two flavours of the shelf designs: the maths library, or the
// parabolic sine and cosine with the bit-level square root.
struct LibraryMath
{
  static double sin(double w) { return std::sin(w); }
  static double cos(double w) { return std::cos(w); }
  static double sqrt(double x) { return std::sqrt(x); }
};
struct ParabolicMath
{
  static double sin(double w) { return FastMath::sin(w); }
  static double cos(double w) { return FastMath::cos(w); }
  static double sqrt(double x) { return FastMath::sqrt(x); }
};

// The Trig arguments of a shelf: cos w, A and beta = 2 sqrt(A) alpha, with
// alpha = (sin w / 2) sqrt((A + 1/A)(1/S - 1) + 2).
struct ShelfTerms
{
  double c;
  double A;
  double beta;
};
// M picks the flavour, so both shelf variants share one formula. With slope 1 the factor under the
// root is exactly 2, so alpha = sin w / sqrt 2: at f = 0.125 that is 0.7071 / 1.4142 = 0.5.
template <class M> ShelfTerms shelfTerms(double f, double gainDb, double slope)
{
  const double w = kTwoPi * f;
  const double A = gainToA(gainDb);
  const double alpha = 0.5 * M::sin(w) * M::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
  return {M::cos(w), A, 2.0 * M::sqrt(A) * alpha};
}

// Alpha of a bandwidth in octaves at w = 2 pi f with sine s. The fast form
// pairs the parabolic sine with the unwrapped w, as the exact form does.
inline double octaveAlpha(double f, double s, double octaves)
{
  // With 1 octave and a small w, w / s is close to 1, so alpha is about s * sinh(0.3466) = 0.3536
  // s, which is the same as q = sqrt 2.
  return s * std::sinh(kHalfLn2 * octaves * (kTwoPi * f) / s);
}
} // namespace

// Takes the cookbook order, numerator first, and divides every term by A0 so the stored a0 is 1.
// The feedback terms are stored negated (a1 = -A1 / A0). Only stage 0's target is written, and an
// A0 of 0 makes every coefficient infinite.
void Biquad::setPublished(double B0, double B1, double B2, double A0, double A1, double A2)
{
  const double g = 1.0 / A0;
  Coefficients& c = m_stages[0].target;
  c.a1 = -A1 * g;
  c.a2 = -A2 * g;
  c.b0 = B0 * g;
  c.b1 = B1 * g;
  c.b2 = B2 * g;
}

// This is the fallback the all-pass designs use when no stable pole pair exists for their inputs.
void Biquad::setPassThrough() { m_stages[0].target = {0.0, 0.0, 1.0, 0.0, 0.0}; }

// ---- low-pass
void BiquadLp::setupLowPassTrig(double s, double c, double q)
{
  // Example: f = 0.25 and q = 0.7071 give s = 1 and c = 0, so alpha = 0.7071, A0 = 1.7071, and the
  // numerator is 0.5, 1, 0.5 before normalising.
  const double alpha = s / (2.0 * q);
  setPublished((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
void BiquadLp::setupLowPass(double f, double q)
{
  const double w = kTwoPi * f;
  setupLowPassTrig(std::sin(w), std::cos(w), q);
}
void BiquadLp::setupLowPassFast(double f, double q)
{
  const double w = kTwoPi * f;
  setupLowPassTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- high-pass
void BiquadHp::setupHighPassTrig(double s, double c, double q)
{
  const double alpha = s / (2.0 * q);
  setPublished((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
void BiquadHp::setupHighPass(double f, double q)
{
  const double w = kTwoPi * f;
  setupHighPassTrig(std::sin(w), std::cos(w), q);
}
void BiquadHp::setupHighPassFast(double f, double q)
{
  const double w = kTwoPi * f;
  setupHighPassTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- band-pass, constant skirt gain
void BiquadBpSkirt::setupBandPassSkirtTrig(double s, double c, double q)
{
  const double alpha = s / (2.0 * q);
  // The numerator s / 2 equals q * alpha, so the gain at the centre is q rather than 1.
  setPublished(s / 2.0, 0.0, -s / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
void BiquadBpSkirt::setupBandPassSkirt(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandPassSkirtTrig(std::sin(w), std::cos(w), q);
}
void BiquadBpSkirt::setupBandPassSkirtFast(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandPassSkirtTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- band-pass, 0 dB peak
void BiquadBpPeak::setupBandPassPeakTrig(double s, double c, double q)
{
  const double alpha = s / (2.0 * q);
  // The numerator alpha matches the alpha in the denominator, so the gain at the centre is exactly
  // 1 (0 dB).
  setPublished(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
void BiquadBpPeak::setupBandPassPeak(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandPassPeakTrig(std::sin(w), std::cos(w), q);
}
void BiquadBpPeak::setupBandPassPeakFast(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandPassPeakTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- band-stop
void BiquadBs::setupBandStopTrig(double s, double c, double q)
{
  const double alpha = s / (2.0 * q);
  // Both zeros lie on the unit circle at angle w, which gives a complete null at the centre
  // frequency.
  setPublished(1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
void BiquadBs::setupBandStop(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandStopTrig(std::sin(w), std::cos(w), q);
}
void BiquadBs::setupBandStopFast(double f, double q)
{
  const double w = kTwoPi * f;
  setupBandStopTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- all-pass
void BiquadAp::setupAllPassTrig(double s, double c, double q)
{
  // Written as !(s > 0) so that a zero, negative or NaN sine all fall back to the fallback
  // coefficients.
  if (!(s > 0.0))
  {
    setPassThrough();
    return;
  }
  const double alpha = s / (2.0 * q);
  // The numerator is the denominator in reverse order, so both can be normalised by the one factor
  // 1 / (1 + alpha).
  const double g = 1.0 / (1.0 + alpha);
  Coefficients& t = m_stages[0].target;
  t.b0 = (1.0 - alpha) * g;
  t.b1 = -2.0 * c * g;
  t.b2 = (1.0 + alpha) * g;
  // These match the negated feedback convention of setPublished: -A1 / A0 is -b1 and -A2 / A0 is
  // -b0.
  t.a1 = -t.b1;
  t.a2 = -t.b0;
}
void BiquadAp::setupAllPass(double f, double q)
{
  // The range is checked on f before any trigonometry, so an out-of-range centre never reaches the
  // sine test.
  if (!insideNyquist(f))
  {
    setPassThrough();
    return;
  }
  const double w = kTwoPi * f;
  setupAllPassTrig(std::sin(w), std::cos(w), q);
}
void BiquadAp::setupAllPassFast(double f, double q)
{
  if (!insideNyquist(f))
  {
    setPassThrough();
    return;
  }
  const double w = kTwoPi * f;
  setupAllPassTrig(FastMath::sin(w), FastMath::cos(w), q);
}

// ---- low shelf
void BiquadLs::setupLowShelfTrig(double c, double A, double beta)
{
  const double ap = A + 1.0;
  const double am = A - 1.0;
  // setPublished expects the numerator first, so the gain-scaled terms come first here, and A0 =
  // ap + am c + beta.
  setPublished(A * (ap - am * c + beta), 2.0 * A * (am - ap * c), A * (ap - am * c - beta), ap + am * c + beta,
               -2.0 * (am + ap * c), ap + am * c - beta);
}
void BiquadLs::setupLowShelf(double f, double gainDb, double slope)
{
  const ShelfTerms t = shelfTerms<LibraryMath>(f, gainDb, slope);
  setupLowShelfTrig(t.c, t.A, t.beta);
}
void BiquadLs::setupLowShelfFast(double f, double gainDb, double slope)
{
  const ShelfTerms t = shelfTerms<ParabolicMath>(f, gainDb, slope);
  setupLowShelfTrig(t.c, t.A, t.beta);
}

// ---- high shelf
void BiquadHs::setupHighShelfTrig(double c, double A, double beta)
{
  const double ap = A + 1.0;
  const double am = A - 1.0;
  setPublished(A * (ap + am * c + beta), -2.0 * A * (am + ap * c), A * (ap + am * c - beta), ap - am * c + beta,
               2.0 * (am - ap * c), ap - am * c - beta);
}
void BiquadHs::setupHighShelf(double f, double gainDb, double slope)
{
  const ShelfTerms t = shelfTerms<LibraryMath>(f, gainDb, slope);
  setupHighShelfTrig(t.c, t.A, t.beta);
}
void BiquadHs::setupHighShelfFast(double f, double gainDb, double slope)
{
  const ShelfTerms t = shelfTerms<ParabolicMath>(f, gainDb, slope);
  setupHighShelfTrig(t.c, t.A, t.beta);
}

// ---- peaking
void BiquadPeq::setupPeakTrig(double, double c, double alpha, double A)
{
  // The first parameter is unused, and alpha arrives already computed, so the Q designs and the
  // octave designs share this one routine.
  setPublished(1.0 - alpha * A, -2.0 * c, 1.0 + alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}
void BiquadPeq::setupPeak(double f, double gainDb, double q)
{
  const double w = kTwoPi * f;
  const double s = std::sin(w);
  setupPeakTrig(s, std::cos(w), s / (2.0 * q), gainToA(gainDb));
}
void BiquadPeq::setupPeakFast(double f, double gainDb, double q)
{
  const double w = kTwoPi * f;
  const double s = FastMath::sin(w);
  setupPeakTrig(s, FastMath::cos(w), s / (2.0 * q), gainToA(gainDb));
}
void BiquadPeq::setupPeakBandwidth(double f, double gainDb, double octaves)
{
  const double w = kTwoPi * f;
  const double s = std::sin(w);
  setupPeakTrig(s, std::cos(w), octaveAlpha(f, s, octaves), gainToA(gainDb));
}
void BiquadPeq::setupPeakBandwidthFast(double f, double gainDb, double octaves)
{
  const double w = kTwoPi * f;
  const double s = FastMath::sin(w);
  setupPeakTrig(s, FastMath::cos(w), octaveAlpha(f, s, octaves), gainToA(gainDb));
}
} // namespace DspOld
