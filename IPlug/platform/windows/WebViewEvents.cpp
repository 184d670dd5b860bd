// The runtime's events: page messages, navigation, new windows and
// downloads. Each handler turns the runtime's texts into UTF-8 and calls one
// IWebView callback of the owner; all of them answer the runtime S_OK.
#include "IWebViewImpl.h"

#include "PlatformServices.h"
#include "WebViewText.h"

#include <wininet.h>

#include <cstring>

namespace iplug
{

// --- The shell -------------------------------------------------------------------------

namespace
{

// Only the connected result is used; the flags are ignored.
bool SystemIsOnline()
{
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool SystemOpenInBrowser(HWND owner, const wchar_t* uri)
{
  const HINSTANCE result = ShellExecuteW(owner, L"open", uri, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a value above 32 on success and a smaller error code otherwise.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

const WebViewShell kSystemShell = {&SystemIsOnline, &SystemOpenInBrowser};
// The shell in use; SetWebViewShell swaps it, and null restores the system one.
const WebViewShell* gShell = &kSystemShell;

// The JSON form of the string kp32, as the runtime hands it over.
constexpr const char* kSpaceKeyMessage = "\"kp32\"";

} // namespace

void SetWebViewShell(const WebViewShell* shell)
{
  gShell = shell ? shell : &kSystemShell;
}

// --- Registration -------------------------------------------------------------------------

void IWebViewImpl::RegisterEventHandlers()
{
  // Each handler captures a copy of the shared session link instead of this. Once the session's
  // impl is cleared, a late event finds null and does nothing or refuses, so no handler reaches a
  // destroyed IWebViewImpl.
  SessionLink session = mSession;
  auto webMessage = MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
      "IWebView: page message failed",
      [session](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args)
      {
        if (session->impl && args)
          session->impl->OnWebMessageReceived(args);
      });
  // The runtime keeps its own reference through add_; the local ComRef releases the creator's
  // reference at scope end, and the token is kept for removal.
  mCoreWebView->add_WebMessageReceived(webMessage.Get(), &mWebMessageReceivedToken);

  auto navigationStarting = MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
      "IWebView: navigation check failed",
      [session](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
      {
        if (!args)
          return;
        // With no impl, navigation is cancelled rather than allowed.
        if (session->impl)
          session->impl->OnNavigationStarting(args);
        else
          args->put_Cancel(TRUE); // the editor has closed: the page goes nowhere
      });
  mCoreWebView->add_NavigationStarting(navigationStarting.Get(), &mNavigationStartingToken);

  auto navigationCompleted = MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
      "IWebView: page load notice failed",
      [session](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args)
      {
        if (session->impl && args)
          session->impl->OnNavigationCompleted(args);
      });
  mCoreWebView->add_NavigationCompleted(navigationCompleted.Get(), &mNavigationCompletedToken);

  auto newWindow = MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
      "IWebView: new-window request failed",
      [session](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
      {
        if (!args)
          return;
        if (session->impl)
          session->impl->OnNewWindowRequested(args);
        else
          args->put_Handled(TRUE); // no window of the runtime's own
      });
  mCoreWebView->add_NewWindowRequested(newWindow.Get(), &mNewWindowRequestedToken);

  // Downloads need ICoreWebView2_4; without it no download handler is registered.
  if (auto core4 = mCoreWebView.Query<ICoreWebView2_4>())
  {
    auto downloadStarting = MakeHandler<ICoreWebView2DownloadStartingEventHandler>(
        "IWebView: download start failed",
        [session](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args)
        {
          if (!args)
            return;
          if (session->impl)
            session->impl->OnDownloadStarting(args);
          else
          {
            // Without an impl, a download is both marked handled and cancelled.
            args->put_Handled(TRUE);
            args->put_Cancel(TRUE);
          }
        });
    core4->add_DownloadStarting(downloadStarting.Get(), &mDownloadStartingToken);
  }
}

// --- Page messages --------------------------------------------------------------------------

void IWebViewImpl::OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args)
{
  CoTaskText json;
  // The JSON form is used, so the page's plain string kp32 arrives in quotes and an object message
  // arrives as its JSON text.
  args->get_WebMessageAsJson(json.Receive());
  const std::string text = json.Utf8();
  if (text == kSpaceKeyMessage)
  {
    // The page's space key, for the host (its transport, say).
    PostSpaceKeyDown(mParentWindow);
    return;
  }
  mOwner->OnPageMessage(text.c_str());
}

// --- Navigation ---------------------------------------------------------------------------------

bool IWebViewImpl::IsOwnNavigation(const std::wstring& uri) const
{
  // The HTML string loads as about:blank or as a data: address; both are
  // the embedded page. Addresses the plug-in loaded itself count too.
  if (uri == L"about:blank")
    return true;
  // A case-insensitive prefix test, so "DATA:text/html,..." counts too.
  if (uri.size() >= 5 && _wcsnicmp(uri.c_str(), L"data:", 5) == 0)
    return true;
  // An empty mNavigatedUrl never matches, so an empty address does not pass as the page's own.
  return !mNavigatedUrl.empty() && uri == mNavigatedUrl;
}

void IWebViewImpl::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args)
{
  CoTaskText uri;
  args->get_Uri(uri.Receive());
  const std::wstring address = uri.Get() ? uri.Get() : L"";
  const std::string utf8 = uri.Utf8();
  bool allow = false; // an owner that fails to answer refuses
  // Addresses not the page's own are cancelled without asking the owner; own ones pass only if
  // AllowNavigation answers true without throwing.
  if (IsOwnNavigation(address))
    RunCatching("IWebView: AllowNavigation failed", [&] { allow = mOwner->AllowNavigation(utf8.c_str()); });
  if (!allow)
    args->put_Cancel(TRUE);
}

