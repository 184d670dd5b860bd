/*
 * Builds the standard parameter descriptors and the functions they point at: mappings between a
 * native value and a 0..1 control value, and locale-independent display texts. makeParamInfo picks
 * range, default, mapping and text by identity through make, which only fills fields; ParamInfo
 * then calls the stored function pointers, so a descriptor is usable only once its functions are
 * set.
 */
#include "Params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Dsp
{
double ParamInfo::clamp(double v) const
{
  // The range comes from the mapping's ends rather than minValue/maxValue, because for the
  // power-of-two mapping those are exponents: for Q, lo is 2^-4 = 0.0625 and hi is 2^4 = 16. A NaN
  // input fails the first test, and std::min then answers hi.
  const double lo = toNativeValue(0.0);
  const double hi = toNativeValue(1.0);
  if (lo > v)
    return lo;
  return std::min(hi, v);
}

double linearToControl(const ParamInfo& p, double v)
{
  return (v - p.minValue) / (p.maxValue - p.minValue);
}
double linearToNative(const ParamInfo& p, double c)
{
  return (p.maxValue - p.minValue) * c + p.minValue;
}
double integerToNative(const ParamInfo& p, double c)
{
  // Adding 0.5 before floor rounds to the nearest integer: for Order (1..8) a control of 0.5 gives
  // floor(3.5 + 1 + 0.5) = 5, and 0.4 gives floor(4.3) = 4.
  return std::floor((p.maxValue - p.minValue) * c + p.minValue + 0.5);
}

namespace
{
double log15(double x)
{
  return std::log(x) / std::log(1.5);
}
double log2n(double x)
{
  return std::log(x) / std::log(2.0);
}

std::string formatFixed(double v, int decimals)
{
  std::ostringstream os;
  // The classic locale keeps the decimal point a dot whatever the global locale is.
  os.imbue(std::locale::classic());
  os << std::fixed << std::setprecision(decimals) << v;
  return os.str();
}

// Truncation toward zero that stays defined for values no int can hold.
long long truncToInteger(double v)
{
  // Only NaN compares unequal to itself, so NaN reads as 0; values beyond about ±9.2e18 saturate,
  // since casting an out-of-range double to an integer is undefined.
  if (!(v == v))
    return 0;
  if (v >= 9.2e18)
    return INT64_MAX;
  if (v <= -9.2e18)
    return INT64_MIN;
  return static_cast<long long>(v);
}
} // namespace

double log15ToControl(const ParamInfo& p, double v)
{
  const double lmin = log15(p.minValue);
  const double lmax = log15(p.maxValue);
  return (log15(v) - lmin) / (lmax - lmin);
}
double log15ToNative(const ParamInfo& p, double c)
{
  const double lmin = log15(p.minValue);
  const double lmax = log15(p.maxValue);
  // Interpolates in log space between the ends, so for Frequency (10..22040) the control 0 gives
  // 10 and 1 gives 22040, with equal control steps giving equal frequency ratios.
  return std::pow(1.5, (lmax - lmin) * c + lmin);
}
double pow2ToControl(const ParamInfo& p, double v)
{
  return (log2n(v) - p.minValue) / (p.maxValue - p.minValue);
}
double pow2ToNative(const ParamInfo& p, double c)
{
  // minValue and maxValue are exponents here: for Q (-4..4) the control 0.5 gives 2^0 = 1, its
  // default.
  return std::pow(2.0, (p.maxValue - p.minValue) * c + p.minValue);
}

std::string hertzToString(const ParamInfo&, double v)
{
  return std::to_string(truncToInteger(v)) + " Hz";
}
std::string integerToString(const ParamInfo&, double v)
{
  return std::to_string(truncToInteger(v));
}
std::string realToString(const ParamInfo&, double v)
{
  return formatFixed(v, 3);
}
std::string decibelToString(const ParamInfo&, double v)
{
  const double m = std::fabs(v);
  // Fewer decimals as the magnitude grows: -0.5 gives "-0.500 dB", -6 gives "-6.00 dB", and -12.5
  // gives "-12.5 dB".
  const int decimals = m < 1.0 ? 3 : (m < 10.0 ? 2 : 1);
  return formatFixed(v, decimals) + " dB";
}

namespace
{
enum class Mapping
{
  Linear,
  Integer,
  Log,
  Pow2
};
enum class Text
{
  Hertz,
  Integer,
  Real,
  Decibel
};

ParamInfo make(ParamId id, const char* slug, const char* name, double lo, double hi, double def, Mapping m,
               Text t)
{
  ParamInfo p;
  p.id = id;
  p.slug = slug;
  p.name = name;
  p.minValue = lo;
  p.maxValue = hi;
  p.defaultValue = def;
  switch (m)
  {
  case Mapping::Linear:
    p.toControlFn = &linearToControl;
    p.toNativeFn = &linearToNative;
    break;
  case Mapping::Integer:
    p.toControlFn = &linearToControl;
    p.toNativeFn = &integerToNative;
    break;
  case Mapping::Log:
    p.toControlFn = &log15ToControl;
    p.toNativeFn = &log15ToNative;
    break;
  case Mapping::Pow2:
    p.toControlFn = &pow2ToControl;
    p.toNativeFn = &pow2ToNative;
    break;
  }
  switch (t)
  {
  case Text::Hertz:
    p.toStringFn = &hertzToString;
    break;
  case Text::Integer:
    p.toStringFn = &integerToString;
    break;
  case Text::Real:
    p.toStringFn = &realToString;
    break;
  case Text::Decibel:
    p.toStringFn = &decibelToString;
    break;
  }
  return p;
}
} // namespace

ParamInfo makeParamInfo(ParamId id, FrequencyName name)
{
  switch (id)
  {
  case ParamId::SampleRate:
    return make(id, "Fs", "Sample Rate", 11025, 192000, 44100, Mapping::Linear, Text::Hertz);
  case ParamId::Frequency:
    return make(id, "Fc", name == FrequencyName::Center ? "Center Frequency" : "Cutoff Frequency", 10, 22040,
                2000, Mapping::Log, Text::Hertz);
  case ParamId::Q:
    // Q, bandwidth in octaves and Slope take exponent ranges with plain defaults, as ParamInfo
    // describes for the power-of-two mapping.
    return make(id, "Q", "Resonance", -4, 4, 1, Mapping::Pow2, Text::Real);
  case ParamId::BandwidthOctaves:
    return make(id, "BW", "Bandwidth (Octaves)", -4, 4, 1, Mapping::Pow2, Text::Real);
  case ParamId::BandwidthHz:
    return make(id, "BW", "Bandwidth (Hz)", 10, 22040, 500, Mapping::Log, Text::Hertz);
  case ParamId::Gain:
    return make(id, "Gain", "Gain", -24, 24, -6, Mapping::Linear, Text::Decibel);
  case ParamId::Slope:
    return make(id, "Slope", "Slope", -2, 2, 1, Mapping::Pow2, Text::Real);
  case ParamId::Order:
    return make(id, "Order", "Order", 1, 8, 1, Mapping::Integer, Text::Integer);
  case ParamId::RippleDb:
    return make(id, "Ripple", "Ripple dB", 0.001, 12, 0.01, Mapping::Linear, Text::Decibel);
  case ParamId::StopbandDb:
    return make(id, "Stop", "Stopband dB", 3, 60, 48, Mapping::Linear, Text::Decibel);
  case ParamId::TransitionWidth:
    return make(id, "W", "Transition Width", -16, 4, 0, Mapping::Linear, Text::Real);
  case ParamId::PoleDistance:
    return make(id, "Pd", "Pole Distance", 0, 1, 0.5, Mapping::Linear, Text::Real);
  case ParamId::PoleAngle:
    return make(id, "Pa", "Pole Angle", 0, kPi, kPiHalf, Mapping::Linear, Text::Real);
  case ParamId::ZeroDistance:
    return make(id, "Pd", "Zero Distance", 0, 1, 0.5, Mapping::Linear, Text::Real);
  case ParamId::ZeroAngle:
    return make(id, "Pa", "Zero Angle", 0, kPi, kPiHalf, Mapping::Linear, Text::Real);
  case ParamId::PoleReal:
    return make(id, "A1", "Pole Real", -1, 1, 0.25, Mapping::Linear, Text::Real);
  case ParamId::ZeroReal:
    return make(id, "B1", "Zero Real", -1, 1, -0.25, Mapping::Linear, Text::Real);
  }
  // Not a known identity: an inert descriptor rather than an invalid one.
  return make(id, "", "", 0, 1, 0, Mapping::Linear, Text::Real);
}
} // namespace Dsp
