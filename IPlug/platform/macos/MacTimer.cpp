// The macOS repeating timer: a CoreFoundation run-loop timer on the main run
// loop, in the common modes, so the idle tick keeps running while a menu is
// tracked or a window resized. The first call comes on the first pass of the
// main run loop after creation, then one every interval; every call is on
// the main thread, whichever thread created the timer.
//
// The callback and its lock live in a small shared record that the run-loop
// timer's context retains: a tick that CoreFoundation has already started
// still finds it after Cancel or the timer's deletion, and a Cancel on
// another thread waits for a running call to end (Timer.h).
#include "CallbackGuard.h"
#include "Timer.h"

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <mutex>

namespace iplug
{

class Timer_impl final : public Timer
{
public:
  Timer_impl(TimerFunction func, uint32_t intervalMs);
  ~Timer_impl() override;
  void Cancel() override;

  // False when CoreFoundation gave no timer.
  bool IsScheduled() const { return mOSTimer != nullptr; }

private:
  struct Shared
  {
    std::recursive_mutex lock; // held while the callback runs, and by Cancel
    TimerFunction func;
    Timer* timer; // null once cancelled: no call starts any more
    std::atomic<int> refs{1};
  };

  static void TimerProc(CFRunLoopTimerRef timer, void* info);
  static const void* RetainShared(const void* info);
  static void ReleaseShared(const void* info);

  CFRunLoopTimerRef mOSTimer = nullptr;
  Shared* mShared;
  uint32_t mIntervalMs;
};

Timer_impl::Timer_impl(TimerFunction func, uint32_t intervalMs) : mShared(new Shared), mIntervalMs(intervalMs)
{
  mShared->func = std::move(func);
  mShared->timer = this;
  CFRunLoopTimerContext context = {0, mShared, RetainShared, ReleaseShared, nullptr};
  mOSTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), mIntervalMs / 1000.0, 0, 0,
                                  TimerProc, &context);
  if (mOSTimer)
    CFRunLoopAddTimer(CFRunLoopGetMain(), mOSTimer, kCFRunLoopCommonModes);
}

Timer_impl::~Timer_impl()
{
  Cancel();
  ReleaseShared(mShared);
}

void Timer_impl::Cancel()
{
  std::lock_guard<std::recursive_mutex> guard(mShared->lock);
  mShared->timer = nullptr;
  if (mOSTimer)
  {
    CFRunLoopTimerInvalidate(mOSTimer);
    CFRelease(mOSTimer);
    mOSTimer = nullptr;
  }
}

void Timer_impl::TimerProc(CFRunLoopTimerRef, void* info)
{
  auto* shared = static_cast<Shared*>(info);
  std::lock_guard<std::recursive_mutex> guard(shared->lock);
  if (!shared->timer)
    return;
  // Nothing thrown may unwind into the run loop.
  RunCatching("Timer: callback threw", [shared] { shared->func(*shared->timer); });
}

const void* Timer_impl::RetainShared(const void* info)
{
  static_cast<Shared*>(const_cast<void*>(info))->refs.fetch_add(1);
  return info;
}

void Timer_impl::ReleaseShared(const void* info)
{
  auto* shared = static_cast<Shared*>(const_cast<void*>(info));
  if (shared->refs.fetch_sub(1) == 1)
    delete shared;
}

Timer* Timer::NewRepeating(TimerFunction func, uint32_t intervalMs)
{
  Timer_impl* timer = nullptr;
  try
  {
    timer = new Timer_impl(std::move(func), intervalMs);
  }
  catch (...)
  {
    return nullptr;
  }
  if (!timer->IsScheduled())
  {
    delete timer;
    return nullptr;
  }
  return timer;
}

} // namespace iplug
