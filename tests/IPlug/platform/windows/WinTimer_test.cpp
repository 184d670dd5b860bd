// The Win32 timer, ticking on this thread's message loop:
// - first call after about one interval (never at once), then again and again, on the creating thread;
// - Cancel twice, then the destructor: the list entry goes once, no tick follows;
// - two timers: cancelling one leaves the other ticking with its own callback;
// - a callback that cancels or deletes its own timer, or deletes another one: the tick ends normally, no
//   later tick, and a callback's own state lives until it returns;
// - a tick posted for a timer that is gone does nothing;
// - an exception from a callback stays in the timer procedure (one console line) and the timer goes on;
// - Cancel from another thread waits for a running callback to return;
// - the list under load: while this thread pumps the ticks of many timers and makes and drops timers of
//   its own, another thread creates and cancels hundreds of timers (the list grows past its first block)
//   and cancels the pumped ones one by one: nothing crashes, every entry comes and goes once, and no tick
//   reaches a timer after its Cancel returned.
#include "ConsoleLine.h"
#include "IPlug/platform/windows/WinTimer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using iplug::Timer;
using iplug::Timer_impl;

namespace
{
using Clock = std::chrono::steady_clock;

// Runs this thread's message loop for about `ms`, or until done() is true.
template <class Done> void Pump(int ms, Done done)
{
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end && !done())
  {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}
void Pump(int ms)
{
  Pump(ms, [] { return false; });
}

// Counts its living copies: the callback's captured state.
struct Witness
{
  static int sAlive;
  Witness() { ++sAlive; }
  Witness(const Witness&) { ++sAlive; }
  ~Witness() { --sAlive; }
};
int Witness::sAlive = 0;

std::vector<std::string> gLines;
void Collect(void*, const char* line, size_t length)
{
  gLines.emplace_back(line, length);
}
} // namespace

TEST(WinTimer, TicksOnTheCreatingThreadAfterOneInterval)
{
  const int before = Timer_impl::RunningCount();
  int ticks = 0;
  DWORD thread = 0;
  const auto start = Clock::now();
  Clock::duration firstAfter{};
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer&)
      {
        if (ticks++ == 0)
          firstAfter = Clock::now() - start;
        thread = GetCurrentThreadId();
      },
      50));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(static_cast<Timer_impl*>(t.get())->GetId(), 0u);
  EXPECT_EQ(Timer_impl::RunningCount(), before + 1);
  Pump(20);
  EXPECT_EQ(ticks, 0) << "the first call comes after one interval";
  Pump(2000, [&] { return ticks >= 4; });
  EXPECT_GE(ticks, 4);
  EXPECT_GE(firstAfter, std::chrono::milliseconds(30));
  EXPECT_EQ(thread, GetCurrentThreadId());
  t.reset();
  EXPECT_EQ(Timer_impl::RunningCount(), before);
}

TEST(WinTimer, CancelTwiceThenDelete)
{
  const int before = Timer_impl::RunningCount();
  int ticks = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating([&](Timer&) { ++ticks; }, 10));
  Pump(1000, [&] { return ticks >= 1; });
  ASSERT_GE(ticks, 1);
  t->Cancel();
  EXPECT_EQ(Timer_impl::RunningCount(), before);
  EXPECT_EQ(static_cast<Timer_impl*>(t.get())->GetId(), 0u);
  t->Cancel();
  EXPECT_EQ(Timer_impl::RunningCount(), before);
  const int frozen = ticks;
  Pump(100);
  EXPECT_EQ(ticks, frozen);
  t.reset();
  EXPECT_EQ(Timer_impl::RunningCount(), before);
}

