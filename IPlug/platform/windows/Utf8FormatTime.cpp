// strftime with UTF-8 texts: the format goes through the wide wcsftime, so
// month and day names of the user's language come back as UTF-8 whatever
// the ANSI code page is.
#include "PlatformServices.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <cwchar>

namespace iplug
{

size_t Utf8FormatTime(char* out, size_t size, const char* format, const struct tm* time)
{
  if (!out || size == 0)
    return 0;
  out[0] = '\0';
  if (!format || !time)
    return 0;

  // The format: below 1000 characters in the upper half of a stack buffer
  // of 2048, else allocated; the result: the lower 1024 characters, or
  // size * 2 + 10 bytes allocated for a larger caller buffer.
  wchar_t stack[2048];
  wchar_t* wideFormat = stack + 1024;
  wchar_t* wideOut = stack;
  size_t wideOutChars = 1024;
  wchar_t* heapFormat = nullptr;
  wchar_t* heapOut = nullptr;
  const int formatChars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, format, -1, nullptr, 0);
  bool wide = formatChars > 0;
  if (wide && formatChars >= 1000)
  {
    heapFormat = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(formatChars) * sizeof(wchar_t)));
    wideFormat = heapFormat;
    wide = heapFormat != nullptr;
  }
  if (wide && size > 1000)
  {
    heapOut = static_cast<wchar_t*>(std::malloc(size * 2 + 10));
    wideOut = heapOut;
    wideOutChars = (size * 2 + 10) / sizeof(wchar_t);
    wide = heapOut != nullptr;
  }
  if (wide)
    wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, format, -1, wideFormat, formatChars) > 0;

  size_t result = 0;
  if (!wide)
  {
    // Not UTF-8 (or no memory): the narrow call, as strftime itself would.
    result = std::strftime(out, size, format, time);
    if (result == 0)
      out[0] = '\0';
  }
  else if (std::wcsftime(wideOut, wideOutChars, wideFormat, time) > 0)
  {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wideOut, -1, out, static_cast<int>(size > INT_MAX ? INT_MAX : size),
                                      nullptr, nullptr);
    // A result that does not fit leaves the empty text (never a text cut
    // inside a UTF-8 sequence), as strftime leaves nothing usable.
    if (n > 0)
      result = static_cast<size_t>(n - 1);
    else
      out[0] = '\0';
  }
  std::free(heapFormat);
  std::free(heapOut);
  return result;
}

} // namespace iplug
