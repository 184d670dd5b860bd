// A CoreFoundation stand-in for the run-loop timer (see CFStandIn.h).
#include "CFStandIn.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A mode is identified only by the address of one of the three constants below; no code here
// compares name.
struct __CFString
{
  const char* name;
};

// sMainRunLoop is the only instance. CFRetain and CFRelease pass it through without counting it.
struct __CFRunLoop
{
  int main;
};

struct __CFRunLoopTimer
{
  // The creator's reference. CFRunLoopAddTimer adds one for the run loop, and each callout adds
  // one while it runs.
  int refs = 1;
  bool valid = true;
  bool freed = false;
  // Set while the main run loop holds its reference. The run loop holds a single reference,
  // however many modes the timer is in.
  bool scheduled = false;
  bool inDefaultMode = false;
  bool inTrackingMode = false;
  CFAbsoluteTime fireDate = 0;
  CFTimeInterval interval = 0;
  CFRunLoopTimerCallBack callout = nullptr;
  // A copy of the caller's context, in which info is replaced by whatever context.retain returned.
  CFRunLoopTimerContext context{};
};

namespace
{
const __CFString sDefaultMode{"kCFRunLoopDefaultMode"};
const __CFString sCommonModes{"kCFRunLoopCommonModes"};
const __CFString sTrackingMode{"NSEventTrackingRunLoopMode"};
__CFRunLoop sMainRunLoop{1};

struct State
{
  // Guards every field of State and every timer. Callouts and context release functions run
  // without it held, so they may call back into these functions; std::mutex is not recursive, and
  // holding it there would deadlock.
  std::mutex lock;
  // 1 January 2023 or so; only differences matter.
  CFAbsoluteTime clock = 694224000.0;
  // Every timer ever made. A freed timer stays here, marked freed, so a
  // late release is caught instead of touching freed memory.
  std::vector<std::unique_ptr<__CFRunLoopTimer>> timers;
  int misuses = 0;
  std::thread::id mainThread = std::this_thread::get_id();
};

// A function-local static, so it is built on first use.
State& Get()
{
  static State state; // constructed during static initialisation: on the main thread
  return state;
}
// Make sure the main thread is recorded before main() runs.
const bool sStateReady = (Get(), true);

// A linear scan by address over every timer ever made, freed ones included, so callers must still
// check freed.
bool Known(State& s, const void* cf)
{
  for (const auto& t : s.timers)
    if (t.get() == cf)
      return true;
  return false;
}

// Drops one reference with the lock held; returns true when the timer is
// freed now (its context's release is then due, outside the lock).
bool DropRef(State& s, __CFRunLoopTimer* t)
{
  // A reference dropped from a freed or zero-count timer is counted as a misuse and changes
  // nothing. For example, a timer that is created (1) and scheduled (2) drops to 1 when
  // invalidated and is freed by the creator's CFRelease.
  if (t->freed || t->refs <= 0)
  {
    ++s.misuses;
    return false;
  }
  if (--t->refs > 0)
    return false;
  // Clearing valid and scheduled as well keeps a freed timer out of every later pass and count.
  t->freed = true;
  t->valid = false;
  t->scheduled = false;
  return true;
}

void CallRelease(const CFRunLoopTimerContext& context)
{
  if (context.release)
    context.release(context.info);
}

// Only the default and tracking flags are tested. A timer added for the common modes sets both
// flags, so it matches either pass; a pass run with kCFRunLoopCommonModes itself matches no timer.
bool InMode(const __CFRunLoopTimer& t, CFRunLoopMode mode)
{
  if (mode == &sDefaultMode)
    return t.inDefaultMode;
  if (mode == &sTrackingMode)
    return t.inTrackingMode;
  return false;
}
} // namespace

