// The macOS editor's hosting view: a small NSView that the editor delegate
// adds to the host's view, carrying the web view as its subview. Creating it
// opens the web view (which loads the page once). The editor delegate keeps
// it from one open to the next and releases it when it is destroyed.
#import <AppKit/AppKit.h>

#include "MacClassNames.h"
#include "WebViewEditorDelegate.h"

@interface IPLUG_WKWEBVIEW_EDITOR_HELPER : NSView
{
  iplug::WebViewEditorDelegate* mDelegate;
}
- (instancetype)initWithEditorDelegate:(iplug::WebViewEditorDelegate*)delegate;
@end

@implementation IPLUG_WKWEBVIEW_EDITOR_HELPER

- (instancetype)initWithEditorDelegate:(iplug::WebViewEditorDelegate*)delegate
{
  mDelegate = delegate;
  const CGFloat w = delegate->GetEditorWidth();
  const CGFloat h = delegate->GetEditorHeight();
  self = [super initWithFrame:NSMakeRect(0, 0, w, h)];
  if (self)
  {
    void* webView =
        delegate->OpenWebView((__bridge void*)self, 0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f);
    if (webView)
      [self addSubview:(__bridge NSView*)webView];
  }
  return self;
}

- (void)removeFromSuperview
{
  [super removeFromSuperview];
}

@end

namespace iplug
{

void* WebViewEditorDelegate::CreateHostingView(void* parent)
{
  IPLUG_WKWEBVIEW_EDITOR_HELPER* view = [[IPLUG_WKWEBVIEW_EDITOR_HELPER alloc] initWithEditorDelegate:this];
  ReleaseHostingView();
  mHostingView = (__bridge_retained void*)view;
  if (parent && view)
    [(__bridge NSView*)parent addSubview:view];
  return mHostingView;
}

void WebViewEditorDelegate::SetHostingViewFrame(int w, int h)
{
  if (mHostingView)
    [(__bridge NSView*)mHostingView setFrame:NSMakeRect(0, 0, w, h)];
}

void WebViewEditorDelegate::ReleaseHostingView()
{
  if (!mHostingView)
    return;
  // Ownership goes back to ARC, which releases it here. A host that still
  // shows it keeps it alive through its own view.
  NSView* view = (__bridge_transfer NSView*)mHostingView;
  mHostingView = nullptr;
  (void)view;
}

} // namespace iplug
