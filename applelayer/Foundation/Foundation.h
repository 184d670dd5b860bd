/*
 * Declares, for Objective-C code, the Foundation typedefs, macros, classes, categories and
 * functions that the macOS layer calls, grouped by the Foundation header each one belongs to.
 * Apart from the inline NSMakeRect, everything is a declaration. The declarations let the compiler
 * check message sends, property access, format strings and nil-terminated variadic calls. NSObject
 * is marked as the root class, and every other interface here inherits from it. The geometry types
 * alias the CoreGraphics structs, so an NSRect is a CGRect and passes between the two kinds of
 * call unchanged.
 */
#pragma once
// Foundation, as far as the macOS layer uses it (IPlug/platform/macos/*.mm):
// classes, methods, functions and constants with Foundation's names,
// signatures and values, so the system framework's header can take this
// one's place. Objective-C only; the tests compile the layer against it in
// syntax-only mode with automatic reference counting.
#include <stdint.h>

#include <CoreGraphics/CoreGraphics.h>
#include <objc/objc.h>

// On LP64 macOS long is 64 bits, so NSInteger and NSUInteger hold pointer-sized signed and
// unsigned counts.
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;

// The __NSString__ archetype makes clang check each variadic argument against an NSString format,
// %@ included. f is the 1-based position of the format parameter and a is that of the first
// variadic one, which is why NSLog and stringWithFormat: use (1, 2).
#define NS_FORMAT_ARGUMENT_CHECK(f, a) __attribute__((format(__NSString__, f, a)))
// Makes clang warn when a call such as dictionaryWithObjectsAndKeys: does not end its variadic
// list with nil.
#define NS_REQUIRES_NIL_TERMINATION __attribute__((sentinel(0, 1)))

// --- Geometry (NSGeometry.h): AppKit's frames --------------------------------
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;
// Fills an NSRect field by field and takes w and h as given, so a negative width or height is kept
// as it is.
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
  NSRect r;
  r.origin.x = x;
  r.origin.y = y;
  r.size.width = w;
  r.size.height = h;
  return r;
}

// Forward declarations, so that interfaces above a class's own @interface can already name it in
// their signatures.
@class NSString, NSArray, NSDictionary, NSData, NSURL, NSError;

// --- NSObject ------------------------------------------------------------------
@protocol NSObject
- (BOOL)isEqual:(id)object;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)respondsToSelector:(SEL)aSelector;
@property(readonly, copy) NSString* description;
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject>
{
  Class isa;
}
+ (instancetype)alloc;
+ (instancetype)new;
+ (Class)class;
- (instancetype)init;
- (void)dealloc;
- (id)copy;
@end

// Key-value coding and observing (NSKeyValueCoding.h, NSKeyValueObserving.h).
typedef NSString* NSKeyValueChangeKey;
// Single-bit flags combined with |. With New, the KVO change dictionary carries the new value;
// with Old it carries the previous one; with both it carries both.
typedef enum : NSUInteger
{
  NSKeyValueObservingOptionNew = 0x01,
  NSKeyValueObservingOptionOld = 0x02,
} NSKeyValueObservingOptions;

// Key-value coding: setValue:forKey: sets a property by its name as a string.
@interface NSObject (NSKeyValueCoding)
- (void)setValue:(id)value forKey:(NSString*)key;
@end

@interface NSObject (NSKeyValueObserving)
- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary*)change
                       context:(void*)context;
- (void)addObserver:(NSObject*)observer
         forKeyPath:(NSString*)keyPath
            options:(NSKeyValueObservingOptions)options
            context:(void*)context;
- (void)removeObserver:(NSObject*)observer forKeyPath:(NSString*)keyPath context:(void*)context;
@end

// --- Values ------------------------------------------------------------------------
typedef NSUInteger NSStringEncoding;
// An anonymous enum makes NSUTF8StringEncoding a plain integer constant that converts to
// NSStringEncoding wherever one is expected.
enum
{
  NSUTF8StringEncoding = 4
};

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
+ (instancetype)stringWithFormat:(NSString*)format, ... NS_FORMAT_ARGUMENT_CHECK(1, 2);
- (instancetype)initWithData:(NSData*)data encoding:(NSStringEncoding)encoding;
// Foundation counts length in UTF-16 code units, not in UTF-8 bytes.
@property(readonly) NSUInteger length;
// The returned C string belongs to the receiver, so a caller that keeps it past the string's
// lifetime must copy it.
@property(readonly) const char* UTF8String;
- (BOOL)isEqualToString:(NSString*)aString;
@end

@interface NSString (NSStringPathExtensions)
@property(readonly, copy) NSString* lastPathComponent;
// Strips the last extension from a path, so "Presets/Warm.fxp" becomes "Presets/Warm".
@property(readonly, copy) NSString* stringByDeletingPathExtension;
- (NSString*)stringByAppendingPathComponent:(NSString*)str;
- (NSString*)stringByAppendingPathExtension:(NSString*)str;
@end

@interface NSNumber : NSObject
+ (NSNumber*)numberWithBool:(BOOL)value;
@property(readonly) double doubleValue;
@end

