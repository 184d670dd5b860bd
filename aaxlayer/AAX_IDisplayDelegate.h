#pragma once
// Turns a parameter's real value into the text the host shows, and back.
#include "AAX_CString.h"

#include <cstdint>

template <typename T> class AAX_IDisplayDelegate
{
public:
  virtual ~AAX_IDisplayDelegate() = default;
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  // False when the value has no text.
  virtual bool ValueToString(T value, AAX_CString* valueString) const = 0;
  // The same, cut to at most maxNumChars bytes.
  virtual bool ValueToString(T value, int32_t maxNumChars, AAX_CString* valueString) const
  {
    if (!ValueToString(value, valueString))
      return false;
    if (maxNumChars >= 0)
      valueString->Truncate(static_cast<uint32_t>(maxNumChars));
    return true;
  }
  // False when the text names no value.
  virtual bool StringToValue(const AAX_CString& valueString, T* value) const = 0;
};
