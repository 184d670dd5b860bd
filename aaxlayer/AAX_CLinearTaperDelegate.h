/*
 * Stores the two ends as given, so a minimum above the maximum gives a falling line; normalized 0
 * still maps to the minimum.
 */
#pragma once
// A straight line from the minimum (normalized 0) to the maximum
// (normalized 1). Integer parameters round to the nearest whole value.
// Normalized values outside 0..1 are clamped; a non-number reads as 0.
#include "AAX_ITaperDelegate.h"

#include <cmath>
#include <type_traits>

template <typename T> class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
  explicit AAX_CLinearTaperDelegate(T minValue = 0, T maxValue = 1) : mMinValue(minValue), mMaxValue(maxValue)
  {
  }

  AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMaximumValue() const override { return mMaxValue; }
  T GetMinimumValue() const override { return mMinValue; }
  T ConstrainRealValue(T value) const override
  {
    // The ends are sorted before clamping, so a reversed range such as min 10, max 0 still clamps
    // to 0..10.
    const T lo = mMinValue < mMaxValue ? mMinValue : mMaxValue;
    const T hi = mMinValue < mMaxValue ? mMaxValue : mMinValue;
    return value < lo ? lo : (value > hi ? hi : value);
  }
  T NormalizedToReal(double normalizedValue) const override
  {
    // A NaN fails the comparison and becomes 0, which then maps to the minimum.
    double n = normalizedValue >= 0.0 ? normalizedValue : 0.0; // NaN reads as 0
    n = n <= 1.0 ? n : 1.0;
    const double real = static_cast<double>(mMinValue) + n * (static_cast<double>(mMaxValue) - mMinValue);
    // With min 0, max 10 and n 0.25, real is 2.5. An integer type rounds it half away from zero to
    // 3, while a float keeps 2.5.
    if (std::is_integral<T>::value)
      return ConstrainRealValue(static_cast<T>(std::lround(real)));
    return ConstrainRealValue(static_cast<T>(real));
  }
  double RealToNormalized(T realValue) const override
  {
    const double range = static_cast<double>(mMaxValue) - static_cast<double>(mMinValue);
    // Equal ends would divide by zero, so every value maps to normalized 0.
    if (range == 0.0)
      return 0.0;
    // With min 0, max 10, an input of 15 is clamped to 10 and gives 1.0. With min 10, max 0, an
    // input of 2.5 gives (2.5 − 10) / −10 = 0.75.
    const double n = (static_cast<double>(ConstrainRealValue(realValue)) - mMinValue) / range;
    return n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
  }

private:
  T mMinValue;
  T mMaxValue;
};
