// The AppKit stand-in (see AppKitStandIn.h): the classes of
// applelayer/AppKit/AppKit.h that the page's alert box needs, on GNUstep's
// Foundation with manual reference counting. The GNU runtime's classes
// cannot grow instance variables beyond those the interfaces declare, so the
// stand-in keeps its state in tables keyed by object.
#import <AppKit/AppKit.h>

#include "AppKitStandIn.h"

#include <Block.h>

#include <map>
#include <stdexcept>

// Only what the alert box calls is implemented; the rest of the declared
// interfaces is left out on purpose.
#pragma clang diagnostic ignored "-Wincomplete-implementation"
#pragma clang diagnostic ignored "-Wobjc-property-implementation"

namespace
{
using Handler = void (^)(NSModalResponse);

struct Building // an alert between init and its sheet
{
  std::string messageText;
  std::vector<std::string> buttonTitles;
};

struct Sheet
{
  appkitstandin::SheetAlert alert;
  Handler handler = nullptr; // a heap copy; null once called
};

std::map<const void*, Building> gBuilding;
std::vector<Sheet> gSheets;
std::map<const void*, NSWindow*> gWindowOfView;

bool gFailArmed = false;
appkitstandin::FailAt gFailAt = appkitstandin::FailAt::kSetMessageText;
appkitstandin::Raise gFailHow = appkitstandin::Raise::kObjectiveC;

void MaybeFail(appkitstandin::FailAt at)
{
  if (!gFailArmed || gFailAt != at)
    return;
  gFailArmed = false;
  if (gFailHow == appkitstandin::Raise::kCpp)
    throw std::runtime_error("AppKit stand-in: planned C++ failure");
  [NSException raise:NSInternalInconsistencyException format:@"AppKit stand-in: planned failure"];
}

std::string Std(NSString* text)
{
  const char* utf8 = text ? [text UTF8String] : nullptr;
  return utf8 ? utf8 : "";
}
} // namespace

@implementation NSResponder
@end

@implementation NSView
- (NSWindow*)window
{
  auto it = gWindowOfView.find(self);
  return it == gWindowOfView.end() ? nil : it->second;
}
- (void)dealloc
{
  auto it = gWindowOfView.find(self);
  if (it != gWindowOfView.end())
  {
    [it->second release];
    gWindowOfView.erase(it);
  }
  [super dealloc];
}
@end

@implementation NSWindow
@end

@implementation NSAlert
- (instancetype)init
{
  self = [super init];
  if (self)
    gBuilding[self] = Building{};
  return self;
}
- (void)dealloc
{
  gBuilding.erase(self);
  [super dealloc];
}
- (void)setMessageText:(NSString*)messageText
{
  MaybeFail(appkitstandin::FailAt::kSetMessageText);
  gBuilding[self].messageText = Std(messageText);
}
- (NSButton*)addButtonWithTitle:(NSString*)title
{
  MaybeFail(appkitstandin::FailAt::kAddButton);
  gBuilding[self].buttonTitles.push_back(Std(title));
  return nil;
}
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^)(NSModalResponse returnCode))handler
{
  MaybeFail(appkitstandin::FailAt::kBeginSheet);
  Sheet sheet;
  sheet.alert.messageText = gBuilding[self].messageText;
  sheet.alert.buttonTitles = gBuilding[self].buttonTitles;
  sheet.alert.window = sheetWindow;
  if (handler)
    sheet.handler = Block_copy(handler);
  gSheets.push_back(sheet);
  MaybeFail(appkitstandin::FailAt::kAfterSheetTookOver);
}
@end

namespace appkitstandin
{

std::vector<SheetAlert> SheetAlerts()
{
  std::vector<SheetAlert> alerts;
  for (const Sheet& sheet : gSheets)
    alerts.push_back(sheet.alert);
  return alerts;
}

bool EndSheet(std::size_t index, long returnCode)
{
  if (index >= gSheets.size() || gSheets[index].alert.ended)
    return false;
  gSheets[index].alert.ended = true;
  Handler handler = gSheets[index].handler;
  gSheets[index].handler = nullptr;
  if (handler)
  {
    @autoreleasepool // as AppKit's run loop has one around its callouts
    {
      handler(returnCode);
    }
    Block_release(handler);
  }
  return true;
}

void FailNext(FailAt at, Raise how)
{
  gFailArmed = true;
  gFailAt = at;
  gFailHow = how;
}

void* NewWindow()
{
  return [[NSWindow alloc] init];
}

void* NewView(void* window)
{
  NSView* view = [[NSView alloc] init];
  if (window)
    gWindowOfView[view] = [static_cast<NSWindow*>(window) retain];
  return view;
}

void ReleaseObject(void* object)
{
  [(id)object release];
}

void Reset()
{
  for (Sheet& sheet : gSheets)
    if (sheet.handler)
      Block_release(sheet.handler);
  gSheets.clear();
  gFailArmed = false;
}

} // namespace appkitstandin
