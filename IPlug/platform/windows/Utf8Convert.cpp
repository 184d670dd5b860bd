/*
 * Decodes UTF-8 one sequence at a time with Utf8DecodeChar, on which the scanning functions build:
 * Utf8Classify judges a text, TakeCensus counts it so Utf8ToWideLenient can decide whether to
 * treat it as UTF-8 and size its output, and Utf8MatchesAnsi compares it with an ANSI rendering.
 * Strict conversion goes through MultiByteToWideChar. Utf8ToWideAlloc falls back to the ANSI code
 * page string by string. WidePath converts a path eight characters into its buffer so a long-path
 * prefix can be written in front in place. WideToUtf8 converts back into a caller buffer.
 */
#include "Utf8Convert.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
inline bool IsContinuation(unsigned char c)
{
  return c >= 0x80 && c <= 0xBF;
}

// Counts of a text, by Utf8DecodeChar's verdict on each sequence.
struct Utf8Census
{
  long long plainBytes = 0;
  long long validBytes = 0;   // bytes of valid multi-byte sequences
  long long invalidBytes = 0; // invalid bytes and old five/six-byte forms
  long long wideUnits = 0;    // UTF-16 units the valid part needs
};

// Plain bytes need one UTF-16 unit and code points above U+FFFF need two (a surrogate pair), so
// wideUnits is exactly what Utf8ToWideLenient writes before its terminator. Example: "aé" (61 C3
// A9) gives plainBytes 1, validBytes 2, wideUnits 2.
Utf8Census TakeCensus(const char* text)
{
  Utf8Census census;
  for (const char* p = text; *p;)
  {
    int cp = 0;
    const int len = Utf8DecodeChar(p, &cp);
    // An invalid byte also has length 1 but cp -1, and the five- and six-byte forms have lengths
    // above 4; both fall to the invalid count.
    if (len == 1 && cp >= 0)
    {
      ++census.plainBytes;
      ++census.wideUnits;
    }
    else if (len >= 2 && len <= 4)
    {
      census.validBytes += len;
      census.wideUnits += cp > 0xFFFF ? 2 : 1;
    }
    else
      census.invalidBytes += len;
    p += len;
  }
  return census;
}

// Converts one NUL-terminated string strictly from UTF-8, else from the ANSI
// code page, into out (capacity chars, terminator included). Returns the
// characters written with the terminator, 0 on failure. With a null out,
// returns the characters needed.
int ConvertStrictThenAnsi(const char* text, wchar_t* out, int capacity)
{
  // A null out passes capacity 0, which turns the call into a size query that includes the
  // terminator.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, out ? capacity : 0);
  if (n > 0)
    return n;
  return MultiByteToWideChar(CP_ACP, 0, text, -1, out, out ? capacity : 0);
}
} // namespace

