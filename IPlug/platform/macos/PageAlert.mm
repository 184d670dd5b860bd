#import "PageAlert.h"

#include "CallbackGuard.h"
#include "CatchingCall.h"
#include "ObjCMemory.h"

namespace iplug
{
namespace mac
{

namespace
{
// Runs body; false when it threw an Objective-C exception, which is logged
// (with the reason of an NSException). A C++ exception passes.
bool RunCatchingObjC(const char* context, void (^body)(void))
{
  @try
  {
    body();
    return true;
  }
  @catch (NSException* e)
  {
    const char* reason = [e reason] ? [[e reason] UTF8String] : nullptr;
    LogCaught(nullptr, context, reason ? reason : "Objective-C exception");
  }
  @catch (id)
  {
    LogCaught(nullptr, context, "Objective-C exception");
  }
  return false;
}

struct CatchingBody
{
  const char* context;
  void (^body)(void);
  bool returned;
};

void CallCatchingObjC(void* p)
{
  CatchingBody* call = static_cast<CatchingBody*>(p);
  call->returned = RunCatchingObjC(call->context, call->body);
}

// Runs body; false when it threw, an Objective-C exception or a C++ one
// (the C++ ones are caught in a C++ file, CatchingCall.cpp). Blocks, not
// lambdas: a block made inside a lambda that captures by reference holds
// the reference, not a copy, of what it uses.
bool RunCatchingAll(const char* context, void (^body)(void)) noexcept
{
  CatchingBody call{context, body, false};
  return RunCatchingCall(context, &CallCatchingObjC, &call) && call.returned;
}
} // namespace

void ShowPageAlert(NSView* view, NSString* message, void (^completionHandler)(void))
{
  // However the alert ends (the user's OK, a failure before or after AppKit
  // took the sheet), the page is released once.
  __block bool answered = false;
  void (^answer)(void) = ^{
    if (answered)
      return;
    answered = true;
    RunCatchingAll("runJavaScriptAlertPanel completion", completionHandler);
  };

  const bool shown = RunCatchingAll("runJavaScriptAlertPanel", ^{
    NSWindow* window = [view window];
    if (!window)
    {
      answer();
      return;
    }
    NSAlert* alert = VZ_AUTORELEASE([[NSAlert alloc] init]);
    [alert setMessageText:message];
    [alert addButtonWithTitle:@"OK"];
    [alert beginSheetModalForWindow:window
                  completionHandler:^(NSModalResponse) {
                    answer();
                  }];
  });
  if (!shown)
    answer();
}

} // namespace mac
} // namespace iplug