void IWebViewImpl::OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args)
{
  BOOL success = FALSE;
  // If the getter fails, success stays FALSE and the owner is not told.
  args->get_IsSuccess(&success);
  if (success)
    mOwner->OnWebContentLoaded();
}

void IWebViewImpl::OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args)
{
  // The runtime never opens a window of its own for the page.
  args->put_Handled(TRUE);
  // The URI comes from the second args interface; without it, or while offline, the request ends
  // handled with nothing opened.
  ComRef<ICoreWebView2NewWindowRequestedEventArgs2> args2;
  args->QueryInterface(__uuidof(ICoreWebView2NewWindowRequestedEventArgs2),
                       reinterpret_cast<void**>(args2.Receive()));
  if (!args2 || !gShell->isOnline())
    return;
  CoTaskText uri;
  args2->get_Uri(uri.Receive());
  // Only addresses IsWebAddress accepts go to the browser.
  if (IsWebAddress(uri.Get()))
    gShell->openInBrowser(mParentWindow, uri.Get());
}

// --- Downloads ---------------------------------------------------------------------------------------

void IWebViewImpl::OnDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args)
{
  // Set before anything else, so every return below leaves the download handled.
  args->put_Handled(TRUE);
  ComRef<ICoreWebView2DownloadOperation> download;
  args->get_DownloadOperation(download.Receive());
  if (!download)
    return;
  CoTaskText mimeType;
  download->get_MimeType(mimeType.Receive());
  bool accept = false; // an owner that fails to answer refuses
  RunCatching("IWebView: ShouldDownloadMimeType failed",
              [&] { accept = mOwner->ShouldDownloadMimeType(mimeType.Utf8().c_str()); });
  // A refused download is cancelled, but the steps below still run for it.
  if (!accept)
    args->put_Cancel(TRUE);

  CoTaskText proposed;
  args->get_ResultFilePath(proposed.Receive());
  GrowString path;
  bool made = false; // a failed owner leaves the runtime's own path
  RunCatching("IWebView: MakeDownloadPath failed",
              [&]
              {
                mOwner->MakeDownloadPath(proposed.Utf8().c_str(), path);
                made = true;
              });
  // An empty path or a throwing MakeDownloadPath leaves the runtime's proposed path.
  if (made && path.GetLength() > 0)
    args->put_ResultFilePath(ToUtf16(path.Get()).c_str());

  // This download's own handlers: another download starting meanwhile has
  // its own pair, so each ends its own.
  SessionLink session = mSession;
  DownloadWatch watch;
  // The watch holds its own reference on the operation, so the remove calls in RemoveDownloadWatch
  // can still reach it.
  watch.operation.Set(download.Get());
  auto bytes = MakeHandler<ICoreWebView2BytesReceivedChangedEventHandler>(
      "IWebView: download progress failed",
      [session](ICoreWebView2DownloadOperation* sender, IUnknown*)
      {
        if (session->impl && sender)
          session->impl->OnDownloadBytesReceived(sender);
      });
  download->add_BytesReceivedChanged(bytes.Get(), &watch.mBytesReceivedChangedToken);
  auto state = MakeHandler<ICoreWebView2StateChangedEventHandler>(
      "IWebView: download state failed",
      [session](ICoreWebView2DownloadOperation* sender, IUnknown*)
      {
        if (session->impl && sender)
          session->impl->OnDownloadStateChanged(sender);
      });
  download->add_StateChanged(state.Get(), &watch.mStateChangedToken);
  // The tokens were written into watch before this move; ComRef is move-only, so the reference
  // moves into mDownloads with it.
  mDownloads.push_back(std::move(watch));
}

void IWebViewImpl::OnDownloadBytesReceived(ICoreWebView2DownloadOperation* download)
{
  INT64 received = 0;
  INT64 total = 0;
  // Either value stays 0 if its getter fails.
  download->get_BytesReceived(&received);
  download->get_TotalBytesToReceive(&total);
  mOwner->OnDownloadProgress(received, total);
}

void IWebViewImpl::OnDownloadStateChanged(ICoreWebView2DownloadOperation* download)
{
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  download->get_State(&state);
  // Only the interrupted and completed states end a download; any other state returns here.
  if (state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && state != COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED)
    return;
  // The watch is found by operation pointer and unhooked before the owner is told.
  for (size_t i = 0; i < mDownloads.size(); ++i)
    if (mDownloads[i].operation.Get() == download)
    {
      RemoveDownloadWatch(i);
      break;
    }
  CoTaskText path;
  download->get_ResultFilePath(path.Receive());
  const std::string utf8 = path.Utf8();
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED)
    mOwner->OnDownloadFinished(utf8.c_str());
  else
    mOwner->OnDownloadFailed(utf8.c_str());
}

void IWebViewImpl::RemoveDownloadWatch(size_t index)
{
  // Moved out and erased first; the local watch's ComRef keeps the operation alive for the remove
  // calls and releases it at scope end.
  DownloadWatch watch = std::move(mDownloads[index]);
  mDownloads.erase(mDownloads.begin() + static_cast<std::ptrdiff_t>(index));
  watch.operation->remove_BytesReceivedChanged(watch.mBytesReceivedChangedToken);
  watch.operation->remove_StateChanged(watch.mStateChangedToken);
}

void IWebViewImpl::RemoveAllDownloadWatches()
{
  // Removing from the back means no erase shifts another element.
  while (!mDownloads.empty())
    RemoveDownloadWatch(mDownloads.size() - 1);
}

} // namespace iplug
