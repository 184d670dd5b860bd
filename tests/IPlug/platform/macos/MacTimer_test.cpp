// The macOS timer on the CoreFoundation stand-in's main run loop:
// - the first call comes on the first pass of the main run loop, then one per interval (20 a second at
//   50 ms); the callback gets the timer itself
// - it is scheduled in the common modes: it also fires while a menu is tracked
// - Cancel twice, then delete: no further call, no double release, nothing left in the run loop
// - a timer created on another thread calls back on the main thread, when the main loop runs
// - Cancel or delete from inside the callback; a callback that throws is caught and the timer goes on
// - Cancel on another thread waits for a call that is running to end
// vz-label: threaded
#include "CFStandIn.h"
#include "Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using iplug::Timer;

namespace
{
// The stand-in's bookkeeping at the start of a test; every test must leave
// it as it found it.
struct RunLoopCheck
{
  int live = cfstandin::LiveTimers();
  int misuses = cfstandin::Misuses();
  ~RunLoopCheck()
  {
    EXPECT_EQ(cfstandin::LiveTimers(), live);
    EXPECT_EQ(cfstandin::ScheduledTimers(kCFRunLoopDefaultMode), 0);
    EXPECT_EQ(cfstandin::Misuses(), misuses);
  }
};
} // namespace

TEST(MacTimer, FirstCallOnTheFirstPassThenEveryInterval)
{
  RunLoopCheck check;
  int calls = 0;
  Timer* seen = nullptr;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer& timer)
      {
        ++calls;
        seen = &timer;
      },
      50));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(calls, 0); // nothing before the run loop runs
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, t.get());
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0); // no time has passed
  cfstandin::AdvanceClock(0.049);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  cfstandin::AdvanceClock(0.001);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  EXPECT_EQ(calls, 2);

  // One second of passes every 10 ms: twenty calls.
  for (int i = 0; i < 100; ++i)
  {
    cfstandin::AdvanceClock(0.010);
    cfstandin::RunMainLoopOnce();
  }
  EXPECT_EQ(calls, 22);
}

TEST(MacTimer, FiresInEveryCommonMode)
{
  RunLoopCheck check;
  int calls = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating([&](Timer&) { ++calls; }, 50));
  EXPECT_EQ(cfstandin::ScheduledTimers(kCFRunLoopCommonModes), 1);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(cfstandin::kEventTrackingMode), 1); // a menu is open
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(kCFRunLoopDefaultMode), 1);
  EXPECT_EQ(calls, 2);
}

TEST(MacTimer, CancelTwiceThenDelete)
{
  RunLoopCheck check;
  int calls = 0;
  Timer* t = Timer::NewRepeating([&](Timer&) { ++calls; }, 50);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cfstandin::LiveTimers(), check.live + 1);
  cfstandin::RunMainLoopOnce();
  t->Cancel();
  t->Cancel();
  EXPECT_EQ(cfstandin::LiveTimers(), check.live); // released once, freed
  for (int i = 0; i < 5; ++i)
  {
    cfstandin::AdvanceClock(0.05);
    EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  }
  delete t;
  EXPECT_EQ(calls, 1);

  // Deleting without cancelling first cancels too.
  Timer* u = Timer::NewRepeating([&](Timer&) { ++calls; }, 50);
  delete u;
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  EXPECT_EQ(calls, 1);
}

TEST(MacTimer, CreatedOnAnotherThreadCallsBackOnTheMainThread)
{
  RunLoopCheck check;
  std::atomic<int> calls{0};
  std::atomic<bool> onMain{true};
  Timer* t = nullptr;
  std::thread maker(
      [&]
      {
        t = Timer::NewRepeating(
            [&](Timer&)
            {
              ++calls;
              if (!cfstandin::IsMainThread())
                onMain.store(false);
            },
            50);
        // This thread has no main run loop to run: nothing fires here.
        EXPECT_EQ(cfstandin::RunMainLoopOnce(), -1);
      });
  maker.join();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(onMain.load());
  delete t;
}

TEST(MacTimer, CancelOrDeleteFromInsideTheCallback)
{
  RunLoopCheck check;
  int calls = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer& self)
      {
        ++calls;
        self.Cancel();
        self.Cancel();
      },
      50));
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  EXPECT_EQ(calls, 1);
  t.reset();

  Timer* owned = Timer::NewRepeating(
      [&](Timer& self)
      {
        ++calls;
        delete &self; // the owner lets go of it from its own tick
      },
      50);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  EXPECT_EQ(calls, 2);
}

TEST(MacTimer, ACallbackThatThrowsIsCaught)
{
  RunLoopCheck check;
  int calls = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer&)
      {
        ++calls;
        throw std::runtime_error("tick failed");
      },
      50));
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  EXPECT_EQ(calls, 2);
}

TEST(MacTimer, CancelOnAnotherThreadWaitsForARunningCall)
{
  RunLoopCheck check;
  std::atomic<bool> cancelCalled{false};
  std::atomic<bool> cancelReturned{false};
  std::atomic<bool> returnedDuringCall{false};
  std::atomic<int> calls{0};
  std::thread canceller;
  Timer* t = Timer::NewRepeating(
      [&](Timer& self)
      {
        ++calls;
        canceller = std::thread(
            [&, timer = &self]
            {
              cancelCalled.store(true);
              timer->Cancel();
              cancelReturned.store(true);
            });
        while (!cancelCalled.load())
          std::this_thread::yield();
        // Give Cancel every chance to return while this call still runs.
        for (int i = 0; i < 20000 && !cancelReturned.load(); ++i)
          std::this_thread::yield();
        returnedDuringCall.store(cancelReturned.load());
      },
      50);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 1);
  canceller.join();
  EXPECT_FALSE(returnedDuringCall.load());
  EXPECT_TRUE(cancelReturned.load());
  cfstandin::AdvanceClock(0.05);
  EXPECT_EQ(cfstandin::RunMainLoopOnce(), 0);
  EXPECT_EQ(calls.load(), 1);
  delete t;
}
