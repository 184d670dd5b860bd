// IWebView on WebKit: a WKWebView (IPLUG_WKWEBVIEW) with the page's message
// channel, three user scripts, the navigation and UI delegates and, when a
// custom URL scheme is set, the scheme's handler. The IWebView exists for
// the plug-in's life; the WebKit objects exist from OpenWebView to
// TearDownWebView. Every operation belongs to the main thread: called on
// another one it logs once and does nothing.
#import <WebKit/WebKit.h>

#include "CallbackGuard.h"
#include "ConsoleLine.h"
#include "IWebView.h"
#include "MacWebViewRules.h"
#include "MacFolders.h"
#import "WebKitDelegates.h"
#import "WebViewFoundation.h"

#include <atomic>
#include <string>

namespace iplug
{

class IWebViewImpl
{
public:
  explicit IWebViewImpl(IWebView* owner) : mOwner(owner) {}
  ~IWebViewImpl();

  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale);
  void TearDownWebView();
  void SetWebViewHidden(bool hide);
  void SetInteractionEnabled(bool enable);
  void LoadHtmlString(const char* html);
  void NavigateToUrl(const char* url);
  void LoadLocalFile(const char* fileName, const char* bundleId);
  void ReloadPage();
  void EvaluateJavaScript(const char* script, IWebView::CompletionFunc completion);
  void SetWebViewRect(float x, float y, float w, float h, float scale);
  void GetContentRoot(GrowString& out) const { out.Set(mContentRootPath.Get()); }
  bool AcceptsScripts() const { return mWkWebView && ![mWkWebView isLoading]; }

  // True on the main thread; logs the first call made elsewhere.
  bool OnMainThread(const char* what) const;

private:
  IWebView* mOwner;
  GrowString mContentRootPath;
  WKWebViewConfiguration* mConfiguration = nil;
  IPLUG_WKWEBVIEW* mWkWebView = nil;
  IPLUG_WKSCRIPTMESSAGEHANDLER* mMessageHandler = nil;
  IPLUG_WKWEBVIEW_DELEGATE* mNavigationHandler = nil;
  IPLUG_WKWEBVIEW_UI_DELEGATE* mUiHandler = nil;
  mutable std::atomic<bool> mReportedOffThread{false};
};

// --- IWebView ----------------------------------------------------------------------

IWebView::IWebView(bool opaque, bool enableDevTools, const char* customUrlScheme)
    : mOpaque(opaque), mEnableDevTools(enableDevTools),
      mCustomUrlScheme(customUrlScheme ? customUrlScheme : ""), mImpl(new IWebViewImpl(this))
{
}