extern "C" int Utf8DecodeChar(const char* text, int* codePoint)
{
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char c = s[0];
  int dummy = 0;
  // cp refers to the caller's int or to a local, so the code below writes it without null checks.
  int& cp = codePoint ? *codePoint : dummy;
  if (c < 0x80)
  {
    cp = c;
    return 1;
  }
  // Every path that is not plain starts as invalid; only a complete valid sequence overwrites it.
  // Returning 1 on failure lets callers step one byte and resynchronise.
  cp = -1;
  if (c >= 0xC2 && c <= 0xDF)
  {
    // A NUL terminator is no continuation byte, and || stops at the first failure, so no byte past
    // the end is read.
    if (!IsContinuation(s[1]))
      return 1;
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    cp = ((c & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF)
  {
    if (!IsContinuation(s[1]) || !IsContinuation(s[2]))
      return 1;
    if (c == 0xE0 && s[1] < 0xA0) // overlong
      return 1;
    if (c == 0xED && s[1] >= 0xA0) // a UTF-16 surrogate, which UTF-8 may not carry
      return 1;
    cp = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4)
  {
    if (!IsContinuation(s[1]) || !IsContinuation(s[2]) || !IsContinuation(s[3]))
      return 1;
    if (c == 0xF0 && s[1] < 0x90) // overlong
      return 1;
    if (c == 0xF4 && s[1] >= 0x90) // above U+10FFFF: no UTF-16 form
      return 1;
    // Example: F0 9F 98 80 gives (0x1F << 12) | (0x18 << 6) = 0x1F600.
    cp = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    return 4;
  }
  // The old five- and six-byte forms: recognised so that they are skipped
  // whole, never decoded.
  const int oldLen = (c >= 0xF8 && c <= 0xFB) ? 5 : (c >= 0xFC) ? 6 : 0;
  if (oldLen)
  {
    for (int i = 1; i < oldLen; ++i)
      if (!IsContinuation(s[i]))
        return 1;
    cp = '_';
    return oldLen;
  }
  return 1;
}

extern "C" int Utf8Classify(const char* text)
{
  if (!text)
    return 0;
  int verdict = 0;
  for (const char* p = text; *p;)
  {
    int cp = 0;
    const int len = Utf8DecodeChar(p, &cp);
    if (len == 1 && cp < 0)
      return -1;
    if (len > 4)
      return -1;
    if (len > 1)
      verdict = 1;
    p += len;
  }
  return verdict;
}

extern "C" wchar_t* Utf8ToWideLenient(const char* text, wchar_t* buffer, int bufferBytes, int flags)
{
  if (!text)
    return nullptr;
  const Utf8Census census = TakeCensus(text);
  const long long totalBytes = census.plainBytes + census.validBytes + census.invalidBytes;
  // Both tests must hold to refuse. Example: 10 bytes with 4 valid and 2 invalid: 4 < 10 and 16 <
  // 30, so null. With 10 valid and 2 invalid, 10 < 10 fails and the text is converted.
  if (!(flags & kUtf8Force) && census.validBytes < 5 * census.invalidBytes &&
      census.validBytes * 4 < totalBytes * 3)
    return nullptr; // taken for an ANSI text

  const long long needUnits = census.wideUnits + 1;
  wchar_t* out = buffer;
  long long capacity = buffer && bufferBytes > 0 ? bufferBytes / static_cast<int>(sizeof(wchar_t)) : 0;
  // With kUtf8Truncate but no usable buffer (capacity 0), it still allocates.
  if (capacity < needUnits && !((flags & kUtf8Truncate) && capacity > 0))
  {
    // Keeps the byte count of the allocation within int range.
    if (needUnits > INT_MAX / static_cast<int>(sizeof(wchar_t)))
      return nullptr;
    out = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(needUnits) * sizeof(wchar_t)));
    if (!out)
      return nullptr;
    capacity = needUnits;
  }

  long long n = 0;
  for (const char* p = text; *p;)
  {
    int cp = 0;
    const int len = Utf8DecodeChar(p, &cp);
    p += len;
    if (cp < 0 || len > 4)
      continue; // invalid: skipped
    const int units = cp > 0xFFFF ? 2 : 1;
    // One slot stays for the terminator, and a surrogate pair is never split: if only one slot is
    // left for it, the loop stops.
    if (n + units > capacity - 1)
      break;
    if (units == 2)
    {
      // Example: 0x1F600 minus 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten
      // 0xDE00.
      out[n++] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    }
    else
      out[n++] = static_cast<wchar_t>(cp);
  }
  out[n] = 0;
  return out;
}

extern "C" wchar_t* Utf8ToWideAlloc(const char* text, int listMode, int minChars, int* capacityOut)
{
  if (!text)
    return nullptr;
  long long needed = 0;
  if (listMode)
  {
    // Steps past each string's terminator; the empty string that ends the list stops the loop.
    for (const char* p = text; *p; p += std::strlen(p) + 1)
    {
      const int n = ConvertStrictThenAnsi(p, nullptr, 0);
      if (n <= 0)
        return nullptr;
      // Each count includes that string's own terminator, which keeps the strings NUL-separated in
      // the output.
      needed += n;
    }
    needed += 1; // the closing empty string
  }
  else
  {
    needed = ConvertStrictThenAnsi(text, nullptr, 0);
    if (needed <= 0)
      return nullptr;
  }
  const long long capacity = needed > minChars ? needed : minChars;
  if (capacity > (INT_MAX - 256) / static_cast<int>(sizeof(wchar_t)))
    return nullptr;
  auto* out = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(capacity) * sizeof(wchar_t) + 256));
  if (!out)
    return nullptr;
  if (listMode)
  {
    long long at = 0;
    for (const char* p = text; *p; p += std::strlen(p) + 1)
      at += ConvertStrictThenAnsi(p, out + at, static_cast<int>(capacity - at));
    out[at] = 0;
  }
  else if (ConvertStrictThenAnsi(text, out, static_cast<int>(capacity)) <= 0)
    out[0] = 0;
  if (capacityOut)
    *capacityOut = static_cast<int>(capacity);
  return out;
}

