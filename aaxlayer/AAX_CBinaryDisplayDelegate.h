/*
 * Shows a value as one of two texts and reads back only a text that matches one of them exactly.
 * Any value not equal to T(false) counts as true, so an int32 value of 5 shows the true text.
 */
#pragma once
// Two texts: one for false, one for true.
#include "AAX_IDisplayDelegate.h"

template <typename T> class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
  AAX_CBinaryDisplayDelegate(const char* falseString, const char* trueString)
      : mFalseString(falseString), mTrueString(trueString)
  {
  }
  using AAX_IDisplayDelegate<T>::ValueToString;

  AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
  bool ValueToString(T value, AAX_CString* valueString) const override
  {
    *valueString = value != static_cast<T>(false) ? mTrueString : mFalseString;
    return true;
  }
  bool StringToValue(const AAX_CString& valueString, T* value) const override
  {
    // The true text is tested first, so if both texts are the same, that text reads back as true.
    // Any other text fails and leaves the value untouched.
    if (valueString == mTrueString)
      *value = static_cast<T>(true);
    else if (valueString == mFalseString)
      *value = static_cast<T>(false);
    else
      return false;
    return true;
  }

private:
  AAX_CString mFalseString;
  AAX_CString mTrueString;
};
