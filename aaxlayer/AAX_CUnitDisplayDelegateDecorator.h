/*
 * Owns its own clone of the wrapped delegate, and copies clone it again, so the caller's delegate
 * may go away. ValueToString lets the wrapped delegate write the text and then appends a space and
 * the unit; StringToValue strips a trailing unit before passing the text on.
 */
#pragma once
// Another display delegate's text with a unit appended ("-3.50 dB"); a text
// ending in the unit is read back without it.
#include "AAX_IDisplayDelegate.h"

#include <memory>
#include <string>

template <typename T> class AAX_CUnitDisplayDelegateDecorator : public AAX_IDisplayDelegate<T>
{
public:
  AAX_CUnitDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& displayDelegate,
                                    const AAX_CString& unitString)
      : mWrapped(displayDelegate.Clone()), mUnitString(unitString)
  {
  }
  AAX_CUnitDisplayDelegateDecorator(const AAX_CUnitDisplayDelegateDecorator& other)
      : mWrapped(other.mWrapped->Clone()), mUnitString(other.mUnitString)
  {
  }
  using AAX_IDisplayDelegate<T>::ValueToString;

  AAX_CUnitDisplayDelegateDecorator* Clone() const override
  {
    return new AAX_CUnitDisplayDelegateDecorator(*this);
  }
  bool ValueToString(T value, AAX_CString* valueString) const override
  {
    if (!mWrapped->ValueToString(value, valueString))
      return false;
    // An empty unit adds nothing, not even the space.
    if (mUnitString.Length() > 0)
    {
      valueString->Append(" ");
      valueString->Append(mUnitString);
    }
    return true;
  }
  bool StringToValue(const AAX_CString& valueString, T* value) const override
  {
    std::string text = valueString.StdString();
    const std::string& unit = mUnitString.StdString();
    // Only the unit is removed, not the space before it, so "-3.50 dB" reaches the wrapped
    // delegate as "-3.50 "; a text without the unit passes unchanged.
    if (!unit.empty() && text.size() >= unit.size() &&
        text.compare(text.size() - unit.size(), unit.size(), unit) == 0)
      text.resize(text.size() - unit.size());
    return mWrapped->StringToValue(AAX_CString(text), value);
  }

private:
  std::unique_ptr<AAX_IDisplayDelegate<T>> mWrapped;
  AAX_CString mUnitString;
};
