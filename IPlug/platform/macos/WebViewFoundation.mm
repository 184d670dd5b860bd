#import "WebViewFoundation.h"

#include "MacWebViewRules.h"
#include "ObjCMemory.h"

#include <cmath>

namespace iplug
{
namespace mac
{

namespace
{
// A posted body as the JSON rule reads it; a dictionary carries its keys.
struct BodyNode
{
  id object;
  NSArray* keys;
};

BodyNode MakeNode(id object)
{
  BodyNode node = {object, nil};
  if (object && [object isKindOfClass:[NSDictionary class]])
    node.keys = [(NSDictionary*)object allKeys];
  return node;
}

BodyKind KindOf(id object)
{
  if (!object)
    return BodyKind::kOther;
  if ([object isKindOfClass:[NSDictionary class]])
    return BodyKind::kDictionary;
  if ([object isKindOfClass:[NSArray class]])
    return BodyKind::kArray;
  if ([object isKindOfClass:[NSString class]])
    return BodyKind::kString;
  if ([object isKindOfClass:[NSNull class]])
    return BodyKind::kNull;
  if ([object isKindOfClass:[NSNumber class]])
    return std::isfinite([(NSNumber*)object doubleValue]) ? BodyKind::kNumber : BodyKind::kOther;
  return BodyKind::kOther;
}

struct BodyAccess
{
  static BodyKind Kind(const BodyNode& n) { return KindOf(n.object); }
  static size_t Count(const BodyNode& n) { return [(NSArray*)n.object count]; }
  static BodyNode Element(const BodyNode& n, size_t i)
  {
    return MakeNode([(NSArray*)n.object objectAtIndex:i]);
  }
  static BodyKind KeyKind(const BodyNode& n, size_t i) { return KindOf([n.keys objectAtIndex:i]); }
  static BodyNode Value(const BodyNode& n, size_t i)
  {
    return MakeNode([(NSDictionary*)n.object objectForKey:[n.keys objectAtIndex:i]]);
  }
};

NSString* StringOf(const char* text)
{
  return text ? [NSString stringWithUTF8String:text] : nil;
}
} // namespace

bool PageMessageJsonText(id body, std::string& text)
{
  text.clear();
  @autoreleasepool
  {
    if (!IsJsonContainerBody<BodyAccess>(MakeNode(body)))
      return false;
    NSData* data = nil;
    @try
    {
      data = [NSJSONSerialization dataWithJSONObject:body options:NSJSONWritingPrettyPrinted error:nullptr];
    }
    @catch (NSException* e)
    {
      (void)e; // the rule above lets through only what the writer takes
      data = nil;
    }
    if (!data)
      return false;
    NSString* json = VZ_AUTORELEASE([[NSString alloc] initWithData:data encoding:NSUTF8StringEncoding]);
    const char* utf8 = json ? [json UTF8String] : nullptr;
    if (!utf8)
      return false;
    text = utf8;
    return true;
  }
}

NSURL* ChangeUrlScheme(NSURL* url, NSString* scheme)
{
  NSURLComponents* components = [NSURLComponents componentsWithURL:url resolvingAgainstBaseURL:YES];
  [components setScheme:scheme];
  return [components URL];
}

SchemeAnswer AnswerSchemeRequest(NSURL* requestUrl, const char* scheme, const char* contentRoot)
{
  NSString* urlText = [requestUrl absoluteString];
  NSString* path = nil;
  std::string resolved;
  if (urlText && IsSchemeUrl([urlText UTF8String], scheme))
  {
    path = [ChangeUrlScheme(requestUrl, @"file") path];
    if (path && !ResolveServedFile([path UTF8String], contentRoot, resolved))
      path = nil;
  }
  NSData* data = path ? [NSData dataWithContentsOfFile:StringOf(resolved.c_str())] : nil;
  SchemeAnswer answer = {nil, nil};
  if (data)
  {
    NSString* length = [NSString stringWithFormat:@"%lu", static_cast<unsigned long>([data length])];
    NSString* type = StringOf(ContentTypeForExtension(PathExtension([path UTF8String]).c_str()));
    NSDictionary* fields =
        [NSDictionary dictionaryWithObjectsAndKeys:length, @"Content-Length", type, @"Content-Type", nil];
    answer.response = VZ_AUTORELEASE([[NSHTTPURLResponse alloc] initWithURL:requestUrl
                                                                 statusCode:200
                                                                HTTPVersion:@"HTTP/1.1"
                                                               headerFields:fields]);
    answer.data = data;
  }
  else
  {
    answer.response = VZ_AUTORELEASE([[NSHTTPURLResponse alloc] initWithURL:requestUrl
                                                                 statusCode:404
                                                                HTTPVersion:@"HTTP/1.1"
                                                               headerFields:nil]);
  }
  return answer;
}

void DefaultDownloadPath(const char* fileName, GrowString& out)
{
  @autoreleasepool
  {
    NSString* temp = NSTemporaryDirectory();
    NSString* uuid = [[NSUUID UUID] UUIDString];
    const char* tempText = temp ? [temp UTF8String] : "";
    const char* uuidText = [uuid UTF8String];
    const std::string folder = DownloadFolder(tempText, uuidText);
    NSURL* folderUrl = [NSURL fileURLWithPath:StringOf(folder.c_str()) isDirectory:YES];
    [[NSFileManager defaultManager] createDirectoryAtURL:folderUrl
                             withIntermediateDirectories:YES
                                              attributes:nil
                                                   error:nullptr];
    out.Set(DownloadPath(tempText, uuidText, fileName).c_str());
  }
}

} // namespace mac
} // namespace iplug
