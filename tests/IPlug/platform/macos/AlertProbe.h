#pragma once
// A C++ door into the page's alert box (PageAlert.mm), for
// MacPageAlert_gnustep_test.cpp: AlertProbe.mm makes the message and the
// completion handler and calls ShowPageAlert on GNUstep with the AppKit
// stand-in.
#include <string>

namespace probe
{

// What the completion handler does when it is called.
enum class HandlerThrows
{
  kNothing,
  kObjectiveC,
  kCpp,
};

// Calls ShowPageAlert for view (from appkitstandin::NewView) with message
// (UTF-8); the completion handler adds one to *handlerCalls each time it is
// called, then throws as told.
void ShowAlert(void* view, const std::string& message, int* handlerCalls,
               HandlerThrows throws = HandlerThrows::kNothing);

} // namespace probe
