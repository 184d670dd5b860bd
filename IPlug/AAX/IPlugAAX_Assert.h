#pragma once
// Reports a condition the binding expected to the host's assertion service
// (flags 1, the source's name, the line and the condition's text);
// processing goes on. [any thread]
#include "AAX_CHostServices.h"
#include "AAX_Enums.h"

namespace iplug
{

inline void ReportToHost(const char* source, int line, const char* conditionText) noexcept
{
  AAX_CHostServices::HandleAssertFailure(source, line, conditionText, AAX_eAssertFlags_Log);
}

} // namespace iplug
