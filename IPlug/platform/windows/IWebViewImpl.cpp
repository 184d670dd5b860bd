// The Windows web view: IWebView's operations, the creation chain and the
// page loading. The runtime's events are in WebViewEvents.cpp.
#include "IWebViewImpl.h"

#include "ConsoleLine.h"
#include "WebViewPageScripts.h"
#include "WebViewText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace iplug
{

// --- IWebView on Windows ------------------------------------------------------------

IWebView::IWebView(bool opaque, bool enableDevTools, const char* customUrlScheme)
    : mOpaque(opaque), mEnableDevTools(enableDevTools),
      mCustomUrlScheme(customUrlScheme ? customUrlScheme : ""), mImpl(new IWebViewImpl(this))
{
}

IWebView::~IWebView()
{
  // Closes a web view that is still open.
  delete mImpl;
}

void* IWebView::OpenWebView(void* parent, float x, float y, float w, float h, float scale)
{
  return mImpl->OpenWebView(parent, x, y, w, h, scale);
}

void IWebView::TearDownWebView()
{
  mImpl->TearDownWebView();
}

void IWebView::SetWebViewRect(float x, float y, float w, float h, float scale)
{
  mImpl->SetWebViewRect(x, y, w, h, scale);
}

void IWebView::SetWebViewHidden(bool hide)
{
  mImpl->SetWebViewHidden(hide);
}

void IWebView::EvaluateJavaScript(const char* script, CompletionFunc completion)
{
  mImpl->EvaluateJavaScript(script, std::move(completion));
}

void IWebView::LoadHtmlString(const char* html)
{
  mImpl->LoadHtmlString(html);
}

void IWebView::NavigateToUrl(const char* url)
{
  mImpl->NavigateToUrl(url);
}

void IWebView::LoadLocalFile(const char* fileName, const char* /*bundleId*/)
{
  mImpl->LoadLocalFile(fileName);
}

void IWebView::ReloadPage()
{
  mImpl->ReloadPage();
}

void IWebView::GetContentRoot(GrowString& out) const
{
  mImpl->GetContentRoot(out);
}

// False on Windows: a page load or script issued before OnWebViewCreated is dropped by
// IWebViewImpl, not held back for later.
bool IWebView::HoldsScriptsUntilReady() const
{
  return false;
}

bool IWebView::IsOnUiThread() const
{
  return mImpl->OnUiThread();
}

// True only on the UI thread while a core web view exists, which is from OnControllerCreated until
// TearDownWebView or destruction.
bool IWebView::AcceptsScripts() const
{
  return mImpl->OnUiThread() && mImpl->HasCoreWebView();
}

void IWebView::MakeDownloadPath(const char* fileName, GrowString& out)
{
  // The Desktop folder and the base name of what the runtime proposes, so a
  // download never chooses its own folder. No Desktop folder: no path, and
  // the runtime keeps its own.
  DesktopFolder(out);
  // An empty result from DesktopFolder leaves out empty, and an empty path is the signal that no
  // folder was found.
  if (out.GetLength() == 0)
    return;
  out.Append("\\");
  out.Append(DownloadBaseName(fileName).c_str());
}

// --- The implementation -----------------------------------------------------------------

namespace
{

// The virtual host name LoadLocalFile maps to the file's folder.
constexpr const char* kLocalFileHost = "plugin.local";
// Limit in UTF-16 units, including the terminator, for the user data folder handed to the runtime.
// A longer folder is passed as an empty string instead.
constexpr int kMaxUserDataFolderUnits = 4096;

// One edge of the bounds: ceil(value) plus extra, computed in double and clamped to the LONG
// range. NaN counts as 0 and an infinity lands on a limit. For example, value 164.2 with extra 1
// gives ceil 165 plus 1, which is 166.
LONG Edge(float value, int extra)
{
  if (std::isnan(value))
    value = 0.0f;
  const double edge = static_cast<double>(std::ceil(value)) + extra;
  if (edge <= static_cast<double>(std::numeric_limits<LONG>::min()))
    return std::numeric_limits<LONG>::min();
  if (edge >= static_cast<double>(std::numeric_limits<LONG>::max()))
    return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(edge);
}

} // namespace

// Worked example: x 10, y 20, w 100, h 50, scale 1.5 gives left 15, top 30, right ceil(165)+1 =
// 166 and bottom ceil(105)+1 = 106. The products are formed in float before Edge widens them.
RECT IWebViewImpl::BoundsOf(float x, float y, float w, float h, float scale)
{
  RECT r;
  r.left = Edge(x * scale, 0);
  r.top = Edge(y * scale, 0);
  r.right = Edge((x + w) * scale, 1);
  r.bottom = Edge((y + h) * scale, 1);
  return r;
}

// Until OpenWebView runs, the creating thread counts as the UI thread. The session points back at
// this object so that runtime handlers can reach it.
IWebViewImpl::IWebViewImpl(IWebView* owner)
    : mOwner(owner), mSession(std::make_shared<WebViewSession>()), mUiThread(GetCurrentThreadId())
{
  mSession->impl = this;
}

// The session is cut first, so a handler the runtime calls after this object is gone finds a null
// impl. Download watches are removed before the controller closes.
IWebViewImpl::~IWebViewImpl()
{
  mSession->impl = nullptr;
  RemoveAllDownloadWatches();
  if (mController)
    mController->Close();
  mController.Reset();
  mCoreWebView.Reset();
  mEnvironment.Reset();
}

// mReportedOffThread is only ever set here, so the first off-thread call of this object's life is
// logged and every later one is ignored silently.
bool IWebViewImpl::CheckThread(const char* what) const
{
  if (OnUiThread())
    return true;
  if (!mReportedOffThread.exchange(true))
    ConsoleLine("IWebView: %s called off the UI thread; ignored", what);
  return false;
}

// Handlers already created still hold the old session through their SessionLink copies and now see
// a null impl. The fresh session serves the next opening.
void IWebViewImpl::EndSession()
{
  mSession->impl = nullptr;
  mSession = std::make_shared<WebViewSession>();
  mSession->impl = this;
}

void* IWebViewImpl::OpenWebView(void* parent, float x, float y, float w, float h, float scale)
{
  // The thread that opens the editor is the host's UI thread.
  mUiThread.store(GetCurrentThreadId());
  mParentWindow = static_cast<HWND>(parent);
  // The bounds are stored even before a controller exists; OnControllerCreated applies them at the
  // end of the creation chain.
  mBounds = BoundsOf(x, y, w, h, scale);
  // When a controller remains from an earlier opening, it is moved at once. The chain below still
  // runs, and OnControllerCreated closes the old controller when a different one arrives.
  if (mController)
    mController->SetBoundsAndZoomFactor(mBounds, 1.0);

  GrowString folder;
  WebViewCacheFolder(folder);
  std::wstring userDataFolder = ToUtf16(folder.Get());
  // The + 1 counts the terminator against the limit.
  if (userDataFolder.size() + 1 > static_cast<size_t>(kMaxUserDataFolderUnits))
    userDataFolder.clear();

  ComRef<EnvironmentOptions> options;
  *options.Receive() = new EnvironmentOptions();
  options->put_AllowSingleSignOnUsingOSPrimaryAccount(FALSE);
  // Query yields nothing on a runtime that lacks the newer options interfaces; those options are
  // then skipped, not treated as errors.
  if (auto options2 = options.Query<ICoreWebView2EnvironmentOptions2>())
    options2->put_ExclusiveUserDataFolderAccess(FALSE);
  if (auto options3 = options.Query<ICoreWebView2EnvironmentOptions3>())
    options3->put_IsCustomCrashReportingEnabled(FALSE);

  const CreateEnvironmentFunc createEnvironment = LoadEnvironmentFactory();
  if (!createEnvironment)
  {
    ConsoleLine("IWebView: WebView2Loader.dll not found beside the plug-in; the editor stays empty");
    // The parent window is returned even on failure, so the editor keeps its window while showing
    // no page.
    return mParentWindow;
  }
  // A copy of the current session is taken. If TearDownWebView or the destructor runs before the
  // callback arrives, session->impl is null and nothing is called.
  SessionLink session = mSession;
  auto handler = MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      "IWebView: environment handler failed",
      [session](HRESULT errorCode, ICoreWebView2Environment* environment)
      {
        if (session->impl)
          session->impl->OnEnvironmentCreated(errorCode, environment);
      });
  const HRESULT hr = createEnvironment(nullptr, userDataFolder.c_str(), options.Get(), handler.Get());
  // Only a synchronous failure is logged here; an asynchronous failure comes to
  // OnEnvironmentCreated as errorCode.
  if (FAILED(hr))
    ConsoleLine("IWebView: the WebView2 environment could not be started (0x%08lx)",
                static_cast<unsigned long>(hr));
  return mParentWindow;
}

