#pragma once
// Windows only: what the deliverable checks need to open a plug-in's editor
// as a host does, on the fake WebView2 runtime.
//  - HostWindow: a top-level window of the host's own, the editor's parent
//    (Wine's null graphics driver keeps windows and messages working without
//    a display);
//  - FakeRuntime: the fake runtime (webview2/fakeruntime), copied beside the
//    plug-in's DLL as WebView2Loader.dll, where the plug-in looks for the
//    loader. The check loads that same copy and reaches its controls by
//    name: a second copy would be a second runtime.
#if !defined(_WIN32)
#error "Windows only"
#endif
#include "FakeWebView2Runtime.h"

#include <windows.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vzdeliver
{

class HostWindow
{
public:
  HostWindow(int width, int height)
  {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VZ Deliverable Host Window";
    RegisterClassW(&wc); // a second registration of the same class fails harmlessly
    mWindow = CreateWindowExW(0, wc.lpszClassName, L"Host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, width,
                              height, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~HostWindow()
  {
    if (mWindow)
      DestroyWindow(mWindow);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND get() const { return mWindow; }

private:
  HWND mWindow = nullptr;
};

class FakeRuntime
{
public:
  // Loads <folder>\WebView2Loader.dll.
  explicit FakeRuntime(const std::filesystem::path& folder)
  {
    mModule = LoadLibraryW((folder / L"WebView2Loader.dll").wstring().c_str());
    if (!mModule)
      return;
    Bind(reset, "FakeWebView2_Reset");
    Bind(pump, "FakeWebView2_Pump");
    Bind(log, "FakeWebView2_Log");
    Bind(clearLog, "FakeWebView2_ClearLog");
    Bind(liveObjects, "FakeWebView2_LiveObjects");
    Bind(heldHandlers, "FakeWebView2_HeldHandlers");
    Bind(postWebMessage, "FakeWebView2_PostWebMessage");
    Bind(completeNavigation, "FakeWebView2_CompleteNavigation");
  }
  ~FakeRuntime()
  {
    if (mModule)
      FreeLibrary(mModule);
  }
  FakeRuntime(const FakeRuntime&) = delete;
  FakeRuntime& operator=(const FakeRuntime&) = delete;

  bool ok() const
  {
    return mModule && reset && pump && log && clearLog && liveObjects && heldHandlers && postWebMessage &&
           completeNavigation;
  }

  // The call log, one entry per line.
  std::vector<std::string> Lines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  decltype(&FakeWebView2_Reset) reset = nullptr;
  decltype(&FakeWebView2_Pump) pump = nullptr;
  decltype(&FakeWebView2_Log) log = nullptr;
  decltype(&FakeWebView2_ClearLog) clearLog = nullptr;
  decltype(&FakeWebView2_LiveObjects) liveObjects = nullptr;
  decltype(&FakeWebView2_HeldHandlers) heldHandlers = nullptr;
  decltype(&FakeWebView2_PostWebMessage) postWebMessage = nullptr;
  decltype(&FakeWebView2_CompleteNavigation) completeNavigation = nullptr;

private:
  template <class F> void Bind(F& f, const char* name)
  {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(mModule, name)));
  }
  HMODULE mModule = nullptr;
};

// The index of the first line at or after `from` that starts with `prefix`,
// or lines.size().
inline size_t FindLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0)
{
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0)
      return i;
  return lines.size();
}

} // namespace vzdeliver
