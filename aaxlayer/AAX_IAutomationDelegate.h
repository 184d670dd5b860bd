#pragma once
// The host's side of automation: a parameter asks the host to set a value
// (the host answers with UpdateParameterNormalizedValue) and reports the
// begin and end of a user's gesture.
#include "AAX.h"

class AAX_IAutomationDelegate
{
public:
  virtual ~AAX_IAutomationDelegate() = default;
  virtual AAX_Result PostSetValueRequest(AAX_CParamID identifier, double normalizedValue) const = 0;
  virtual AAX_Result PostTouchRequest(AAX_CParamID identifier) = 0;
  virtual AAX_Result PostReleaseRequest(AAX_CParamID identifier) = 0;
};
