#pragma once
// The Windows web view: the editor's page in a WebView2 web view inside the
// host's window.
//
// Opening starts a chain of runtime callbacks on the UI thread's message
// loop: environment, then controller, then (with a core web view) settings,
// the page scripts of WebViewPageScripts.h, the event handlers, the bounds,
// and last the owner's OnWebViewCreated, which loads the page. Until then,
// and after the editor closes, page loads and scripts are dropped (Windows
// keeps no queue).
//
// Every handler of one opening holds a WebViewSession that closing the
// editor or destroying the web view cuts: a controller that arrives after
// that is closed at once, and late events and script completions call
// nobody. A failed environment or controller leaves the editor empty.
//
// What the page may do: it navigates only within the embedded page (the
// HTML string, or an address or file the plug-in loaded itself); a request
// for a new window opens http and https addresses in the system's browser
// and is always marked handled; each download has its own pair of progress
// and state handlers.
//
// Threads: every operation belongs to the UI thread (the thread that opened
// the web view, or created it before the first opening); a call from another
// thread is logged once and ignored. The runtime calls the handlers on the
// same thread.
#include "IWebView.h"
#include "WebView2Objects.h"

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <string>
#include <vector>

namespace iplug
{

// How the web view reaches the shell for new-window requests. Tests replace
// it; the default asks WinINet whether the machine is online and opens the
// address with ShellExecuteW ("open", SW_SHOWNORMAL).
struct WebViewShell
{
  bool (*isOnline)();
  // True when the shell took the address (ShellExecuteW answered above 32).
  bool (*openInBrowser)(HWND owner, const wchar_t* uri);
};
// Null puts the system's shell back. [UI thread]
void SetWebViewShell(const WebViewShell* shell);

class IWebViewImpl
{
public:
  explicit IWebViewImpl(IWebView* owner);
  ~IWebViewImpl();
  IWebViewImpl(const IWebViewImpl&) = delete;
  IWebViewImpl& operator=(const IWebViewImpl&) = delete;

  // --- Called by IWebView [UI thread] -----------------------------------------
  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale);
  void TearDownWebView();
  void SetWebViewHidden(bool hide);
  void LoadHtmlString(const char* html);
  void NavigateToUrl(const char* url);
  void LoadLocalFile(const char* fileName);
  void ReloadPage();
  void EvaluateJavaScript(const char* script, IWebView::CompletionFunc completion);
  void SetWebViewRect(float x, float y, float w, float h, float scale);
  void GetContentRoot(GrowString& out) const { out.Set(mContentRootPath.Get()); }
  // [any thread]
  bool OnUiThread() const { return GetCurrentThreadId() == mUiThread.load(); }

  // --- The creation chain (runtime callbacks) [UI thread] -------------------------
  void OnEnvironmentCreated(HRESULT errorCode, ICoreWebView2Environment* environment);
  void OnControllerCreated(HRESULT errorCode, ICoreWebView2Controller* controller);

  // --- Events (WebViewEvents.cpp) [UI thread] --------------------------------------
  void OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);
  void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);
  void OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);
  void OnDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args);
  void OnDownloadBytesReceived(ICoreWebView2DownloadOperation* download);
  void OnDownloadStateChanged(ICoreWebView2DownloadOperation* download);

  // --- State, for the owner and tests -----------------------------------------------
  // The place given to the controller: ceil(x * scale), ceil(y * scale),
  // ceil((x + w) * scale) + 1, ceil((y + h) * scale) + 1, in single
  // precision; values outside 32 bits are held at its limits, NaN counts as 0.
  static RECT BoundsOf(float x, float y, float w, float h, float scale);
  const RECT& GetBounds() const { return mBounds; }
  bool GetVisible() const { return mVisible; }
  HWND GetParentWindow() const { return mParentWindow; }
  bool HasController() const { return static_cast<bool>(mController); }
  bool HasCoreWebView() const { return static_cast<bool>(mCoreWebView); }
  int ActiveDownloads() const { return static_cast<int>(mDownloads.size()); }

private:
  // One download and its own two registrations.
  struct DownloadWatch
  {
    ComRef<ICoreWebView2DownloadOperation> operation;
    EventRegistrationToken mBytesReceivedChangedToken{};
    EventRegistrationToken mStateChangedToken{};
  };

  bool CheckThread(const char* what) const;
  // Cuts the handlers of the current opening off and starts a new session.
  void EndSession();
  void RegisterEventHandlers();
  void RemoveDownloadWatch(size_t index);
  void RemoveAllDownloadWatches();
  // True for the embedded page's own navigations (see the header comment).
  bool IsOwnNavigation(const std::wstring& uri) const;
  void Navigate(const std::wstring& uri);

  IWebView* mOwner;
  HWND mParentWindow = nullptr;
  ComRef<ICoreWebView2Controller> mController;
  ComRef<ICoreWebView2> mCoreWebView;
  ComRef<ICoreWebView2Environment> mEnvironment;
  EventRegistrationToken mWebMessageReceivedToken{};
  EventRegistrationToken mNavigationStartingToken{};
  EventRegistrationToken mNavigationCompletedToken{};
  EventRegistrationToken mNewWindowRequestedToken{};
  EventRegistrationToken mDownloadStartingToken{};
  std::vector<DownloadWatch> mDownloads;
  bool mVisible = true;
  GrowString mContentRootPath{128};
  RECT mBounds{0, 0, 0, 0};

  SessionLink mSession;
  std::wstring mNavigatedUrl; // the last address the plug-in itself loaded
  std::atomic<DWORD> mUiThread;
  mutable std::atomic<bool> mReportedOffThread{false};
};

} // namespace iplug
