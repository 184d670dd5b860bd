// Runs the page's alert box for MacPageAlert_gnustep_test.cpp (GNUstep,
// manual reference counting, the AppKit stand-in).
#import <Foundation/Foundation.h>

#include "AlertProbe.h"
#import "PageAlert.h"

#include <stdexcept>

namespace probe
{

void ShowAlert(void* view, const std::string& message, int* handlerCalls, HandlerThrows throws)
{
  @autoreleasepool
  {
    NSString* text = [NSString stringWithUTF8String:message.c_str()];
    iplug::mac::ShowPageAlert((NSView*)view, text, ^{
      ++*handlerCalls;
      if (throws == HandlerThrows::kCpp)
        throw std::runtime_error("planned failure in the completion handler");
      if (throws == HandlerThrows::kObjectiveC)
        [NSException raise:NSInternalInconsistencyException
                    format:@"planned failure in the completion handler"];
    });
  }
}

} // namespace probe
