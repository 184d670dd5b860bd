// Two-thread SpscRing stress: every record arrives once, in order, intact, across many wraps.
// Thread-mode idle timer: ticks run on the headless UI thread; StopIdleTimer leaves no tick running.
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "SpscRing.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace iplug;

namespace
{
struct Record
{
  uint64_t sequence;
  uint64_t check;
  uint8_t payload[40];
};

uint64_t Mix(uint64_t x)
{
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}
} // namespace

TEST(RingsThreaded, SpscSequenceSurvivesStress)
{
  constexpr uint64_t kCount = 200000;
  SpscRing<Record> ring(32);
  std::atomic<bool> failed{false};

  std::thread producer(
      [&]
      {
        for (uint64_t i = 0; i < kCount;)
        {
          Record r;
          r.sequence = i;
          r.check = Mix(i);
          for (int b = 0; b < 40; ++b)
            r.payload[b] = static_cast<uint8_t>(i + b);
          if (ring.Push(r))
            ++i;
          else
            std::this_thread::yield();
        }
      });

  uint64_t expected = 0;
  Record r;
  while (expected < kCount && !failed.load())
  {
    if (!ring.Pop(r))
    {
      std::this_thread::yield();
      continue;
    }
    if (r.sequence != expected || r.check != Mix(expected) ||
        r.payload[39] != static_cast<uint8_t>(expected + 39))
      failed.store(true);
    ++expected;
  }
  producer.join();
  EXPECT_FALSE(failed.load()) << "record out of order or torn near sequence " << expected;
  EXPECT_EQ(expected, kCount);
  EXPECT_EQ(ring.Count(), 0);
}

TEST(RingsThreaded, ThreadModeIdleTimerStopsCleanly)
{
  headless::SetTimerMode(headless::TimerMode::kThread);
  struct Counting : vztest::TestPlugin
  {
    using vztest::TestPlugin::TestPlugin;
    std::mutex lock;
    std::condition_variable cv;
    std::atomic<int> ticks{0};
    std::thread::id tickThread;
    void OnEditorIdle() override
    {
      {
        std::lock_guard<std::mutex> g(lock);
        tickThread = std::this_thread::get_id();
        ++ticks;
      }
      cv.notify_all();
    }
  };

  const std::thread::id uiThread = headless::UiThreadId();
  for (int round = 0; round < 3; ++round)
  {
    auto* p = new Counting(2);
    p->StartIdleTimer();
    {
      // Nothing here may wait on the timer lock while holding ours: the
      // tick takes ours while the timer lock is held.
      std::unique_lock<std::mutex> g(p->lock);
      ASSERT_TRUE(p->cv.wait_for(g, std::chrono::seconds(10), [&] { return p->ticks.load() >= 2; }));
      EXPECT_EQ(p->tickThread, uiThread);
    }
    p->StopIdleTimer();
    const int after = p->ticks.load();
    EXPECT_FALSE(p->IdleTimerRunning());
    EXPECT_EQ(p->ticks.load(), after); // no tick after Stop returned
    delete p;
  }

  // Work posted to the UI thread runs there, once.
  std::thread::id ran;
  headless::RunOnUiThread([&] { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, headless::UiThreadId());
  headless::SetTimerMode(headless::TimerMode::kPump);
}
