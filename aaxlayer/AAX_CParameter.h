/*
 * Holds one real value of type T in an atomic and converts it through two delegates it owns.
 * Normalized input passes through the taper to reach the real value, and text passes through the
 * display delegate before the taper. SetNormalizedValue either stores the value directly or, for
 * an automatable parameter with an automation delegate, sends a request to the host instead.
 * CloneValue takes a snapshot of the identifier and current value as an independent object.
 */
#pragma once
// A parameter whose real value has type T (bool, int32_t, float or double),
// with its own copies of a taper and a display delegate.
#include "AAX_IAutomationDelegate.h"
#include "AAX_IDisplayDelegate.h"
#include "AAX_IParameter.h"
#include "AAX_ITaperDelegate.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// The conversions of a real value that parameters and their copies offer.
namespace aax_value
{
// Any nonzero value gives true, including a negative value or a NaN float.
template <typename T> bool AsBool(T value, bool* out)
{
  *out = value != static_cast<T>(0);
  return true;
}
// A floating-point value is truncated toward zero and held to the int32
// range; NaN (which no parameter holds) gives 0. Never an out-of-range
// conversion.
template <typename T> bool AsInt32(T value, int32_t* out)
{
  if constexpr (std::is_floating_point<T>::value)
  {
    // Truncation goes toward zero: −2.7 gives −2, and 3e9 clamps to INT32_MAX.
    const double truncated = std::trunc(static_cast<double>(value));
    *out = std::isnan(truncated)                         ? 0
           : truncated <= static_cast<double>(INT32_MIN) ? INT32_MIN
           : truncated >= static_cast<double>(INT32_MAX) ? INT32_MAX
                                                         : static_cast<int32_t>(truncated);
  }
  else
    *out = static_cast<int32_t>(value);
  return true;
}
template <typename T> bool AsDouble(T value, double* out)
{
  *out = static_cast<double>(value);
  return true;
}
} // namespace aax_value

template <typename T> class AAX_CParameterValue : public AAX_IParameterValue
{
public:
  AAX_CParameterValue(AAX_CParamID identifier, T value)
      : mIdentifier(identifier ? identifier : ""), mValue(value)
  {
  }
  AAX_CParameterValue* Clone() const override { return new AAX_CParameterValue(*this); }
  AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
  bool GetValueAsBool(bool* value) const override { return aax_value::AsBool(mValue, value); }
  bool GetValueAsInt32(int32_t* value) const override { return aax_value::AsInt32(mValue, value); }
  bool GetValueAsDouble(double* value) const override { return aax_value::AsDouble(mValue, value); }
  // Get reads the snapshot, which never changes after the copy is made.
  T Get() const { return mValue; }

private:
  std::string mIdentifier;
  T mValue;
};