IWebView::~IWebView()
{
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

void IWebView::SetWebViewHidden(bool hide)
{
  mImpl->SetWebViewHidden(hide);
}

void IWebView::SetInteractionEnabled(bool enable)
{
  mImpl->SetInteractionEnabled(enable);
}

void IWebView::LoadHtmlString(const char* html)
{
  mImpl->LoadHtmlString(html);
}

void IWebView::NavigateToUrl(const char* url)
{
  mImpl->NavigateToUrl(url);
}

void IWebView::LoadLocalFile(const char* fileName, const char* bundleId)
{
  mImpl->LoadLocalFile(fileName, bundleId);
}

void IWebView::ReloadPage()
{
  mImpl->ReloadPage();
}

void IWebView::EvaluateJavaScript(const char* script, CompletionFunc completion)
{
  mImpl->EvaluateJavaScript(script, completion);
}

void IWebView::SetWebViewRect(float x, float y, float w, float h, float scale)
{
  mImpl->SetWebViewRect(x, y, w, h, scale);
}

void IWebView::GetContentRoot(GrowString& out) const
{
  mImpl->GetContentRoot(out);
}

bool IWebView::HoldsScriptsUntilReady() const
{
  return true;
}

bool IWebView::IsOnUiThread() const
{
  return [NSThread isMainThread];
}

bool IWebView::AcceptsScripts() const
{
  return IsOnUiThread() && mImpl->AcceptsScripts();
}

void IWebView::MakeDownloadPath(const char* fileName, GrowString& out)
{
  mac::DefaultDownloadPath(fileName, out);
}

// --- The WebKit side -------------------------------------------------------------------

IWebViewImpl::~IWebViewImpl()
{
  if ([NSThread isMainThread])
    [mWkWebView removeFromSuperview];
  mConfiguration = nil;
  mWkWebView = nil;
  mMessageHandler = nil;
  mNavigationHandler = nil;
  mUiHandler = nil;
}

bool IWebViewImpl::OnMainThread(const char* what) const
{
  if ([NSThread isMainThread])
    return true;
  if (!mReportedOffThread.exchange(true))
    ConsoleLine("IWebView: %s called off the main thread; ignored", what);
  return false;
}

void* IWebViewImpl::OpenWebView(void*, float x, float y, float w, float h, float)
{
  if (!OnMainThread("OpenWebView"))
    return nullptr;
  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  WKPreferences* preferences = [[WKPreferences alloc] init];
  WKUserContentController* controller = [[WKUserContentController alloc] init];
  [configuration setUserContentController:controller];
  // Universal access from file URLs stays off (WebKit's default): a page
  // loaded from a file may read only its own origin.

  IPLUG_WKSCRIPTMESSAGEHANDLER* messageHandler =
      [[IPLUG_WKSCRIPTMESSAGEHANDLER alloc] initWithIWebView:mOwner];
  [controller addScriptMessageHandler:messageHandler
                                 name:[NSString stringWithUTF8String:mac::kMessageHandlerName]];

  if (mOwner->DevToolsEnabled())
    [preferences setValue:@YES forKey:@"developerExtrasEnabled"];
  [preferences setValue:@YES forKey:@"DOMPasteAllowed"];
  [preferences setValue:@YES forKey:@"javaScriptCanAccessClipboard"];
  [configuration setPreferences:preferences];

  const char* scheme = mOwner->GetCustomUrlScheme();
  if (scheme[0])
    [configuration setURLSchemeHandler:messageHandler forURLScheme:[NSString stringWithUTF8String:scheme]];

  for (const mac::UserScript& s : mac::kUserScripts)
  {
    WKUserScript* script =
        [[WKUserScript alloc] initWithSource:[NSString stringWithUTF8String:s.source]
                               injectionTime:s.atDocumentStart ? WKUserScriptInjectionTimeAtDocumentStart
                                                               : WKUserScriptInjectionTimeAtDocumentEnd
                            forMainFrameOnly:YES];
    [controller addUserScript:script];
  }

  IPLUG_WKWEBVIEW* webView = [[IPLUG_WKWEBVIEW alloc] initWithFrame:NSMakeRect(x, y, w, h)
                                                      configuration:configuration];
  if (!mOwner->IsOpaque())
    [webView setValue:@NO forKey:@"drawsBackground"];
  [webView setAllowsMagnification:NO];

  IPLUG_WKWEBVIEW_DELEGATE* navigationHandler = [[IPLUG_WKWEBVIEW_DELEGATE alloc] initWithIWebView:mOwner];
  IPLUG_WKWEBVIEW_UI_DELEGATE* uiHandler = [[IPLUG_WKWEBVIEW_UI_DELEGATE alloc] initWithIWebView:mOwner];
  [webView setNavigationDelegate:navigationHandler];
  [webView setUIDelegate:uiHandler];

  mConfiguration = configuration;
  mWkWebView = webView;
  mMessageHandler = messageHandler;
  mNavigationHandler = navigationHandler;
  mUiHandler = uiHandler;

  // The page loader runs from here, with the web view already stored.
  IWebView* owner = mOwner;
  RunCatching("IWebView: OnWebViewCreated threw", [owner] { owner->OnWebViewCreated(); });
  return (__bridge void*)webView;
}

void IWebViewImpl::TearDownWebView()
{
  if (!OnMainThread("TearDownWebView"))
    return;
  [mWkWebView removeFromSuperview];
  mConfiguration = nil;
  mWkWebView = nil;
  mMessageHandler = nil;
  mNavigationHandler = nil;
  // The UI delegate stays until the next OpenWebView or the end.
}

void IWebViewImpl::SetWebViewHidden(bool hide)
{
  if (OnMainThread("SetWebViewHidden"))
    [mWkWebView setHidden:hide ? YES : NO];
}

void IWebViewImpl::SetInteractionEnabled(bool enable)
{
  if (OnMainThread("SetInteractionEnabled"))
    [mWkWebView setEnableInteraction:enable ? YES : NO];
}

void IWebViewImpl::LoadHtmlString(const char* html)
{
  if (!OnMainThread("LoadHtmlString") || !html)
    return;
  NSString* text = [NSString stringWithUTF8String:html];
  if (text)
    [mWkWebView loadHTMLString:text baseURL:nil];
}

void IWebViewImpl::NavigateToUrl(const char* url)
{
  if (!OnMainThread("NavigateToUrl") || !url)
    return;
  NSString* text = [NSString stringWithUTF8String:url];
  NSURL* target = text ? [NSURL URLWithString:text relativeToURL:nil] : nil;
  if (target)
    [mWkWebView loadRequest:[NSURLRequest requestWithURL:target]];
}

void IWebViewImpl::LoadLocalFile(const char* fileName, const char* bundleId)
{
  if (!OnMainThread("LoadLocalFile") || !fileName)
    return;
  GrowString fullPath;
  if (bundleId && bundleId[0])
  {
    const std::string resource = mac::LocalFileResourceName(fileName);
    FindBundleResource(resource.c_str(), mac::PathExtension(resource.c_str()).c_str(), fullPath, bundleId);
  }
  else
    fullPath.Set(fileName);

  mContentRootPath.Set(mac::ContentRootOf(fullPath.Get()).c_str());
  const mac::LocalFileUrls urls =
      mac::BuildLocalFileUrls(fullPath.Get(), fileName, mOwner->GetCustomUrlScheme());
  NSString* pageText = [NSString stringWithUTF8String:urls.page.c_str()];
  NSURL* pageUrl = pageText ? [NSURL URLWithString:pageText relativeToURL:nil] : nil;
  if (!pageUrl)
    return;
  if (urls.viaScheme)
    [mWkWebView loadRequest:[NSURLRequest requestWithURL:pageUrl]];
  else
  {
    NSString* folderText = [NSString stringWithUTF8String:urls.readAccess.c_str()];
    NSURL* folderUrl = folderText ? [NSURL URLWithString:folderText relativeToURL:nil] : nil;
    if (folderUrl)
      [mWkWebView loadFileURL:pageUrl allowingReadAccessToURL:folderUrl];
  }
}

void IWebViewImpl::ReloadPage()
{
  if (OnMainThread("ReloadPage"))
    [mWkWebView reload];
}

void IWebViewImpl::EvaluateJavaScript(const char* script, IWebView::CompletionFunc completion)
{
  if (!OnMainThread("EvaluateJavaScript"))
    return;
  // Without a web view, or while a page loads, the script is dropped and
  // its completion never called.
  if (!script || !AcceptsScripts())
    return;
  NSString* source = [NSString stringWithUTF8String:script];
  if (!source)
    return; // not UTF-8
  [mWkWebView evaluateJavaScript:source
               completionHandler:^(id result, NSError* error) {
                 if (error)
                 {
                   NSLog(@"Error %@", error);
                   return;
                 }
                 if (!completion)
                   return;
                 // A text as it is; no value as ""; anything else as its description.
                 NSString* text = [result isKindOfClass:[NSString class]]              ? (NSString*)result
                                  : (result && ![result isKindOfClass:[NSNull class]]) ? [result description]
                                                                                       : @"";
                 const char* utf8 = [text UTF8String];
                 RunCatching("IWebView: script completion threw", [&] { completion(utf8 ? utf8 : ""); });
               }];
}

void IWebViewImpl::SetWebViewRect(float x, float y, float w, float h, float scale)
{
  if (!OnMainThread("SetWebViewRect"))
    return;
  const mac::ViewFrame frame = mac::ScaledWebViewFrame(x, y, w, h, scale);
  [mWkWebView setFrame:NSMakeRect(frame.x, frame.y, frame.w, frame.h)];
  if (@available(macOS 11.0, *))
    [mWkWebView setPageZoom:scale];
}

} // namespace iplug
