#pragma once
// The parts of the macOS web view that need Foundation only (no WebKit, no
// AppKit), so they also build and run on GNUstep: the page message's JSON
// text, the custom scheme's answer, and the default download destination.
// WebKitDelegates.mm and IWebViewImpl.mm call them. Objects returned are
// autoreleased. [main thread]
#import <Foundation/Foundation.h>

#include "GrowBuffer.h"

#include <string>

namespace iplug
{
namespace mac
{

// The JSON text (pretty-printed, UTF-8) of a body the page posted, for
// IWebView::OnPageMessage. False when the body is not a JSON container
// (MacWebViewRules.h); the message is then dropped. Never raises.
bool PageMessageJsonText(id body, std::string& text);

// A copy of url with its scheme replaced.
NSURL* ChangeUrlScheme(NSURL* url, NSString* scheme);

struct SchemeAnswer
{
  NSHTTPURLResponse* response; // 200 with Content-Length and Content-Type, or 404 without header fields
  NSData* data;                // the file's bytes; nil with 404
};
// The answer to a request of the custom scheme: the file the URL names, read
// whole, when the URL is of that scheme and the file is a regular file
// inside contentRoot (ResolveServedFile); 404 otherwise.
SchemeAnswer AnswerSchemeRequest(NSURL* requestUrl, const char* scheme, const char* contentRoot);

// IWebView::MakeDownloadPath's macOS default: a folder named by a new UUID
// in the user's temporary folder (created; a failure is ignored), and in it
// the base name of fileName.
void DefaultDownloadPath(const char* fileName, GrowString& out);

} // namespace mac
} // namespace iplug
