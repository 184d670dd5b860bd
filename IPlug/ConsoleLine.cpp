#include "ConsoleLine.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace iplug
{
namespace
{
std::mutex& ConsoleMutex()
{
  static std::mutex m;
  return m;
}
ConsoleSink sSink = nullptr;
void* sContext = nullptr;
} // namespace

void SetConsoleSink(ConsoleSink sink, void* context) noexcept
{
  std::lock_guard<std::mutex> lock(ConsoleMutex());
  sSink = sink;
  sContext = context;
}

void ConsoleLine(const char* format, ...) noexcept
{
  // Most lines fit the stack buffer; a long path is formatted again on the
  // heap.
  char small[512];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0)
    return;
  const char* text = small;
  std::string large;
  if (static_cast<size_t>(length) >= sizeof small)
  {
    try
    {
      large.resize(static_cast<size_t>(length) + 1);
    }
    catch (...)
    {
      return;
    }
    va_start(args, format);
    std::vsnprintf(&large[0], large.size(), format, args);
    va_end(args);
    text = large.data();
  }

  try
  {
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    if (sSink)
    {
      sSink(sContext, text, static_cast<size_t>(length));
    }
    else
    {
      std::fprintf(stdout, "%.*s\n", length, text);
    }
  }
  catch (...)
  {
    // A sink that threw: the line is lost, nothing else.
  }
}

} // namespace iplug
