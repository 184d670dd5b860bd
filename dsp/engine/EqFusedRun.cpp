// Chooses between the two-lane and the four-lane fused pass.
#include "EqFusedRun.h"

#include <atomic>

namespace eqfused
{
namespace
{
bool cpuHasAvx() noexcept
{
#if VZ_EQ_FOUR_LANE
  __builtin_cpu_init(); // also right when asked from another static constructor
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

// Asked once, before main; false until then, so an earlier caller gets the
// two-lane pass.
const bool gCpuHasAvx = cpuHasAvx();
std::atomic<bool> gFourLaneAllowed{true};
} // namespace

bool fourLaneActive() noexcept
{
  return gCpuHasAvx && gFourLaneAllowed.load(std::memory_order_relaxed);
}

void allowFourLane(bool allowed) noexcept
{
  gFourLaneAllowed.store(allowed, std::memory_order_relaxed);
}
} // namespace eqfused
