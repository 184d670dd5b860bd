#pragma once
// The controller's view of the framework's parameters: IPlugVST3Parameter
// mirrors one iplug::IParam (its ParameterInfo filled once, its conversions
// through the IParam's shape, step and range), IPlugVST3BypassParameter is
// the host's "Bypass" (off/on). [host's main thread; values atomic]
#include "IParam.h"
#include "IPlugVST3_Defs.h"
#include "Parameter.h"

namespace iplug
{

class IPlugVST3Parameter : public Steinberg::Vst::Parameter
{
public:
  IPlugVST3Parameter(IParam& param, Steinberg::Vst::ParamID id, Steinberg::Vst::UnitID unitId);

  // The IParam's display text of a normalized value (display texts used).
  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  // Reads the text as the IParam does (a display text, or a number with
  // its unit label at most); snapped, clamped, shaped to 0..1. False for text
  // that does not read as a value (valueNormalized untouched).
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  // Shape, step and range: exact inverses of each other on the values a
  // host can set.
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  IParam& GetIParam() const { return mParam; }
  const char* isA() const override { return "IPlugVST3Parameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~IPlugVST3Parameter() override = default;

private:
  IParam& mParam;
};

class IPlugVST3BypassParameter : public Steinberg::Vst::StringListParameter
{
public:
  IPlugVST3BypassParameter();
  const char* isA() const override { return "IPlugVST3BypassParameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~IPlugVST3BypassParameter() override = default;
};

} // namespace iplug
