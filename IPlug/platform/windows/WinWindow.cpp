// The window services of PlatformServices.h on Win32: the window's DPI scale
// and the space key-down posted to the host's window.
#include "PlatformServices.h"

#include <windows.h>

#include <atomic>

namespace iplug
{
namespace
{
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// GetDpiForWindow is looked up at run time (systems before Windows 10 1607
// lack it, and the module must load there). Looked up again on every call
// until found, then kept.
std::atomic<GetDpiForWindowFn> sGetDpiForWindow{nullptr};

GetDpiForWindowFn FindGetDpiForWindow()
{
  GetDpiForWindowFn fn = sGetDpiForWindow.load(std::memory_order_acquire);
  if (fn)
    return fn;
  if (HMODULE user32 = LoadLibraryW(L"user32.dll"))
  {
    fn = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    sGetDpiForWindow.store(fn, std::memory_order_release);
  }
  return fn;
}
} // namespace

float WindowDpiScale(void* window)
{
  const GetDpiForWindowFn fn = FindGetDpiForWindow();
  if (!fn)
    return 1.0f;
  // 0 is the answer for a window that is not (or no longer) valid: such a
  // window is taken at 96 DPI, so the editor is never sized to nothing.
  const UINT dpi = fn(static_cast<HWND>(window));
  return dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
}

void PostSpaceKeyDown(void* window)
{
  PostMessageA(static_cast<HWND>(window), WM_KEYDOWN, VK_SPACE, 0);
}

} // namespace iplug
