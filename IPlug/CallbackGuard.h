#pragma once
// Runs the body of a callback that a host, the OS, a timer or the web view
// calls: anything it throws is caught here and logged as one line
// "<context>: <reason>" on stdout, so nothing unwinds into the caller.
// [any thread]
#include <cstdio>
#include <exception>

namespace iplug
{

template <class Fn> void RunCatching(const char* context, Fn&& fn) noexcept
{
  try
  {
    fn();
  }
  catch (const std::exception& e)
  {
    std::printf("%s: %s\n", context, e.what());
  }
  catch (...)
  {
    std::printf("%s: unknown error\n", context);
  }
}

} // namespace iplug
