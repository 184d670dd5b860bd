/*
 * Adapts each framework IParam to the SDK's Parameter interface. The constructor fills the
 * ParameterInfo the host reads, and the conversions forward to the IParam, so host text, plain
 * values and normalized values follow the framework's own shape and range. The bypass class is a
 * two-entry string list carrying the host's bypass flag.
 */
#include "IPlugVST3_Parameter.h"

#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace iplug
{
using namespace Steinberg;
using namespace Steinberg::Vst;

IPlugVST3Parameter::IPlugVST3Parameter(IParam& param, ParamID id, UnitID unitId) : mParam(param)
{
  mInfo.id = id;
  Text::ToString128(param.GetParamName(), mInfo.title);
  Text::ToString128(param.GetUnitLabel(), mInfo.units);
  if (param.Type() == kTypeDouble)
    mInfo.stepCount = 0;
  else
  {
    // Stepped parameters count their range as steps: 0..10 gives 10 steps and a bool 0..1 gives 1.
    // An infinite, empty or reversed range gives 0, as double parameters do, and a huge range is
    // held to int32's maximum.
    const double steps = param.GetMax() - param.GetMin();
    mInfo.stepCount = std::isfinite(steps) && steps > 0.0
                          ? static_cast<int32>(std::min(steps, double(std::numeric_limits<int32>::max())))
                          : 0;
  }
  mInfo.defaultNormalizedValue = param.NormalizeValue(param.GetDefault());
  mInfo.unitId = unitId;
  mInfo.flags = param.GetCanAutomate() ? ParameterInfo::kCanAutomate : 0;
  if (param.Type() == kTypeEnum)
    mInfo.flags |= ParameterInfo::kIsList;
  mPrecision = param.GetDisplayPrecision();
  // The stored value starts at the default, so getNormalized answers the default before the host
  // sets anything.
  mValue.store(mInfo.defaultNormalizedValue);
}

void IPlugVST3Parameter::toString(ParamValue valueNormalized, String128 string) const
{
  GrowString text;
  mParam.FormatValue(valueNormalized, true, text, true);
  Text::Utf8ToUtf16(text.Get(), string, 128);
}

bool IPlugVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  // Hosts hand UTF-16; the parameter reads UTF-8 text.
  char text[512];
  // 128 UTF-16 units take at most 384 UTF-8 bytes, which fits the 512-byte buffer.
  Text::Utf16ToUtf8(string, 128, text, sizeof text);
  double value = 0.0;
  if (!mParam.ReadValueText(text, value))
    return false;
  valueNormalized = mParam.NormalizeValue(value);
  return true;
}

ParamValue IPlugVST3Parameter::toPlain(ParamValue valueNormalized) const
{
  return mParam.FromNormalized(valueNormalized);
}

ParamValue IPlugVST3Parameter::toNormalized(ParamValue plainValue) const
{
  return mParam.NormalizeValue(plainValue);
}

bool IPlugVST3Parameter::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "IPlugVST3Parameter") || (askBaseClass && Parameter::isTypeOf(name, true));
}

IPlugVST3BypassParameter::IPlugVST3BypassParameter()
    : StringListParameter("Bypass", kBypassParamID, nullptr,
                          ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass)
{
  // The append order sets the values: normalized 0 is "off" and 1 is "on".
  appendString("off");
  appendString("on");
}

bool IPlugVST3BypassParameter::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "IPlugVST3BypassParameter") || (askBaseClass && StringListParameter::isTypeOf(name, true));
}

} // namespace iplug
