#pragma once
// Texts crossing between the web view and the WebView2 runtime.
#include "GrowBuffer.h"
#include "WinFolders.h"
#include "WinText.h"

#include <windows.h>

#include <string>

namespace iplug
{

// The UTF-16 form of a UTF-8 text, measured with MultiByteToWideChar and
// converted in one buffer of that size; a null text or a failed conversion
// gives the empty text. [any thread]
std::wstring ToUtf16(const char* text);

// The last part of a path (after its last \, / or :), or "download" when
// that is empty, "." or "..". [any thread]
std::string DownloadBaseName(const char* path);

// True for an address the system's browser may open: http:// or https://,
// in any case. [any thread]
bool IsWebAddress(const wchar_t* uri);

// A text the runtime allocated, freed with CoTaskMemFree when this ends.
class CoTaskText
{
public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(mText); }
  LPWSTR* Receive()
  {
    CoTaskMemFree(mText);
    mText = nullptr;
    return &mText;
  }
  const wchar_t* Get() const { return mText; }
  // The UTF-8 form (empty for no text or a failed conversion).
  std::string Utf8() const;

private:
  LPWSTR mText = nullptr;
};

} // namespace iplug
