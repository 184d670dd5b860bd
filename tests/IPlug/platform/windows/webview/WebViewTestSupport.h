/*
 * Gives the web view tests their shared fixture and recorders. A test opens a RecordingWebView on
 * a real parent window, and the fake runtime's events come back through its overrides into its
 * calls list. Space keys the view forwards land in ParentKeyDowns through the parent's window
 * procedure. Requests to open addresses go through kTestShell into the Shell record. Both records
 * are function-local statics that outlive each test, so SetUp resets them. TearDown destroys the
 * view and pumps the fake before counting what is left alive.
 */
#pragma once
// The Windows web view against the fake WebView2 runtime: an owner that
// records its callbacks, a real parent window that records the key-downs
// posted to it, a shell that records what it is asked to open, and a fixture
// that checks after every test that nothing is left alive (runtime objects,
// handler references the runtime holds, our handler objects).
#include "FakeWebView2Runtime.h"
#include "IWebViewImpl.h"
#include "WebView2Objects.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace webview_test
{

// An owner that logs each callback it gets as one line in calls, so a test can compare the exact
// order and wording.
class RecordingWebView : public iplug::IWebView
{
public:
  explicit RecordingWebView(bool opaque = true, bool devTools = false) : IWebView(opaque, devTools, "") {}

  std::vector<std::string> calls;
  std::string logAtCreated; // the runtime's call log when OnWebViewCreated ran
  // A null pageHtml leaves the web view with no page loaded after creation.
  const char* pageHtml = "<p>page</p>";
  bool allowNavigation = true;
  bool acceptDownloads = false;
  bool throwFromCallbacks = false;

  void OnWebViewCreated() override
  {
    calls.push_back("OnWebViewCreated");
    // Taken before LoadHtmlString, so the snapshot shows only the creation calls and not the page
    // load.
    logAtCreated = FakeWebView2_Log();
    if (pageHtml)
      LoadHtmlString(pageHtml);
  }
  void OnWebContentLoaded() override { Record("OnWebContentLoaded"); }
  void OnPageMessage(const char* json) override { Record(std::string("OnPageMessage ") + json); }
  bool AllowNavigation(const char* url) override
  {
    Record(std::string("AllowNavigation ") + url);
    return allowNavigation;
  }
  bool ShouldDownloadMimeType(const char* mimeType) override
  {
    Record(std::string("ShouldDownloadMimeType ") + mimeType);
    return acceptDownloads;
  }
  void MakeDownloadPath(const char* fileName, iplug::GrowString& out) override
  {
    // Pushed directly rather than through Record, so this call never throws, even when
    // throwFromCallbacks is set.
    calls.push_back(std::string("MakeDownloadPath ") + fileName);
    IWebView::MakeDownloadPath(fileName, out);
  }
  void OnDownloadFinished(const char* path) override { Record(std::string("OnDownloadFinished ") + path); }
  void OnDownloadFailed(const char* path) override { Record(std::string("OnDownloadFailed ") + path); }
  void OnDownloadProgress(int64_t received, int64_t total) override
  {
    Record("OnDownloadProgress " + std::to_string(received) + " " + std::to_string(total));
  }

private:
  // Appends before throwing, so a callback that fails on purpose still counts as made in calls.
  void Record(const std::string& call)
  {
    calls.push_back(call);
    if (throwFromCallbacks)
      throw std::runtime_error("owner failed on purpose");
  }
};

struct KeyDown
{
  WPARAM key;
  LPARAM flags;
};

// Shared by every test and never cleared here; SetUp and the tests clear it themselves.
inline std::vector<KeyDown>& ParentKeyDowns()
{
  static std::vector<KeyDown> keys;
  return keys;
}

// Stores each WM_KEYDOWN's wParam as key and lParam as flags and reports it handled; every other
// message gets the default handling.
inline LRESULT CALLBACK ParentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_KEYDOWN)
  {
    ParentKeyDowns().push_back({wParam, lParam});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// What the test shell was asked to do.
struct ShellRecord
{
  bool online = true;
  bool opens = true;
  std::vector<std::wstring> opened;
  std::vector<HWND> owners;
};

inline ShellRecord& Shell()
{
  static ShellRecord record;
  return record;
}

// The first function reports whether the shell is online. The second records the URI and the owner
// window, then returns opens, which lets a test make the shell fail.
inline const iplug::WebViewShell kTestShell = {[] { return Shell().online; },
                                               [](HWND owner, const wchar_t* uri)
                                               {
                                                 Shell().opened.push_back(uri);
                                                 Shell().owners.push_back(owner);
                                                 return Shell().opens;
                                               }};

// The log's quoting of a text: between double quotes, \ and " escaped.
inline std::string Quoted(const std::string& text)
{
  // For example, C:\d becomes "C:\\d" with the quotes included.
  std::string out = "\"";
  for (char c : text)
  {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// A final newline adds no empty line, and an empty text gives an empty vector.
inline std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

inline std::vector<std::string> LogLines()
{
  return Lines(FakeWebView2_Log());
}

// Matches whole lines only, so a line that merely contains the text does not count.
inline bool LogHas(const std::string& line)
{
  for (const std::string& l : LogLines())
    if (l == line)
      return true;
  return false;
}

inline int Count(const std::vector<std::string>& calls, const std::string& call)
{
  int n = 0;
  for (const std::string& c : calls)
    n += c == call ? 1 : 0;
  return n;
}

class WebViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Everything that outlives a test is reset before a new parent window is made.
    FakeWebView2_Reset(nullptr);
    ParentKeyDowns().clear();
    Shell() = ShellRecord();
    iplug::SetWebViewShell(&kTestShell);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ParentWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VzWebViewTestParent";
    RegisterClassW(&windowClass); // fails harmlessly after the first test
    parent = CreateWindowExW(0, windowClass.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
  }

  void TearDown() override
  {
    // Destroying the view queues work in the fake runtime; pumping first lets that work run before
    // the leak counts.
    view.reset();
    FakeWebView2_Pump(0);
    EXPECT_EQ(FakeWebView2_LiveObjects(), 0) << "runtime objects left alive";
    EXPECT_EQ(FakeWebView2_HeldHandlers(), 0) << "handlers still registered";
    EXPECT_EQ(iplug::LiveWebViewHandlerObjects(), 0) << "handler objects leaked";
    for (const std::string& line : LogLines())
      EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    iplug::SetWebViewShell(nullptr);
    DestroyWindow(parent);
  }

  RecordingWebView& Make(bool opaque = true, bool devTools = false)
  {
    // Replaces any earlier view, destroying it.
    view = std::make_unique<RecordingWebView>(opaque, devTools);
    return *view;
  }

  // Opens at 800 x 600, delivers the whole creation chain and clears the log.
  RecordingWebView& OpenFully(bool opaque = true)
  {
    // Reuses the current view if there is one; a test that resets view gets a fresh one here.
    RecordingWebView& v = view ? *view : Make(opaque);
    v.OpenWebView(parent, 0, 0, 800, 600, 1.0f);
    FakeWebView2_Pump(0);
    FakeWebView2_ClearLog();
    v.calls.clear();
    return v;
  }

  // Requires view to be set.
  iplug::IWebViewImpl& Impl() { return *view->GetWebViewImpl(); }

  std::string ParentText() const
  {
    char text[64];
    // Formats the window handle as hex, for example parent=0x1a2b.
    std::snprintf(text, sizeof text, "parent=0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
    return text;
  }

  HWND parent = nullptr;
  std::unique_ptr<RecordingWebView> view;
};

} // namespace webview_test
