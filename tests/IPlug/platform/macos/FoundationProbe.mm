// Builds Foundation objects for MacFoundation_gnustep_test.cpp and runs the
// macOS layer's Foundation-only functions on them (GNUstep, manual
// reference counting).
#import <Foundation/Foundation.h>

#include "FoundationProbe.h"
#import "WebViewFoundation.h"

#include "MacWebViewRules.h"

#include <cmath>

namespace probe
{

namespace
{
NSString* Str(const std::string& s)
{
  return [NSString stringWithUTF8String:s.c_str()];
}

std::string Std(NSString* s)
{
  const char* utf8 = s ? [s UTF8String] : nullptr;
  return utf8 ? utf8 : "";
}
} // namespace

bool PageMessageFromJson(const std::string& json, std::string& out)
{
  @autoreleasepool
  {
    NSData* data = [Str(json) dataUsingEncoding:NSUTF8StringEncoding];
    id body = [NSJSONSerialization JSONObjectWithData:data options:NSJSONReadingAllowFragments error:nullptr];
    return iplug::mac::PageMessageJsonText(body, out);
  }
}

bool PageMessageOdd(OddBody which, std::string& out)
{
  @autoreleasepool
  {
    id body = nil;
    switch (which)
    {
    case OddBody::kNaNInside:
      body = [NSArray arrayWithObject:[NSNumber numberWithDouble:NAN]];
      break;
    case OddBody::kInfinityInside:
      body = [NSDictionary dictionaryWithObject:[NSNumber numberWithDouble:INFINITY] forKey:@"value"];
      break;
    case OddBody::kDateInside:
      body = [NSDictionary dictionaryWithObject:[NSDate date] forKey:@"when"];
      break;
    case OddBody::kNumberKey:
      body = [NSDictionary dictionaryWithObject:@"x" forKey:[NSNumber numberWithInt:1]];
      break;
    case OddBody::kNil:
      body = nil;
      break;
    case OddBody::kTooDeep:
    case OddBody::kDeepButFine:
    {
      const int depth =
          which == OddBody::kTooDeep ? iplug::mac::kMaxBodyDepth + 1 : iplug::mac::kMaxBodyDepth;
      body = [NSNumber numberWithInt:7];
      for (int i = 0; i < depth; ++i)
        body = [NSArray arrayWithObject:body];
      break;
    }
    }
    return iplug::mac::PageMessageJsonText(body, out);
  }
}

SchemeReply AnswerScheme(const std::string& url, const std::string& scheme, const std::string& contentRoot)
{
  SchemeReply reply;
  @autoreleasepool
  {
    const iplug::mac::SchemeAnswer answer =
        iplug::mac::AnswerSchemeRequest([NSURL URLWithString:Str(url)], scheme.c_str(), contentRoot.c_str());
    reply.status = static_cast<long>([answer.response statusCode]);
    NSDictionary* fields = [answer.response allHeaderFields];
    reply.headerCount = static_cast<int>([fields count]);
    reply.contentLength = Std([fields objectForKey:@"Content-Length"]);
    reply.contentType = Std([fields objectForKey:@"Content-Type"]);
    reply.hasData = answer.data != nil;
    if (answer.data)
      reply.data.assign(static_cast<const char*>([answer.data bytes]), [answer.data length]);
  }
  return reply;
}

std::string ChangeScheme(const std::string& url, const std::string& scheme)
{
  @autoreleasepool
  {
    return Std([iplug::mac::ChangeUrlScheme([NSURL URLWithString:Str(url)], Str(scheme)) absoluteString]);
  }
}

bool LoadBundle(const std::string& path, std::string& identifier, std::string& resourcePath)
{
  @autoreleasepool
  {
    // Kept for the process's life, as a host keeps a loaded plug-in's
    // bundle: GNUstep forgets a bundle nobody holds.
    NSBundle* bundle = [[NSBundle bundleWithPath:Str(path)] retain];
    identifier = Std([bundle bundleIdentifier]);
    resourcePath = Std([bundle resourcePath]);
    return bundle != nil;
  }
}

std::string TemporaryFolder()
{
  @autoreleasepool
  {
    return Std(NSTemporaryDirectory());
  }
}

std::string DownloadPath(const char* fileName)
{
  iplug::GrowString out;
  iplug::mac::DefaultDownloadPath(fileName, out);
  return out.Get();
}

} // namespace probe
