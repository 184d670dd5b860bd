/*
 * Keeps the host's services in a single process-wide atomic pointer and forwards assertion reports
 * to it.
 */
#include "AAX_CHostServices.h"

#include <atomic>

namespace
{
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

void AAX_CHostServices::Set(AAX_IHostServices* services)
{
  gHostServices.store(services, std::memory_order_release);
}

void AAX_CHostServices::HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags)
{
  // The acquire load pairs with the release store in Set. While the pointer is null, the report is
  // dropped.
  if (AAX_IHostServices* services = gHostServices.load(std::memory_order_acquire))
    services->HandleAssertFailure(file, line, note, flags);
}
