#pragma once
// 64-bit samples as the 32-bit floats of a host's buffer or a float file.
#include <cfloat>

namespace iplug
{

// The 32-bit float that carries `sample` on the way out [any thread].
//
// A sample within the float range converts exactly as a plain conversion
// does (round to nearest). A sample beyond it, a finite value the float
// range cannot hold or an infinity, becomes the largest float of its sign,
// as an integer output clips at full scale: a plain conversion would give an
// infinity, and one infinite sample turns every filter after it, in the
// host's chain, into NaN for the rest of the session. NaN stays NaN.
//
// Costs two comparisons per sample, which audio within the range always
// answers the same way (well predicted): a fraction of a nanosecond beside
// the conversion itself.
inline float ToFloatSample(double sample) noexcept
{
  constexpr double kLargest = FLT_MAX;
  const double held = sample > kLargest ? kLargest : (sample < -kLargest ? -kLargest : sample);
  return static_cast<float>(held);
}

} // namespace iplug
