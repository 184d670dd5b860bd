#include "RBJ.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Dsp
{
double fastSqrt(double x)
{
  int64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Arithmetic shift of the signed pattern, then half the pattern of 1.0.
  bits = (bits >> 1) + 0x1ff8000000000000LL;
  double r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

namespace RBJ
{
namespace
{
// The angle of the approximations: w0 wrapped once into [-pi, pi], and the
// cosine's argument w + pi/2 wrapped down once.
struct ApproxAngle
{
  double w;
  double x;
};

ApproxAngle wrapAngle(double w0)
{
  double w = w0;
  if (w < -kPi)
    w += kTwoPi;
  else if (w > kPi)
    w -= kTwoPi;
  double x = w + kPiHalf;
  if (x > kPi)
    x -= kTwoPi;
  return {w, x};
}

// What the approximated low and high shelves share: A = 10^(gainDb/40), the
// parabolic cosine of w0, and beta = 2 sqrt(A) alpha from the parabolic sine
// and the bit-trick square root.
struct ShelfTerms
{
  double A;
  double cs;
  double beta;
};

inline ShelfTerms approxShelfTerms(double sampleRate, double cutoffFrequency, double gainDb,
                                   double shelfSlope)
{
  const double A = std::pow(10.0, gainDb / 40);
  const double w0 = cutoffFrequency * kTwoPi / sampleRate;
  const ApproxAngle a = wrapAngle(w0);
  const double sn = fastSin(a.w);
  const double cs = fastSin(a.x);
  const double q = fastSqrt(std::fabs((1 / A + A) * (1 / shelfSlope - 1) + 2));
  const double sA = fastSqrt(A);
  return {A, cs, (sn * 0.5 * q) * (sA * 2)};
}

double octaveAlpha(double w0, double sn, double bandWidth)
{
  return sn * std::sinh(std::log(2.0) * 0.5 * bandWidth * w0 / sn);
}

// A bandwidth in octaves that reaches past half the sample rate asks, close
// to Nyquist, for an ever wider band: alpha grows without bound (w0 / sin w0
// inside the sinh), until it overflows or the poles of the stored section
// land on (or within rounding of) the unit circle. Such a band is designed with alpha held at
// kWidestAlpha: the response is then that of a band covering the whole
// spectrum (a band pass passes, a notch removes, a bell lifts by its gain),
// as the unbounded formula tends to, and the section stays stable with room
// to spare in double precision. Every design whose section is finite and
// stable keeps its alpha, and so does every alpha up to kWidestAlpha (a band
// shelf at 0 Hz, flat by cancellation, stays as it is).
constexpr double kWidestAlpha = 1e6;

// Every coefficient finite and the poles inside the unit circle by more than
// the rounding of the coefficients (a pole radius within about 1e-9 of 1 is
// on the circle as far as double precision can tell).
bool isStableSection(const Biquad& s)
{
  constexpr double kMargin = 1e-9;
  const double a1 = s.a1(), a2 = s.a2();
  return std::isfinite(a1) && std::isfinite(a2) && std::isfinite(s.b0()) && std::isfinite(s.b1()) &&
         std::isfinite(s.b2()) && std::fabs(a2) < 1.0 - kMargin && std::fabs(a1) < (1.0 + a2) * (1.0 - kMargin);
}
} // namespace

void RBJbase::setupLowPass(double sampleRate, double cutoffFrequency, double q)
{
  const double w0 = cutoffFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double AL = sn / (2 * q);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, (1 - cs) * 0.5, 1 - cs, (1 - cs) * 0.5);
}

void RBJbase::setupHighPass(double sampleRate, double cutoffFrequency, double q)
{
  const double w0 = cutoffFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double AL = sn / (2 * q);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, (1 + cs) * 0.5, -(1 + cs), (1 + cs) * 0.5);
}

void RBJbase::setupBandPass1(double sampleRate, double centerFrequency, double bandWidth)
{
  const double w0 = centerFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double AL = octaveAlpha(w0, sn, bandWidth);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, bandWidth * AL, 0, -bandWidth * AL);
}

void RBJbase::setupBandPass2(double sampleRate, double centerFrequency, double bandWidth)
{
  const double w0 = centerFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  double AL = octaveAlpha(w0, sn, bandWidth);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, AL, 0, -AL);
  if (!(AL <= kWidestAlpha) && !isStableSection(*this))
  {
    AL = kWidestAlpha;
    setCoefficients(1 + AL, -2 * cs, 1 - AL, AL, 0, -AL);
  }
}

