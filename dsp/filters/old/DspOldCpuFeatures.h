#pragma once
// Processor features for the DspOld toolkit's block processing, probed once
// when the module loads. Only `sse3` is read: it selects the two-lane path
// of two-channel cascades (DspOldCascadeFilter.h). cpuHasAvx, apart from the
// record, lets the four-lane kernels run.
#include <cstdint>

namespace DspOld
{
struct CpuFeatures
{
  // Flags from CPUID leaf 1, each 0 or 1. SSE2 is not recorded.
  uint8_t mmx = 0;   // EDX bit 23
  uint8_t fxsr = 0;  // EDX bit 24
  uint8_t sse = 0;   // EDX bit 25
  uint8_t sse3 = 0;  // ECX bit 0
  uint8_t ssse3 = 0; // ECX bit 9
  uint8_t sse41 = 0; // ECX bit 19
  uint8_t sse42 = 0; // ECX bit 20

  // Runs the probe on the running processor (x86-64 only; elsewhere every
  // flag stays 0).
  CpuFeatures();

  // One CPUID query: fills eax, ebx, ecx, edx (in that order) for a leaf
  // and sub-leaf. Injected so the probe can be checked against made-up
  // processors.
  using CpuidFunction = void (*)(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);

  // Clears every flag, then reads leaves 0 and 1 through `cpuid`. A processor
  // whose leaf 0 reports no further leaves (EAX <= 0 as a signed value)
  // keeps every flag at 0. A null `cpuid` clears the flags only.
  void probe(CpuidFunction cpuid);
};

// The process-wide record, written by its static initialiser before any
// filter object exists and only read afterwards. [any thread, read-only]
extern const CpuFeatures gCpuFeatures;

// The CPUID of this build's processor, or null where the build has none
// (non-x86-64 targets and macOS, which leave every flag clear).
CpuFeatures::CpuidFunction nativeCpuid();

// Which block-processing path two-channel cascades take.
enum class ProcessingPath : int
{
  automatic = 0, // two-lane when gCpuFeatures.sse3 is set, else scalar
  scalar = 1,    // always the scalar path
  twoLane = 2,   // always the two-lane path for two-channel cascades
};

// Test and benchmark override of the path choice; `automatic` by default.
// Set it while no cascade is processing. [any thread]
void setProcessingPathOverride(ProcessingPath path) noexcept;
ProcessingPath getProcessingPathOverride() noexcept;

// True when a cascade with this many channels takes the two-lane path.
bool usesTwoLanePath(int32_t numChannels) noexcept;

// True on an x86-64 processor whose system runs AVX: the four-lane kernels
// (built with -mavx in their own translation units) may run. Asked once,
// before main; false before that and on other processors. [any thread]
bool cpuHasAvx() noexcept;
} // namespace DspOld