@interface NSNull : NSObject
+ (NSNull*)null;
@end

@interface NSData : NSObject
+ (instancetype)dataWithContentsOfFile:(NSString*)path;
// The number of bytes held.
@property(readonly) NSUInteger length;
@end

@interface NSArray<__covariant ObjectType> : NSObject
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject
+ (instancetype)dictionaryWithObjectsAndKeys:(id)firstObject, ... NS_REQUIRES_NIL_TERMINATION;
@property(readonly) NSUInteger count;
@property(readonly, copy) NSArray<KeyType>* allKeys;
- (ObjectType)objectForKey:(KeyType)aKey;
@end

@interface NSError : NSObject
@end

@interface NSException : NSObject
@property(readonly, copy) NSString* reason;
@end

void NSLog(NSString* format, ...) NS_FORMAT_ARGUMENT_CHECK(1, 2);

// --- URLs ----------------------------------------------------------------------------
@interface NSURL : NSObject
+ (instancetype)URLWithString:(NSString*)URLString relativeToURL:(NSURL*)baseURL;
+ (NSURL*)fileURLWithPath:(NSString*)path;
+ (NSURL*)fileURLWithPath:(NSString*)path isDirectory:(BOOL)isDir;
@property(readonly, copy) NSString* absoluteString;
@property(readonly, copy) NSString* path;
@end

@interface NSURLComponents : NSObject
+ (instancetype)componentsWithURL:(NSURL*)url resolvingAgainstBaseURL:(BOOL)resolve;
// Setting scheme and then reading URL yields the same URL with the new scheme.
@property(copy) NSString* scheme;
@property(readonly, copy) NSURL* URL;
@end

@interface NSURLRequest : NSObject
+ (instancetype)requestWithURL:(NSURL*)URL;
@property(readonly, copy) NSURL* URL;
@end

@interface NSURLResponse : NSObject
@property(readonly, copy) NSURL* URL;
@property(readonly, copy) NSString* MIMEType;
@end

@interface NSHTTPURLResponse : NSURLResponse
- (instancetype)initWithURL:(NSURL*)url
                 statusCode:(NSInteger)statusCode
                HTTPVersion:(NSString*)HTTPVersion
               headerFields:(NSDictionary<NSString*, NSString*>*)headerFields;
@property(readonly) NSInteger statusCode;
@end

// --- JSON -------------------------------------------------------------------------------
typedef enum : NSUInteger
{
  // Options are bit flags; without this one, JSON is written with no added whitespace.
  NSJSONWritingPrettyPrinted = (1UL << 0),
} NSJSONWritingOptions;

@interface NSJSONSerialization : NSObject
+ (NSData*)dataWithJSONObject:(id)obj options:(NSJSONWritingOptions)opt error:(NSError**)error;
@end

// --- Files, bundles, the process ---------------------------------------------------------
typedef enum : NSUInteger
{
  NSLibraryDirectory = 5,
  NSDesktopDirectory = 12,
  NSApplicationSupportDirectory = 14,
  NSMusicDirectory = 18,
} NSSearchPathDirectory;

// Each domain is a single bit, so a search can OR several domains together.
typedef enum : NSUInteger
{
  NSUserDomainMask = 1,
  NSLocalDomainMask = 2,
  NSNetworkDomainMask = 4,
  NSSystemDomainMask = 8,
} NSSearchPathDomainMask;

// Returns an array of path strings, one per matching domain. With expandTilde set to YES, a
// leading "~" comes back expanded to the home directory.
NSArray<NSString*>* NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                        NSSearchPathDomainMask domainMask, BOOL expandTilde);
NSString* NSHomeDirectory(void);
NSString* NSTemporaryDirectory(void);

// A class property, so [NSFileManager defaultManager] and NSFileManager.defaultManager reach the
// same shared instance.
@interface NSFileManager : NSObject
@property(class, readonly, strong) NSFileManager* defaultManager;
- (BOOL)fileExistsAtPath:(NSString*)path;
- (BOOL)createDirectoryAtURL:(NSURL*)url
    withIntermediateDirectories:(BOOL)createIntermediates
                     attributes:(NSDictionary<NSString*, id>*)attributes
                          error:(NSError**)error;
- (NSURL*)containerURLForSecurityApplicationGroupIdentifier:(NSString*)groupIdentifier;
@end

@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
+ (NSBundle*)bundleWithIdentifier:(NSString*)identifier;
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* bundlePath;
@property(readonly, copy) NSString* resourcePath;
@property(readonly, copy) NSString* executablePath;
@end

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(copy) NSString* processName;
@end

@interface NSUUID : NSObject
+ (instancetype)UUID;
@property(readonly, copy) NSString* UUIDString;
@end

@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
// A class property answering for the calling thread.
@end

@interface NSProgress : NSObject
@property int64_t totalUnitCount;
// The progress fraction is completedUnitCount / totalUnitCount; for example, 50 of 200 gives 0.25.
@property int64_t completedUnitCount;
@end

@protocol NSProgressReporting <NSObject>
@property(readonly) NSProgress* progress;
@end
