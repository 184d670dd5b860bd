#pragma once
// A repeating timer with a callback: the framework's idle tick runs on it.
// Implemented per platform (Windows message-loop timer, macOS run-loop
// timer, and the Linux headless timer in platform/linux/).
//
// The callback runs on the platform's UI thread; where the first call comes
// differs by platform (Windows: one interval after creation; macOS: at once).
// No exception leaves a callback: the platform layer catches and logs it.
#include <cstdint>
#include <functional>

namespace iplug
{

class Timer
{
public:
  using TimerFunction = std::function<void(Timer&)>;

  // Creates and starts a repeating timer. The caller owns the timer and
  // deletes it; deleting cancels it. Returns null when no timer could be
  // made. [UI thread]
  static Timer* NewRepeating(TimerFunction func, uint32_t intervalMs);

  virtual ~Timer() = default;

  // Stops the timer: once Cancel returns no further call starts, and a call
  // running on another thread has finished. Calling it twice, or from inside
  // the timer's own callback, is harmless. [any thread]
  virtual void Cancel() = 0;
};

} // namespace iplug
