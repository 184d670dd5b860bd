#pragma once
// Runs the body of a callback that a host, the OS, a timer or the web view
// calls: anything it throws is caught here and logged as one line
// "<context>: <reason>" on `log` (stdout unless given), so nothing unwinds
// into the caller.
// [any thread]
#include <cstdio>
#include <exception>

namespace iplug
{

template <class Fn> void RunCatching(const char* context, Fn&& fn, std::FILE* log = stdout) noexcept
{
  try
  {
    fn();
  }
  catch (const std::exception& e)
  {
    std::fprintf(log, "%s: %s\n", context, e.what());
  }
  catch (...)
  {
    std::fprintf(log, "%s: unknown error\n", context);
  }
}

} // namespace iplug
