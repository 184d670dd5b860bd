/*
 * Declares the WKWebView side that the macOS layer talks to. A WKWebViewConfiguration gathers
 * preferences, a user content controller holding injected scripts and named message handlers, and
 * one handler per custom URL scheme; the configuration is handed to initWithFrame:configuration:
 * when the view is created. After that, the page reaches the layer only through callbacks. Script
 * messages arrive as WKScriptMessage objects, loads of a custom scheme arrive as WKURLSchemeTask
 * objects to be answered, and navigation, download, file-panel and alert decisions come through
 * delegate methods that carry completion blocks.
 */
#pragma once
// WebKit, as far as the macOS layer uses it: WKWebView with its
// configuration, preferences, user scripts and message handlers, the custom
// URL scheme handler, the navigation, download and UI delegates. Names,
// signatures and values are WebKit's (see Foundation/Foundation.h for the
// scope); availability as WebKit declares it.
#import <AppKit/AppKit.h>

// Expands to clang's availability attribute for macOS. When the deployment target is lower than
// version, clang warns about any use not wrapped in an @available check.
#define VZ_WK_AVAILABLE(version) __attribute__((availability(macos, introduced = version)))

// Forward declarations, so that protocols declared above WKWebView's interface can name it.
@class WKWebView, WKFrameInfo;

// --- Configuration -------------------------------------------------------------------
@interface WKPreferences : NSObject
@end

typedef enum : NSInteger
{
  // At document start, a script runs before the page's own scripts. At document end, it runs once
  // the document has loaded but before its subresources have finished.
  WKUserScriptInjectionTimeAtDocumentStart = 0,
  WKUserScriptInjectionTimeAtDocumentEnd = 1,
} WKUserScriptInjectionTime;

@interface WKUserScript : NSObject <NSObject>
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
@end

@interface WKScriptMessage : NSObject
@property(readonly, copy) id body;
// name is the name the handler was registered under with addScriptMessageHandler:name:. body is
// the posted JavaScript value converted to NSString, NSNumber, NSArray, NSDictionary or NSNull.
@property(readonly, copy) NSString* name;
@end

@class WKUserContentController;

@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

@interface WKUserContentController : NSObject
- (void)addUserScript:(WKUserScript*)userScript;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler name:(NSString*)name;
@end

@protocol WKURLSchemeTask <NSObject>
@property(readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
// WebKit calls stopURLSchemeTask: when it cancels a load. A task answered after that point raises
// an exception, so the handler must stop replying to it.
@end

@interface WKWebViewConfiguration : NSObject
@property(strong) WKUserContentController* userContentController;
@property(strong) WKPreferences* preferences;
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)urlSchemeHandler forURLScheme:(NSString*)urlScheme;
@end

// --- Navigation ----------------------------------------------------------------------
@interface WKNavigation : NSObject
@end

@interface WKNavigationAction : NSObject
@property(readonly, copy) NSURLRequest* request;
@end

@interface WKNavigationResponse : NSObject
@property(readonly, copy) NSURLResponse* response;
@end

@interface WKFrameInfo : NSObject
@end

@interface WKWindowFeatures : NSObject
@end

@interface WKOpenPanelParameters : NSObject
@property(readonly) BOOL allowsMultipleSelection;
// When the open panel is cancelled, its completion handler is called with nil instead of an array
// of URLs.
@end

typedef enum : NSInteger
{
  // Each decisionHandler must be called exactly once, with one of these values; WebKit raises an
  // exception when a handler is dropped without being called.
  WKNavigationActionPolicyCancel = 0,
  WKNavigationActionPolicyAllow = 1,
} WKNavigationActionPolicy;

typedef enum : NSInteger
{
  WKNavigationResponsePolicyCancel = 0,
  WKNavigationResponsePolicyAllow = 1,
  // Returning Download turns the response into a WKDownload, which is handed to
  // webView:navigationResponse:didBecomeDownload:. This value exists only from macOS 11.3.
  WKNavigationResponsePolicyDownload VZ_WK_AVAILABLE(11.3) = 2,
} WKNavigationResponsePolicy;

// A forward declaration, so that WKDownload's delegate property can name the protocol before it is
// declared.
@protocol WKDownloadDelegate;

// The delegate is weak, so whoever sets it must keep it alive for the whole download. Progress is
// reported through the NSProgress that NSProgressReporting supplies.
VZ_WK_AVAILABLE(11.3)
@interface WKDownload : NSObject <NSProgressReporting>
@property(weak) id<WKDownloadDelegate> delegate;
@end

VZ_WK_AVAILABLE(11.3)
@protocol WKDownloadDelegate <NSObject>
@required
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler;
// Calling the required decideDestination completion handler with nil cancels the download. These
// optional methods then report how the download ended.
@optional
- (void)downloadDidFinish:(WKDownload*)download;
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(NSData*)resumeData;
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download VZ_WK_AVAILABLE(11.3);
@end

@protocol WKUIDelegate <NSObject>
@optional
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler;
@end

// --- The web view ---------------------------------------------------------------------
@interface WKWebView : NSView
- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration;
// Both delegates are weak: the web view does not keep them alive.
@property(weak) id<WKNavigationDelegate> navigationDelegate;
@property(weak) id<WKUIDelegate> UIDelegate;
@property(readonly, getter=isLoading) BOOL loading;
// Lets the user zoom the page with a pinch gesture.
@property BOOL allowsMagnification;
@property BOOL allowsLinkPreview;
// A scale factor in which 1.0 is 100 percent.
@property CGFloat pageZoom VZ_WK_AVAILABLE(11.0);
- (WKNavigation*)loadRequest:(NSURLRequest*)request;
- (WKNavigation*)loadHTMLString:(NSString*)string baseURL:(NSURL*)baseURL;
- (WKNavigation*)loadFileURL:(NSURL*)URL allowingReadAccessToURL:(NSURL*)readAccessURL;
- (WKNavigation*)reload;
- (void)evaluateJavaScript:(NSString*)javaScriptString completionHandler:(void (^)(id result, NSError* error))completionHandler;
@end
