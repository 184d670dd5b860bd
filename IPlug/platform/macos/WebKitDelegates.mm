#import "WebKitDelegates.h"

#include "CallbackGuard.h"
#include "ConsoleLine.h"
#include "MacWebViewRules.h"
#import "PageAlert.h"
#import "WebViewFoundation.h"

#include <string>
#include <vector>

// WebKit's download API (WKDownload and its delegate) exists from macOS 11.3.
#define VZ_MACOS_11_3 __attribute__((availability(macos, introduced = 11.3)))

namespace
{
const char* Utf8(NSString* text)
{
  const char* utf8 = text ? [text UTF8String] : nullptr;
  return utf8 ? utf8 : "";
}

// Tells observers of a download's progress apart from others.
int gDownloadProgressContext = 0;
} // namespace

// --- The web view ------------------------------------------------------------------

@implementation IPLUG_WKWEBVIEW

- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration
{
  self = [super initWithFrame:frame configuration:configuration];
  if (self)
    mEnableInteraction = YES;
  return self;
}

- (NSView*)hitTest:(NSPoint)point
{
  if (!mEnableInteraction)
    return nil;
  return [super hitTest:point];
}

- (void)setEnableInteraction:(BOOL)enable
{
  mEnableInteraction = enable;
  if (enable)
    return;
  NSArray<NSTrackingArea*>* areas = [self trackingAreas]; // a snapshot
  for (NSUInteger i = 0; i < [areas count]; ++i)
    [self removeTrackingArea:[areas objectAtIndex:i]];
}

- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event
{
  [super willOpenMenu:menu withEvent:event];
  std::vector<int> positions;
  iplug::RunCatching("willOpenMenu",
                     [&]
                     {
                       NSArray<NSMenuItem*>* items = [menu itemArray];
                       std::vector<std::string> identifiers;
                       for (NSUInteger i = 0; i < [items count]; ++i)
                         identifiers.emplace_back(Utf8([[items objectAtIndex:i] identifier]));
                       positions = iplug::mac::FilteredMenuItemPositions(identifiers);
                     });
  // From the last to the first: removing one never moves another still to go.
  for (int position : positions)
    [menu removeItemAtIndex:position];
}

- (BOOL)allowsLinkPreview
{
  return NO;
}

- (BOOL)acceptsFirstResponder
{
  return YES;
}

- (BOOL)performKeyEquivalent:(NSEvent*)event
{
  const NSEventModifierFlags flags = [event modifierFlags];
  // Characters are only asked for where they decide.
  const bool commandAlone =
      (flags & NSEventModifierFlagCommand) &&
      !(flags & (NSEventModifierFlagShift | NSEventModifierFlagOption | NSEventModifierFlagControl));
  const char* characters = commandAlone ? Utf8([event charactersIgnoringModifiers]) : "";
  return iplug::mac::WebViewTakesKeyEquivalent(flags, characters) ? YES : NO;
}

@end

// --- Page messages and the custom scheme ---------------------------------------------

@implementation IPLUG_WKSCRIPTMESSAGEHANDLER

- (instancetype)initWithIWebView:(iplug::IWebView*)webView
{
  self = [super init];
  if (self)
    mIWebView = webView;
  return self;
}

- (void)dealloc
{
  mIWebView = nullptr;
}

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
{
  if (!mIWebView ||
      ![[message name] isEqualToString:[NSString stringWithUTF8String:iplug::mac::kMessageHandlerName]])
    return;
  id body = [message body];
  iplug::IWebView* owner = mIWebView;
  iplug::RunCatching("OnPageMessage",
                     [&]
                     {
                       std::string text;
                       // A body that is not a JSON container (a plain text, a number) is dropped.
                       if (iplug::mac::PageMessageJsonText(body, text))
                         owner->OnPageMessage(text.c_str());
                     });
}

