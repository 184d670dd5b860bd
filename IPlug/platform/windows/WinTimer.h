#pragma once
// The Windows timer behind iplug::Timer: a Win32 thread timer (SetTimer
// without a window) on the message loop of the thread that creates it,
// first called one interval after creation. A process-wide list maps the
// system's timer ids back to timer objects; one critical section guards the
// list and is held while a callback runs, so a timer cancelled on another
// thread never sees its callback run after Cancel returns.
//
// A callback may cancel or delete its own timer, or another one: the list is
// not walked further after the callback, and the callback object stays
// alive until it returns. Nothing a callback throws leaves the timer
// procedure (it is logged as one console line).
#include "GrowBuffer.h"
#include "Timer.h"

#include <windows.h>

#include <memory>

namespace iplug
{

class Timer_impl final : public Timer
{
public:
  // Starts the system timer; when SetTimer fails the timer never ticks.
  // [UI thread]
  Timer_impl(TimerFunction func, uint32_t intervalMs);
  ~Timer_impl() override;

  void Cancel() override; // [any thread]

  // The system's id of the running timer, 0 when it is not running.
  UINT_PTR GetId() const { return mId; }
  uint32_t GetIntervalMs() const { return mIntervalMs; }

  // The Win32 timer procedure: dispatches one tick. [the creating thread]
  static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

  // The running timers, in the order they started (not owned), and the lock
  // that guards them and every tick.
  static GrowPtrList<Timer_impl> sTimers;
  static CRITICAL_SECTION sTimersLock;

  // Entries in the list now. [any thread]
  static int RunningCount();

private:
  UINT_PTR mId = 0;
  std::shared_ptr<const TimerFunction> mFunc;
  uint32_t mIntervalMs;
};

} // namespace iplug
