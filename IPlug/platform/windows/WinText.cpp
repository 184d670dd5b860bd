/*
 * Converts texts between UTF-8 and UTF-16 for Win32 calls, finds a module's folder, and looks up
 * named resources. LocateResource lowers the wanted name, upper-cases the type and enumerates the
 * module's resources through FindResourceByNameProc, which strips each name's first and last
 * character and compares the rest with the search record. When no resource matches, it falls back
 * to a file of that name on disk. Failed conversions give the empty text rather than an error.
 */
#include "WinText.h"

#include <shlwapi.h>

#include <cstring>
#include <initializer_list>

namespace iplug
{
namespace
{
// The search record of LocateResource.
struct ResourceSearch
{
  // Filled with the lowered name before enumeration; found and hit are written only on a match.
  const char* wanted = ""; // lower-case UTF-8
  GrowString found;
  bool hit = false;
};

// ASCII-only case changes, as resource names and types are compared.
void LowerAscii(wchar_t* s)
{
  for (; *s; ++s)
    if (*s >= L'A' && *s <= L'Z')
      *s = static_cast<wchar_t>(*s - L'A' + L'a');
}
void UpperAscii(wchar_t* s)
{
  for (; *s; ++s)
    if (*s >= L'a' && *s <= L'z')
      *s = static_cast<wchar_t>(*s - L'a' + L'A');
}
void LowerAscii(char* s)
{
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z')
      *s = static_cast<char>(*s - 'A' + 'a');
}

wchar_t* Units(GrowBuffer& b)
{
  return static_cast<wchar_t*>(b.Get());
}
} // namespace

void Utf16ToUtf8(GrowString& out, const wchar_t* text)
{
  if (!text)
  {
    out.Set("");
    return;
  }
  // n includes the terminating NUL; 0 means the text cannot be converted.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
  {
    out.Set("");
    return;
  }
  out.SetSize(n + 1);
  // A buffer that did not reach the asked size is taken as failure.
  if (out.GetSize() != n + 1)
  {
    out.Set("");
    return;
  }
  char* bytes = static_cast<char*>(static_cast<GrowBuffer&>(out).Get());
  // Terminated in advance; the conversion then writes n bytes, its own NUL included.
  bytes[n] = '\0';
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, n, nullptr, nullptr) <= 0)
    out.Set("");
}

GrowBuffer Utf8ToUtf16(const char* text)
{
  GrowBuffer out(4096);
  const int c = text ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) : 0;
  // At least one unit, so a null or invalid text still yields a buffer holding an empty
  // NUL-terminated text.
  const int units = c > 1 ? c : 1;
  out.SetSize(units * static_cast<int>(sizeof(wchar_t)));
  if (out.GetSize() < static_cast<int>(sizeof(wchar_t)))
    return out;
  const int have = out.GetSize() / static_cast<int>(sizeof(wchar_t));
  // In each failure case the first unit is zeroed, so the result reads as the empty text.
  if (c <= 0 || have < c || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, Units(out), have) <= 0)
    Units(out)[0] = 0;
  return out;
}

void ModuleFolder(GrowString& out, HMODULE module)
{
  out.Set("");
  // 256 units first; a path cut short there is read again whole (the
  // folder of a cut path would be a different folder).
  GrowBuffer path(4096);
  for (int units : {256, 32768})
  {
    path.SetSize(units * static_cast<int>(sizeof(wchar_t)));
    if (path.GetSize() != units * static_cast<int>(sizeof(wchar_t)))
      return;
    const DWORD n = GetModuleFileNameW(module, Units(path), static_cast<DWORD>(units));
    if (n == 0)
      return;
    // n equal to units means the path was cut short; the loop retries with the larger size.
    if (n < static_cast<DWORD>(units))
      break;
    if (units == 32768)
      return;
  }
  GrowString utf8;
  Utf16ToUtf8(utf8, Units(path));
  const char* text = utf8.Get();
  const char* slash = std::strrchr(text, '\\');
  // Keeps the text up to and including the last backslash: C:\a\b.dll gives C:\a\.
  if (slash && slash[1] != '\0')
    out.Set(text, static_cast<int>(slash - text) + 1);
}

BOOL CALLBACK FindResourceByNameProc(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  auto* search = reinterpret_cast<ResourceSearch*>(param);
  // Resources named by an integer id have no name to compare.
  if (IS_INTRESOURCE(name))
    return TRUE;
  GrowString utf8;
  Utf16ToUtf8(utf8, name);
  const int len = utf8.GetLength();
  // A name shorter than two characters has no inner part to strip.
  if (len < 2)
    return TRUE;
  GrowString inner;
  // Drops the first and last character; a 10-character name keeps its middle 8.
  inner.Set(utf8.Get() + 1, len - 2);
  if (inner.GetLength() != len - 2)
    return TRUE;
  LowerAscii(static_cast<char*>(static_cast<GrowBuffer&>(inner).Get()));
  if (std::strcmp(inner.Get(), search->wanted) != 0)
    return TRUE;
  search->found.Set(utf8.Get());
  search->hit = true;
  return FALSE; // found: stop
}

int LocateResource(const char* name, const char* type, GrowString& out, HMODULE module)
{
  if (!name || !name[0] || !type)
    return 0;
  GrowBuffer wideName = Utf8ToUtf16(name);
  // Lowered in UTF-16 and converted back, so the name gets the same ASCII-only folding as the
  // callback's comparison.
  LowerAscii(Units(wideName));
  GrowString wanted;
  Utf16ToUtf8(wanted, Units(wideName));
  GrowBuffer wideType = Utf8ToUtf16(type);
  UpperAscii(Units(wideType));

  ResourceSearch search;
  search.wanted = wanted.Get();
  EnumResourceNamesW(module, Units(wideType), FindResourceByNameProc, reinterpret_cast<LONG_PTR>(&search));
  if (search.hit)
  {
    out.Set(search.found.Get());
    return 2;
  }
  GrowBuffer widePath = Utf8ToUtf16(name);
  if (PathFileExistsW(Units(widePath)))
  {
    out.Set(name);
    return 1;
  }
  return 0;
}

const void* LoadResourceData(const char* name, const char* type, int& size, HMODULE module)
{
  if (!name || !type)
    return nullptr;
  GrowBuffer wideType = Utf8ToUtf16(type);
  UpperAscii(Units(wideType));
  GrowBuffer wideName = Utf8ToUtf16(name);
  HRSRC resource = FindResourceW(module, Units(wideName), Units(wideType));
  if (!resource)
    return nullptr;
  const DWORD bytes = SizeofResource(module, resource);
  if (bytes < 8)
    return nullptr;
  HGLOBAL handle = LoadResource(module, resource);
  const void* data = handle ? LockResource(handle) : nullptr;
  size = data ? static_cast<int>(bytes) : 0;
  return data;
}

} // namespace iplug
