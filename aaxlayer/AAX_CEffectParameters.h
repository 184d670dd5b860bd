#pragma once
// The SDK's base of an effect's data model: owns the parameters, keeps the
// host's controller and automation, counts changes, marks parameters whose
// packets are due, and answers the host's parameter queries. A plug-in
// derives from it and creates its parameters in EffectInit.
#include "AAX_CParameterManager.h"
#include "AAX_IEffectParameters.h"

#include <set>
#include <string>

class AAX_IController;

// The parameters whose coefficient packets are due at the next
// GenerateCoefficients. [the host's parameter thread]
class AAX_CPacketDispatcher
{
public:
  AAX_Result SetDirty(AAX_CParamID identifier, bool dirty = true);
  bool IsDirty(AAX_CParamID identifier) const;
  // Sends what is due (no packets are registered here) and clears the marks.
  AAX_Result Dispatch();

private:
  std::set<std::string> mDirty;
};

class AAX_CEffectParameters : public AAX_IEffectParameters
{
public:
  // The identifier the host's master bypass conventionally has.
  static constexpr const char* cDefaultMasterBypassID = "MasterBypassID";

  AAX_CEffectParameters();
  ~AAX_CEffectParameters() override;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // Keeps the controller and automation, then EffectInit().
  AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) override;
  // Removes every parameter.
  AAX_Result Uninitialize() override;
  AAX_Result NotificationReceived(AAX_CTypeID, const void*, uint32_t) override { return AAX_SUCCESS; }

  AAX_Result GetNumberOfParameters(int32_t* numParameters) const override;
  // cDefaultMasterBypassID when a parameter has it, else the empty text.
  AAX_Result GetMasterBypassParameter(AAX_IString* identifier) const override;
  AAX_Result GetParameterIndex(AAX_CParamID identifier, int32_t* index) const override;
  AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* identifier) const override;
  AAX_Result GetParameterName(AAX_CParamID identifier, AAX_IString* name) const override;
  AAX_Result GetParameterIsAutomatable(AAX_CParamID identifier, AAX_CBoolean* automatable) const override;
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* numSteps) const override;
  AAX_Result GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const override;
  AAX_Result GetParameterValueString(AAX_CParamID identifier, AAX_IString* valueString,
                                     int32_t maxLength) const override;
  AAX_Result GetParameterValueFromString(AAX_CParamID identifier, double* normalizedValue,
                                         const AAX_IString& valueString) const override;
  AAX_Result GetParameterStringFromValue(AAX_CParamID identifier, double normalizedValue,
                                         AAX_IString* valueString, int32_t maxLength) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* normalizedValue) const override;
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier,
                                                double* normalizedValue) const override;
  AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue) override;
  // The parameter takes the value, its packets are marked due, the change
  // counter moves on.
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue,
                                            AAX_EUpdateSource source) override;
  AAX_Result TouchParameter(AAX_CParamID identifier) override;
  AAX_Result ReleaseParameter(AAX_CParamID identifier) override;
  AAX_Result GetNumberOfChanges(int32_t* numChanges) const override;

  // One chunk; the other chunk calls have nothing to give here.
  AAX_Result GetNumberOfChunks(int32_t* numChunks) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const override;

  AAX_Result GenerateCoefficients() override;
  // Zeroes the field.
  AAX_Result ResetFieldData(AAX_CFieldIndex fieldIndex, void* data, uint32_t dataSize) const override;
  AAX_Result TimerWakeup() override { return AAX_SUCCESS; }

  // The plug-in creates its parameters here. [the host's thread]
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

  AAX_IController* Controller() const { return mController; }
  AAX_IAutomationDelegate* AutomationDelegate() const { return mAutomationDelegate; }
  const AAX_CParameterManager& ParameterManager() const { return mParameterManager; }
  const AAX_CPacketDispatcher& PacketDispatcher() const { return mPacketDispatcher; }

protected:
  AAX_CParameterManager mParameterManager;
  AAX_CPacketDispatcher mPacketDispatcher;
  int32_t mNumPlugInChanges = 0;

private:
  AAX_IController* mController = nullptr;
  AAX_IAutomationDelegate* mAutomationDelegate = nullptr;
};
