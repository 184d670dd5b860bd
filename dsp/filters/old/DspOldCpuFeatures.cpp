/*
 * Probes processor features once during static initialisation and decides, on each call, whether a
 * two-channel block takes the two-lane path. CpuFeatures reads CPUID through a function pointer:
 * native on x86-64 outside Apple platforms, null elsewhere, in which case every flag stays 0.
 * usesTwoLanePath combines the channel count, the relaxed atomic override and the SSE3 flag.
 * cpuHasAvx returns a flag probed once through the compiler builtin.
 */
#include "DspOldCpuFeatures.h"

#include <atomic>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__APPLE__)
#define DSPOLD_HAS_CPUID 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#else
#define DSPOLD_HAS_CPUID 0
#endif

namespace DspOld
{
namespace
{
#if DSPOLD_HAS_CPUID
void cpuidX86(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4])
{
#if defined(_MSC_VER)
  int r[4];
  __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subLeaf));
  for (int i = 0; i < 4; ++i)
    regs[i] = static_cast<uint32_t>(r[i]);
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
#endif
}
#endif

uint8_t bit(uint32_t reg, int index) { return static_cast<uint8_t>((reg >> index) & 1u); }

std::atomic<int> gPathOverride{static_cast<int>(ProcessingPath::automatic)};

bool probeAvx() noexcept
{
#if defined(__x86_64__)
  __builtin_cpu_init(); // also right when asked from another static constructor
  return __builtin_cpu_supports("avx"); // checks that the system saves the AVX registers too
#else
  return false;
#endif
}
const bool gCpuHasAvx = probeAvx();
} // namespace

bool cpuHasAvx() noexcept { return gCpuHasAvx; }

CpuFeatures::CpuidFunction nativeCpuid()
{
#if DSPOLD_HAS_CPUID
  return &cpuidX86;
#else
  return nullptr;
#endif
}

CpuFeatures::CpuFeatures() { probe(nativeCpuid()); }

void CpuFeatures::probe(CpuidFunction cpuid)
{
  // All flags are cleared first, so an early return leaves every feature reported absent.
  mmx = fxsr = sse = sse3 = ssse3 = sse41 = sse42 = 0;
  if (!cpuid)
    return;

  uint32_t regs[4] = {0, 0, 0, 0};
  cpuid(0, 0, regs);
  // Leaf 0 returns the highest supported standard leaf in EAX; if that is 0 or less, leaf 1 cannot
  // be queried.
  if (static_cast<int32_t>(regs[0]) <= 0)
    return;

  cpuid(1, 0, regs);
  const uint32_t ecx = regs[2];
  const uint32_t edx = regs[3];
  mmx = bit(edx, 23);
  fxsr = bit(edx, 24);
  sse = bit(edx, 25);
  sse3 = bit(ecx, 0);
  ssse3 = bit(ecx, 9);
  sse41 = bit(ecx, 19);
  sse42 = bit(ecx, 20);
}

const CpuFeatures gCpuFeatures;

void setProcessingPathOverride(ProcessingPath path) noexcept
{
  // Relaxed order suffices because only this value is read; no other data is published with it.
  gPathOverride.store(static_cast<int>(path), std::memory_order_relaxed);
}

ProcessingPath getProcessingPathOverride() noexcept
{
  return static_cast<ProcessingPath>(gPathOverride.load(std::memory_order_relaxed));
}

bool usesTwoLanePath(int32_t numChannels) noexcept
{
  if (numChannels != 2)
    return false;
  switch (getProcessingPathOverride())
  {
  case ProcessingPath::scalar: return false;
  case ProcessingPath::twoLane: return true;
  case ProcessingPath::automatic: break;
  }
  // The automatic setting falls through to the SSE3 flag.
  return gCpuFeatures.sse3 != 0;
}
} // namespace DspOld
