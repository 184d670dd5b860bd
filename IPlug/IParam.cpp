/*
 * Implements a parameter. Every Setup variant ends in SetupDouble, which fixes the range, step,
 * flags, display precision and an owned Shape that converts between plain values and 0..1.
 * Constrain is the one place where NaN, step snapping and range limits are handled, and the
 * normalized and text conversions all pass through it. Display texts are fixed-size records packed
 * into a growable buffer and searched linearly by exact value or exact text, both for formatting
 * and for parsing. WriteJSON describes the parameter as one JSON object.
 */
#include "IParam.h"

#include "CLocale.h"
#include "TextField.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace iplug
{
namespace
{
bool IsWhole(double x)
{
  // The tolerance is absolute 1e-9 up to magnitude 1 and relative beyond it, so a product such as
  // 0.1 * 10 that lands a hair off 1.0 still counts as whole.
  return std::fabs(x - std::round(x)) <= 1e-9 * std::fmax(1.0, std::fabs(x));
}

// A number for the page's JSON: "%f" of a finite value; a value that is not
// finite is written as 0 so the document still parses.
double JsonNumber(double v)
{
  return std::isfinite(v) ? v : 0.0;
}

void AppendJsonEscaped(GrowString& out, const char* text)
{
  for (const char* p = text; *p; ++p)
  {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"')
      out.Append("\\\"");
    else if (c == '\\')
      out.Append("\\\\");
    else if (c < 0x20)
      out.AppendPrintF(8, "\\u%04x", c);
    else
      out.Append(p, 1);
  }
}

const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
} // namespace

// --- Shapes ----------------------------------------------------------------

double IParam::ShapeLinear::ToValue(double normalized, const IParam& param) const
{
  // With range 20..120, normalized 0.25 gives 20 + 0.25 * 100 = 45.
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ToNormalized(double value, const IParam& param) const
{
  return (value - param.GetMin()) / (param.GetMax() - param.GetMin());
}

ParamDisplayType IParam::ShapePowCurve::DisplayTypeCode() const
{
  // Maps the exponent to a display type by bands: exponent 3 gives cube root, 2 gives square root,
  // 1 gives linear, 0.5 gives squared and 0.25 gives cubed.
  if (mExponent > 2.5)
    return kDisplayCubeRoot;
  if (mExponent > 1.5)
    return kDisplaySquareRoot;
  if (mExponent < 0.4)
    return kDisplayCubed;
  if (mExponent < 2.0 / 3.0)
    return kDisplaySquared;
  return kDisplayLinear;
}

double IParam::ShapePowCurve::ToValue(double normalized, const IParam& param) const
{
  // A normalized value below 0 (a host's value under the range) is taken as
  // 0, the bottom of the curve. Raised to the power as it is, it would have
  // no real value for a fractional exponent, and for an even exponent it
  // would land inside the range: with the square law -0.5 gives a quarter of
  // it, so a value under the range would move the parameter up.
  const double n = normalized < 0.0 ? 0.0 : normalized;
  return param.GetMin() + std::pow(n, mExponent) * (param.GetMax() - param.GetMin());
}

double IParam::ShapePowCurve::ToNormalized(double value, const IParam& param) const
{
  // A value under the minimum is the bottom of the curve, as above.
  const double ratio = (value - param.GetMin()) / (param.GetMax() - param.GetMin());
  // This inverts ToValue: with range 0..100 and exponent 2, value 25 gives ratio 0.25 and
  // normalized 0.5.
  return std::pow(ratio < 0.0 ? 0.0 : ratio, 1.0 / mExponent);
}

void IParam::ShapeExp::Prepare(IParam& param)
{
  // A minimum at or below 0 has no logarithm, so the curve starts from 1e-8 instead. With range
  // 20..20000, mAdd is ln 20 and mMul is ln 1000, so normalized 0.5 gives 20 * sqrt(1000), about
  // 632.
  const double lowest = param.GetMin() > 0.0 ? param.GetMin() : 1e-8;
  mAdd = std::log(lowest);
  mMul = std::log(param.GetMax() / lowest);
}

double IParam::ShapeExp::ToValue(double normalized, const IParam&) const
{
  // Only the cached logs are used, so Prepare must have run after the range was last set;
  // SetupDouble calls it last for this reason.
  return std::exp(normalized * mMul + mAdd);
}

double IParam::ShapeExp::ToNormalized(double value, const IParam&) const
{
  return (std::log(value) - mAdd) / mMul;
}

// --- Construction ------------------------------------------------------------

IParam::IParam() : mShape(new ShapeLinear) {}

IParam::~IParam()
{
  delete mShape;
}

// --- Setup -------------------------------------------------------------------

void IParam::SetupBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                       const char* offText, const char* onText)
{
  // Each Setup variant sets mType only while it is still kTypeNone. The outermost call therefore
  // decides the type, and the SetupDouble it delegates to leaves that type alone.
  if (mType == kTypeNone)
    mType = kTypeBool;
  // The range is 0..1 with step 1 and the stepped flag, so every value snaps to 0 or 1, the two
  // values given texts below.
  SetupDouble(name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group);
  AddDisplayText(0.0, offText);
  AddDisplayText(1.0, onText);
}

void IParam::SetupInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label,
                      int flags, const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeInt;
  SetupDouble(name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped, group);
}