TEST(WinTimer, CancellingOneLeavesTheOther)
{
  int a = 0, b = 0;
  std::unique_ptr<Timer> ta(Timer::NewRepeating([&](Timer&) { ++a; }, 10));
  std::unique_ptr<Timer> tb(Timer::NewRepeating([&](Timer&) { ++b; }, 10));
  Pump(1000, [&] { return a >= 1 && b >= 1; });
  ta->Cancel();
  const int aFrozen = a, bBefore = b;
  Pump(1000, [&] { return b >= bBefore + 3; });
  EXPECT_EQ(a, aFrozen);
  EXPECT_GE(b, bBefore + 3);
}

TEST(WinTimer, CallbackCancelsOrDeletesItsOwnTimer)
{
  // Cancels itself.
  int ticks = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer& self)
      {
        ++ticks;
        self.Cancel();
      },
      10));
  Pump(300);
  EXPECT_EQ(ticks, 1);

  // Deletes itself; its captured state is still there after the delete.
  ASSERT_EQ(Witness::sAlive, 0);
  int deleteTicks = 0;
  int aliveAfterDelete = -1;
  Timer* raw = Timer::NewRepeating(
      [&, witness = Witness()](Timer& self)
      {
        ++deleteTicks;
        delete &self;
        raw = nullptr;
        aliveAfterDelete = Witness::sAlive;
      },
      10);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Witness::sAlive, 1) << "one stored copy";
  Pump(300);
  EXPECT_EQ(deleteTicks, 1);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(aliveAfterDelete, 1) << "the callback was destroyed while it ran";
  EXPECT_EQ(Witness::sAlive, 0) << "and is destroyed once it has returned";
}

TEST(WinTimer, CallbackDeletesAnotherTimer)
{
  int victimTicks = 0, killerTicks = 0;
  Timer* victim = Timer::NewRepeating([&](Timer&) { ++victimTicks; }, 10);
  std::unique_ptr<Timer> killer(Timer::NewRepeating(
      [&](Timer&)
      {
        ++killerTicks;
        delete victim;
        victim = nullptr;
      },
      10));
  Pump(1000, [&] { return killerTicks >= 3; });
  EXPECT_EQ(victim, nullptr);
  const int frozen = victimTicks;
  Pump(100);
  EXPECT_EQ(victimTicks, frozen);
  EXPECT_GE(killerTicks, 3);
}

TEST(WinTimer, TickForATimerThatIsGoneDoesNothing)
{
  int ticks = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating([&](Timer&) { ++ticks; }, 10000));
  const UINT_PTR id = static_cast<Timer_impl*>(t.get())->GetId();
  ASSERT_NE(id, 0u);
  // A WM_TIMER as the system posts it, dispatched to the timer procedure.
  PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, id, reinterpret_cast<LPARAM>(&Timer_impl::TimerProc));
  Pump(50, [&] { return ticks > 0; });
  EXPECT_EQ(ticks, 1) << "a posted tick reaches a running timer";
  t->Cancel();
  PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, id, reinterpret_cast<LPARAM>(&Timer_impl::TimerProc));
  Pump(50);
  EXPECT_EQ(ticks, 1) << "and not a cancelled one";
}

TEST(WinTimer, ExceptionStaysInTheTimerProcedure)
{
  gLines.clear();
  iplug::SetConsoleSink(Collect, nullptr);
  int ticks = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer&)
      {
        if (++ticks <= 2)
          throw std::runtime_error("bad tick");
      },
      10));
  std::unique_ptr<Timer> empty(Timer::NewRepeating(Timer::TimerFunction(), 10));
  Pump(2000, [&] { return ticks >= 4; });
  iplug::SetConsoleSink(nullptr, nullptr);
  EXPECT_GE(ticks, 4) << "the timer goes on after a throw";
  int badTicks = 0, emptyTicks = 0;
  for (const std::string& line : gLines)
  {
    badTicks += line.find("bad tick") != std::string::npos;
    emptyTicks += line.find("Timer callback") == 0 && line.find("bad tick") == std::string::npos;
  }
  EXPECT_EQ(badTicks, 2);
  EXPECT_GE(emptyTicks, 1) << "an empty callback is caught too";
  // The list lock was released on the way out: another thread can take it.
  std::thread other([] { EXPECT_GE(Timer_impl::RunningCount(), 2); });
  other.join();
}

