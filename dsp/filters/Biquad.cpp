/*
 * Builds, evaluates and decomposes one second-order section. Setters either divide the given
 * coefficients by a0 or build monic polynomials from roots with a0 = 1, and applyScale afterwards
 * puts any gain into the numerator alone. response evaluates the stored form on the unit circle
 * and hands the quotient to divideResponse. BiquadPoleState goes the other way, solving both
 * quadratics from the un-normalised getters, and getPoleZeros wraps that result in a one-entry
 * list.
 */
#include "Biquad.h"

#include <cassert>
#include <cmath>

namespace Dsp
{
namespace
{
// k1 and k2 of z^2 + k1 z + k2 with roots r1 and r2: a complex r1 stands for
// its conjugate pair (r2 is then not read); otherwise both roots are real.
inline void monicQuadratic(complex_t r1, complex_t r2, double& k1, double& k2)
{
  // Example: r1 = 0.5+0.5i gives k1 = -1 and k2 = 0.5, while real roots 0.2 and 0.3 give k1 = -0.5
  // and k2 = 0.06.
  if (r1.imag() != 0.0)
  {
    k1 = -2.0 * r1.real();
    k2 = r1.real() * r1.real() + r1.imag() * r1.imag();
  }
  else
  {
    assert(r2.imag() == 0);
    k1 = -(r1.real() + r2.real());
    k2 = r1.real() * r2.real();
  }
}
} // namespace

void Biquad::setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2)
{
  m_a0 = a0;
  // a0 itself is stored raw so the getters can multiply it back: a0 = 2 and b0 = 4 store m_b0 = 2,
  // and getB0 returns 4.
  m_a1 = a1 / a0;
  m_a2 = a2 / a0;
  m_b0 = b0 / a0;
  m_b1 = b1 / a0;
  m_b2 = b2 / a0;
}

void Biquad::setOnePole(complex_t pole, complex_t zero)
{
  assert(pole.imag() == 0);
  assert(zero.imag() == 0);
  m_a0 = 1.0;
  m_a1 = -pole.real();
  m_a2 = 0.0;
  m_b0 = -zero.real();
  m_b1 = 1.0;
  m_b2 = 0.0;
}

void Biquad::setTwoPole(complex_t pole1, complex_t zero1, complex_t pole2, complex_t zero2)
{
  m_a0 = 1.0;
  m_b0 = 1.0;
  monicQuadratic(pole1, pole2, m_a1, m_a2);
  monicQuadratic(zero1, zero2, m_b1, m_b2);
}

void Biquad::setIdentity()
{
  m_a0 = 1.0;
  m_a1 = 0.0;
  m_a2 = 0.0;
  m_b0 = 1.0;
  m_b1 = 0.0;
  m_b2 = 0.0;
}

void Biquad::applyScale(double s)
{
  m_b0 *= s;
  m_b1 *= s;
  m_b2 *= s;
}

void Biquad::setPoleZeroForm(const BiquadPoleState& bps)
{
  if (bps.isSinglePole())
    setOnePole(bps.poles.first, bps.zeros.first);
  else
    setTwoPole(bps.poles.first, bps.zeros.first, bps.poles.second, bps.zeros.second);
  // Scaling must come last because both setters overwrite every numerator coefficient.
  applyScale(bps.gain);
}

complex_t divideResponse(const complex_t& n, const complex_t& d)
{
  const double dr = d.real();
  const double di = d.imag();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(dr) || std::isnan(di))
    return complex_t(nan, nan);
  if (dr == 0.0 && di == 0.0)
    return complex_t(n.real() / 0.0, n.imag() / 0.0);
  // Smith's scaled division.
  if (std::fabs(dr) >= std::fabs(di))
  {
    // Dividing by the larger part keeps |r| <= 1. Example: d = 4+2i gives r = 0.5 and den = 5, so
    // n = 5 yields 1-0.5i.
    const double r = di / dr;
    const double den = dr + di * r;
    if (den == 0.0 || std::isnan(den))
      return complex_t(nan, nan);
    return complex_t((n.real() + n.imag() * r) / den, (n.imag() - n.real() * r) / den);
  }
  const double r = dr / di;
  const double den = dr * r + di;
  if (den == 0.0 || std::isnan(den))
    return complex_t(nan, nan);
  return complex_t((n.real() * r + n.imag()) / den, (n.imag() * r - n.real()) / den);
}

complex_t Biquad::response(double normalizedFrequency) const
{
  const double w = kTwoPi * normalizedFrequency;
  // czn1 is z^-1 on the unit circle: a frequency of 0.25 gives w = π/2 and czn1 = -i.
  const complex_t czn1 = std::polar(1.0, -w);
  const complex_t czn2 = czn1 * czn1;
  const complex_t num = m_b0 + m_b1 * czn1 + m_b2 * czn2;
  const complex_t den = 1.0 + m_a1 * czn1 + m_a2 * czn2;
  return divideResponse(num, den);
}

BiquadPoleState::BiquadPoleState(const Biquad& s)
{
  const double a0 = s.getA0();
  const double a1 = s.getA1();
  const double a2 = s.getA2();
  const double b0 = s.getB0();
  const double b1 = s.getB1();
  const double b2 = s.getB2();

  if (a2 == 0 && b2 == 0)
  {
    poles.first = -a1 / a0;
    zeros.first = -b0 / b1;
  }
  else
  {
    // A negative discriminant makes c imaginary, so the two roots come out as a conjugate pair.
    const complex_t c = std::sqrt(complex_t(a1 * a1 - 4 * a0 * a2, 0));
    double d = 2.0 * a0;
    poles.first = -(a1 + c) / d;
    poles.second = (c - a1) / d;

    const complex_t cz = std::sqrt(complex_t(b1 * b1 - 4 * b0 * b2, 0));
    d = 2.0 * b0;
    zeros.first = -(b1 + cz) / d;
    zeros.second = (cz - b1) / d;
  }
  // For a section made by setTwoPole and then applyScale(g), b0 = g, so the gain passes through
  // setPoleZeroForm and back unchanged.
  gain = b0 / a0;
}

PoleZeroPairs Biquad::getPoleZeros() const
{
  PoleZeroPairs v;
  const BiquadPoleState bps(*this);
  v.push_back(bps);
  return v;
}
} // namespace Dsp
