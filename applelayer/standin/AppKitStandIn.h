#pragma once
// The AppKit stand-in's controls, for tests. The stand-in (AppKitStandIn.mm,
// built on GNUstep's Foundation) implements the alert, window and view of
// applelayer/AppKit/AppKit.h as far as the page's alert box uses them: a
// view answers the window a test put it in, and an alert begun as a sheet
// is recorded with its text and buttons and stays up until a test ends it,
// as a user would by pressing a button. Plain C++, so that a test needs no
// Objective-C of its own. [main thread]
#include <cstddef>
#include <string>
#include <vector>

namespace appkitstandin
{

// An alert begun with beginSheetModalForWindow:completionHandler:.
struct SheetAlert
{
  std::string messageText;
  std::vector<std::string> buttonTitles; // in the order they were added
  const void* window = nullptr;          // the NSWindow the sheet hangs on
  bool ended = false;
};

// The alerts begun as sheets since the last Reset, oldest first.
std::vector<SheetAlert> SheetAlerts();

// The first button's return code (NSAlertFirstButtonReturn); the n-th button
// answers this plus n - 1.
constexpr long kFirstButtonReturn = 1000;

// Ends the sheet of alert `index` as a press of the button with returnCode
// would: calls its completion handler with that code, once. False when
// there is no such sheet or it has already ended.
bool EndSheet(std::size_t index, long returnCode);

// Where the next alert fails, and with what.
enum class FailAt
{
  kSetMessageText,
  kAddButton,
  kBeginSheet,         // before the sheet takes the handler
  kAfterSheetTookOver, // after the sheet is recorded with its handler
};
enum class Raise
{
  kObjectiveC, // an NSException
  kCpp,        // a std::runtime_error
};
// The next alert call at `at` raises, once.
void FailNext(FailAt at, Raise how);

// A new NSWindow, and a new NSView whose `window` is window (null: none);
// both owned by the caller until ReleaseObject.
void* NewWindow();
void* NewView(void* window);
void ReleaseObject(void* object);

// Forgets the alerts (their handlers are released uncalled) and any failure
// still armed.
void Reset();

} // namespace appkitstandin
