// The CPU-feature probe: leaf 0 reporting no leaves leaves every flag clear; leaf 1 bits map
// to the seven flags; a null CPUID clears everything.
// The process-wide record matches the native probe; the path override forces scalar or two-lane
// for two-channel cascades and never two-lane for other channel counts.
#include "DspOldCpuFeatures.h"

#include <gtest/gtest.h>

namespace
{
uint32_t gFakeMaxLeaf = 0;
uint32_t gFakeEcx = 0;
uint32_t gFakeEdx = 0;

void fakeCpuid(uint32_t leaf, uint32_t, uint32_t regs[4])
{
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0)
    regs[0] = gFakeMaxLeaf;
  else if (leaf == 1)
  {
    regs[2] = gFakeEcx;
    regs[3] = gFakeEdx;
  }
}

struct ProbeCase
{
  uint32_t maxLeaf, ecx, edx;
  uint8_t mmx, fxsr, sse, sse3, ssse3, sse41, sse42;
};

TEST(DspOldCpuFeatures, ProbeMapsLeafOneBits)
{
  const ProbeCase cases[] = {
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0},          // no leaves: nothing read
      {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0}, // negative as signed: nothing read
      {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 1, 1, 1, 1, 1},
      {13, 1u << 0, 0, 0, 0, 0, 1, 0, 0, 0},
      {13, 1u << 9, 1u << 23, 1, 0, 0, 0, 1, 0, 0},
      {13, (1u << 19) | (1u << 20), 1u << 24, 0, 1, 0, 0, 0, 1, 1},
      {13, 0, (1u << 25) | (1u << 26), 0, 0, 1, 0, 0, 0, 0}, // SSE2 (bit 26) not recorded
  };
  for (const auto& c : cases)
  {
    gFakeMaxLeaf = c.maxLeaf;
    gFakeEcx = c.ecx;
    gFakeEdx = c.edx;
    DspOld::CpuFeatures f;
    f.mmx = f.sse3 = 1; // stale flags are cleared first
    f.probe(&fakeCpuid);
    EXPECT_EQ(f.mmx, c.mmx);
    EXPECT_EQ(f.fxsr, c.fxsr);
    EXPECT_EQ(f.sse, c.sse);
    EXPECT_EQ(f.sse3, c.sse3);
    EXPECT_EQ(f.ssse3, c.ssse3);
    EXPECT_EQ(f.sse41, c.sse41);
    EXPECT_EQ(f.sse42, c.sse42);
  }
  DspOld::CpuFeatures none;
  none.probe(nullptr);
  EXPECT_EQ(none.sse3 + none.mmx + none.sse + none.sse42, 0);
}

TEST(DspOldCpuFeatures, GlobalRecordAndPathOverride)
{
  DspOld::CpuFeatures fresh;
  EXPECT_EQ(fresh.sse3, DspOld::gCpuFeatures.sse3);
  EXPECT_EQ(fresh.sse42, DspOld::gCpuFeatures.sse42);
#if defined(__x86_64__) && !defined(__APPLE__)
  EXPECT_EQ(DspOld::gCpuFeatures.sse, 1); // every x86-64 processor has SSE
#else
  EXPECT_EQ(DspOld::gCpuFeatures.sse3, 0);
#endif

  using DspOld::ProcessingPath;
  EXPECT_EQ(DspOld::getProcessingPathOverride(), ProcessingPath::automatic);
  EXPECT_EQ(DspOld::usesTwoLanePath(2), DspOld::gCpuFeatures.sse3 != 0);
  DspOld::setProcessingPathOverride(ProcessingPath::scalar);
  EXPECT_FALSE(DspOld::usesTwoLanePath(2));
  DspOld::setProcessingPathOverride(ProcessingPath::twoLane);
  EXPECT_TRUE(DspOld::usesTwoLanePath(2));
  EXPECT_FALSE(DspOld::usesTwoLanePath(1));
  EXPECT_FALSE(DspOld::usesTwoLanePath(3));
  DspOld::setProcessingPathOverride(ProcessingPath::automatic);
}
} // namespace
