#pragma once
// The Foundation-only files of the macOS layer build two ways: with automatic
// reference counting in the plug-in (like every Objective-C++ file of the
// layer), and with manual reference counting on GNUstep, where the Linux
// tests run them against a real Foundation. Objects they make with alloc go
// through VZ_AUTORELEASE, which is what ARC does for them anyway.
#if __has_feature(objc_arc)
#define VZ_AUTORELEASE(object) (object)
#else
#define VZ_AUTORELEASE(object) [(object) autorelease]
#endif
