#pragma once
// A number with Precision decimals ("%.*f"), in the C locale's form (a
// point, whatever the process locale says); SpaceAfter spaces follow it.
#include "AAX_IDisplayDelegate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <locale>
#include <type_traits>

template <typename T, uint32_t Precision = 2, uint32_t SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
  using AAX_IDisplayDelegate<T>::ValueToString;

  AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
  bool ValueToString(T value, AAX_CString* valueString) const override
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(Precision);
    text << static_cast<double>(value);
    for (uint32_t i = 0; i < SpaceAfter; ++i)
      text << ' ';
    valueString->Set(text.str().c_str());
    return true;
  }
  bool StringToValue(const AAX_CString& valueString, T* value) const override
  {
    std::istringstream text(valueString.StdString());
    text.imbue(std::locale::classic());
    double number = 0.0;
    if (!(text >> number) || !std::isfinite(number))
      return false;
    if constexpr (std::is_integral<T>::value)
    {
      // A number beyond the type is its nearest end, never a rounded value
      // that wraps (a text of 1e300 reads as the largest value).
      constexpr T lowest = std::numeric_limits<T>::lowest();
      constexpr T highest = std::numeric_limits<T>::max();
      if (number <= static_cast<double>(lowest))
        *value = lowest;
      else if (number >= static_cast<double>(highest))
        *value = highest;
      else
        *value = static_cast<T>(std::llround(number));
    }
    else
      *value = static_cast<T>(number);
    return true;
  }
};
