#pragma once
// Cheap sine, cosine and square root for the "Fast" stage designs, which are
// meant to be redesigned per block without library calls.
#include <cstdint>
#include <cstring>

namespace DspOld
{
namespace FastMath
{
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// Parabolic sine on [-pi, pi] with one refinement step: within 0.0011 of
// sin there. `w` is wrapped once, so it should lie within (-3 pi, 3 pi).
inline double parabolicSineWrapped(double w)
{
  const double absW = w < 0.0 ? -w : w;
  double y = 1.27323954 * w - 0.405284735 * w * absW;
  const double absY = y < 0.0 ? -y : y;
  y = 0.225 * (y * absY - y) + y;
  return y;
}

inline double wrapOnce(double w)
{
  if (w < -kPi)
    w += kTwoPi;
  else if (w > kPi)
    w -= kTwoPi;
  return w;
}

inline double sin(double w) { return parabolicSineWrapped(wrapOnce(w)); }

inline double cos(double w)
{
  double v = wrapOnce(w) + kHalfPi;
  if (v > kPi)
    v -= kTwoPi;
  return parabolicSineWrapped(v);
}

// Square root from the exponent: halve the bit pattern and re-bias. Within
// about 6 % for positive arguments; meaningless for negative ones.
inline double sqrt(double x)
{
  int64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = (bits >> 1) + 0x1FF8000000000000LL;
  double r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}
} // namespace FastMath
} // namespace DspOld