void IParam::SetupEnum(const char* name, int defaultValue, int nItems, const char* label, int flags,
                       const char* group, const char* listItems, ...)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  // Values are item indices 0..nItems-1. When listItems is given, nItems-1 further strings must
  // follow it, because va_arg reads that many.
  SetupDouble(name, defaultValue, 0.0, nItems - 1, 1.0, label, flags | kFlagStepped, group);
  if (listItems)
  {
    AddDisplayText(0.0, listItems);
    va_list args;
    va_start(args, listItems);
    for (int i = 1; i < nItems; ++i)
      AddDisplayText(i, va_arg(args, const char*));
    va_end(args);
  }
}

void IParam::SetupEnumFromList(const char* name, int defaultValue, std::initializer_list<const char*> items,
                               int flags, const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  SetupDouble(name, defaultValue, 0.0, static_cast<double>(items.size()) - 1.0, 1.0, "", flags | kFlagStepped,
              group);
  int i = 0;
  for (const char* item : items)
    AddDisplayText(i++, item);
}

void IParam::SetupDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                         const char* label, int flags, const char* group, const Shape& shape, ParamUnit unit,
                         DisplayFunc displayFunc)
{
  if (mType == kTypeNone)
    mType = kTypeDouble;
  CopyToField(mName, sizeof(mName), name);
  CopyToField(mLabel, sizeof(mLabel), label);
  CopyToField(mGroup, sizeof(mGroup), group);

  mMin = minValue;
  // The maximum is raised to at least min + step, so range 0..0 with step 1 becomes 0..1.
  mMax = std::fmax(maxValue, minValue + step);
  mStep = step;
  mDefault = defaultValue;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunc = std::move(displayFunc);
  // The stored value passes through Constrain with the new range and flags, so it is snapped and
  // clamped; mDefault keeps the value as given.
  mValue.exchange(Constrain(defaultValue));

  // Precision is the number of decimal places that make the step whole. Steps 0.01 and 0.25 give 2
  // and a whole step gives 0; a step still fractional after 5 places, such as 1/3, gives 6.
  int precision = 0;
  const double s = std::fabs(step);
  if (std::isfinite(s) && !IsWhole(s))
  {
    precision = 6;
    double x = s;
    for (int i = 1; i <= 5; ++i)
    {
      x *= 10.0;
      if (IsWhole(x))
      {
        precision = i;
        break;
      }
    }
  }
  mDisplayPrecision = precision;

  // The old shape is deleted only when Duplicate hands back a different object.
  Shape* duplicate = shape.Duplicate();
  if (duplicate != mShape)
  {
    delete mShape;
    mShape = duplicate;
  }
  // Prepare runs after mMin and mMax are final, because the exponential shape caches logarithms of
  // them.
  mShape->Prepare(*this);
}

void IParam::SetupFrequency(const char* name, double defaultValue, double minValue, double maxValue,
                            double step, int flags, const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, step, "Hz", flags, group, ShapeExp(), kUnitFrequency);
}

void IParam::SetupSeconds(const char* name, double defaultValue, double minValue, double maxValue,
                          double step, int flags, const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, step, "Seconds", flags, group, ShapeLinear(),
              kUnitSeconds);
}

void IParam::SetupMilliseconds(const char* name, double defaultValue, double minValue, double maxValue,
                               int flags, const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, 1.0, "ms", flags, group, ShapeLinear(),
              kUnitMilliseconds);
}

void IParam::SetupGain(const char* name, double defaultValue, double minValue, double maxValue, double step,
                       int flags, const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, step, "dB", flags, group, ShapeLinear(), kUnitDB);
}

