/*
 * Answers the host's parameter queries by finding the parameter in the manager and reading or
 * writing through it. Three small helpers check the identifier and the output pointer and map
 * failures to error codes. UpdateParameterNormalizedValue is the path that records a change: it
 * stores the value, marks the identifier in the packet dispatcher and moves the change counter on.
 * GenerateCoefficients later clears those marks. The chunk calls are answered with fixed results.
 */
#include "AAX_CEffectParameters.h"

#include "AAX_IString.h"

#include <cstring>

// --- AAX_CPacketDispatcher -------------------------------------------------------

AAX_Result AAX_CPacketDispatcher::SetDirty(AAX_CParamID identifier, bool dirty)
{
  // A null identifier is refused, so the set never holds a string built from a null pointer.
  if (!identifier)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  // The identifier is copied into a std::string, so the mark outlives the caller's buffer. Marking
  // twice keeps one entry, and clearing an unmarked identifier does nothing.
  if (dirty)
    mDirty.insert(identifier);
  else
    mDirty.erase(identifier);
  return AAX_SUCCESS;
}

bool AAX_CPacketDispatcher::IsDirty(AAX_CParamID identifier) const
{
  // A null identifier reads as not dirty instead of failing.
  return identifier && mDirty.count(identifier) > 0;
}

AAX_Result AAX_CPacketDispatcher::Dispatch()
{
  // With no packets registered, dispatching only drops every mark, so IsDirty is false for all
  // identifiers afterwards.
  mDirty.clear();
  return AAX_SUCCESS;
}

// --- AAX_CEffectParameters ----------------------------------------------------------

namespace
{
// Writes value to an output the host gave.
template <class T> AAX_Result Answer(T* out, T value)
{
  // A null output gives AAX_ERROR_NULL_OBJECT, and nothing is written.
  if (!out)
    return AAX_ERROR_NULL_OBJECT;
  *out = value;
  return AAX_SUCCESS;
}

// Runs fn on the parameter with this identifier, when there is one.
template <class Fn>
AAX_Result OnParameter(const AAX_CParameterManager& manager, AAX_CParamID identifier, Fn&& fn)
{
  // An unknown identifier ends the call with AAX_ERROR_INVALID_PARAMETER_ID, and fn never runs.
  AAX_IParameter* parameter = manager.GetParameterByID(identifier);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  fn(*parameter);
  return AAX_SUCCESS;
}

// Runs fn on the parameter with this identifier and the output, when both
// exist.
template <class Out, class Fn>
AAX_Result WithParameter(const AAX_CParameterManager& manager, AAX_CParamID identifier, Out* out, Fn&& fn)
{
  // The parameter is checked before the output. An unknown identifier with a null output therefore
  // reports AAX_ERROR_INVALID_PARAMETER_ID, not AAX_ERROR_NULL_OBJECT.
  AAX_IParameter* parameter = manager.GetParameterByID(identifier);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!out)
    return AAX_ERROR_NULL_OBJECT;
  fn(*parameter, *out);
  return AAX_SUCCESS;
}
} // namespace

AAX_CEffectParameters::AAX_CEffectParameters() = default;

AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation)
{
  mController = controller;
  mAutomationDelegate = automation;
  // Runs before EffectInit, so the manager already holds the automation delegate when the plug-in
  // adds its parameters there.
  mParameterManager.Initialize(automation);
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize()
{
  // Leaves mController and mAutomationDelegate as they were; only the parameters go.
  mParameterManager.RemoveAllParameters();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* numParameters) const
{
  return Answer(numParameters, mParameterManager.NumParameters());
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(AAX_IString* identifier) const
{
  if (!identifier)
    return AAX_ERROR_NULL_OBJECT;
  // The host gets the conventional identifier only if a parameter with that identifier exists.
  // Otherwise it gets the empty text.
  identifier->Set(mParameterManager.GetParameterByID(cDefaultMasterBypassID) ? cDefaultMasterBypassID : "");
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIndex(AAX_CParamID identifier, int32_t* index) const
{
  if (!index)
    return AAX_ERROR_NULL_OBJECT;
  *index = mParameterManager.GetParameterIndex(identifier);
  // The index is written even when the lookup fails. A negative index from the manager means the
  // identifier is unknown.
  return *index >= 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, AAX_IString* identifier) const
{
  // As in WithParameter, a bad index is reported before a null output.
  const AAX_IParameter* parameter = mParameterManager.GetParameter(index);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!identifier)
    return AAX_ERROR_NULL_OBJECT;
  identifier->Set(parameter->Identifier());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID identifier, AAX_IString* name) const
{
  return WithParameter(mParameterManager, identifier, name,
                       [](AAX_IParameter& p, AAX_IString& out) { out.Set(p.Name().Get()); });
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID identifier,
                                                            AAX_CBoolean* automatable) const
{
  return WithParameter(mParameterManager, identifier, automatable,
                       [](AAX_IParameter& p, AAX_CBoolean& out) { out = p.Automatable() ? 1 : 0; });
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID identifier, int32_t* numSteps) const
{
  return WithParameter(mParameterManager, identifier, numSteps,
                       [](AAX_IParameter& p, int32_t& out)
                       { out = static_cast<int32_t>(p.GetNumberOfSteps()); });
}

AAX_Result AAX_CEffectParameters::GetParameterType(AAX_CParamID identifier, AAX_EParameterType* type) const
{
  return WithParameter(mParameterManager, identifier, type,
                       [](AAX_IParameter& p, AAX_EParameterType& out) { out = p.GetType(); });
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID identifier, AAX_IString* valueString,
                                                          int32_t maxLength) const
{
  return WithParameter(mParameterManager, identifier, valueString,
                       [maxLength](AAX_IParameter& p, AAX_IString& out)
                       {
                         // The parameter writes into a local AAX_CString, which is then copied
                         // into the host's string. maxLength goes to the display delegate
                         // unchanged.
                         AAX_CString text;
                         p.GetValueString(maxLength, &text);
                         out.Set(text.Get());
                       });
}

AAX_Result AAX_CEffectParameters::GetParameterValueFromString(AAX_CParamID identifier,
                                                              double* normalizedValue,
                                                              const AAX_IString& valueString) const
{
  bool found = false;
  const AAX_Result result =
      WithParameter(mParameterManager, identifier, normalizedValue,
                    [&](AAX_IParameter& p, double& out)
                    { found = p.GetNormalizedValueFromString(AAX_CString(valueString), &out); });
  // A lookup or null-output error wins. After that, a text the delegate rejects is also reported
  // as AAX_ERROR_INVALID_PARAMETER_ID, even though the parameter exists.
  return result != AAX_SUCCESS ? result : (found ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID);
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(AAX_CParamID identifier, double normalizedValue,
                                                              AAX_IString* valueString,
                                                              int32_t maxLength) const
{
  return WithParameter(mParameterManager, identifier, valueString,
                       [&](AAX_IParameter& p, AAX_IString& out)
                       {
                         AAX_CString text;
                         p.GetStringFromNormalizedValue(normalizedValue, maxLength, text);
                         out.Set(text.Get());
                       });
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID identifier,
                                                              double* normalizedValue) const
{
  return WithParameter(mParameterManager, identifier, normalizedValue,
                       [](AAX_IParameter& p, double& out) { out = p.GetNormalizedValue(); });
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID identifier,
                                                                     double* normalizedValue) const
{
  return WithParameter(mParameterManager, identifier, normalizedValue,
                       [](AAX_IParameter& p, double& out) { out = p.GetNormalizedDefaultValue(); });
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue)
{
  // Unlike UpdateParameterNormalizedValue, this neither marks the packet nor counts a change. For
  // an automatable parameter with a delegate, the value may only be requested from the host here,
  // not stored.
  return OnParameter(mParameterManager, identifier,
                     [=](AAX_IParameter& p) { p.SetNormalizedValue(normalizedValue); });
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier,
                                                                 double normalizedValue,
                                                                 AAX_EUpdateSource /*source*/)
{
  // An unknown identifier returns before anything is marked or counted.
  if (OnParameter(mParameterManager, identifier,
                  [=](AAX_IParameter& p) { p.UpdateNormalizedValue(normalizedValue); }) != AAX_SUCCESS)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  const AAX_Result result = mPacketDispatcher.SetDirty(identifier);
  // Moves on once per successful update, so the host can compare two GetNumberOfChanges reads to
  // see whether anything changed in between.
  ++mNumPlugInChanges;
  return result;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier)
{
  return OnParameter(mParameterManager, identifier, [](AAX_IParameter& p) { p.Touch(); });
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier)
{
  return OnParameter(mParameterManager, identifier, [](AAX_IParameter& p) { p.Release(); });
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* numChanges) const
{
  return Answer(numChanges, mNumPlugInChanges);
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* numChunks) const
{
  // Always reports one chunk.
  return Answer(numChunks, int32_t(1));
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* chunkID) const
{
  if (chunkID)
    *chunkID = 0;
  // Every index is answered with AAX_ERROR_INVALID_CHUNK_INDEX. When an output is given, the ID is
  // set to 0 first.
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t* size) const
{
  // The size is set to 0 before the error, so the host does not read a stale value.
  if (size)
    *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) const
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*)
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, AAX_CBoolean* isEqual) const
{
  // Reports every chunk as equal to the active state.
  if (isEqual)
    *isEqual = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients()
{
  // Coefficient generation amounts to dispatching, which clears the dirty marks that
  // UpdateParameterNormalizedValue set.
  return mPacketDispatcher.Dispatch();
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t dataSize) const
{
  // The field index is ignored. A null pointer or zero size writes nothing and still succeeds.
  if (data && dataSize > 0)
    std::memset(data, 0, dataSize);
  return AAX_SUCCESS;
}
