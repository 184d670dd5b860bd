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

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <cstdlib>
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

// The page the web view was given as a string: its first bytes (as the log
// shows them) and its size in bytes, from the runtime's log, which shows at
// most 4096 bytes of a text and then "...(<size> bytes)". An empty start
// when no page was given.
struct NavigatedPage
{
  std::string start;
  size_t bytes = 0;
};
inline NavigatedPage FindNavigatedPage(const std::string& log)
{
  NavigatedPage page;
  const std::string call = "CoreWebView2.NavigateToString(\"";
  const size_t at = log.find(call);
  if (at == std::string::npos)
    return page;
  // The text runs to the first quote without a backslash before it.
  size_t i = at + call.size();
  size_t shown = 0;
  for (; i < log.size() && log[i] != '"'; ++i, ++shown)
  {
    if (log[i] == '\\')
      ++i;
    if (shown < 64 && i < log.size())
      page.start += log[i];
  }
  const std::string cut = "\"...(";
  if (log.compare(i, cut.size(), cut) == 0)
    page.bytes = std::strtoull(log.c_str() + i + cut.size(), nullptr, 10);
  else
    page.bytes = shown;
  return page;
}

// What a host sees once the editor is attached and the messages pumped:
// the creation chain in order through to the embedded page handed to the web
// view as a string, the whole page (the built page.html, pagePath); then,
// after the page reports it loaded, the parameter values and the data
// messages sent to it. Clears the log at the end.
inline void ExpectEditorOpensThePage(const FakeRuntime& runtime, const std::filesystem::path& pagePath)
{
  const std::vector<std::string> lines = runtime.Lines();
  size_t at = 0;
  for (const char* step : {"CreateCoreWebView2EnvironmentWithOptions(", "deliver environment (0x00000000",
                           "Environment.CreateCoreWebView2Controller(", "deliver controller (0x00000000",
                           "Controller.get_CoreWebView2", "CoreWebView2.AddScriptToExecuteOnDocumentCreated(",
                           "CoreWebView2.add_WebMessageReceived", "CoreWebView2.NavigateToString("})
  {
    at = FindLine(lines, step, at);
    ASSERT_LT(at, lines.size()) << "no " << step << " in the runtime's log";
  }
  const NavigatedPage page = FindNavigatedPage(runtime.log());
  EXPECT_EQ(page.start.compare(0, 15, "<!DOCTYPE html>"), 0) << page.start;
  std::error_code ec;
  EXPECT_EQ(page.bytes, std::filesystem::file_size(pagePath, ec)) << "the page handed over is not the built page";

  runtime.clearLog();
  runtime.completeNavigation(TRUE);
  runtime.pump(0);
  const std::vector<std::string> loaded = runtime.Lines();
  EXPECT_LT(FindLine(loaded, "CoreWebView2.ExecuteScript(\"SPVFD("), loaded.size()) << "no parameter value sent";
  EXPECT_LT(FindLine(loaded, "CoreWebView2.ExecuteScript(\"SAMFD("), loaded.size()) << "no data message sent";
  runtime.clearLog();
}

} // namespace vzdeliver
