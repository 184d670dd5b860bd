#pragma once
// Scoped flush-to-zero / denormals-are-zero for one block of processing.
// Recursive filters that decay into silence would otherwise crawl through
// subnormal numbers, which cost up to a hundred times a normal operation on
// x86. The previous mode is restored when the guard leaves scope.
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace DspOld
{
class ScopedFlushDenormals
{
public:
#if defined(__SSE2__) || defined(_M_X64)
  // 0x8040: FTZ (bit 15) and DAZ (bit 6) of MXCSR.
  ScopedFlushDenormals() noexcept : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040u); }
  ~ScopedFlushDenormals() { _mm_setcsr(m_saved); }

private:
  unsigned m_saved;
#elif defined(__aarch64__)
  // FPCR bit 24: flush-to-zero.
  ScopedFlushDenormals() noexcept
  {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(m_saved));
    const uint64_t flushed = m_saved | (uint64_t(1) << 24);
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
  }
  ~ScopedFlushDenormals() { __asm__ __volatile__("msr fpcr, %0" : : "r"(m_saved)); }

private:
  uint64_t m_saved;
#else
  ScopedFlushDenormals() noexcept {}
#endif

public:
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};
} // namespace DspOld
