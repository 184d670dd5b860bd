#pragma once
// The effect's parameters, owned, in the order they were added, found by
// index or identifier. Set up during the effect's initialisation; lookups
// afterwards are [any thread].
#include "AAX_IParameter.h"

#include <memory>
#include <vector>

class AAX_IAutomationDelegate;

class AAX_CParameterManager
{
public:
  AAX_CParameterManager() = default;
  AAX_CParameterManager(const AAX_CParameterManager&) = delete;
  AAX_CParameterManager& operator=(const AAX_CParameterManager&) = delete;

  // The automation delegate every parameter, present and future, reports to.
  void Initialize(AAX_IAutomationDelegate* automationDelegate);
  // Takes ownership; null is ignored.
  void AddParameter(AAX_IParameter* parameter);
  void RemoveAllParameters() { mParameters.clear(); }

  int32_t NumParameters() const { return static_cast<int32_t>(mParameters.size()); }
  // Null outside the list.
  AAX_IParameter* GetParameter(int32_t index) const;
  // The first parameter with this identifier; null for none (or a null id).
  AAX_IParameter* GetParameterByID(AAX_CParamID identifier) const;
  // -1 for none.
  int32_t GetParameterIndex(AAX_CParamID identifier) const;

private:
  AAX_IAutomationDelegate* mAutomation = nullptr;
  std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};