void RBJbase::setupBandStop(double sampleRate, double centerFrequency, double bandWidth)
{
  const double w0 = centerFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  double AL = octaveAlpha(w0, sn, bandWidth);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, 1, -2 * cs, 1);
  if (!(AL <= kWidestAlpha) && !isStableSection(*this))
  {
    AL = kWidestAlpha;
    setCoefficients(1 + AL, -2 * cs, 1 - AL, 1, -2 * cs, 1);
  }
}

void RBJbase::setupAllPass(double sampleRate, double phaseFrequency, double q)
{
  const double w0 = phaseFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double AL = sn / (2 * q);
  setCoefficients(1 + AL, -2 * cs, 1 - AL, 1 - AL, -2 * cs, 1 + AL);
}

void RBJbase::setupLowShelf(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope)
{
  const ShelfTerms t = approxShelfTerms(sampleRate, cutoffFrequency, gainDb, shelfSlope);
  const double A = t.A, cs = t.cs, beta = t.beta;
  const double ap = A + 1;
  const double am = A - 1;
  setCoefficients(ap + am * cs + beta, -2 * (ap * cs + am), ap + am * cs - beta, A * (ap - am * cs + beta),
                  2 * A * (am - ap * cs), A * (ap - am * cs - beta));
}

void RBJbase::setupHighShelf(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope)
{
  const ShelfTerms t = approxShelfTerms(sampleRate, cutoffFrequency, gainDb, shelfSlope);
  const double A = t.A, cs = t.cs, beta = t.beta;
  const double ap = A + 1;
  const double am = A - 1;
  setCoefficients(ap - am * cs + beta, 2 * (am - ap * cs), ap - am * cs - beta, A * (ap + am * cs + beta),
                  -2 * A * (ap * cs + am), A * (ap + am * cs - beta));
}

void RBJbase::setupHighShelfExact(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope)
{
  const double A = std::pow(10.0, gainDb / 40);
  const double w0 = cutoffFrequency * kTwoPi / sampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double q = std::sqrt((A + 1 / A) * (1 / shelfSlope - 1) + 2);
  const double beta = q * (sn * 0.5) * (2 * std::sqrt(A));
  const double ap = A + 1;
  const double am = A - 1;
  setCoefficients(ap - am * cs + beta, 2 * (am - ap * cs), ap - am * cs - beta, A * (ap + am * cs + beta),
                  -2 * A * (ap * cs + am), A * (ap + am * cs - beta));
}

void RBJbase::setupBandShelf(double sampleRate, double centerFrequency, double gainDb, double bandWidth)
{
  const double A = std::pow(10.0, gainDb * 0.025);
  const double w0 = centerFrequency * kTwoPi / sampleRate;
  const ApproxAngle a = wrapAngle(w0);
  // The band shelf refines the parabola (error below 0.0011 over [-pi, pi]).
  double sn = fastSin(a.w);
  sn = sn + 0.225 * (sn * std::fabs(sn) - sn);
  double cs = fastSin(a.x);
  cs = cs + 0.225 * (cs * std::fabs(cs) - cs);
  // A sine of exactly 0 (0 Hz) makes the band flat instead of dividing by 0.
  double AL = sn != 0.0 ? sn * std::sinh(bandWidth * 0.34657359027997264 * w0 / sn) : 0.0;
  setCoefficients(1 + AL / A, -2 * cs, 1 - AL / A, 1 + AL * A, -2 * cs, 1 - AL * A);
  if (!(AL <= kWidestAlpha) && !isStableSection(*this) && std::isfinite(A) && A > 0.0)
  {
    AL = kWidestAlpha;
    setCoefficients(1 + AL / A, -2 * cs, 1 - AL / A, 1 + AL * A, -2 * cs, 1 - AL * A);
  }
}

namespace Design
{
void LowPass::setParams(const ParamValues& v)
{
  setupLowPass(v[0], v[1], v[2]);
}
void HighPass::setParams(const ParamValues& v)
{
  setupHighPass(v[0], v[1], v[2]);
}
void BandPass2::setParams(const ParamValues& v)
{
  setupBandPass2(v[0], v[1], v[2]);
}
void BandStop::setParams(const ParamValues& v)
{
  setupBandStop(v[0], v[1], v[2]);
}
void LowShelf::setParams(const ParamValues& v)
{
  setupLowShelf(v[0], v[1], v[2], v[3]);
}
void HighShelf::setParams(const ParamValues& v)
{
  setupHighShelf(v[0], v[1], v[2], v[3]);
}
void BandShelf::setParams(const ParamValues& v)
{
  setupBandShelf(v[0], v[1], v[2], v[3]);
}
void AllPass::setParams(const ParamValues& v)
{
  setupAllPass(v[0], v[1], v[2]);
}
} // namespace Design
} // namespace RBJ
} // namespace Dsp
