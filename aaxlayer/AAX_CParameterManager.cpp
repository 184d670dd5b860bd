/*
 * Owns the effect's parameters in a vector of unique pointers and gives each one the manager's
 * automation delegate, both when Initialize sets it and when AddParameter takes a new one; lookup
 * by identifier is a linear strcmp scan whose index then goes through the bounds-checked
 * GetParameter.
 */
#include "AAX_CParameterManager.h"

#include <cstring>

void AAX_CParameterManager::Initialize(AAX_IAutomationDelegate* automationDelegate)
{
  mAutomation = automationDelegate;
  for (auto& parameter : mParameters)
    parameter->SetAutomationDelegate(mAutomation);
}

void AAX_CParameterManager::AddParameter(AAX_IParameter* parameter)
{
  if (!parameter)
    return;
  // Wrapped before the delegate call, so the parameter is freed if that call or push_back throws.
  std::unique_ptr<AAX_IParameter> owned(parameter);
  owned->SetAutomationDelegate(mAutomation);
  mParameters.push_back(std::move(owned));
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const
{
  if (index < 0 || index >= NumParameters())
    return nullptr;
  return mParameters[static_cast<size_t>(index)].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID identifier) const
{
  return GetParameter(GetParameterIndex(identifier));
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID identifier) const
{
  if (!identifier)
    return -1;
  for (size_t i = 0; i < mParameters.size(); ++i)
    if (std::strcmp(mParameters[i]->Identifier(), identifier) == 0)
      return static_cast<int32_t>(i);
  return -1;
}
