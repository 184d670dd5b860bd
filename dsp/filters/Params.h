#pragma once
// Parameter descriptors: identity, short code, display name, range, default,
// and the three value functions (native <-> control value 0..1, display text).
#include "Types.h"

#include <string>

namespace Dsp
{
struct ParamInfo
{
  using ToControlFn = double (*)(const ParamInfo&, double nativeValue);
  using ToNativeFn = double (*)(const ParamInfo&, double controlValue);
  using ToStringFn = std::string (*)(const ParamInfo&, double nativeValue);

  ParamId id = ParamId::SampleRate;
  const char* slug = "";
  const char* name = "";
  // For the power-of-two mapping minValue and maxValue are base-2 exponents,
  // while defaultValue is a plain value.
  double minValue = 0.0;
  double maxValue = 0.0;
  double defaultValue = 0.0;
  ToControlFn toControlFn = nullptr;
  ToNativeFn toNativeFn = nullptr;
  ToStringFn toStringFn = nullptr;

  double toControlValue(double nativeValue) const { return toControlFn(*this, nativeValue); }
  double toNativeValue(double controlValue) const { return toNativeFn(*this, controlValue); }
  std::string toString(double nativeValue) const { return toStringFn(*this, nativeValue); }

  // Limits a native value to [toNativeValue(0), toNativeValue(1)].
  double clamp(double nativeValue) const;
};

// Value mappings, usable as descriptor functions.
double linearToControl(const ParamInfo&, double v);
double linearToNative(const ParamInfo&, double c);
double integerToNative(const ParamInfo&, double c);
double log15ToControl(const ParamInfo&, double v); // logarithmic, base 1.5
double log15ToNative(const ParamInfo&, double c);
double pow2ToControl(const ParamInfo&, double v);
double pow2ToNative(const ParamInfo&, double c);

// Display texts (C locale decimal point).
std::string hertzToString(const ParamInfo&, double v);   // "2000 Hz"
std::string integerToString(const ParamInfo&, double v); // "4"
std::string realToString(const ParamInfo&, double v);    // "1.000"
std::string decibelToString(const ParamInfo&, double v); // "-6.00 dB"

enum class FrequencyName
{
  Cutoff, // "Cutoff Frequency"
  Center, // "Center Frequency"
};

// The standard descriptor of an identity. The Frequency identity comes in two
// names; the name argument is ignored for the others.
ParamInfo makeParamInfo(ParamId id, FrequencyName name = FrequencyName::Cutoff);

// A design's parameters in position order; the Frequency entry carries
// frequencyName. Positions outside the list answer the last descriptor.
template <int N> struct ParamLayout
{
  ParamId ids[N];
  FrequencyName frequencyName;

  static constexpr int size() { return N; }
  ParamInfo at(int index) const
  {
    return makeParamInfo(ids[(index >= 0 && index < N) ? index : N - 1], frequencyName);
  }
};
} // namespace Dsp
