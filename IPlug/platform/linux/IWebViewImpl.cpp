/*
 * IWebView forwards each public call to an IWebViewImpl that it creates in its constructor and
 * deletes in its destructor. The impl has no browser behind it. It records HTML strings, scripts,
 * navigations and reloads, or passes scripts and HTML to listeners when these are set. It also
 * lets a test play the page: end a load, or post a message. Every impl operation first checks the
 * calling thread, and a call from any other thread is counted and ignored. The flavour decides
 * which handle OpenWebView returns, whether scripts are dropped while a page is loading, and which
 * owner callbacks fire.
 */
#include "IWebViewImpl.h"

#include "CallbackGuard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace iplug
{

// --- IWebView on the headless platform ---------------------------------------

IWebView::IWebView(bool opaque, bool enableDevTools, const char* customUrlScheme)
    : mOpaque(opaque), mEnableDevTools(enableDevTools),
      mCustomUrlScheme(customUrlScheme ? customUrlScheme : ""), mImpl(new IWebViewImpl(*this))
{
}

IWebView::~IWebView()
{
  // TearDownWebView is thread-checked. When the destructor runs off the UI thread, the teardown is
  // only counted, but the impl is still deleted on the next line.
  mImpl->TearDownWebView();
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

void IWebView::EvaluateJavaScript(const char* script, CompletionFunc completion)
{
  mImpl->EvaluateJavaScript(script, completion);
}

void IWebView::LoadHtmlString(const char* html)
{
  mImpl->LoadHtmlString(html);
}

void IWebView::SetWebViewHidden(bool hide)
{
  mImpl->SetWebViewHidden(hide);
}

void IWebView::NavigateToUrl(const char* url)
{
  mImpl->NavigateToUrl(url);
}

void IWebView::LoadLocalFile(const char* fileName, const char*)
{
  mImpl->LoadLocalFile(fileName);
}

void IWebView::ReloadPage()
{
  mImpl->ReloadPage();
}

void IWebView::GetContentRoot(GrowString& out) const
{
  out.Set(mImpl->GetContentRoot().c_str());
}

bool IWebView::IsOnUiThread() const
{
  return mImpl->OnUiThread();
}

bool IWebView::HoldsScriptsUntilReady() const
{
  // Only the macOS flavour drops scripts while a page is loading (see AcceptsScripts), so only
  // that flavour reports holding them.
  return mImpl->GetFlavour() == headless::Flavour::kMacOS;
}

bool IWebView::AcceptsScripts() const
{
  return mImpl->AcceptsScripts();
}

void IWebView::MakeDownloadPath(const char* fileName, GrowString& out)
{
  // Only the base name of what the page offers is used, so a download can
  // never choose its own folder.
  const char* base = fileName ? fileName : "";
  // Both separators are stripped in turn. For example, "a/b\\c.txt" becomes "b\\c.txt" after the
  // slash and "c.txt" after the backslash, giving "/tmp/c.txt".
  if (const char* slash = std::strrchr(base, '/'))
    base = slash + 1;
  if (const char* backslash = std::strrchr(base, '\\'))
    base = backslash + 1;
  // An empty name, ".", "..", or a name ending in a separator all become "/tmp/download".
  if (!base[0] || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
    base = "download";
  out.PrintF(4096, "/tmp/%s", base);
}

// --- The recording implementation --------------------------------------------

IWebViewImpl::IWebViewImpl(IWebView& owner)
    : mOwner(owner), mFlavour(headless::GetFlavour()), mUiThread(std::this_thread::get_id())
{
}

bool IWebViewImpl::CheckThread(const char* what)
{
  if (OnUiThread())
    return true;
  // fetch_add returns the value before the increment. So only the first off-thread call is logged,
  // while every such call is counted.
  if (mOffThreadCalls.fetch_add(1) == 0)
    std::fprintf(stderr, "IWebView: %s called off the UI thread; ignored\n", what);
  return false;
}

void* IWebViewImpl::OpenWebView(void* parent, float x, float y, float w, float h, float scale)
{
  if (!CheckThread("OpenWebView"))
    return nullptr;
  mParent = parent;
  // The rect is stored before mHasView is set, so the view already has its size when
  // OnWebViewCreated runs.
  SetWebViewRect(x, y, w, h, scale);
  mHasView = true;
  mLoading = false;
  ++mOpenCount;
  // The headless view exists at once; both platforms report it on the UI
  // thread before any page is loaded.
  RunCatching(
      "IWebView: OnWebViewCreated threw", [this] { mOwner.OnWebViewCreated(); }, stderr);
  // The Windows flavour hands back the parent handle itself. The other flavour returns the impl's
  // own address as the view handle.
  return mFlavour == headless::Flavour::kWindows ? parent : static_cast<void*>(this);
}

void IWebViewImpl::TearDownWebView()
{
  if (!CheckThread("TearDownWebView"))
    return;
  mHasView = false;
  mLoading = false;
  mParent = nullptr;
}

void IWebViewImpl::SetWebViewRect(float x, float y, float w, float h, float scale)
{
  if (!CheckThread("SetWebViewRect"))
    return;
  // Position and size are stored in scaled pixels, and the size is rounded up. For example, x=10,
  // w=100.5 at scale 1.5 give x=15 and w=ceil(150.75)=151.
  mRect = Rect{x * scale, y * scale, std::ceil(w * scale), std::ceil(h * scale), scale};
}

void IWebViewImpl::EvaluateJavaScript(const char* script, const IWebView::CompletionFunc&)
{
  if (!CheckThread("EvaluateJavaScript"))
    return;
  // A script is dropped and counted when there is no view, when a macOS-flavour page is loading,
  // or when the script is null. The completion is never called.
  if (!AcceptsScripts() || !script)
  {
    ++mDroppedScripts;
    return;
  }
  // The headless view has no page to run scripts in: completions are not called.
  if (mScriptListener)
    mScriptListener(script);
  else
    mScripts.emplace_back(script);
}

void IWebViewImpl::LoadHtmlString(const char* html)
{
  // HTML sent without a view is dropped silently; unlike scripts, it is not counted.
  if (!CheckThread("LoadHtmlString") || !mHasView || !html)
    return;
  mLoading = true;
  if (mHtmlListener)
    mHtmlListener(html);
  else
    mHtml.emplace_back(html);
}

void IWebViewImpl::SetWebViewHidden(bool hide)
{
  if (CheckThread("SetWebViewHidden"))
    mHidden = hide;
}

void IWebViewImpl::NavigateToUrl(const char* url)
{
  if (!CheckThread("NavigateToUrl") || !mHasView || !url)
    return;
  mNavigations.emplace_back(url);
  mLoading = true;
}

void IWebViewImpl::LoadLocalFile(const char* fileName)
{
  if (!CheckThread("LoadLocalFile") || !mHasView || !fileName)
    return;
  const std::string path(fileName);
  const size_t slash = path.find_last_of('/');
  // For example, "/a/b/index.html" gives the root "/a/b". Both "index.html" (no slash) and
  // "/index.html" (slash at 0) give an empty root.
  mContentRoot = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  mNavigations.push_back("file:" + path);
  mLoading = true;
}

void IWebViewImpl::ReloadPage()
{
  if (!CheckThread("ReloadPage") || !mHasView)
    return;
  ++mReloads;
  mLoading = true;
}

// Only the records and counters are cleared. The view state, mOpenCount and mOffThreadCalls are
// kept, and no thread check is made.
void IWebViewImpl::ClearRecords()
{
  mScripts.clear();
  mHtml.clear();
  mNavigations.clear();
  mReloads = 0;
  mDroppedScripts = 0;
  mPostedSpaceKeys = 0;
}

void IWebViewImpl::FinishLoad(bool success)
{
  if (!CheckThread("FinishLoad") || !mHasView)
    return;
  mLoading = false;
  // A failed load, or any load in the macOS flavour, only clears mLoading. In that flavour the
  // owner hears of readiness through PostJsReady.
  if (success && mFlavour == headless::Flavour::kWindows)
  {
    RunCatching(
        "IWebView: OnWebContentLoaded threw", [this] { mOwner.OnWebContentLoaded(); }, stderr);
  }
}

void IWebViewImpl::PostPageMessage(const char* json)
{
  if (!CheckThread("PostPageMessage") || !json)
    return;
  // The match is against the exact text "kp32" including its JSON quotes. Only the Windows flavour
  // intercepts it; in the macOS flavour it reaches OnPageMessage like any other message.
  if (mFlavour == headless::Flavour::kWindows && std::strcmp(json, "\"kp32\"") == 0)
  {
    ++mPostedSpaceKeys; // a space key-down posted to the host window
    return;
  }
  // An exception thrown by the owner's handler is logged to stderr and goes no further.
  RunCatching(
      "IWebView: OnPageMessage threw", [this, json] { mOwner.OnPageMessage(json); }, stderr);
}

} // namespace iplug
