#pragma once
// Flushes subnormal numbers to zero (FTZ and DAZ on x86 SSE) for the scope of
// one block, and restores the caller's mode afterwards. One guard per block at
// the top of the audio path, not checks inside the loops.
namespace Dsp
{
class ScopedNoDenormals
{
public:
  ScopedNoDenormals() noexcept
  {
#if defined(__x86_64__) || defined(__SSE2__)
    __asm__ __volatile__("stmxcsr %0" : "=m"(mSaved));
    unsigned int csr = mSaved | 0x8040u; // FTZ (bit 15) | DAZ (bit 6)
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
#endif
  }
  ~ScopedNoDenormals()
  {
#if defined(__x86_64__) || defined(__SSE2__)
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mSaved));
#endif
  }
  ScopedNoDenormals(const ScopedNoDenormals&) = delete;
  ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
  unsigned int mSaved = 0;
};
} // namespace Dsp
