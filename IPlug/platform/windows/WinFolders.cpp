#include "WinFolders.h"
#include "WinText.h"

#include <shlobj.h>
#include <windows.h>

namespace iplug
{
namespace
{
constexpr int kShellPathChars = 1024;

// out = the shell folder in UTF-8, or empty when the shell gives none. The
// answer is checked: SHGetFolderPathW may leave a path in the buffer while
// reporting that the folder does not exist (a profile that was never made),
// and that path must not be taken for a folder.
bool ShellFolder(GrowString& out, int csidl, int flags)
{
  out.Set("");
  wchar_t path[kShellPathChars + 1] = {};
  const HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, static_cast<DWORD>(flags), path);
  if (hr != S_OK || path[0] == L'\0')
    return false;
  path[kShellPathChars] = L'\0';
  Utf16ToUtf8(out, path);
  return out.GetLength() > 0;
}
} // namespace

void PluginDataFolder(GrowString& out, const char* name)
{
  if (ShellFolder(out, CSIDL_LOCAL_APPDATA, SHGFP_TYPE_CURRENT) && name && name[0])
    out.AppendPrintF(256, "\\%s", name);
}

void AppSupportFolder(GrowString& out, bool allUsers)
{
  ShellFolder(out, allUsers ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA, SHGFP_TYPE_CURRENT);
}

void DesktopFolder(GrowString& out)
{
  ShellFolder(out, CSIDL_DESKTOP, SHGFP_TYPE_CURRENT);
}

void WebViewCacheFolder(GrowString& out)
{
  if (ShellFolder(out, CSIDL_APPDATA, SHGFP_TYPE_CURRENT))
    out.Append("\\PlugCore\\WebViewCache");
}

void UserHomeFolder(GrowString& out)
{
  ShellFolder(out, CSIDL_PROFILE, SHGFP_TYPE_CURRENT);
}

void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugName, bool allUsers)
{
  if (ShellFolder(out, allUsers ? CSIDL_COMMON_APPDATA : CSIDL_PERSONAL, SHGFP_TYPE_CURRENT))
    out.AppendPrintF(256, "\\VST3 Presets\\%s\\%s", maker ? maker : "", plugName ? plugName : "");
}

void GetKnownFolder(GrowString& out, int csidl, int flags)
{
  ShellFolder(out, csidl, flags);
}

} // namespace iplug