TEST(WinTimer, CancelFromAnotherThreadWaitsForTheRunningCallback)
{
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  std::atomic<int> ticks{0};
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer&)
      {
        if (ticks++ > 0)
          return;
        SetEvent(entered);
        Sleep(150);
        finished = true;
      },
      10));
  bool finishedWhenCancelReturned = false;
  std::thread canceller(
      [&]
      {
        WaitForSingleObject(entered, 5000);
        t->Cancel();
        finishedWhenCancelReturned = finished.load();
      });
  Pump(3000, [&] { return finished.load(); });
  canceller.join();
  EXPECT_TRUE(finishedWhenCancelReturned);
  const int frozen = ticks;
  Pump(100);
  EXPECT_EQ(ticks.load(), frozen) << "no tick after Cancel returned";
  CloseHandle(entered);
}

TEST(WinTimer, ListChangesFromTwoThreadsWhileManyTimersTick)
{
  constexpr int kPumped = 48;
  constexpr int kRounds = 24;
  constexpr int kOwnTimers = 600; // past the 512 entries of the list's first block
  const int before = Timer_impl::RunningCount();
  struct Slot
  {
    std::atomic<bool> cancelled{false};
    std::atomic<int> late{0};
  };
  std::unique_ptr<Slot[]> slots(new Slot[kPumped]);
  std::atomic<int> totalTicks{0};
  std::vector<std::unique_ptr<Timer>> pumped;
  for (int i = 0; i < kPumped; ++i)
    pumped.emplace_back(Timer::NewRepeating(
        [&, i](Timer&)
        {
          Slot& slot = slots[i];
          slot.late += slot.cancelled.load();
          // Some work while the tick runs, then the same question again.
          volatile double x = 1.0;
          for (int k = 0; k < 2000; ++k)
            x = x * 1.0000001;
          slot.late += slot.cancelled.load();
          ++totalTicks;
        },
        1));
  for (const auto& t : pumped)
    ASSERT_NE(t, nullptr);

  std::atomic<bool> done{false};
  std::thread churn(
      [&]
      {
        // Start once the ticks flow, so both threads work on the list at once.
        while (totalTicks.load() < kPumped)
          std::this_thread::yield();
        std::vector<std::unique_ptr<Timer>> own;
        for (int round = 0; round < kRounds; ++round)
        {
          for (int k = 0; k < kOwnTimers; ++k)
            own.emplace_back(Timer::NewRepeating([](Timer&) {}, 600000));
          const int victim = round * kPumped / kRounds;
          pumped[static_cast<size_t>(victim)]->Cancel();
          slots[victim].cancelled = true;
          own.clear(); // cancels and deletes
        }
        done = true;
      });
  // This thread pumps the ticks and, between pumps, makes and drops timers
  // of its own: both threads change the list at once.
  int pumps = 0;
  while (!done.load() && pumps < 1000000)
  {
    std::vector<std::unique_ptr<Timer>> mine;
    for (int k = 0; k < 128; ++k)
      mine.emplace_back(Timer::NewRepeating([](Timer&) {}, 600000));
    mine.clear();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    ++pumps;
  }
  churn.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(Timer_impl::RunningCount(), before + kPumped - kRounds) << "every entry added and removed once";
  const int frozen = totalTicks;
  Pump(10000, [&] { return totalTicks.load() > frozen; });
  int late = 0;
  for (int i = 0; i < kPumped; ++i)
    late += slots[i].late;
  EXPECT_EQ(late, 0) << "ticks reached a timer after its Cancel returned";
  EXPECT_GT(totalTicks.load(), frozen) << "the timers left go on ticking";
  pumped.clear();
  EXPECT_EQ(Timer_impl::RunningCount(), before);
}
