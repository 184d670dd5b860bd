#pragma once
// Basic types of the Dsp filter-design library: complex numbers, pole/zero
// pairs, parameter identities and the record of parameter values.
#include <complex>
#include <limits>

namespace Dsp
{
using complex_t = std::complex<double>;

constexpr double kPi = 3.141592653589793;
constexpr double kPiHalf = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// The point at infinity: real part +inf, imaginary part 0 (either sign).
inline complex_t infinity()
{
  return complex_t(std::numeric_limits<double>::infinity(), 0.0);
}
inline bool isInfinity(const complex_t& c)
{
  return c.real() == std::numeric_limits<double>::infinity() && c.imag() == 0.0;
}
inline bool isNan(const complex_t& c)
{
  return c.real() != c.real() || c.imag() != c.imag();
}

struct ComplexPair
{
  complex_t first{0.0, 0.0};
  complex_t second{0.0, 0.0};

  ComplexPair() = default;
  explicit ComplexPair(const complex_t& c1) : first(c1) {}
  ComplexPair(const complex_t& c1, const complex_t& c2) : first(c1), second(c2) {}

  bool isNan() const { return Dsp::isNan(first) || Dsp::isNan(second); }
  // Exactly 0 in both parts; a NaN part counts as not 0.
  bool isSecondZero() const { return second.real() == 0.0 && second.imag() == 0.0; }
};

struct PoleZeroPair
{
  ComplexPair poles;
  ComplexPair zeros;

  PoleZeroPair() = default;
  PoleZeroPair(const complex_t& p, const complex_t& z) : poles(p), zeros(z) {}
  PoleZeroPair(const complex_t& p1, const complex_t& z1, const complex_t& p2, const complex_t& z2)
      : poles(p1, p2), zeros(z1, z2)
  {
  }

  bool isSinglePole() const { return poles.isSecondZero() && zeros.isSecondZero(); }
  bool isNan() const { return poles.isNan() || zeros.isNan(); }
};

// What a parameter means. The values are stable codes.
enum class ParamId : int
{
  SampleRate = 0,
  Frequency = 1,
  Q = 2,
  BandwidthOctaves = 3,
  BandwidthHz = 4,
  Gain = 5,
  Slope = 6,
  Order = 7,
  RippleDb = 8,
  StopbandDb = 9,
  TransitionWidth = 10,
  PoleDistance = 11,
  PoleAngle = 12,
  ZeroDistance = 13,
  ZeroAngle = 14,
  PoleReal = 15,
  ZeroReal = 16,
};
constexpr int kNumParamIds = 17;

// The kind of response a filter reports.
enum class ResponseKind : int
{
  LowPass = 0,
  HighPass = 1,
  BandPass = 2,
  BandStop = 3,
  LowShelf = 4,
  HighShelf = 5,
  BandShelf = 6,
  AllPass = 7,
};

constexpr int kMaxParameters = 8;

// Eight parameter values by position; position 0 is always the sample rate.
struct ParamValues
{
  double value[kMaxParameters] = {0, 0, 0, 0, 0, 0, 0, 0};

  double& operator[](int i) { return value[i]; }
  const double& operator[](int i) const { return value[i]; }
};
} // namespace Dsp
