// Two-thread SpscRing stress: every record arrives once, in order, intact, across many wraps.
// Thread-mode idle timer: ticks run on the headless UI thread; StopIdleTimer leaves no tick running.
// A host thread changing parameters faster than the parameter ring takes them while the UI thread ticks:
// the page hears only values the host set, and each parameter's last value after the last tick.
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "SpscRing.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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

TEST(RingsThreaded, HostChangesTheRingLeftOutReachThePage)
{
  constexpr int kParams = 4;
  constexpr int kRange = 100000;
  // While the UI thread ticks, the host changes each parameter at least kLeastConcurrent times, over at
  // least kTicksWhileChanging ticks, and at most kMostConcurrent times.
  constexpr int kTicksWhileChanging = 20;
  constexpr int kLeastConcurrent = 5000;
  constexpr int kMostConcurrent = 50000;
  constexpr int kMore = 600; // then more than the ring holds while no tick runs
  struct Ticking : vztest::TestPlugin
  {
    using vztest::TestPlugin::TestPlugin;
    std::atomic<int> ticks{0};
    void OnEditorIdle() override { ticks.fetch_add(1); }
  } p(kParams);
  for (int i = 0; i < kParams; ++i)
    p.GetParam(i)->SetupDouble("p", 0, 0, kRange, 1);
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();

  std::atomic<bool> concurrentDone{false}, uiWaits{false}, hostDone{false};
  std::atomic<int> lastSet{0};
  std::thread host(
      [&]
      {
        // The ring's one producer, as a host's parameter thread is.
        int v = 0;
        auto set = [&]
        {
          ++v;
          for (int i = 0; i < kParams; ++i)
          {
            p.GetParam(i)->Set(v);
            p.EnqueueParamForUI(i, v, false);
          }
          if (v % 256 == 0)
            std::this_thread::yield();
        };
        while (p.ticks.load() == 0)
          std::this_thread::yield();
        const int firstTick = p.ticks.load();
        while ((v < kLeastConcurrent || p.ticks.load() - firstTick < kTicksWhileChanging) &&
               v < kMostConcurrent)
          set();
        concurrentDone.store(true);
        while (!uiWaits.load())
          std::this_thread::yield();
        for (int n = 0; n < kMore; ++n)
          set();
        lastSet.store(v);
        hostDone.store(true);
      });
  p.StartIdleTimer();
  while (!concurrentDone.load())
    headless::PumpTimers(50);
  uiWaits.store(true);
  while (!hostDone.load())
    std::this_thread::yield();
  host.join();
  headless::PumpTimers(50);

  int last[kParams] = {};
  int wrong = 0;
  for (const PageCall& c : p.PageCalls())
  {
    ASSERT_EQ(c.kind, PageCall::kSPVFD);
    ASSERT_TRUE(c.index >= 0 && c.index < kParams);
    const double v = c.value * kRange;
    if (!(std::fabs(v - std::round(v)) < 1e-3 && v >= 1 && v <= lastSet.load()))
      ++wrong;
    last[c.index] = static_cast<int>(std::lround(v));
  }
  EXPECT_EQ(wrong, 0) << "values the host never set";
  for (int i = 0; i < kParams; ++i)
    EXPECT_EQ(last[i], lastSet.load()) << "parameter " << i;
  p.StopIdleTimer();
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
