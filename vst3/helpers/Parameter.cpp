/*
 * Implements parameter values, text conversion and the parameter container. A Parameter keeps its
 * normalized value atomically and clamped to 0..1, and converts text through toPlain and
 * toNormalized, which StringListParameter overrides to map a normalized value to an entry index
 * using stepCount. ParameterContainer keeps counted pointers in insertion order plus an
 * id-to-index map; addParameter and removeAll keep the two in step.
 */
#include "Parameter.h"

#include "Strings.h"

#include <cmath>
#include <charconv>
#include <cstring>

namespace Steinberg
{
namespace Vst
{

Parameter::Parameter()
{
  // A default-built parameter has kNoParamId until its info is changed.
  mInfo.id = kNoParamId;
}

// The value starts at the info's default as given, without clamping.
Parameter::Parameter(const ParameterInfo& info) : mInfo(info), mValue(info.defaultNormalizedValue) {}

Parameter::Parameter(const char* title, ParamID id, const char* units, ParamValue defaultNormalized,
                     int32 stepCount, int32 flags, UnitID unitId, const char* shortTitle)
{
  mInfo.id = id;
  Text::ToString128(title, mInfo.title);
  Text::ToString128(shortTitle, mInfo.shortTitle);
  Text::ToString128(units, mInfo.units);
  mInfo.stepCount = stepCount;
  mInfo.defaultNormalizedValue = defaultNormalized;
  mInfo.unitId = unitId;
  mInfo.flags = flags;
  mValue.store(defaultNormalized);
}

bool Parameter::setNormalized(ParamValue v)
{
  if (std::isnan(v))
    return false;
  // For example setNormalized(1.5) stores 1.0 and returns true unless the old value was already
  // 1.0.
  v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
  // exchange returns the old value, so a store of the same value reports no change.
  return mValue.exchange(v) != v;
}

void Parameter::toString(ParamValue valueNormalized, String128 string) const
{
  // Locale-independent: hosts show a decimal point whatever the process locale.
  char text[400];
  // Precision is held to 0..16; for example precision 4 and plain 0.5 give "0.5000".
  const int precision = mPrecision < 0 ? 0 : mPrecision > 16 ? 16 : mPrecision;
  // One byte is kept free for the terminator; if to_chars fails, the text is empty.
  const auto result = std::to_chars(text, text + sizeof text - 1, toPlain(valueNormalized), std::chars_format::fixed,
                                    precision);
  *(result.ec == std::errc() ? result.ptr : text) = '\0';
  Text::Utf8ToUtf16(text, string, 128);
}

bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  char text[512];
  // At most 128 UTF-16 units are read from the host's string.
  Text::Utf16ToUtf8(string, 128, text, sizeof text);
  const char* begin = text;
  // Leading spaces and one '+' are skipped because from_chars accepts neither; text after the
  // number is not checked, so "3 dB" reads as 3.
  while (*begin == ' ')
    ++begin;
  if (*begin == '+')
    ++begin;
  double plain = 0.0;
  const auto result = std::from_chars(begin, text + std::strlen(text), plain);
  // Infinities and NaN are refused as well as non-numbers.
  if (result.ec != std::errc() || !std::isfinite(plain))
    return false;
  // Not clamped here; the base mapping is the identity, so "2" yields 2.
  valueNormalized = toNormalized(plain);
  return true;
}

bool Parameter::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "Parameter") || (askBaseClass && FObject::isTypeOf(name, true));
}

// --- StringListParameter ------------------------------------------------------------------

StringListParameter::StringListParameter(const char* title, ParamID id, const char* units, int32 flags,
                                         UnitID unitId, const char* shortTitle)
    : Parameter(title, id, units, 0.0, -1, flags | ParameterInfo::kIsList, unitId, shortTitle)
{
}

void StringListParameter::appendString(const char* text)
{
  char16 buffer[128];
  // Each entry is cut to 128 UTF-16 units.
  Text::ToString128(text, buffer);
  mStrings.emplace_back(buffer);
  // stepCount is entries minus one: three entries give 2 steps over 0, 0.5 and 1.
  mInfo.stepCount = static_cast<int32>(mStrings.size()) - 1;
}

void StringListParameter::toString(ParamValue valueNormalized, String128 string) const
{
  // With stepCount 2, a normalized 0.7 gives floor(1.4 + 0.5) = 1, the second entry.
  const int32 index = static_cast<int32>(toPlain(valueNormalized));
  if (index >= 0 && index < entryCount())
  {
    const std::u16string& s = mStrings[static_cast<size_t>(index)];
    // At most 127 units are copied so the terminator fits the 128-unit buffer.
    const size_t n = s.size() < 127 ? s.size() : 127;
    s.copy(string, n);
    string[n] = 0;
  }
  else
    string[0] = 0;
}

bool StringListParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  // Exact, case-sensitive match; with repeated entries the first one wins.
  const int32 len = Text::Length16(string, 128);
  for (int32 i = 0; i < entryCount(); ++i)
    if (mStrings[static_cast<size_t>(i)] == std::u16string(string, static_cast<size_t>(len)))
    {
      valueNormalized = toNormalized(i);
      return true;
    }
  return false;
}

ParamValue StringListParameter::toPlain(ParamValue valueNormalized) const
{
  // Zero entries (stepCount -1) or one entry (0) always map to index 0.
  if (mInfo.stepCount <= 0)
    return 0;
  // Held to 0..1, NaN taken as 0 (the first entry), so toString never turns
  // a NaN into an index.
  const double n = valueNormalized > 0.0 ? (valueNormalized < 1.0 ? valueNormalized : 1.0) : 0.0;
  return std::floor(n * mInfo.stepCount + 0.5);
}

ParamValue StringListParameter::toNormalized(ParamValue plainValue) const
{
  if (mInfo.stepCount <= 0 || std::isnan(plainValue))
    return 0;
  // Index 1 with stepCount 2 gives 0.5; out-of-range indexes are clamped to 0..1.
  const double n = plainValue / mInfo.stepCount;
  return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

bool StringListParameter::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "StringListParameter") || (askBaseClass && Parameter::isTypeOf(name, true));
}

// --- ParameterContainer ---------------------------------------------------------------------

Parameter* ParameterContainer::addParameter(Parameter* p)
{
  // Null is answered with null and nothing is released.
  if (!p)
    return nullptr;
  const ParamID id = p->getInfo().id;
  if (mById.count(id))
  {
    // The caller's reference goes here, which may delete the parameter; the caller must not use p
    // afterwards.
    p->release();
    return nullptr;
  }
  // The map gets the index before push_back, so it equals the new vector position.
  mById.emplace(id, mParams.size());
  mParams.push_back(p);
  return p;
}

Parameter* ParameterContainer::getParameter(ParamID id) const
{
  const auto it = mById.find(id);
  return it == mById.end() ? nullptr : mParams[it->second];
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
  return index >= 0 && index < getParameterCount() ? mParams[static_cast<size_t>(index)] : nullptr;
}

void ParameterContainer::removeAll()
{
  std::vector<Parameter*> params;
  // The container is emptied first, so releasing a parameter never sees half-cleared lists.
  params.swap(mParams);
  mById.clear();
  for (Parameter* p : params)
    p->release();
}

} // namespace Vst
} // namespace Steinberg
