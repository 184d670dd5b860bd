#include "WinTimer.h"

#include "CallbackGuard.h"

#include <new>

namespace iplug
{
namespace
{
// Holds the timer list's critical section for one scope.
class TimerListLock
{
public:
  TimerListLock() { EnterCriticalSection(&Timer_impl::sTimersLock); }
  ~TimerListLock() { LeaveCriticalSection(&Timer_impl::sTimersLock); }
  TimerListLock(const TimerListLock&) = delete;
  TimerListLock& operator=(const TimerListLock&) = delete;
};

// Sets the lock up when the module loads, before the list (so it exists
// whenever the list does), and deletes it at unload after the list's
// storage has been freed (statics are destroyed in reverse order).
struct TimerLockLifetime
{
  TimerLockLifetime() { InitializeCriticalSection(&Timer_impl::sTimersLock); }
  ~TimerLockLifetime() { DeleteCriticalSection(&Timer_impl::sTimersLock); }
};
} // namespace

CRITICAL_SECTION Timer_impl::sTimersLock;
static TimerLockLifetime sTimerLockLifetime;
GrowPtrList<Timer_impl> Timer_impl::sTimers;

Timer* Timer::NewRepeating(TimerFunction func, uint32_t intervalMs)
{
  try
  {
    return new Timer_impl(std::move(func), intervalMs);
  }
  catch (...)
  {
    return nullptr;
  }
}

Timer_impl::Timer_impl(TimerFunction func, uint32_t intervalMs)
    : mFunc(std::make_shared<const TimerFunction>(std::move(func))), mIntervalMs(intervalMs)
{
  const UINT_PTR id = SetTimer(nullptr, 0, intervalMs, &Timer_impl::TimerProc);
  if (id == 0)
    return;
  TimerListLock lock;
  if (sTimers.Add(this))
    mId = id;
  else
    KillTimer(nullptr, id); // a timer no tick could find must not run
}

Timer_impl::~Timer_impl()
{
  Cancel();
}

void Timer_impl::Cancel()
{
  UINT_PTR id;
  {
    TimerListLock lock;
    id = mId;
  }
  if (id == 0)
    return;
  // Killed before the lock is taken: a tick already dispatched may still
  // run until the entry is gone, and then finds nothing.
  KillTimer(nullptr, id);
  TimerListLock lock;
  sTimers.Remove(this);
  mId = 0;
}

void CALLBACK Timer_impl::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
  RunCatching("Timer callback", [id] {
    TimerListLock lock;
    for (int i = 0; i < sTimers.GetSize(); ++i)
    {
      Timer_impl* timer = sTimers.Get(i);
      if (timer->mId != id)
        continue;
      // The callback may delete its own timer: this reference keeps the
      // function alive until it returns.
      const std::shared_ptr<const TimerFunction> func = timer->mFunc;
      (*func)(*timer);
      break;
    }
  });
}

int Timer_impl::RunningCount()
{
  TimerListLock lock;
  return sTimers.GetSize();
}

} // namespace iplug