void IWebViewImpl::OnEnvironmentCreated(HRESULT errorCode, ICoreWebView2Environment* environment)
{
  if (FAILED(errorCode) || !environment)
  {
    // Nothing to build a web view with: the editor stays empty.
    ConsoleLine("IWebView: no WebView2 environment (0x%08lx)", static_cast<unsigned long>(errorCode));
    return;
  }
  // The environment is kept so that TearDownWebView and the destructor release it.
  mEnvironment.Set(environment);
  SessionLink session = mSession;
  auto handler = MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      "IWebView: controller handler failed",
      [session](HRESULT code, ICoreWebView2Controller* controller)
      {
        if (session->impl)
          session->impl->OnControllerCreated(code, controller);
        else if (controller)
          controller->Close(); // the editor closed meanwhile
      });
  mEnvironment->CreateCoreWebView2Controller(mParentWindow, handler.Get());
}

// errorCode is not examined: a null controller keeps the objects held now, and without a core web
// view the chain stops at the check below.
void IWebViewImpl::OnControllerCreated(HRESULT /*errorCode*/, ICoreWebView2Controller* controller)
{
  if (controller)
  {
    // A second opening without a close in between: one web view stays.
    if (mController && mController.Get() != controller)
    {
      RemoveAllDownloadWatches();
      mController->Close();
    }
    mController.Set(controller);
    // Cleared first, so the check below sees only what this controller hands over.
    mCoreWebView.Reset();
    mController->get_CoreWebView2(mCoreWebView.Receive());
  }
  if (!mCoreWebView)
    return;

  // Applies a SetWebViewHidden call that arrived before the controller existed.
  mController->put_IsVisible(mVisible ? TRUE : FALSE);

  ComRef<ICoreWebView2Settings> settings;
  mCoreWebView->get_Settings(settings.Receive());
  if (settings)
  {
    const BOOL devTools = mOwner->DevToolsEnabled() ? TRUE : FALSE;
    settings->put_IsScriptEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    // The default context menus and the developer tools both follow the owner's dev-tools flag.
    settings->put_AreDefaultContextMenusEnabled(devTools);
    settings->put_AreDevToolsEnabled(devTools);
  }

  // The page scripts are registered before the event handlers and before OnWebViewCreated loads a
  // page, so they run in the first document. Their completion results are ignored.
  for (const char* script : webview_scripts::kDocumentCreated)
  {
    auto done = MakeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        "IWebView: script registration handler failed", [](HRESULT, LPCWSTR) {});
    mCoreWebView->AddScriptToExecuteOnDocumentCreated(ToUtf16(script).c_str(), done.Get());
  }

  RegisterEventHandlers();

  // A transparent background needs ICoreWebView2Controller2; the colour {0, 0, 0, 0} has alpha
  // zero.
  if (!mOwner->IsOpaque())
  {
    if (auto controller2 = mController.Query<ICoreWebView2Controller2>())
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    else
      ConsoleLine("IWebView: this WebView2 runtime cannot make the background transparent");
  }

  mController->put_Bounds(mBounds);
  // RunCatching keeps an exception thrown by the owner from leaving the runtime's callback.
  RunCatching("IWebView: OnWebViewCreated failed", [this] { mOwner->OnWebViewCreated(); });
}

