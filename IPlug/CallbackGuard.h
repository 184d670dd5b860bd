#pragma once
// Runs the body of a callback that a host, the OS, a timer or the web view
// calls: anything it throws is caught here and logged as one line
// "<context>: <reason>" on `log` (the console lines of ConsoleLine.h, standard
// output in a plug-in, unless a file is given), so nothing unwinds
// into the caller. A reason that holds line breaks (or other control
// characters) is written with spaces in their place, and a line is cut at
// kMaxLogLine bytes.
// [any thread]
#include "ConsoleLine.h"

#include <cstdio>
#include <exception>

namespace iplug
{

constexpr int kMaxLogLine = 1024;

// Writes "<context>: <reason>" and one line break, in one call so that lines
// from several threads do not mix. A null `log` means the console lines.
inline void LogCaught(std::FILE* log, const char* context, const char* reason) noexcept
{
  char line[kMaxLogLine];
  std::snprintf(line, sizeof line, "%s: %s", context, reason);
  for (char* c = line; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
      *c = ' ';
  if (log)
    std::fprintf(log, "%s\n", line);
  else
    ConsoleLine("%s", line);
}

template <class Fn> void RunCatching(const char* context, Fn&& fn, std::FILE* log = nullptr) noexcept
{
  try
  {
    fn();
  }
  catch (const std::exception& e)
  {
    LogCaught(log, context, e.what());
  }
  catch (...)
  {
    LogCaught(log, context, "unknown error");
  }
}

} // namespace iplug
