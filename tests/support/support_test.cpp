// Checks the test helpers themselves:
// - the render check counts NaN, Inf and subnormal samples and the peak
// - the allocation tripwire sees a heap allocation on the armed thread only
// - it also sees the C allocator calls of framework code (a GrowBuffer growing, then freed)
#include "AllocCounter.h"
#include "GrowBuffer.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

TEST(RenderCheck, CountsEachKindOfBadSample)
{
  const double buf[] = {0.5,
                        -0.75,
                        std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::denorm_min(),
                        0.0};
  const auto s = vztest::CheckRender(buf, 6);
  EXPECT_EQ(s.nan, 1u);
  EXPECT_EQ(s.inf, 1u);
  EXPECT_EQ(s.subnormal, 1u);
  EXPECT_DOUBLE_EQ(s.peak, 0.75);
  EXPECT_FALSE(s.clean());
}

TEST(AllocGuard, SeesAllocationsOnItsThreadOnly)
{
  // The other thread allocates far more than starting it costs this thread:
  // a counter shared between threads would see them all. They are kept
  // until the thread ends, so the compiler cannot drop them.
  constexpr size_t kOtherThread = 1000;
  vztest::AllocGuard guard;
  std::thread(
      []
      {
        std::vector<std::unique_ptr<int>> kept(kOtherThread);
        for (auto& p : kept)
          p = std::make_unique<int>(3);
      })
      .join();
  const size_t afterThread = guard.allocations();
  EXPECT_LT(afterThread, kOtherThread);
  auto mine = std::make_unique<double[]>(16);
  EXPECT_EQ(guard.allocations(), afterThread + 1);
}

TEST(AllocGuard, SeesAGrowBufferGrowing)
{
  iplug::GrowBuffer buffer(16);
  // The buffer's code reads a thread_local on every growth; under mingw-w64
  // the first read on a thread allocates that variable's storage, which is
  // not the growth this test counts. Done once before arming.
  iplug::GrowBuffer warmUp(16);
  warmUp.SetSize(8);
  vztest::AllocGuard guard;
  buffer.SetSize(8); // realloc of null
  const size_t afterFirst = guard.allocations();
  buffer.SetSize(4096); // realloc
  const size_t afterGrowth = guard.allocations();
  buffer.SetSize(0, true); // free
  EXPECT_EQ(afterFirst, 1u);
  EXPECT_EQ(afterGrowth, 2u);
  EXPECT_EQ(guard.deallocations(), 1u);
}
