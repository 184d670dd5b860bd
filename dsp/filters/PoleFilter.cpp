#include "PoleFilter.h"

#include <cassert>
#include <cmath>

namespace Dsp
{
namespace
{
// Band edges stay inside the open interval (0, pi) of the unit circle.
constexpr double kEdgeMin = 1e-8;
constexpr double kEdgeMax = 3.141592643589793; // pi - 1e-8
constexpr double kSmall = 1e-8;
constexpr double kMaxMagnitude = 100.0;

// Both limits compare a magnitude with a threshold. The squared norm settles
// the comparison cheaply unless it lies within a hair of the threshold; only
// then (and when scaling) is the exact magnitude computed, so the results
// are the same as always computing it.
complex_t limitMagnitude(complex_t c)
{
  const double n2 = c.real() * c.real() + c.imag() * c.imag();
  if (n2 < kMaxMagnitude * kMaxMagnitude * (1 - 1e-9))
    return c;
  const double m = std::abs(c);
  if (m > kMaxMagnitude)
    c *= kMaxMagnitude / m;
  return c;
}

complex_t atLeastSmall(const complex_t& c)
{
  const double n2 = c.real() * c.real() + c.imag() * c.imag();
  if (n2 > kSmall * kSmall * (1 + 1e-9))
    return c;
  if (std::hypot(c.real(), c.imag()) < kSmall)
    return complex_t(kSmall, 0.0);
  return c;
}

// Lower and upper edges (radians per sample) of a band of width fw centred
// on fc, each limited to its side of the interval above.
void bandEdges(double fc, double fw, double& lower, double& upper)
{
  const double ww = kTwoPi * fw;
  lower = kTwoPi * fc - (ww / 2);
  upper = lower + ww;
  if (lower < kEdgeMin)
    lower = kEdgeMin;
  if (upper > kEdgeMax)
    upper = kEdgeMax;
}

// Writes the image of every analog pole and zero under t.transform: each
// conjugate pair gives a conjugate pair, and the real pole of an odd order
// a single one.
template <class Transform>
void mapOneToOne(const Transform& t, PoleZeroLayout& digital, const PoleZeroLayout& analog)
{
  const int numPoles = analog.getNumPoles();
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    digital.addPoleZeroConjugatePairs(t.transform(pair.poles.first), t.transform(pair.zeros.first));
  }
  if (numPoles & 1)
  {
    const PoleZeroPair& pair = analog[pairs];
    digital.add(t.transform(pair.poles.first), t.transform(pair.zeros.first));
  }
}
} // namespace

LowPassTransform::LowPassTransform(double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog)
{
  digital.reset();
  f = std::tan(kPi * fc);
  mapOneToOne(*this, digital, analog);
  digital.normalW = analog.normalW;
  digital.normalGain = analog.normalGain;
}

complex_t LowPassTransform::transform(complex_t c) const
{
  if (isInfinity(c))
    return complex_t(-1, 0);
  c = f * c;
  return (1.0 + c) / (1.0 - c);
}

HighPassTransform::HighPassTransform(double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog)
{
  digital.reset();
  f = 1.0 / std::tan(kPi * fc);
  mapOneToOne(*this, digital, analog);
  digital.normalW = kPi - analog.normalW;
  digital.normalGain = analog.normalGain;
}

complex_t HighPassTransform::transform(complex_t c) const
{
  if (isInfinity(c))
    return complex_t(1, 0);
  c = f * c;
  return -(1.0 + c) / (1.0 - c);
}

BandPassTransform::BandPassTransform(double fc, double fw, PoleZeroLayout& digital,
                                     const PoleZeroLayout& analog)
{
  digital.reset();
  bandEdges(fc, fw, wc, wc2);
  a = std::cos((wc + wc2) * 0.5) / std::cos((wc2 - wc) * 0.5);
  b = 1 / std::tan((wc2 - wc) * 0.5);
  a2 = a * a;
  b2 = b * b;
  ab = a * b;
  ab_2 = 2 * ab;

  const int numPoles = analog.getNumPoles();
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    const ComplexPair p1 = transform(pair.poles.first);
    const ComplexPair z1 = transform(pair.zeros.first);
    digital.addPoleZeroConjugatePairs(p1.first, z1.first);
    digital.addPoleZeroConjugatePairs(p1.second, z1.second);
  }
  if (numPoles & 1)
  {
    const ComplexPair poles = transform(analog[pairs].poles.first);
    const ComplexPair zeros = transform(analog[pairs].zeros.first);
    digital.add(poles, zeros);
  }
  const double wn = analog.normalW;
  digital.normalW = 2 * std::atan(std::sqrt(std::tan((wn + wc) * 0.5) * std::tan((wn + wc2) * 0.5)));
  digital.normalGain = analog.normalGain;
}

ComplexPair BandPassTransform::transform(complex_t c) const
{
  if (isInfinity(c))
    return ComplexPair(complex_t(-1, 0), complex_t(1, 0));

  c = (1.0 + c) / (1.0 - c);

  complex_t v(0, 0);
  const double k = b2 * (a2 - 1);
  v = (4.0 * (k + 1) * c + 8.0 * (k - 1)) * c + 4.0 * (k + 1);
  v = atLeastSmall(v);
  v = std::sqrt(v);

  complex_t u = -v;
  u = ab_2 * c + ab_2 + u;
  v = ab_2 * c + ab_2 + v;

  complex_t d = 2.0 * (b - 1) * c + 2.0 * (b + 1);
  d = atLeastSmall(d);

  return ComplexPair(limitMagnitude(u / d), limitMagnitude(v / d));
}

BandStopTransform::BandStopTransform(double fc, double fw, PoleZeroLayout& digital,
                                     const PoleZeroLayout& analog)
{
  digital.reset();
  bandEdges(fc, fw, wc, wc2);
  a = std::cos((wc + wc2) * 0.5) / std::cos((wc2 - wc) * 0.5);
  b = std::tan((wc2 - wc) * 0.5);
  a2 = a * a;
  b2 = b * b;

  const int numPoles = analog.getNumPoles();
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    const ComplexPair p = transform(pair.poles.first);
    ComplexPair z = transform(pair.zeros.first);
    if (z.second == z.first)
      z.second = std::conj(z.first);
    digital.addPoleZeroConjugatePairs(p.first, z.first);
    digital.addPoleZeroConjugatePairs(p.second, z.second);
  }
  if (numPoles & 1)
  {
    const ComplexPair poles = transform(analog[pairs].poles.first);
    const ComplexPair zeros = transform(analog[pairs].zeros.first);
    digital.add(poles, zeros);
  }
  digital.normalW = fc < 0.25 ? kPi : 0;
  digital.normalGain = analog.normalGain;
}

ComplexPair BandStopTransform::transform(complex_t c) const
{
  if (isInfinity(c))
    c = -1;
  else
    c = (1.0 + c) / (1.0 - c);

  complex_t u(0, 0);
  u = (4.0 * (a2 + b2 - 1) * c + 8.0 * (b2 - a2 + 1)) * c + 4.0 * (a2 + b2 - 1);
  u = atLeastSmall(u);
  u = std::sqrt(u);

  complex_t v = a - a * c + 0.5 * u; // w in the usual notation
  u = a - a * c - 0.5 * u;

  complex_t d = (b - 1) * c + (b + 1);
  d = atLeastSmall(d);

  return ComplexPair(limitMagnitude(v / d), limitMagnitude(u / d));
}
} // namespace Dsp
