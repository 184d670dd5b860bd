#pragma once
// CoreFoundation, as far as the macOS platform layer uses it: the run-loop
// timer of the idle tick (IPlug/platform/macos/MacTimer.cpp). Names, types
// and signatures are CoreFoundation's, so the system framework's header can
// take this one's place. On Linux the functions come from the stand-in in
// applelayer/standin/, whose main run loop the tests pump.
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

  typedef unsigned char Boolean;
  typedef long CFIndex;
  typedef unsigned long CFOptionFlags;
  typedef double CFTimeInterval;
  // Seconds since 1 January 2001, 00:00 GMT.
  typedef CFTimeInterval CFAbsoluteTime;

  typedef const void* CFTypeRef;
  typedef const struct __CFAllocator* CFAllocatorRef;
  typedef const struct __CFString* CFStringRef;
  typedef struct __CFRunLoop* CFRunLoopRef;
  typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;
  typedef CFStringRef CFRunLoopMode;

  // Null: the default allocator.
  extern const CFAllocatorRef kCFAllocatorDefault;
  extern const CFRunLoopMode kCFRunLoopDefaultMode;
  // The set of modes that includes the default one and the modes AppKit runs
  // while a menu is tracked or a window is resized.
  extern const CFRunLoopMode kCFRunLoopCommonModes;

  CFTypeRef CFRetain(CFTypeRef cf);
  void CFRelease(CFTypeRef cf);

  CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

  // The main thread's run loop, from any thread.
  CFRunLoopRef CFRunLoopGetMain(void);

  typedef struct
  {
    CFIndex version; // 0
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
  } CFRunLoopTimerContext;

  typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);

  // A timer that first fires at fireDate and then every interval seconds (an
  // interval of 0 or less fires once). The context is copied; its retain
  // function, when given, is called on info.
  CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                         CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                         CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);
  void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
  // Stops the timer for good and takes it out of every run loop.
  void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
  Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);

#ifdef __cplusplus
}
#endif
