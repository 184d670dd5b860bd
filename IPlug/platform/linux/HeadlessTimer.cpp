// Headless timers: a virtual clock advanced by PumpTimers, or one background
// thread that plays the UI thread's message loop. Like the Windows timer
// list, one process-wide lock is held while a callback runs, so Cancel from
// another thread returns only after a running call has finished.
#include "CallbackGuard.h"
#include "HeadlessPlatform.h"
#include "Timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace iplug
{
namespace headless
{
namespace
{
std::atomic<Flavour> gFlavour{Flavour::kWindows};
std::atomic<TimerMode> gTimerMode{TimerMode::kPump};
} // namespace

void SetFlavour(Flavour flavour)
{
  gFlavour.store(flavour);
}
Flavour GetFlavour()
{
  return gFlavour.load();
}
void SetTimerMode(TimerMode mode)
{
  gTimerMode.store(mode);
}
TimerMode GetTimerMode()
{
  return gTimerMode.load();
}
} // namespace headless

namespace
{
using Clock = std::chrono::steady_clock;

class HeadlessTimer;

// Everything the timers share. Created on first use and never destroyed
// before the UI thread has been joined (see ~Registry).
struct Registry
{
  std::recursive_mutex lock; // held while callbacks run and while the lists change
  std::condition_variable_any wake;
  std::vector<HeadlessTimer*> pumpTimers;
  std::vector<HeadlessTimer*> threadTimers;
  std::deque<std::function<void()>> tasks;
  uint64_t pumpNowMs = 0;
  std::thread uiThread;
  std::atomic<std::thread::id> uiThreadId{};
  bool stop = false;

  ~Registry()
  {
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      stop = true;
    }
    wake.notify_all();
    if (uiThread.joinable())
      uiThread.join();
  }

  void EnsureUiThread();
  void UiLoop();
};

Registry& GetRegistry()
{
  static Registry registry;
  return registry;
}

class HeadlessTimer final : public Timer
{
public:
  HeadlessTimer(TimerFunction func, uint32_t intervalMs, headless::TimerMode mode)
      : mFunc(std::move(func)), mIntervalMs(intervalMs > 0 ? intervalMs : 1), mMode(mode)
  {
    const bool immediate = headless::GetFlavour() == headless::Flavour::kMacOS;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (mMode == headless::TimerMode::kPump)
    {
      mNextDueMs = r.pumpNowMs + (immediate ? 0 : mIntervalMs);
      r.pumpTimers.push_back(this);
    }
    else
    {
      mNextDue =
          Clock::now() + (immediate ? Clock::duration::zero() : std::chrono::milliseconds(mIntervalMs));
      r.threadTimers.push_back(this);
      r.EnsureUiThread();
      r.wake.notify_all();
    }
  }

  ~HeadlessTimer() override { Cancel(); }

  void Cancel() override
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (mCancelled)
      return;
    mCancelled = true;
    auto& list = mMode == headless::TimerMode::kPump ? r.pumpTimers : r.threadTimers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    r.wake.notify_all();
  }

  // Called with the registry lock held.
  void Fire()
  {
    RunCatching(
        "headless: timer callback threw", [this] { mFunc(*this); }, stderr);
  }

  TimerFunction mFunc;
  uint32_t mIntervalMs;
  headless::TimerMode mMode;
  bool mCancelled = false;
  uint64_t mNextDueMs = 0;
  Clock::time_point mNextDue;
};

void Registry::EnsureUiThread()
{
  if (!uiThread.joinable())
  {
    uiThread = std::thread([this] { UiLoop(); });
    uiThreadId.store(uiThread.get_id());
  }
}

void Registry::UiLoop()
{
  std::unique_lock<std::recursive_mutex> guard(lock);
  while (!stop)
  {
    if (!tasks.empty())
    {
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      RunCatching("headless: UI thread task threw", task, stderr);
      continue;
    }
    HeadlessTimer* next = nullptr;
    for (HeadlessTimer* t : threadTimers)
      if (!next || t->mNextDue < next->mNextDue)
        next = t;
    if (!next)
    {
      wake.wait(guard);
      continue;
    }
    // Copied: the timer may be cancelled and deleted while we wait.
    const Clock::time_point due = next->mNextDue;
    if (Clock::now() < due)
    {
      wake.wait_until(guard, due);
      continue; // the list may have changed meanwhile
    }
    next->mNextDue += std::chrono::milliseconds(next->mIntervalMs);
    // A loop that fell far behind (a long callback) does not try to catch up.
    if (next->mNextDue < Clock::now())
      next->mNextDue = Clock::now() + std::chrono::milliseconds(next->mIntervalMs);
    next->Fire();
  }
}
} // namespace

Timer* Timer::NewRepeating(TimerFunction func, uint32_t intervalMs)
{
  try
  {
    return new HeadlessTimer(std::move(func), intervalMs, headless::GetTimerMode());
  }
  catch (...)
  {
    return nullptr;
  }
}

namespace headless
{
int PumpTimers(uint32_t elapsedMs)
{
  Registry& r = GetRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const uint64_t target = r.pumpNowMs + elapsedMs;
  int calls = 0;
  for (;;)
  {
    HeadlessTimer* next = nullptr;
    for (HeadlessTimer* t : r.pumpTimers)
      if (t->mNextDueMs <= target && (!next || t->mNextDueMs < next->mNextDueMs))
        next = t;
    if (!next)
      break;
    r.pumpNowMs = std::max(r.pumpNowMs, next->mNextDueMs);
    next->mNextDueMs += next->mIntervalMs;
    next->Fire(); // may cancel or delete itself or others: the list is searched afresh
    ++calls;
  }
  r.pumpNowMs = target;
  return calls;
}

uint64_t PumpClockMs()
{
  Registry& r = GetRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return r.pumpNowMs;
}

int ActivePumpTimers()
{
  Registry& r = GetRegistry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return static_cast<int>(r.pumpTimers.size());
}

std::thread::id UiThreadId()
{
  Registry& r = GetRegistry();
  const std::thread::id id = r.uiThreadId.load();
  if (id != std::thread::id())
    return id;
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  r.EnsureUiThread();
  return r.uiThreadId.load();
}

void RunOnUiThread(const std::function<void()>& fn)
{
  if (std::this_thread::get_id() == UiThreadId())
  {
    RunCatching("headless: UI thread task threw", fn, stderr);
    return;
  }
  Registry& r = GetRegistry();
  std::mutex doneLock;
  std::condition_variable doneCv;
  bool done = false;
  {
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.tasks.push_back(
        [&]
        {
          RunCatching("headless: UI thread task threw", fn, stderr);
          std::lock_guard<std::mutex> g(doneLock);
          done = true;
          doneCv.notify_all();
        });
  }
  r.wake.notify_all();
  std::unique_lock<std::mutex> wait(doneLock);
  doneCv.wait(wait, [&] { return done; });
}
} // namespace headless

} // namespace iplug
