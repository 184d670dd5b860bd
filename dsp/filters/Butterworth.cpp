/*
 * Designs the analog prototypes that the transforms map to the z-plane. A design returns early on
 * the cached arguments, otherwise clears the layout and adds one conjugate pair per two poles plus
 * a real pole for an odd order.
 */
#include "Butterworth.h"

#include <cmath>

namespace Dsp
{
namespace Butterworth
{
int clampOrder(double order, int maxOrder)
{
  // NaN and anything below 1 give 1; the cast happens only in range.
  if (!(order >= 1.0))
    return 1;
  if (order >= static_cast<double>(maxOrder))
    return maxOrder;
  // Truncates toward zero: 3.7 gives 3.
  return static_cast<int>(order);
}

void AnalogLowPass::design(int numPoles)
{
  if (m_cachedNumPoles == numPoles)
    return;
  m_cachedNumPoles = numPoles;
  reset();
  const double n2 = 2.0 * numPoles;
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i)
  {
    // Four poles give angles 5π/8 and 7π/8, both with negative cosine, so the poles lie in the
    // left half-plane.
    const double theta = kPiHalf + (2 * i + 1) * kPi / n2;
    const complex_t c(std::cos(theta), std::sin(theta));
    addPoleZeroConjugatePairs(c, infinity());
  }
  if (numPoles & 1)
    add(complex_t(-1, 0), infinity());
}

void AnalogLowShelf::design(int numPoles, double gainDb)
{
  if (m_cachedNumPoles == numPoles && m_cachedGainDb == gainDb)
    return;
  m_cachedNumPoles = numPoles;
  m_cachedGainDb = gainDb;
  reset();

  const double n2 = numPoles * 2.0;
  // g is the 2n-th root of the linear gain: each zero has magnitude g and each pole 1/g, so over n
  // of each the ratio multiplies out to 10^(gainDb/20).
  const double g = std::pow(std::pow(10.0, gainDb / 20), 1.0 / n2);
  const double gp = -1.0 / g;
  const double gz = -g;

  const int pairs = numPoles / 2;
  for (int i = 1; i <= pairs; ++i)
  {
    const double theta = kPi * (0.5 - (2 * i - 1) / n2);
    // Polar form with a negative radius, written out (std::polar wants r >= 0).
    const complex_t unit(std::cos(theta), std::sin(theta));
    addPoleZeroConjugatePairs(gp * unit, gz * unit);
  }
  if (numPoles & 1)
    add(complex_t(gp, 0), complex_t(gz, 0));
}
} // namespace Butterworth
} // namespace Dsp
