#pragma once
// A parameter as the host sees it, and a copy of its value.
#include "AAX.h"
#include "AAX_CString.h"

class AAX_IAutomationDelegate;

// A copy of one parameter value, taken with AAX_IParameter::CloneValue.
class AAX_IParameterValue
{
public:
  virtual ~AAX_IParameterValue() = default;
  virtual AAX_IParameterValue* Clone() const = 0;
  virtual AAX_CParamID Identifier() const = 0;
  virtual bool GetValueAsBool(bool* value) const = 0;
  virtual bool GetValueAsInt32(int32_t* value) const = 0;
  virtual bool GetValueAsDouble(double* value) const = 0;
};

// Value operations are [any thread]: the value is held atomically. Set-up
// (steps, type, delegate) belongs to the effect's initialisation.
class AAX_IParameter
{
public:
  virtual ~AAX_IParameter() = default;

  virtual AAX_IParameterValue* CloneValue() const = 0;
  virtual AAX_CParamID Identifier() const = 0;
  virtual const AAX_CString& Name() const = 0;
  virtual bool Automatable() const = 0;
  virtual void SetAutomationDelegate(AAX_IAutomationDelegate* automationDelegate) = 0;
  // The user grabs and lets go of the control: passed to the host.
  virtual void Touch() = 0;
  virtual void Release() = 0;

  // Asks the host for a new value (through the automation delegate, when
  // the parameter is automatable and has one), else takes it at once.
  virtual void SetNormalizedValue(double normalizedValue) = 0;
  virtual double GetNormalizedValue() const = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  // Takes a value the host decided on: the real value becomes the taper's
  // NormalizedToReal of it. A non-finite value is ignored.
  virtual void UpdateNormalizedValue(double normalizedValue) = 0;

  virtual void SetNumberOfSteps(uint32_t numSteps) = 0;
  virtual uint32_t GetNumberOfSteps() const = 0;
  virtual void SetType(AAX_EParameterType type) = 0;
  virtual AAX_EParameterType GetType() const = 0;

  // Texts through the display delegate. False when there is no text (or no
  // value for the text).
  virtual bool GetValueString(AAX_CString* valueString) const = 0;
  virtual bool GetValueString(int32_t maxNumChars, AAX_CString* valueString) const = 0;
  virtual bool GetNormalizedValueFromString(const AAX_CString& valueString,
                                            double* normalizedValue) const = 0;
  virtual bool GetStringFromNormalizedValue(double normalizedValue, int32_t maxNumChars,
                                            AAX_CString& valueString) const = 0;

  // The real value converted; false when the conversion makes no sense.
  virtual bool GetValueAsBool(bool* value) const = 0;
  virtual bool GetValueAsInt32(int32_t* value) const = 0;
  virtual bool GetValueAsDouble(double* value) const = 0;
};
