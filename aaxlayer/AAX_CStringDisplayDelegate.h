/*
 * Copies the value-to-text map at construction; ValueToString is a keyed lookup, and StringToValue
 * scans every text for an exact match.
 */
#pragma once
// A text per listed value; values without a text have none.
#include "AAX_IDisplayDelegate.h"

#include <map>

template <typename T> class AAX_CStringDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
  explicit AAX_CStringDisplayDelegate(const std::map<T, AAX_CString>& valueToStringMap)
      : mValueToString(valueToStringMap)
  {
  }
  using AAX_IDisplayDelegate<T>::ValueToString;

  AAX_CStringDisplayDelegate* Clone() const override { return new AAX_CStringDisplayDelegate(*this); }
  bool ValueToString(T value, AAX_CString* valueString) const override
  {
    // On a miss the output text is left untouched.
    const auto found = mValueToString.find(value);
    if (found == mValueToString.end())
      return false;
    *valueString = found->second;
    return true;
  }
  bool StringToValue(const AAX_CString& valueString, T* value) const override
  {
    // Entries run in ascending key order, so when two values share a text the smallest value is
    // returned.
    for (const auto& entry : mValueToString)
      if (entry.second == valueString)
      {
        *value = entry.first;
        return true;
      }
    return false;
  }

private:
  std::map<T, AAX_CString> mValueToString;
};
