#pragma once
// An effect instance's data model as the host drives it: initialisation,
// parameters, chunks, notifications and the coefficient packets. The host
// calls these outside the render callback.
#include "AAX.h"

class AAX_IAutomationDelegate;
class AAX_IController;
class AAX_IString;

class AAX_IEffectParameters
{
public:
  virtual ~AAX_IEffectParameters() = default;

  // The host hands over its controller and automation objects, then the
  // effect creates its parameters.
  virtual AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result NotificationReceived(AAX_CTypeID notificationType, const void* notificationData,
                                          uint32_t notificationDataSize) = 0;

  // --- Parameters ---------------------------------------------------------
  virtual AAX_Result GetNumberOfParameters(int32_t* numParameters) const = 0;
  virtual AAX_Result GetMasterBypassParameter(AAX_IString* identifier) const = 0;
  virtual AAX_Result GetParameterIndex(AAX_CParamID identifier, int32_t* index) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* identifier) const = 0;
  virtual AAX_Result GetParameterName(AAX_CParamID identifier, AAX_IString* name) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID identifier, AAX_CBoolean* automatable) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* numSteps) const = 0;
  virtual AAX_Result GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const = 0;
  virtual AAX_Result GetParameterValueString(AAX_CParamID identifier, AAX_IString* valueString,
                                             int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterValueFromString(AAX_CParamID identifier, double* normalizedValue,
                                                 const AAX_IString& valueString) const = 0;
  virtual AAX_Result GetParameterStringFromValue(AAX_CParamID identifier, double normalizedValue,
                                                 AAX_IString* valueString, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* normalizedValue) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier,
                                                        double* normalizedValue) const = 0;
  // The plug-in side asks for a value (the host answers with
  // UpdateParameterNormalizedValue).
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue) = 0;
  // The host applies a value.
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue,
                                                    AAX_EUpdateSource source) = 0;
  virtual AAX_Result TouchParameter(AAX_CParamID identifier) = 0;
  virtual AAX_Result ReleaseParameter(AAX_CParamID identifier) = 0;
  // A counter the host compares to learn that the effect's state changed.
  virtual AAX_Result GetNumberOfChanges(int32_t* numChanges) const = 0;

  // --- Chunks ------------------------------------------------------------
  virtual AAX_Result GetNumberOfChunks(int32_t* numChunks) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const = 0;

  // --- Algorithm -----------------------------------------------------------
  // Parameters changed: post their packets to the algorithm.
  virtual AAX_Result GenerateCoefficients() = 0;
  // The host initialises a field of a new algorithm context (private data).
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex fieldIndex, void* data, uint32_t dataSize) const = 0;
  // Periodic call on a thread that is not the render thread.
  virtual AAX_Result TimerWakeup() = 0;
};
