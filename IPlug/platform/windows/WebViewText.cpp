/*
 * Small text helpers used around the web view: UTF-8 to UTF-16, the last part of a download path,
 * the http/https test, and the UTF-8 form of a text the runtime allocated.
 */
#include "WebViewText.h"

#include <cstring>
#include <cwctype>

namespace iplug
{

std::wstring ToUtf16(const char* text)
{
  if (!text)
    return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // units counts the terminating NUL, so 1 means an empty input and 0 a failed measure.
  if (units <= 1)
    return std::wstring();
  std::wstring out(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], units) != units)
    return std::wstring();
  // Drops the NUL the conversion wrote; "ab" measures 3 units and is kept as 2.
  out.resize(static_cast<size_t>(units - 1));
  return out;
}

std::string DownloadBaseName(const char* path)
{
  const char* base = path ? path : "";
  for (const char* c = base; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':')
      base = c + 1;
  if (!base[0] || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
    return "download";
  return base;
}

bool IsWebAddress(const wchar_t* uri)
{
  if (!uri)
    return false;
  auto startsWith = [uri](const wchar_t* prefix)
  {
    size_t i = 0;
    for (; prefix[i]; ++i)
      if (std::towlower(uri[i]) != prefix[i]) // stops at the end of uri too
        return false;
    return true;
  };
  return startsWith(L"http://") || startsWith(L"https://");
}

std::string CoTaskText::Utf8() const
{
  GrowString text;
  if (mText)
    Utf16ToUtf8(text, mText);
  return text.Get();
}

} // namespace iplug
