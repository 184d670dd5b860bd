/*
 * Classifies each float or double sample, counting NaN, infinite and subnormal values and keeping
 * the largest magnitude of the rest; Accumulate merges such results into a running total.
 */
#include "RenderCheck.h"

#include <cmath>

namespace vztest
{
namespace
{
template <typename T> RenderStats CheckImpl(const T* samples, size_t count)
{
  RenderStats s;
  for (size_t i = 0; i < count; ++i)
  {
    const T v = samples[i];
    switch (std::fpclassify(v))
    {
    case FP_NAN: ++s.nan; break;
    case FP_INFINITE: ++s.inf; break;
    case FP_SUBNORMAL: ++s.subnormal; break;
    // Only zeros and normal values reach here, so a NaN or infinity never becomes the peak.
    default:
      if (std::fabs(static_cast<double>(v)) > s.peak)
        s.peak = std::fabs(static_cast<double>(v));
    }
  }
  return s;
}
} // namespace

RenderStats CheckRender(const double* samples, size_t count) { return CheckImpl(samples, count); }
RenderStats CheckRender(const float* samples, size_t count) { return CheckImpl(samples, count); }

void Accumulate(RenderStats& total, const RenderStats& part)
{
  total.nan += part.nan;
  total.inf += part.inf;
  total.subnormal += part.subnormal;
  // Counts add up, but peaks combine by maximum.
  if (part.peak > total.peak)
    total.peak = part.peak;
}
} // namespace vztest
