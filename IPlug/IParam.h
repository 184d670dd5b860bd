#pragma once
// One automatable parameter: its type, unit, current value, range, step,
// default, flags, texts and the shape that maps it to and from the
// normalized range 0..1 that hosts and the page use.
//
// Threads: the value is written from several threads (host parameter calls,
// the audio thread, the UI thread) with an atomic exchange and read with an
// atomic load; everything else is set up once by the plug-in constructor and
// only read afterwards. So every value operation below is [any thread], and
// every Setup/AddDisplayText call is [UI thread, during construction].
//
// Non-finite values: NaN never becomes a stored value; Constrain turns it
// into the parameter's default (stepped and clamped), and ±Inf or huge values
// clamp to the range. A normalized value is held to 0..1 before its shape
// sees it, NaN counting as 0: a host's NaN converts and displays as the
// minimum, as any value below the range does. No value ever reaches an
// integer conversion: snapping and truncation are done in floating point.
#include "GrowBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace iplug
{

enum ParamType : int32_t
{
  kTypeNone = 0,
  kTypeBool = 1,
  kTypeInt = 2,
  kTypeEnum = 3,
  kTypeDouble = 4
};

enum ParamUnit : int32_t
{
  kUnitPercent = 0,
  kUnitSeconds = 1,
  kUnitMilliseconds = 2,
  kUnitDB = 4,
  kUnitDegrees = 8,
  kUnitFrequency = 12,
  kUnitCustom = 21
};

enum ParamFlags : int32_t
{
  kFlagsNone = 0,
  kFlagCannotAutomate = 1,
  kFlagStepped = 2,
  kFlagNegateDisplay = 4,
  kFlagSignDisplay = 8
};

// The display code sent to the page with the parameter list.
enum ParamDisplayType : int32_t
{
  kDisplayLinear = 0,
  kDisplayLog = 1,
  kDisplayExp = 2,
  kDisplaySquared = 3,
  kDisplaySquareRoot = 4,
  kDisplayCubed = 5,
  kDisplayCubeRoot = 6
};

class IParam
{
public:
  static constexpr int kTextFieldSize = 32; // name, label, group, display texts: 31 bytes + NUL

  using DisplayFunc = std::function<void(double value, GrowString& out)>;

  // The mapping between the normalized value 0..1 and the parameter's value.
  // Shapes do not clamp.
  class Shape
  {
  public:
    virtual ~Shape() = default;
    virtual Shape* Duplicate() const = 0;
    // Precomputes from the parameter's range; called by SetupDouble.
    virtual void Prepare(IParam&) {}
    virtual ParamDisplayType DisplayTypeCode() const = 0;
    virtual double ToValue(double normalized, const IParam& param) const = 0;
    virtual double ToNormalized(double value, const IParam& param) const = 0;
  };

  // value = min + n * (max - min)
  class ShapeLinear : public Shape
  {
  public:
    Shape* Duplicate() const override { return new ShapeLinear(*this); }
    ParamDisplayType DisplayTypeCode() const override { return kDisplayLinear; }
    double ToValue(double normalized, const IParam& param) const override;
    double ToNormalized(double value, const IParam& param) const override;
  };

  // value = min + n^exponent * (max - min)
  class ShapePowCurve : public Shape
  {
  public:
    explicit ShapePowCurve(double exponent) : mExponent(exponent) {}
    Shape* Duplicate() const override { return new ShapePowCurve(*this); }
    ParamDisplayType DisplayTypeCode() const override;
    double ToValue(double normalized, const IParam& param) const override;
    double ToNormalized(double value, const IParam& param) const override;
    double GetExponent() const { return mExponent; }

  private:
    double mExponent;
  };

  // value = exp(n * mul + add), with the lower end at min when min > 0,
  // else at 1e-8 (a logarithmic range cannot reach 0).
  class ShapeExp : public Shape
  {
  public:
    Shape* Duplicate() const override { return new ShapeExp(*this); }
    void Prepare(IParam& param) override;
    ParamDisplayType DisplayTypeCode() const override { return kDisplayLog; }
    double ToValue(double normalized, const IParam& param) const override;
    double ToNormalized(double value, const IParam& param) const override;

  private:
    double mMul = 1.0;
    double mAdd = 0.0;
  };

  IParam();
  ~IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // --- Setup [UI thread, during construction] ------------------------------
  // Every setup that names a type sets it only while the type is still none.
  // Texts longer than 31 bytes are cut on a character boundary.

  void SetupBool(const char* name, bool defaultValue = false, const char* label = "", int flags = 0,
                 const char* group = "", const char* offText = "off", const char* onText = "on");
  void SetupInt(const char* name, int defaultValue = 0, int minValue = 0, int maxValue = 1,
                const char* label = "", int flags = 0, const char* group = "");
  // The item texts are the C variadic arguments after the first one
  // (nItems - 1 of them); with listItems null no display texts are added.
  void SetupEnum(const char* name, int defaultValue, int nItems, const char* label = "", int flags = 0,
                 const char* group = "", const char* listItems = nullptr, ...);
  void SetupEnumFromList(const char* name, int defaultValue, std::initializer_list<const char*> items,
                         int flags = 0, const char* group = "");
  void SetupDouble(const char* name, double defaultValue = 0.0, double minValue = 0.0, double maxValue = 1.0,
                   double step = 0.001, const char* label = "", int flags = 0, const char* group = "",
                   const Shape& shape = ShapeLinear(), ParamUnit unit = kUnitCustom,
                   DisplayFunc displayFunc = nullptr);
  void SetupFrequency(const char* name, double defaultValue = 1000.0, double minValue = 0.1,
                      double maxValue = 10000.0, double step = 0.1, int flags = 0, const char* group = "");
  void SetupSeconds(const char* name, double defaultValue = 1.0, double minValue = 0.0,
                    double maxValue = 10.0, double step = 0.1, int flags = 0, const char* group = "");
  void SetupMilliseconds(const char* name, double defaultValue = 1.0, double minValue = 0.0,
                         double maxValue = 100.0, int flags = 0, const char* group = "");
  void SetupGain(const char* name, double defaultValue = 0.0, double minValue = -70.0, double maxValue = 24.0,
                 double step = 0.5, int flags = 0, const char* group = "");
  void SetupPercent(const char* name, double defaultValue = 0.0, double minValue = 0.0,
                    double maxValue = 100.0, int flags = 0, const char* group = "");
  void SetupDegrees(const char* name, double defaultValue = 0.0, double minValue = 0.0,
                    double maxValue = 360.0, int flags = 0, const char* group = "");
  void SetupPitch(const char* name, int defaultValue = 60, int lowestNote = 0, int highestNote = 128,
                  int flags = 0, const char* group = "", bool middleCisC4 = false);
  // Copies another parameter's setup; the first occurrence of searchText in
  // the name is replaced by replaceText, and the group becomes newGroup when
  // one is given.
  void SetupFromParam(const IParam& source, const char* searchText, const char* replaceText,
                      const char* newGroup = nullptr);

  // Appends one display text (cut to 31 bytes). A record that cannot be
  // stored is left out.
  void AddDisplayText(double value, const char* text);
  void SetDisplayPrecision(int precision);

  // --- Values [any thread] ----------------------------------------------

  // Stepped parameters snap to the nearest multiple of the step (a tie goes
  // away from zero); then the value is clamped to min..max. NaN gives the
  // default, constrained.
  double Constrain(double value) const;
  void Set(double value) { mValue.exchange(Constrain(value)); }
  // Stores without constraining (restoring a default that may lie outside
  // the range).
  void SetUnconstrained(double value) { mValue.exchange(value); }
  double Value() const { return mValue.load(); }
  // The shape's value of `normalized`, constrained. Outside 0..1 it is held
  // to the end it is beyond; NaN is taken as 0, the bottom end.
  double FromNormalized(double normalized) const;
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  // The normalized form of value (constrained, shaped, clamped to 0..1; 0
  // when the shape yields no number).
  double NormalizeValue(double value) const;
  double GetNormalized() const { return NormalizeValue(Value()); }
  void SetToDefault() { Set(mDefault); }

  double ToValue(double normalized) const { return mShape->ToValue(normalized, *this); }
  double ToNormalized(double value) const { return mShape->ToNormalized(value, *this); }

  // --- Description ---------------------------------------------------------

  ParamType Type() const { return mType; }
  ParamUnit Unit() const { return mUnit; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const
  {
    return normalized ? NormalizeValue(mDefault) : mDefault;
  }
  void GetBounds(double& minValue, double& maxValue) const
  {
    minValue = mMin;
    maxValue = mMax;
  }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  const char* GetParamName() const { return mName; }
  const char* GetLabel() const { return mLabel; }
  const char* GetGroup() const { return mGroup; }
  // "" when a display text exists for the current value truncated to a whole
  // number, else the label.
  const char* GetUnitLabel() const;
  const Shape& GetShape() const { return *mShape; }
  // 0 linear, 1 power curve, 2 exponential, 3 any other shape.
  int ShapeKind() const;
  // The power curve's exponent, 0 for other shapes.
  double ShapeExponent() const;
  const DisplayFunc& GetDisplayFunc() const { return mDisplayFunc; }

  int DisplayTextCount() const;
  // The text of record index (must be below the count), its value into
  // *valueOut when given.
  const char* DisplayTextAt(int index, double* valueOut = nullptr) const;
  // The text of the first record whose value equals value exactly, else "".
  const char* DisplayTextForValue(double value) const;
  // True and the value of the first record whose text equals text.
  bool ValueForDisplayText(const char* text, double* valueOut) const;

  // The display text of a value for hosts (display function, display text,
  // or the number with the display precision), cut at 32 bytes.
  void FormatValue(double value, bool normalized, GrowString& out, bool useDisplayTexts = true) const;
  // Reads a host's text: a display text's value; else 0 for bool and enum
  // parameters; else the number (locale-independent), negated for the
  // negated-display flag, constrained.
  double TextToValue(const char* text) const;
  // TextToValue for text that must read as a value: a display text, or (for
  // int and double parameters) one finite number, optionally followed by the
  // unit label, with nothing else but spaces. False otherwise (value
  // untouched).
  bool ReadValueText(const char* text, double& value) const;

  // Appends this parameter's description for the page's parameter list:
  // {"id":..., "name":..., "type":..., "min":..., "max":..., "default":...,
  //  "step":..., "rate":"control", "displayType":..., "label":...}.
  // Texts are JSON-escaped and non-finite numbers written as 0, so the
  // fragment always parses.
  void WriteJSON(GrowString& out, int index) const;

  // Diagnostic print; prints nothing in these builds.
  void PrintDetails() const {}

private:
  struct DisplayTextRecord
  {
    double value;
    char text[kTextFieldSize];
  };
  const DisplayTextRecord* Records() const
  {
    return static_cast<const DisplayTextRecord*>(mDisplayTexts.Get());
  }

  ParamType mType = kTypeNone;
  ParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int32_t mDisplayPrecision = 0;
  int32_t mFlags = 0;
  char mName[kTextFieldSize] = {};
  char mLabel[kTextFieldSize] = {};
  char mGroup[kTextFieldSize] = {};
  Shape* mShape;
  DisplayFunc mDisplayFunc;
  GrowBuffer mDisplayTexts{4096};
};

} // namespace iplug