extern "C"
{
  const CFAllocatorRef kCFAllocatorDefault = nullptr;
  const CFRunLoopMode kCFRunLoopDefaultMode = &sDefaultMode;
  const CFRunLoopMode kCFRunLoopCommonModes = &sCommonModes;

  // The main run loop is returned uncounted. A null, unknown or freed reference is counted as a
  // misuse and returned unchanged.
  CFTypeRef CFRetain(CFTypeRef cf)
  {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    if (cf == &sMainRunLoop)
      return cf;
    if (!cf || !Known(s, cf) || static_cast<const __CFRunLoopTimer*>(cf)->freed)
    {
      ++s.misuses;
      return cf;
    }
    ++const_cast<__CFRunLoopTimer*>(static_cast<const __CFRunLoopTimer*>(cf))->refs;
    return cf;
  }

  void CFRelease(CFTypeRef cf)
  {
    State& s = Get();
    CFRunLoopTimerContext context{};
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (cf == &sMainRunLoop)
        return;
      if (!cf || !Known(s, cf))
      {
        ++s.misuses;
        return;
      }
      auto* t = const_cast<__CFRunLoopTimer*>(static_cast<const __CFRunLoopTimer*>(cf));
      if (!DropRef(s, t))
        return;
      // The context is copied while the lock is held, so that its release function can be called
      // after the lock is dropped.
      context = t->context;
    }
    CallRelease(context);
  }

  // A virtual clock that moves only through AdvanceClock.
  CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
  {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.clock;
  }

  CFRunLoopRef CFRunLoopGetMain(void)
  {
    return &sMainRunLoop;
  }

  // The allocator, flags and order arguments are ignored. context->retain runs before the lock is
  // taken, so it may call back in. The new timer is unscheduled with one reference, which the
  // creator must give up with CFRelease.
  CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                         CFOptionFlags, CFIndex, CFRunLoopTimerCallBack callout,
                                         CFRunLoopTimerContext* context)
  {
    auto timer = std::make_unique<__CFRunLoopTimer>();
    timer->fireDate = fireDate;
    timer->interval = interval;
    timer->callout = callout;
    if (context)
    {
      timer->context = *context;
      if (context->retain)
        timer->context.info = const_cast<void*>(context->retain(context->info));
    }
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.timers.push_back(std::move(timer));
    return s.timers.back().get();
  }

  void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode)
  {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    if (rl != &sMainRunLoop || !timer || !Known(s, timer) || timer->freed)
    {
      ++s.misuses;
      return;
    }
    // Adding a timer that has already been invalidated is not counted as a misuse; nothing
    // happens.
    if (!timer->valid)
      return; // CoreFoundation ignores an invalid timer
    // A mode other than these three sets no flag, yet the timer is still scheduled and holds the
    // run loop's reference, so it fires in no pass.
    if (mode == &sCommonModes)
      timer->inDefaultMode = timer->inTrackingMode = true;
    else if (mode == &sDefaultMode)
      timer->inDefaultMode = true;
    else if (mode == &sTrackingMode)
      timer->inTrackingMode = true;
    if (!timer->scheduled)
    {
      timer->scheduled = true;
      ++timer->refs; // the run loop holds the timer
    }
  }

  // Invalidating twice does nothing. An unscheduled timer is only marked invalid. A scheduled one
  // also loses the run loop's reference, and is freed here when its creator has already released
  // it.
  void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
  {
    State& s = Get();
    CFRunLoopTimerContext context{};
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (!timer || !Known(s, timer) || timer->freed)
      {
        ++s.misuses;
        return;
      }
      if (!timer->valid)
        return;
      timer->valid = false;
      timer->inDefaultMode = timer->inTrackingMode = false;
      if (!timer->scheduled)
        return;
      timer->scheduled = false;
      if (!DropRef(s, timer))
        return;
      context = timer->context;
    }
    CallRelease(context);
  }

  // A null, unknown or freed timer answers 0 and is counted as a misuse.
  Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
  {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!timer || !Known(s, timer) || timer->freed)
    {
      ++s.misuses;
      return 0;
    }
    return timer->valid ? 1 : 0;
  }
} // extern "C"

namespace cfstandin
{

const CFRunLoopMode kEventTrackingMode = &sTrackingMode;

bool IsMainThread()
{
  return std::this_thread::get_id() == Get().mainThread;
}

void AdvanceClock(double seconds)
{
  State& s = Get();
  std::lock_guard<std::mutex> guard(s.lock);
  s.clock += seconds;
}

// Collects the due timers under the lock, then calls each one out with the lock released.
int RunMainLoopOnce(CFRunLoopMode mode)
{
  if (!IsMainThread())
    return -1;
  State& s = Get();
  std::vector<__CFRunLoopTimer*> due;
  CFAbsoluteTime now;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    now = s.clock;
    for (const auto& t : s.timers)
      if (t->valid && t->scheduled && InMode(*t, mode) && t->fireDate <= now)
        due.push_back(t.get());
    // stable_sort keeps timers that share a fire date in creation order.
    std::stable_sort(due.begin(), due.end(),
                     [](const __CFRunLoopTimer* a, const __CFRunLoopTimer* b)
                     { return a->fireDate < b->fireDate; });
  }
  int callouts = 0;
  for (__CFRunLoopTimer* t : due)
  {
    CFRunLoopTimerCallBack callout;
    void* info;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // An earlier callout may have invalidated or released this one.
      if (!t->valid || !t->scheduled)
        continue;
      // The extra reference keeps the timer alive even if its own callout invalidates or releases
      // it.
      ++t->refs; // held during the callout
      callout = t->callout;
      info = t->context.info;
    }
    if (callout)
      callout(t, info);
    ++callouts;
    CFRunLoopTimerContext context{};
    bool freed;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (t->valid)
      {
        // A timer that fell behind skips ahead. With interval 1, fireDate 10 and now 13.5, the
        // date first becomes 11, which is still not after now; floor(2.5) is 2, so 3 more is added
        // and the next fire date is 14, the first one after now.
        if (t->interval > 0)
        {
          t->fireDate += t->interval;
          if (t->fireDate <= now)
            t->fireDate += t->interval * (1.0 + std::floor((now - t->fireDate) / t->interval));
        }
        else
        {
          // A one-shot timer is invalidated after its single callout.
          t->valid = false;
          t->inDefaultMode = t->inTrackingMode = false;
          if (t->scheduled)
          {
            t->scheduled = false;
            DropRef(s, t); // the run loop's reference; the callout's is still held
          }
        }
      }
      // Drops the callout's reference. The timer is freed here only if both the creator and the
      // run loop have already let go.
      freed = DropRef(s, t);
      if (freed)
        context = t->context;
    }
    if (freed)
      CallRelease(context);
  }
  return callouts;
}

int LiveTimers()
{
  State& s = Get();
  std::lock_guard<std::mutex> guard(s.lock);
  int n = 0;
  for (const auto& t : s.timers)
    n += t->freed ? 0 : 1;
  return n;
}

int ScheduledTimers(CFRunLoopMode mode)
{
  State& s = Get();
  std::lock_guard<std::mutex> guard(s.lock);
  int n = 0;
  for (const auto& t : s.timers)
  {
    // For the common modes, only timers that are in both the default and the tracking mode are
    // counted.
    const bool inMode = mode == &sCommonModes ? (t->inDefaultMode && t->inTrackingMode) : InMode(*t, mode);
    n += (t->valid && t->scheduled && inMode) ? 1 : 0;
  }
  return n;
}

int Misuses()
{
  State& s = Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.misuses;
}

} // namespace cfstandin
