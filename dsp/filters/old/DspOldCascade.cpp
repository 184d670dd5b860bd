/*
 * Implements the design-side operations of Cascade on the stage array that the derived object
 * attached. It clamps the stage count to the capacity, writes or scales stage 0's target set, sets
 * or settles every stage in use, and evaluates the combined response of the target sets. The
 * stage-0 writers first check the capacity, so a Cascade with no storage attached ignores them.
 * NegatedMagnitude turns response into a cost whose minimum is the magnitude peak.
 */
#include "DspOldCascade.h"

#include <cmath>
#include <limits>

namespace DspOld
{
void Cascade::setNumStages(int32_t count)
{
  if (count < 0)
    count = 0;
  if (count > m_stageCapacity)
    count = m_stageCapacity;
  m_stageCount = count;
}

void Cascade::setCoefficients(double a1, double a2, double b0, double b1, double b2)
{
  if (m_stageCapacity < 1)
    return;
  m_stages[0].target = {a1, a2, b0, b1, b2};
}

void Cascade::setIdentity()
{
  for (int32_t i = 0; i < m_stageCount; ++i)
    m_stages[i].target = {0.0, 0.0, 1.0, 0.0, 0.0};
}

void Cascade::settle()
{
  for (int32_t i = 0; i < m_stageCount; ++i)
    m_stages[i].running = m_stages[i].target;
}

void Cascade::scale(double factor)
{
  if (m_stageCapacity < 1)
    return;
  Coefficients& c = m_stages[0].target;
  c.b0 *= factor;
  c.b1 *= factor;
  c.b2 *= factor;
}

std::complex<double> Cascade::response(double w) const
{
  using cd = std::complex<double>;
  // z1 = e^(-jw) and z2 = e^(-2jw). At w = 0 both are 1, so the result is the DC gain (b0 + b1 +
  // b2) / (1 - a1 - a2); the minus signs follow from the inverted feedback signs.
  const cd z1(std::cos(w), -std::sin(w));
  const cd z2(std::cos(2.0 * w), -std::sin(2.0 * w));

  cd num(1.0, 0.0);
  cd den(1.0, 0.0);
  for (int32_t i = 0; i < m_stageCount; ++i)
  {
    const Coefficients& c = m_stages[i].target;
    num *= c.b0 + c.b1 * z1 + c.b2 * z2;
    den *= 1.0 - c.a1 * z1 - c.a2 * z2;
  }

  // Smith's division: scale by the ratio of the smaller to the larger part
  // of the divisor so that neither squares overflow nor underflow.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double dr = den.real();
  const double di = den.imag();
  if (std::isnan(dr) || std::isnan(di))
    return {nan, nan};
  // Worked example: den = 2 + 1i gives ratio 0.5 and divisor 2.5, so 1 / den = (1 / 2.5, -0.5 /
  // 2.5) = 0.4 - 0.2i.
  if (std::fabs(dr) >= std::fabs(di))
  {
    const double ratio = di / dr;
    const double divisor = dr + di * ratio;
    // A fully zero denominator makes ratio 0/0 = NaN, so the divisor is NaN and is caught here.
    if (divisor == 0.0 || std::isnan(divisor))
      return {nan, nan};
    return {(num.real() + num.imag() * ratio) / divisor, (num.imag() - num.real() * ratio) / divisor};
  }
  const double ratio = dr / di;
  const double divisor = di + dr * ratio;
  if (divisor == 0.0 || std::isnan(divisor))
    return {nan, nan};
  return {(num.real() * ratio + num.imag()) / divisor, (num.imag() * ratio - num.real()) / divisor};
}

double NegatedMagnitude::operator()(double w) const
{
  const std::complex<double> h = m_cascade->response(w);
  // hypot avoids overflow and underflow in squaring the parts.
  return -std::hypot(h.real(), h.imag());
}
} // namespace DspOld
