#include "DspOldBiquad.h"

#include <cmath>

namespace DspOld
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// True when an all-pass centre lies strictly between 0 and half the sample
// rate (false for NaN): only there is the section's pole pair inside the
// unit circle.
inline bool insideNyquist(double normalizedFrequency)
{
  return normalizedFrequency > 0.0 && normalizedFrequency < 0.5;
}
} // namespace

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

void Biquad::setPassThrough() { m_stages[0].target = {0.0, 0.0, 1.0, 0.0, 0.0}; }

void BiquadAp::setupAllPass(double normalizedFrequency, double q)
{
  if (!insideNyquist(normalizedFrequency))
  {
    setPassThrough();
    return;
  }
  const double w = kTwoPi * normalizedFrequency;
  const double c = std::cos(w);
  const double s = std::sin(w);
  const double alpha = s / (2.0 * q);
  const double g = 1.0 / (1.0 + alpha);
  Coefficients& t = m_stages[0].target;
  t.b0 = (1.0 - alpha) * g;
  t.b1 = -2.0 * c * g;
  t.b2 = (1.0 + alpha) * g;
  t.a1 = -t.b1;
  t.a2 = -t.b0;
}
} // namespace DspOld