template <typename T> class AAX_CParameter : public AAX_IParameter
{
public:
  AAX_CParameter(AAX_CParamID identifier, const AAX_IString& name, T defaultValue,
                 const AAX_ITaperDelegate<T>& taperDelegate, const AAX_IDisplayDelegate<T>& displayDelegate,
                 bool automatable = false)
      : mIdentifier(identifier ? identifier : ""), mName(name), mTaper(taperDelegate.Clone()),
        mDisplay(displayDelegate.Clone()), mAutomatable(automatable),
        mDefaultValue(mTaper->ConstrainRealValue(defaultValue)), mValue(mDefaultValue)
  {
  }
  // The delegates are held by unique_ptr and the value in an std::atomic, so a copy has no meaning
  // here.
  AAX_CParameter(const AAX_CParameter&) = delete;
  AAX_CParameter& operator=(const AAX_CParameter&) = delete;

  AAX_IParameterValue* CloneValue() const override
  {
    // The snapshot holds the value at the moment of the call; later changes to the parameter do
    // not reach it.
    return new AAX_CParameterValue<T>(Identifier(), GetValue());
  }
  AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
  const AAX_CString& Name() const override { return mName; }
  bool Automatable() const override { return mAutomatable; }
  void SetAutomationDelegate(AAX_IAutomationDelegate* automationDelegate) override
  {
    mAutomation = automationDelegate;
  }
  // Without an automation delegate, Touch and Release do nothing.
  void Touch() override
  {
    if (mAutomation)
      mAutomation->PostTouchRequest(Identifier());
  }
  void Release() override
  {
    if (mAutomation)
      mAutomation->PostReleaseRequest(Identifier());
  }

  void SetNormalizedValue(double normalizedValue) override
  {
    // On the request path the value is not stored here. It changes only when UpdateNormalizedValue
    // is later called with it.
    if (mAutomation && mAutomatable)
      mAutomation->PostSetValueRequest(Identifier(), normalizedValue);
    else
      UpdateNormalizedValue(normalizedValue);
  }
  double GetNormalizedValue() const override { return mTaper->RealToNormalized(GetValue()); }
  double GetNormalizedDefaultValue() const override { return mTaper->RealToNormalized(mDefaultValue); }
  void UpdateNormalizedValue(double normalizedValue) override
  {
    // NaN and infinities are ignored and the old value stays. A finite value outside 0..1 is
    // passed to the taper, which decides how to handle it.
    if (std::isfinite(normalizedValue))
      mValue.store(mTaper->NormalizedToReal(normalizedValue), std::memory_order_relaxed);
  }

  void SetNumberOfSteps(uint32_t numSteps) override { mNumberOfSteps = numSteps; }
  uint32_t GetNumberOfSteps() const override { return mNumberOfSteps; }
  void SetType(AAX_EParameterType type) override { mType = type; }
  AAX_EParameterType GetType() const override { return mType; }

  bool GetValueString(AAX_CString* valueString) const override
  {
    return mDisplay->ValueToString(GetValue(), valueString);
  }
  bool GetValueString(int32_t maxNumChars, AAX_CString* valueString) const override
  {
    // Passes maxNumChars to the display delegate's overload that limits the length.
    return mDisplay->ValueToString(GetValue(), maxNumChars, valueString);
  }
  bool GetNormalizedValueFromString(const AAX_CString& valueString, double* normalizedValue) const override
  {
    // Value-initialized so the delegate reads a defined value, though on failure it is discarded
    // anyway.
    T value{};
    if (!mDisplay->StringToValue(valueString, &value))
      return false;
    *normalizedValue = mTaper->RealToNormalized(value);
    return true;
  }
  bool GetStringFromNormalizedValue(double normalizedValue, int32_t maxNumChars,
                                    AAX_CString& valueString) const override
  {
    // Converts a hypothetical normalized value to text without touching the stored value.
    return mDisplay->ValueToString(mTaper->NormalizedToReal(normalizedValue), maxNumChars, &valueString);
  }

  bool GetValueAsBool(bool* value) const override { return aax_value::AsBool(GetValue(), value); }
  bool GetValueAsInt32(int32_t* value) const override { return aax_value::AsInt32(GetValue(), value); }
  bool GetValueAsDouble(double* value) const override { return aax_value::AsDouble(GetValue(), value); }

  // Relaxed order suffices because the value is read and written on its own, with no other field
  // depending on it.
  T GetValue() const { return mValue.load(std::memory_order_relaxed); }
  T GetDefaultValue() const { return mDefaultValue; }
  const AAX_ITaperDelegate<T>* TaperDelegate() const { return mTaper.get(); }
  const AAX_IDisplayDelegate<T>* DisplayDelegate() const { return mDisplay.get(); }

private:
  std::string mIdentifier;
  AAX_CString mName;
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
  bool mAutomatable;
  T mDefaultValue;
  std::atomic<T> mValue;
  // Starts at 128 steps and a continuous type until the plug-in sets them.
  uint32_t mNumberOfSteps = 128;
  AAX_EParameterType mType = AAX_eParameterType_Continuous;
  AAX_IAutomationDelegate* mAutomation = nullptr;
};
