#pragma once
// The page's alert box (JavaScript alert()) on macOS, for the UI delegate's
// webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:
// (WebKitDelegates.mm). It needs AppKit's alert and window only, so the Linux
// tests also run it on GNUstep against the AppKit stand-in of
// applelayer/standin/. [main thread]
#import <AppKit/AppKit.h>

namespace iplug
{
namespace mac
{

// Shows message, exactly as the page wrote it, as the text of an alert with
// one "OK" button, as a sheet on the window of view, and calls
// completionHandler when the user has pressed OK. The page's script waits in
// alert() until then; WebKit wants the handler called exactly once.
//
// A view without a window (the host has taken the editor off screen) shows
// nothing and calls the handler at once: the page only alerts in answer to a
// click in the editor, so an application-modal alert would come up over the
// host about an editor no longer shown, and stop the host's own window until
// dismissed.
//
// Nothing thrown (an Objective-C exception or a C++ one) leaves this
// function or the sheet's end; an alert that fails to come up is logged as
// one console line and the handler is called at once.
void ShowPageAlert(NSView* view, NSString* message, void (^completionHandler)(void));

} // namespace mac
} // namespace iplug