void IParam::SetupPercent(const char* name, double defaultValue, double minValue, double maxValue, int flags,
                          const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, 1.0, "%", flags, group, ShapeLinear(), kUnitPercent);
}

void IParam::SetupDegrees(const char* name, double defaultValue, double minValue, double maxValue, int flags,
                          const char* group)
{
  SetupDouble(name, defaultValue, minValue, maxValue, 1.0, "degrees", flags, group, ShapeLinear(),
              kUnitDegrees);
}

void IParam::SetupPitch(const char* name, int defaultValue, int lowestNote, int highestNote, int flags,
                        const char* group, bool middleCisC4)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  // Values are offsets from lowestNote, 0..highestNote-lowestNote, and each one gets a note name
  // as its text.
  SetupDouble(name, defaultValue, 0.0, double(highestNote) - lowestNote, 1.0, "", flags | kFlagStepped,
              group);
  GrowString text;
  for (int note = lowestNote; note <= highestNote; ++note)
  {
    // Wraps negative notes into 0..11: note -1 gives pitch class 11.
    const int pitchClass = ((note % 12) + 12) % 12;
    // For note 60, 60 / 12 = 5, giving octave 4 when middleCisC4 is set and 3 otherwise.
    const int octave = note / 12 - (middleCisC4 ? 1 : 2);
    text.PrintF(32, "%s%i", kNoteNames[pitchClass], octave);
    AddDisplayText(double(note) - lowestNote, text.Get());
  }
}

void IParam::SetupFromParam(const IParam& source, const char* searchText, const char* replaceText,
                            const char* newGroup)
{
  if (mType == kTypeNone)
    mType = source.mType;

  GrowString name(source.mName);
  if (searchText && searchText[0])
  {
    // Only the first occurrence is replaced, and an empty or null replaceText deletes it; for
    // example, "Gain 1" with search "1" and replace "2" becomes "Gain 2".
    if (const char* found = std::strstr(source.mName, searchText))
    {
      const int pos = static_cast<int>(found - source.mName);
      const int searchLen = static_cast<int>(std::strlen(searchText));
      GrowString edited;
      edited.Set(source.mName, pos);
      if (replaceText && replaceText[0])
        edited.Append(replaceText);
      edited.Append(source.mName + pos + searchLen);
      name.Set(edited.Get());
    }
  }
  GrowString group(source.mGroup);
  if (newGroup && newGroup[0])
    group.Set(newGroup);
  GrowString label(source.mLabel);

  // Copy what we read from the source before SetupDouble rewrites this
  // parameter (the source may be this very parameter).
  const int count = source.DisplayTextCount();
  GrowBuffer records(4096);
  records.Append(source.mDisplayTexts.Get(), count * static_cast<int>(sizeof(DisplayTextRecord)));
  Shape* shape = source.mShape->Duplicate();
  DisplayFunc func = source.mDisplayFunc;

  SetupDouble(name.Get(), source.mDefault, source.mMin, source.mMax, source.mStep, label.Get(), source.mFlags,
              group.Get(), *shape, source.mUnit, func);
  // SetupDouble kept its own duplicate of the shape, so this temporary copy is freed here.
  delete shape;

  const auto* copied = static_cast<const DisplayTextRecord*>(records.Get());
  for (int i = 0; copied && i < records.GetSize() / static_cast<int>(sizeof(DisplayTextRecord)); ++i)
    AddDisplayText(copied[i].value, copied[i].text);
}

void IParam::AddDisplayText(double value, const char* text)
{
  const int n = DisplayTextCount();
  const int want = (n + 1) * static_cast<int>(sizeof(DisplayTextRecord));
  // Grows the buffer by one record. If it cannot reach that size, it is set back to the old size
  // and the text is dropped, so the buffer always holds a whole number of records.
  mDisplayTexts.SetSize(want);
  if (mDisplayTexts.GetSize() != want)
  {
    mDisplayTexts.SetSize(n * static_cast<int>(sizeof(DisplayTextRecord)));
    return;
  }
  auto* record = static_cast<DisplayTextRecord*>(mDisplayTexts.Get()) + n;
  record->value = value;
  std::memset(record->text, 0, sizeof(record->text));
  CopyToField(record->text, sizeof(record->text), text);
}

void IParam::SetDisplayPrecision(int precision)
{
  mDisplayPrecision = precision < 0 ? 0 : precision > 6 ? 6 : precision;
}

