#pragma once
// The Objective-C runtime's basic definitions that Foundation rests on
// (id, Class and SEL are the compiler's own). The x86_64 macOS build's BOOL
// is a signed char.
typedef signed char BOOL;
#define YES __objc_yes
#define NO __objc_no

#if defined(__cplusplus)
#define nil nullptr
#define Nil nullptr
#else
#define nil ((id)0)
#define Nil ((Class)0)
#endif
