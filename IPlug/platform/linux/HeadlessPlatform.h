#pragma once
// The Linux headless platform: no window, no browser. It stands in for the
// Windows and macOS layers so the framework and the plug-in run in tests and
// command-line tools. Two switches choose how it behaves:
//
// - the flavour: which platform's web-view and timer habits to copy
//   (Windows: a script sent while no web view exists is dropped, the first
//   timer call comes one interval after creation; macOS: the editor holds
//   scripts until the page first reports ready, the web view ignores scripts
//   while a page loads, the first timer call comes at once);
// - the timer mode: timers driven by an explicit pump (tests advance a
//   virtual clock) or by one background thread that plays the UI thread's
//   message loop (long-running tools).
//
// Both switches are process-wide and apply to web views and timers created
// afterwards.
#include <cstdint>
#include <functional>
#include <thread>

namespace iplug
{
namespace headless
{

enum class Flavour
{
  kWindows,
  kMacOS
};

void SetFlavour(Flavour flavour); // [any thread]
Flavour GetFlavour();             // [any thread]

enum class TimerMode
{
  kPump,  // timers fire only inside PumpTimers, on the pumping thread
  kThread // timers fire on the headless UI thread, in real time
};

void SetTimerMode(TimerMode mode); // [any thread]
TimerMode GetTimerMode();          // [any thread]

// Pump mode: advances the virtual clock by elapsedMs and runs every timer
// call that falls due, in time order, on the calling thread. PumpTimers(0)
// runs calls due now (a macOS-flavour timer's first call). Returns the number
// of calls made. [the thread that plays the UI thread]
int PumpTimers(uint32_t elapsedMs);
// The virtual clock of pump mode, in ms since the process started pumping.
uint64_t PumpClockMs();
// Timers currently registered in pump mode.
int ActivePumpTimers();

// Thread mode: the headless UI thread (started on first use; it runs the
// thread-mode timers). RunOnUiThread runs fn there and waits for it, so a
// tool can create its plug-in and deliver page messages on the same thread
// the idle tick uses. Calling it from the UI thread itself runs fn at once.
std::thread::id UiThreadId();

// The DPI scale WindowDpiScale reports for every window (default 1.0).
void SetWindowDpiScale(float scale);
// Space key-downs posted to host windows by PostSpaceKeyDown.
int PostedSpaceKeyDowns();
void RunOnUiThread(const std::function<void()>& fn);

} // namespace headless
} // namespace iplug
