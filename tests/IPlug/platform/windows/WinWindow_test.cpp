// Windows of the editor's host: the space key-down posted to a real window arrives as WM_KEYDOWN, VK_SPACE,
// 0; the DPI scale of a window at 96 DPI is 1.0 and at 144 DPI 1.5 (each read in a fresh process of this
// program, after the system DPI of the prefix was set); a window the system answers 0 for (none, or one
// destroyed) counts as 1.0.
// The AAX module entry: a DLL built with DllMain loads, has run its static initialisers, survives a
// thread starting and ending, and unloads.
#include "PlatformServices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace
{
// What the test window's procedure saw.
struct Seen
{
  int keyDowns = 0;
  WPARAM key = 0;
  LPARAM flags = -1;
};
Seen gSeen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  if (message == WM_KEYDOWN)
  {
    ++gSeen.keyDowns;
    gSeen.key = w;
    gSeen.flags = l;
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

HWND MakeWindow()
{
  static ATOM atom = 0;
  if (!atom)
  {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VzHostWindow";
    atom = RegisterClassW(&wc);
  }
  return CreateWindowExW(0, L"VzHostWindow", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void PumpAll()
{
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
  {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Sets the prefix's system DPI (HKCU\Control Panel\Desktop, LogPixels) for
// processes started from now on, and puts the old value back at the end.
class SystemDpi
{
public:
  explicit SystemDpi(DWORD dpi)
  {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &mKey) !=
        ERROR_SUCCESS)
      return;
    DWORD size = sizeof mOld;
    mHadOld = RegQueryValueExW(mKey, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&mOld), &size) ==
              ERROR_SUCCESS;
    RegSetValueExW(mKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~SystemDpi()
  {
    if (!mKey)
      return;
    if (mHadOld)
      RegSetValueExW(mKey, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mOld), sizeof mOld);
    else
      RegDeleteValueW(mKey, L"LogPixels");
    RegCloseKey(mKey);
  }

private:
  HKEY mKey = nullptr;
  DWORD mOld = 0;
  bool mHadOld = false;
};

// Runs this program again with only the child test and VZ_DPI_CHILD set;
// returns the scale it reports (its exit code is the scale times 100), or -1.
int ScaleInFreshProcess()
{
  wchar_t self[1024];
  GetModuleFileNameW(nullptr, self, 1024);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=WinWindowChild.ReportsDpiScale";
  SetEnvironmentVariableW(L"VZ_DPI_CHILD", L"1");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"VZ_DPI_CHILD", nullptr);
  if (!started)
    return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
} // namespace

TEST(WinWindow, SpaceKeyDownReachesTheHostWindow)
{
  HWND host = MakeWindow();
  ASSERT_NE(host, nullptr);
  gSeen = Seen();
  iplug::PostSpaceKeyDown(host);
  PumpAll();
  EXPECT_EQ(gSeen.keyDowns, 1);
  EXPECT_EQ(gSeen.key, static_cast<WPARAM>(VK_SPACE));
  EXPECT_EQ(gSeen.flags, 0);
  DestroyWindow(host);
}

TEST(WinWindow, DpiScaleAt96And144)
{
  struct Case
  {
    DWORD dpi;
    int scaleTimes100;
  };
  for (const Case& c : {Case{96, 100}, Case{144, 150}, Case{120, 125}})
  {
    SystemDpi dpi(c.dpi);
    EXPECT_EQ(ScaleInFreshProcess(), c.scaleTimes100) << c.dpi << " DPI";
  }
}

TEST(WinWindowChild, ReportsDpiScale)
{
  if (!std::getenv("VZ_DPI_CHILD"))
    GTEST_SKIP() << "run by DpiScaleAt96And144 in a process of its own";
  HWND window = MakeWindow();
  const float scale = iplug::WindowDpiScale(window);
  DestroyWindow(window);
  std::exit(static_cast<int>(scale * 100.0f + 0.5f));
}

TEST(WinWindow, WindowWithoutDpiCountsAsOne)
{
  EXPECT_EQ(iplug::WindowDpiScale(nullptr), 1.0f);
  HWND window = MakeWindow();
  DestroyWindow(window);
  EXPECT_EQ(iplug::WindowDpiScale(window), 1.0f) << "a destroyed window";
}

TEST(WinDllMain, ModuleLoadsRunsItsInitialisersAndUnloads)
{
  HMODULE dll = LoadLibraryW(L"" VZ_TEST_DLL);
  ASSERT_NE(dll, nullptr) << "error " << GetLastError();
  using ProbeFn = int (*)();
  auto probe = reinterpret_cast<ProbeFn>(reinterpret_cast<void*>(GetProcAddress(dll, "VzProbeStaticInit")));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 42);
  std::thread([probe] { EXPECT_EQ(probe(), 42); }).join(); // thread attach and detach
  EXPECT_TRUE(FreeLibrary(dll));
}
