#pragma once
// Controller parameters: Parameter (a normalized value with its
// ParameterInfo), StringListParameter (a list of texts, one per step) and
// ParameterContainer (the controller's parameters by index and by id).
//
// Threads: parameters belong to the host's controller thread; the value is
// kept atomically so reading it from elsewhere is safe.
#include "../Vst3Controller.h"
#include "FObject.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace Steinberg
{
namespace Vst
{

class Parameter : public FObject
{
public:
  Parameter();
  explicit Parameter(const ParameterInfo& info);
  // Title, units and short title are UTF-8, copied bounded.
  Parameter(const char* title, ParamID id, const char* units = nullptr, ParamValue defaultNormalized = 0.0,
            int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitId,
            const char* shortTitle = nullptr);

  const ParameterInfo& getInfo() const { return mInfo; }
  ParameterInfo& getInfo() { return mInfo; }
  void setUnitID(UnitID id) { mInfo.unitId = id; }
  UnitID getUnitID() const { return mInfo.unitId; }

  // Clamped to 0..1 (NaN is refused); true when the value changed.
  virtual bool setNormalized(ParamValue v);
  virtual ParamValue getNormalized() const { return mValue.load(); }

  // Text of a normalized value: the plain value with the precision.
  virtual void toString(ParamValue valueNormalized, String128 string) const;
  // Reads a text into a normalized value; false when it is no number.
  virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
  // Plain <-> normalized; identity by default.
  virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
  virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

  int32 getPrecision() const { return mPrecision; }
  void setPrecision(int32 precision) { mPrecision = precision; }

  const char* isA() const override { return "Parameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~Parameter() override = default;
  ParameterInfo mInfo{};
  std::atomic<ParamValue> mValue{0.0};
  int32 mPrecision = 4;
};

class StringListParameter : public Parameter
{
public:
  StringListParameter(const char* title, ParamID id, const char* units = nullptr,
                      int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                      UnitID unitId = kRootUnitId, const char* shortTitle = nullptr);

  // Appends a list entry (UTF-8); the step count follows the list.
  void appendString(const char* text);
  int32 entryCount() const { return static_cast<int32>(mStrings.size()); }

  // The entry of a normalized value: held to 0..1, NaN taken as 0.
  void toString(ParamValue valueNormalized, String128 string) const override;
  bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;

  const char* isA() const override { return "StringListParameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~StringListParameter() override = default;
  std::vector<std::u16string> mStrings;
};

// Owns its parameters (one reference each). Lookup by id compares the full
// unsigned 32-bit id.
class ParameterContainer
{
public:
  ParameterContainer() = default;
  ~ParameterContainer() { removeAll(); }
  ParameterContainer(const ParameterContainer&) = delete;
  ParameterContainer& operator=(const ParameterContainer&) = delete;

  // Takes over the caller's reference; returns the parameter, or null (and
  // releases it) when its id is already taken.
  Parameter* addParameter(Parameter* p);
  Parameter* getParameter(ParamID id) const;
  Parameter* getParameterByIndex(int32 index) const;
  int32 getParameterCount() const { return static_cast<int32>(mParams.size()); }
  void removeAll();

private:
  std::vector<Parameter*> mParams;
  std::unordered_map<ParamID, size_t> mById;
};

} // namespace Vst
} // namespace Steinberg