extern "C" int Utf8MatchesAnsi(const char* utf8, const char* ansi)
{
  if (!utf8 || !ansi)
    return utf8 == ansi ? 0 : 1;
  const char* u = utf8;
  const auto* a = reinterpret_cast<const unsigned char*>(ansi);
  while (*u && *a)
  {
    int cp = 0;
    const int len = Utf8DecodeChar(u, &cp);
    const int byte = static_cast<unsigned char>(*u);
    // An invalid byte compares as its own value, so an ANSI byte copied through still matches.
    const int decoded = cp >= 0 ? cp : byte;
    const bool plain = len == 1 && cp >= 0;
    // A multi-byte or invalid character may also stand against '?', the replacement an ANSI
    // conversion produces.
    if (decoded != *a && !(!plain && *a == '?'))
      return 1;
    u += len;
    ++a;
  }
  return (*u == 0 && *a == 0) ? 0 : 1;
}

namespace iplug
{
namespace win
{

bool PathWantsWide(const char* path)
{
  return path && (Utf8Classify(path) == 1 || std::strlen(path) >= 256);
}

WidePath::WidePath(const char* path)
{
  if (!path)
    return;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0)
    return; // not valid UTF-8
  wchar_t* buffer = mStack;
  // Room for the longest prefix change ("\\" -> "\\?\UNC\", six more).
  const int capacity = n + 8;
  if (capacity > kStackChars)
  {
    mHeap = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(capacity) * sizeof(wchar_t)));
    if (!mHeap)
      return;
    buffer = mHeap;
  }
  // Converted at an offset of 8, so the prefix can go in front in place.
  wchar_t* text = buffer + 8;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, text, n) <= 0)
    return;
  const int len = n - 1;
  const bool prefixed = len >= 4 && text[0] == L'\\' && text[1] == L'\\' && (text[2] == L'?' || text[2] == L'.') &&
                        text[3] == L'\\';
  if (len > 255 && !prefixed)
  {
    const wchar_t* prefix = nullptr;
    int skip = 0;
    // len is above 255 here, so text[1] exists.
    if (text[1] == L':')
      prefix = L"\\\\?\\";
    else if (text[0] == L'\\' && text[1] == L'\\')
    {
      prefix = L"\\\\?\\UNC\\";
      skip = 2;
    }
    if (prefix)
    {
      const int prefixLen = static_cast<int>(wcslen(prefix));
      // Drive path: start is text - 4. Network path: text + 2 - 8, so the prefix overwrites the
      // path's own two backslashes.
      wchar_t* start = text + skip - prefixLen;
      std::memcpy(start, prefix, static_cast<size_t>(prefixLen) * sizeof(wchar_t));
      for (wchar_t* c = start + prefixLen; *c; ++c)
        if (*c == L'/')
          *c = L'\\';
      text = start;
    }
  }
  mText = text;
}

WidePath::~WidePath()
{
  // Null when the stack buffer was used; free ignores it.
  std::free(mHeap);
}

bool WideToUtf8(const wchar_t* text, char* out, int outSize)
{
  if (!out || outSize <= 0)
    return false;
  out[0] = '\0';
  if (!text)
    return false;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, outSize, nullptr, nullptr);
  if (n <= 0)
  {
    // A failed conversion, such as one whose result does not fit, may leave part of a text in out,
    // so it is emptied again.
    out[0] = '\0';
    return false;
  }
  return true;
}

} // namespace win
} // namespace iplug
