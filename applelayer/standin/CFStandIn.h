#pragma once
// The CoreFoundation stand-in's controls, for tests. The stand-in implements
// the run-loop timer functions of applelayer/CoreFoundation/CoreFoundation.h
// the way CoreFoundation behaves: reference counts (a timer is retained by
// its creator, by the run loop it is added to, and during each callout), the
// context's retain and release functions, invalidation, modes, and a main
// run loop that only the main thread runs. Time is a virtual clock that only
// moves when a test moves it, and the main run loop only runs when a test
// runs one pass of it.
#include <CoreFoundation/CoreFoundation.h>

namespace cfstandin
{

// The mode AppKit runs while a menu is tracked or a window is resized: one of
// the common modes, not the default one.
extern const CFRunLoopMode kEventTrackingMode;

// The main thread is the one that started the process. [any thread]
bool IsMainThread();

// Moves the clock that CFAbsoluteTimeGetCurrent reports by seconds. [any thread]
void AdvanceClock(double seconds);

// One pass of the main run loop in mode: every valid timer scheduled in that
// mode whose fire date has come is called out once, earliest first, without
// the stand-in's lock held; a repeating timer is then due again one interval
// after its fire date (a timer that fell behind skips to its next fire date
// after the current time); a one-shot timer is invalidated. Returns the
// number of callouts, or -1 on any other thread than the main one (nothing
// fires). [main thread]
int RunMainLoopOnce(CFRunLoopMode mode = kCFRunLoopDefaultMode);

// Timers created and not yet released for good. [any thread]
int LiveTimers();
// Valid timers scheduled in the main run loop for mode. [any thread]
int ScheduledTimers(CFRunLoopMode mode);
// Calls that CoreFoundation would crash or misbehave on: a release or
// retain of a timer already freed, a timer call with a null or freed timer,
// a timer added to a run loop other than the main one. [any thread]
int Misuses();

} // namespace cfstandin
