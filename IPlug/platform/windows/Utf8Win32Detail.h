#pragma once
// Helpers shared by the UTF-8 wrappers (Utf8Win32.cpp, Utf8Controls.cpp).
#include "Utf8Convert.h"

#include <windows.h>

#include <cstdlib>

// Shared between the two files of the wrappers: a window's own text, and a
// hooked combo box's (1 when window is one, its text in out).
extern "C" int Utf8GetWindowTextPlain(HWND window, LPSTR out, int size);
extern "C" int Utf8HookedComboText(HWND window, LPSTR out, int size, int* written);

namespace iplug
{
namespace win
{

// A text for a W call under the text rule: null (use the A call) for a null
// or plain text and for one Utf8ToWideLenient takes for ANSI.
class WideText
{
public:
  explicit WideText(const char* text)
  {
    if (text && Utf8Classify(text) != 0)
      mText = Utf8ToWideLenient(text, mStack, sizeof mStack, 0);
  }
  ~WideText()
  {
    if (mText != mStack)
      std::free(mText);
  }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  const wchar_t* Get() const { return mText; }

private:
  wchar_t mStack[1024];
  wchar_t* mText = nullptr;
};

// Any text (plain ones too) for a W call that was chosen for another text:
// converted leniently and forced; null only for a null text or no memory.
class WideAny
{
public:
  explicit WideAny(const char* text)
  {
    if (text)
      mText = Utf8ToWideLenient(text, mStack, sizeof mStack, kUtf8Force);
  }
  ~WideAny()
  {
    if (mText != mStack)
      std::free(mText);
  }
  WideAny(const WideAny&) = delete;
  WideAny& operator=(const WideAny&) = delete;
  const wchar_t* Get() const { return mText; }
  bool Failed(const char* text) const { return text && !mText; }

private:
  wchar_t mStack[512];
  wchar_t* mText = nullptr;
};

// UTF-8 of a UTF-16 text into a caller's buffer of `size` bytes. A text that
// does not fit is cut before the first character that would not fit (never
// inside a character) and NUL-terminated at most at the last byte. Returns
// the bytes written without the NUL.
inline int CopyOut(const wchar_t* text, int length, char* out, int size)
{
  if (!out || size <= 0)
    return 0;
  out[0] = '\0';
  if (!text)
    return 0;
  int written = 0;
  for (int i = 0; length < 0 ? text[i] != 0 : i < length;)
  {
    const int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ? 2 : 1;
    char bytes[8];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text + i, units, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0 || written + n > size - 1)
      break;
    for (int k = 0; k < n; ++k)
      out[written + k] = bytes[k];
    written += n;
    i += units;
  }
  out[written] = '\0';
  return written;
}

// The number of UTF-8 bytes of a UTF-16 text (without the NUL).
inline int Utf8Length(const wchar_t* text)
{
  const int n = text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
  return n > 0 ? n - 1 : 0;
}

} // namespace win
} // namespace iplug
