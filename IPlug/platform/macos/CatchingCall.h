#pragma once
// A C++ wall for the callbacks of the layer's Objective-C++ files. With GCC's
// Objective-C runtime (the Linux tests build the layer on it) every function
// of an Objective-C++ file unwinds with the Objective-C personality, which
// gives no C++ exception to a C++ handler; this function lives in a C++ file,
// so its handlers hold on every runtime, Apple's included. [any thread]
namespace iplug
{
namespace mac
{

// Calls fn(context). A C++ exception it throws is caught and logged as one
// console line "<what>: <reason>" (iplug::RunCatching); false then.
bool RunCatchingCall(const char* what, void (*fn)(void* context), void* context) noexcept;

} // namespace mac
} // namespace iplug