void IWebViewImpl::TearDownWebView()
{
  if (!CheckThread("TearDownWebView"))
    return;
  // Handlers of this opening call nobody from now on, also those of a
  // creation still under way.
  EndSession();
  RemoveAllDownloadWatches();
  if (mController)
    mController->Close();
  mController.Reset();
  mCoreWebView.Reset();
  mEnvironment.Reset();
}

void IWebViewImpl::SetWebViewHidden(bool hide)
{
  if (!CheckThread("SetWebViewHidden"))
    return;
  // With a controller, only the controller's visibility changes and mVisible keeps its old value.
  // Without one, the value waits in mVisible for OnControllerCreated.
  if (mController)
    mController->put_IsVisible(hide ? FALSE : TRUE);
  else
    mVisible = !hide;
}

void IWebViewImpl::LoadHtmlString(const char* html)
{
  if (!CheckThread("LoadHtmlString") || !mCoreWebView)
    return;
  mCoreWebView->NavigateToString(ToUtf16(html).c_str());
}

// The address is recorded before navigating so that IsOwnNavigation accepts this navigation when
// it starts. Callers have checked mCoreWebView.
void IWebViewImpl::Navigate(const std::wstring& uri)
{
  mNavigatedUrl = uri;
  mCoreWebView->Navigate(uri.c_str());
}

