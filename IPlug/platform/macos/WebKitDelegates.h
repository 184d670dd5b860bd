#pragma once
// The four classes of the macOS web view that WebKit and AppKit call back
// (WebKitDelegates.mm): the web view itself (mouse gate, trimmed context
// menu, key equivalents for the host), the page-message handler (also the
// custom scheme's handler), the navigation and download delegate, and the
// UI delegate (open panel, the page's alert boxes, new windows). Each keeps
// a plain pointer to the IWebView that owns it; the IWebView outlives them.
// Every method runs on the main thread, and none lets an exception out.
#import <WebKit/WebKit.h>

#include "IWebView.h"
#include "MacClassNames.h"

@interface IPLUG_WKWEBVIEW : WKWebView
{
  BOOL mEnableInteraction;
}
// NO: the view and its page receive no mouse events.
- (void)setEnableInteraction:(BOOL)enable;
@end

@interface IPLUG_WKSCRIPTMESSAGEHANDLER : NSObject <WKScriptMessageHandler, WKURLSchemeHandler>
{
  iplug::IWebView* mIWebView;
}
@property(nonatomic, strong) NSURL* downloadDestinationURL;
- (instancetype)initWithIWebView:(iplug::IWebView*)webView;
- (NSURL*)changeURLScheme:(NSURL*)url toScheme:(NSString*)newScheme;
@end

@interface IPLUG_WKWEBVIEW_DELEGATE : NSObject <WKNavigationDelegate, WKDownloadDelegate>
{
  iplug::IWebView* mIWebView;
}
// The destination of the download in progress.
@property(nonatomic, strong) NSURL* downloadDestinationURL;
- (instancetype)initWithIWebView:(iplug::IWebView*)webView;
@end

@interface IPLUG_WKWEBVIEW_UI_DELEGATE : NSObject <WKUIDelegate>
{
  iplug::IWebView* mIWebView;
}
- (instancetype)initWithIWebView:(iplug::IWebView*)webView;
@end