- (NSURL*)changeURLScheme:(NSURL*)url toScheme:(NSString*)newScheme
{
  return iplug::mac::ChangeUrlScheme(url, newScheme);
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask
{
  iplug::GrowString root;
  iplug::GrowString scheme;
  if (mIWebView)
  {
    mIWebView->GetContentRoot(root);
    scheme.Set(mIWebView->GetCustomUrlScheme());
  }
  // Only a regular file inside the content root is served; anything else
  // (another scheme, a folder, a path out of the root) is answered 404.
  const iplug::mac::SchemeAnswer answer =
      iplug::mac::AnswerSchemeRequest([[urlSchemeTask request] URL], scheme.Get(), root.Get());
  [urlSchemeTask didReceiveResponse:answer.response];
  if (answer.data)
    [urlSchemeTask didReceiveData:answer.data];
  [urlSchemeTask didFinish];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask
{
}

@end

// --- Navigation and downloads -----------------------------------------------------------

@interface IPLUG_WKWEBVIEW_DELEGATE ()
// The progress of the download in progress, while it is observed.
@property(nonatomic, strong) NSProgress* observedProgress;
- (void)observeProgress:(NSProgress*)progress;
- (void)stopObservingProgress;
@end

@implementation IPLUG_WKWEBVIEW_DELEGATE

- (instancetype)initWithIWebView:(iplug::IWebView*)webView
{
  self = [super init];
  if (self)
    mIWebView = webView;
  return self;
}

- (void)dealloc
{
  [self stopObservingProgress];
  mIWebView = nullptr;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler
{
  const char* url = Utf8([[[navigationAction request] URL] absoluteString]);
  const iplug::mac::NavigationPolicy policy =
      mIWebView ? iplug::mac::DecideNavigationAction(*mIWebView, url) : iplug::mac::kPolicyCancel;
  decisionHandler(static_cast<WKNavigationActionPolicy>(policy));
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler
{
  bool downloadsAvailable = false;
  if (@available(macOS 11.3, *))
    downloadsAvailable = true;
  NSURLResponse* response = [navigationResponse response];
  const iplug::mac::NavigationPolicy policy =
      mIWebView ? iplug::mac::DecideNavigationResponse(*mIWebView, Utf8([[response URL] absoluteString]),
                                                       Utf8([response MIMEType]), downloadsAvailable)
                : iplug::mac::kPolicyCancel;
  decisionHandler(static_cast<WKNavigationResponsePolicy>(policy)); // exactly once
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download VZ_MACOS_11_3
{
  [download setDelegate:self];
  [self observeProgress:[download progress]];
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation
{
  // The page's JSREADY, not the end of the navigation, marks it loaded.
  iplug::ConsoleLine("didFinishNavigation called - waiting for JSREADY message from JavaScript");
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler VZ_MACOS_11_3
{
  iplug::GrowString path;
  if (mIWebView)
  {
    iplug::IWebView* owner = mIWebView;
    const char* name = Utf8(suggestedFilename);
    iplug::RunCatching("MakeDownloadPath", [&] { owner->MakeDownloadPath(name, path); });
  }
  // No destination cancels the download.
  NSURL* destination =
      path.GetLength() > 0 ? [NSURL fileURLWithPath:[NSString stringWithUTF8String:path.Get()]] : nil;
  self.downloadDestinationURL = destination;
  completionHandler(destination);
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(NSData*)resumeData VZ_MACOS_11_3
{
  [self stopObservingProgress];
  const std::string destination = Utf8([self.downloadDestinationURL absoluteString]);
  self.downloadDestinationURL = nil;
  if (iplug::IWebView* owner = mIWebView)
    iplug::RunCatching("OnDownloadFailed", [&] { owner->OnDownloadFailed(destination.c_str()); });
}

- (void)downloadDidFinish:(WKDownload*)download VZ_MACOS_11_3
{
  [self stopObservingProgress];
  const std::string destination = Utf8([self.downloadDestinationURL path]);
  self.downloadDestinationURL = nil;
  if (iplug::IWebView* owner = mIWebView)
    iplug::RunCatching("OnDownloadFinished", [&] { owner->OnDownloadFinished(destination.c_str()); });
}

// WebKit reports a download's bytes through its NSProgress.
- (void)observeProgress:(NSProgress*)progress
{
  [self stopObservingProgress];
  if (!progress)
    return;
  self.observedProgress = progress;
  [progress addObserver:self
             forKeyPath:@"completedUnitCount"
                options:NSKeyValueObservingOptionNew
                context:&gDownloadProgressContext];
}

- (void)stopObservingProgress
{
  if (!self.observedProgress)
    return;
  [self.observedProgress removeObserver:self
                             forKeyPath:@"completedUnitCount"
                                context:&gDownloadProgressContext];
  self.observedProgress = nil;
}

- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context
{
  if (context != &gDownloadProgressContext)
  {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  // The web view's callbacks belong to the main thread; a change reported
  // elsewhere is left for the next one.
  if (!mIWebView || ![NSThread isMainThread])
    return;
  NSProgress* progress = (NSProgress*)object;
  const int64_t received = [progress completedUnitCount];
  const int64_t total = [progress totalUnitCount];
  iplug::IWebView* owner = mIWebView;
  iplug::RunCatching("OnDownloadProgress",
                     [&] { owner->OnDownloadProgress(received, total > 0 ? total : 0); });
}

@end

// --- Open panel, alerts and new windows ---------------------------------------------------

@implementation IPLUG_WKWEBVIEW_UI_DELEGATE

- (instancetype)initWithIWebView:(iplug::IWebView*)webView
{
  self = [super init];
  if (self)
    mIWebView = webView;
  return self;
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler
{
  NSWindow* window = [webView window];
  if (!window)
  {
    // No window to hang the sheet on: the page's file input gets no file.
    // (WebKit insists that the handler is called.)
    completionHandler(nil);
    return;
  }
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  [panel setCanChooseFiles:YES];
  [panel setCanChooseDirectories:NO];
  [panel setAllowsMultipleSelection:[parameters allowsMultipleSelection]];
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse result) {
                  completionHandler(result == NSModalResponseOK ? [panel URLs] : nil);
                }];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler
{
  // The page tells its user of a problem (a file without filters, no profile
  // chosen) by alert(); the text is shown as the page wrote it.
  iplug::mac::ShowPageAlert(webView, message, completionHandler);
}

- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures
{
  // A link that asks for a new window opens in the default browser; the
  // editor's page stays.
  NSURL* url = [[navigationAction request] URL];
  if (url)
    [[NSWorkspace sharedWorkspace] openURL:url];
  return nil;
}

@end