void IWebViewImpl::NavigateToUrl(const char* url)
{
  if (!CheckThread("NavigateToUrl") || !mCoreWebView)
    return;
  Navigate(ToUtf16(url));
}

void IWebViewImpl::LoadLocalFile(const char* fileName)
{
  if (!CheckThread("LoadLocalFile") || !mCoreWebView)
    return;
  const std::string name = fileName ? fileName : "";
  // The folder: up to the last separator found after the first character.
  const size_t separator = name.find_last_of("\\/");
  const bool hasFolder = separator != std::string::npos && separator > 0;
  const std::string folder = hasFolder ? name.substr(0, separator) : std::string();
  const std::string file = separator == std::string::npos ? name : name.substr(separator + 1);

  if (auto core3 = mCoreWebView.Query<ICoreWebView2_3>())
    core3->SetVirtualHostNameToFolderMapping(ToUtf16(kLocalFileHost).c_str(), ToUtf16(folder.c_str()).c_str(),
                                             COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
  mContentRootPath.Set(folder.c_str());

  GrowString url;
  url.PrintF(2048, "https://%s/%s", kLocalFileHost, file.c_str());
  Navigate(ToUtf16(url.Get()));
}

void IWebViewImpl::ReloadPage()
{
  if (!CheckThread("ReloadPage") || !mCoreWebView)
    return;
  mCoreWebView->Reload();
}

// The completion receives the runtime's result string converted to UTF-8. It is never called when
// the script is dropped or when the session ended before the result arrived.
void IWebViewImpl::EvaluateJavaScript(const char* script, IWebView::CompletionFunc completion)
{
  if (!CheckThread("EvaluateJavaScript") || !mCoreWebView || !script)
    return; // dropped; the completion is never called
  SessionLink session = mSession;
  auto handler = MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
      "IWebView: script completion failed",
      [session, completion = std::move(completion)](HRESULT, LPCWSTR result)
      {
        // After the editor closed, the completion's owner may be gone.
        if (!session->impl || !result || !completion)
          return;
        GrowString text;
        Utf16ToUtf8(text, result);
        completion(text.Get());
      });
  mCoreWebView->ExecuteScript(ToUtf16(script).c_str(), handler.Get());
}

// The zoom factor stays 1.0 because BoundsOf has already applied scale to the pixel bounds.
void IWebViewImpl::SetWebViewRect(float x, float y, float w, float h, float scale)
{
  if (!CheckThread("SetWebViewRect"))
    return;
  mBounds = BoundsOf(x, y, w, h, scale);
  if (mController)
    mController->SetBoundsAndZoomFactor(mBounds, 1.0);
}

} // namespace iplug