// --- Values ------------------------------------------------------------------

double IParam::Constrain(double value) const
{
  // NaN becomes the default, or the minimum when the default is NaN too; infinities are not NaN
  // and are clamped to the range below.
  if (std::isnan(value))
  {
    value = mDefault;
    if (std::isnan(value))
      value = mMin;
  }
  if ((mFlags & kFlagStepped) && mStep > 0.0 && std::isfinite(value))
  {
    // Floating-point snapping: std::round takes halves away from zero and no
    // value ever passes through an integer type.
    const double steps = value / mStep;
    // Dividing a huge value by a tiny step can overflow to infinity; snapping is then skipped and
    // the clamp still applies. With step 0.5, value 1.3 gives 2.6 steps, rounded to 3, so 1.5.
    if (std::isfinite(steps))
      value = std::round(steps) * mStep;
  }
  if (value < mMin)
    value = mMin;
  if (value > mMax)
    value = mMax;
  return value;
}

double IParam::FromNormalized(double normalized) const
{
  // The shapes rise with the normalized value, so holding it to 0..1 first
  // gives the end it lies beyond, as constraining the shape's value would;
  // NaN has no side and is taken as the bottom, so a host that asks for the
  // text or the plain value of a NaN gets the minimum's, never the default's
  // (which would read as a value the host had set).
  const double n = normalized > 0.0 ? (normalized < 1.0 ? normalized : 1.0) : 0.0;
  return Constrain(ToValue(n));
}

double IParam::NormalizeValue(double value) const
{
  // Constraining first turns an out-of-range value into 0 or 1, and a NaN coming back from the
  // shape becomes 0.
  const double n = ToNormalized(Constrain(value));
  if (std::isnan(n))
    return 0.0;
  return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

// --- Description -------------------------------------------------------------

const char* IParam::GetUnitLabel() const
{
  // No unit is shown when the truncated value has a display text, so a switch showing a word for
  // its state gets no label after it.
  const double whole = std::trunc(Value());
  const DisplayTextRecord* records = Records();
  for (int i = 0; i < DisplayTextCount(); ++i)
    if (records[i].value == whole)
      return "";
  return mLabel;
}

int IParam::ShapeKind() const
{
  // The codes follow the order of the tests: 0 linear, 1 power curve, 2 exponential, 3 any other
  // shape.
  if (dynamic_cast<const ShapeLinear*>(mShape))
    return 0;
  if (dynamic_cast<const ShapePowCurve*>(mShape))
    return 1;
  if (dynamic_cast<const ShapeExp*>(mShape))
    return 2;
  return 3;
}

double IParam::ShapeExponent() const
{
  if (const auto* pow = dynamic_cast<const ShapePowCurve*>(mShape))
    return pow->GetExponent();
  return 0.0;
}

int IParam::DisplayTextCount() const
{
  return mDisplayTexts.GetSize() / static_cast<int>(sizeof(DisplayTextRecord));
}

const char* IParam::DisplayTextAt(int index, double* valueOut) const
{
  if (index < 0 || index >= DisplayTextCount())
    return "";
  const DisplayTextRecord& record = Records()[index];
  if (valueOut)
    *valueOut = record.value;
  return record.text;
}

const char* IParam::DisplayTextForValue(double value) const
{
  const DisplayTextRecord* records = Records();
  for (int i = 0; i < DisplayTextCount(); ++i)
    if (records[i].value == value)
      return records[i].text;
  return "";
}

bool IParam::ValueForDisplayText(const char* text, double* valueOut) const
{
  if (!text)
    return false;
  const DisplayTextRecord* records = Records();
  for (int i = 0; i < DisplayTextCount(); ++i)
  {
    // The match is exact and case-sensitive, and the first record with that text wins.
    if (std::strcmp(records[i].text, text) == 0)
    {
      if (valueOut)
        *valueOut = records[i].value;
      return true;
    }
  }
  return false;
}

void IParam::FormatValue(double value, bool normalized, GrowString& out, bool useDisplayTexts) const
{
  if (normalized)
    value = FromNormalized(value);
  // A display function replaces everything below: texts, precision and the sign and negation
  // flags.
  if (mDisplayFunc)
  {
    mDisplayFunc(value, out);
    return;
  }
  if (useDisplayTexts)
  {
    const char* text = DisplayTextForValue(value);
    if (text[0])
    {
      out.PrintF(32, "%s", text);
      return;
    }
  }
  // Zero is not negated, so the output never shows -0.
  const double v = value == 0.0 ? 0.0 : (mFlags & kFlagNegateDisplay) ? -value : value;
  if (mDisplayPrecision > 0)
  {
    // With precision 2 and the sign flag set, 3.5 shows as +3.50, while 0 shows as 0.00 without a
    // sign.
    if ((mFlags & kFlagSignDisplay) && value != 0.0)
      out.PrintF(32, "%+.*f", mDisplayPrecision, v);
    else
      out.PrintF(32, "%.*f", mDisplayPrecision, v);
  }
  else
  {
    // Whole-number display truncates towards zero in floating point; values
    // beyond the int range (or not finite) are printed rather than converted.
    const double whole = std::trunc(v);
    // 2147483648.0 is 2^31. Larger magnitudes, and NaN, which fails the test, are printed with
    // %.0f instead of being converted to int.
    if (std::fabs(whole) < 2147483648.0)
      out.PrintF(32, "%d", static_cast<int>(whole));
    else
      out.PrintF(32, "%.0f", whole);
  }
}

double IParam::TextToValue(const char* text) const
{
  double value = 0.0;
  if (ValueForDisplayText(text, &value))
    return value;
  // Bools and enums accept only their display texts; any other text gives 0.
  if (mType == kTypeBool || mType == kTypeEnum)
    return 0.0;
  value = StrToDoubleC(text);
  // The display may be negated, so parsed text is negated back before it is constrained.
  if (mFlags & kFlagNegateDisplay)
    value = -value;
  return Constrain(value);
}

bool IParam::ReadValueText(const char* text, double& value) const
{
  if (!text)
    return false;
  double read = 0.0;
  if (ValueForDisplayText(text, &read))
  {
    value = read;
    return true;
  }
  if (mType == kTypeBool || mType == kTypeEnum)
    return false;
  const char* end = text;
  read = StrToDoubleC(text, &end);
  // Unlike TextToValue, text with no number, or with a number that is not finite, is rejected
  // instead of turned into a value.
  if (end == text || !std::isfinite(read))
    return false;
  auto skipSpaces = [](const char* p) {
    while (*p == ' ' || *p == '\t')
      ++p;
    return p;
  };
  end = skipSpaces(end);
  const size_t labelLength = std::strlen(mLabel);
  // The label may follow the number, as in "440 Hz" for label "Hz"; any other trailing text
  // besides spaces and tabs rejects the whole input.
  if (labelLength > 0 && std::strncmp(end, mLabel, labelLength) == 0)
    end = skipSpaces(end + labelLength);
  if (*end != '\0')
    return false;
  if (mFlags & kFlagNegateDisplay)
    read = -read;
  value = Constrain(read);
  return true;
}

void IParam::WriteJSON(GrowString& out, int index) const
{
  static const char* const kTypeNames[] = {"", "bool", "int", "enum", "float"};
  GrowString escaped;

  out.AppendPrintF(8192, "{");
  out.AppendPrintF(8192, "\"id\":%i, ", index);
  escaped.Set("");
  AppendJsonEscaped(escaped, mName);
  out.AppendPrintF(8192, "\"name\":\"%s\", ", escaped.Get());
  // The type field is written only for types between kTypeBool and kTypeDouble, so it is absent
  // for kTypeNone.
  if (mType >= kTypeBool && mType <= kTypeDouble)
    out.AppendPrintF(8192, "\"type\":\"%s\", ", kTypeNames[mType]);
  out.AppendPrintF(8192, "\"min\":%f, ", JsonNumber(mMin));
  out.AppendPrintF(8192, "\"max\":%f, ", JsonNumber(mMax));
  out.AppendPrintF(8192, "\"default\":%f, ", JsonNumber(mDefault));
  out.AppendPrintF(8192, "\"step\":%f, ", JsonNumber(mStep));
  out.AppendPrintF(8192, "\"rate\":\"control\",");
  out.AppendPrintF(8192, "\"displayType\":%i,", static_cast<int>(mShape->DisplayTypeCode()));
  escaped.Set("");
  AppendJsonEscaped(escaped, GetUnitLabel());
  // The label is the last field and carries no trailing separator, so the object closes without a
  // dangling comma.
  out.AppendPrintF(8192, "\"label\":\"%s\"", escaped.Get());
  out.AppendPrintF(8192, "}");
}

} // namespace iplug
