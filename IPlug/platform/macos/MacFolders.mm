#import <Foundation/Foundation.h>

#include "MacFolders.h"

#include <string>

namespace iplug
{

namespace
{
NSString* StringOf(const char* text)
{
  return text ? [NSString stringWithUTF8String:text] : nil;
}

void SetFrom(GrowString& out, NSString* text)
{
  const char* utf8 = text ? [text UTF8String] : nullptr;
  out.Set(utf8 ? utf8 : "");
}

void SearchPathFolder(GrowString& out, NSSearchPathDirectory directory, NSSearchPathDomainMask domain)
{
  @autoreleasepool
  {
    NSArray* paths = NSSearchPathForDirectoriesInDomains(directory, domain, YES);
    SetFrom(out, [paths count] > 0 ? (NSString*)[paths objectAtIndex:0] : nil);
  }
}

NSBundle* BundleById(const std::string& bundleId)
{
  NSString* identifier = bundleId.empty() ? nil : StringOf(bundleId.c_str());
  return identifier ? [NSBundle bundleWithIdentifier:identifier] : nil;
}

bool FileExists(NSString* path)
{
  return path && [[NSFileManager defaultManager] fileExistsAtPath:path];
}
} // namespace

void PluginDataFolder(GrowString& out, const char* name)
{
  GrowString appSupport;
  SearchPathFolder(appSupport, NSApplicationSupportDirectory, NSUserDomainMask);
  mac::PluginDataFolderText(out, appSupport.Get(), name);
}

void AppSupportFolder(GrowString& out, bool allUsers)
{
  SearchPathFolder(out, NSApplicationSupportDirectory, allUsers ? NSSystemDomainMask : NSUserDomainMask);
}

void DesktopFolder(GrowString& out)
{
  SearchPathFolder(out, NSDesktopDirectory, NSUserDomainMask);
}

void UserHomeFolder(GrowString& out)
{
  @autoreleasepool
  {
    SetFrom(out, NSHomeDirectory());
  }
}

void MusicFolder(GrowString& out)
{
  SearchPathFolder(out, NSMusicDirectory, NSUserDomainMask);
}

void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugName, bool allUsers)
{
  GrowString library;
  SearchPathFolder(library, NSLibraryDirectory, allUsers ? NSLocalDomainMask : NSUserDomainMask);
  mac::Vst3PresetFolderText(out, library.Get(), maker, plugName);
}

void AppGroupContainerFolder(GrowString& out, const char* appGroupId)
{
  @autoreleasepool
  {
#if defined(GNUSTEP)
    // GNUstep has no app-group containers.
    (void)appGroupId;
    out.Set("");
#else
    NSString* group = StringOf(appGroupId);
    NSURL* url =
        group ? [[NSFileManager defaultManager] containerURLForSecurityApplicationGroupIdentifier:group]
              : nil;
    SetFrom(out, [url path]);
#endif
  }
}

void BundleExecutablePath(GrowString& out, const char* bundleId)
{
  @autoreleasepool
  {
    NSBundle* bundle = BundleById(bundleId ? bundleId : "");
    NSString* path = [bundle executablePath];
    if (path)
      SetFrom(out, path);
  }
}

void BundleFolder(GrowString& out, const char* bundleId)
{
  @autoreleasepool
  {
    NSBundle* bundle = BundleById(bundleId ? bundleId : "");
    if (bundle)
      out.Set(mac::BundleFolderText([[bundle bundlePath] UTF8String]).c_str());
  }
}

void BundleResourcesFolder(GrowString& out, const char* bundleId)
{
  @autoreleasepool
  {
    NSBundle* bundle = BundleById(mac::BundleLookupId(bundleId));
    SetFrom(out, [bundle resourcePath]);
  }
}

bool FindBundleResource(const char* name, const char* type, GrowString& out, const char* bundleId)
{
  @autoreleasepool
  {
    const bool typeMatches = mac::ExtensionMatchesType(name, type);
    NSBundle* bundle = BundleById(mac::BundleLookupId(bundleId));
    NSString* base = [StringOf(name) stringByDeletingPathExtension];
    NSString* resources = [bundle resourcePath];
    if (typeMatches && resources && base)
    {
      const std::string candidate =
          mac::BundleResourceCandidate([resources UTF8String], [base UTF8String], type);
      if (FileExists(StringOf(candidate.c_str())))
      {
        out.Set(candidate.c_str());
        return true;
      }
    }
    out.Set("");
    return false;
  }
}

bool FindMusicFolderResource(const char* name, const char* type, GrowString& out, const char* subPath)
{
  @autoreleasepool
  {
    const bool typeMatches = mac::ExtensionMatchesType(name, type);
    NSString* base = [[StringOf(name) lastPathComponent] stringByDeletingPathExtension];
    NSString* sub = StringOf(subPath);
    NSString* ext = StringOf(type);
    if (typeMatches && base && sub && ext)
    {
      GrowString music;
      MusicFolder(music);
      NSString* candidate = [[[[StringOf(music.Get()) stringByAppendingPathComponent:sub]
          stringByAppendingPathComponent:@"Resources"] stringByAppendingPathComponent:base]
          stringByAppendingPathExtension:ext];
      if (FileExists(candidate))
      {
        SetFrom(out, candidate);
        return true;
      }
    }
    out.Set("");
    return false;
  }
}

bool LocateResource(const char* name, const char* type, GrowString& out, const char* bundleId, void*,
                    const char* subPath)
{
  mac::ResourceSearch search;
  search.inBundle = [&](GrowString& o) { return FindBundleResource(name, type, o, bundleId); };
  search.inMusicFolder = [&](GrowString& o) { return FindMusicFolderResource(name, type, o, subPath); };
  search.fileExists = [](const char* path)
  {
    @autoreleasepool
    {
      return FileExists(StringOf(path));
    }
  };
  return mac::LocateResourceIn(name, out, search);
}

bool IsAuv3Host()
{
  @autoreleasepool
  {
    return mac::IsAuv3HostBundleId([[[NSBundle mainBundle] bundleIdentifier] UTF8String]);
  }
}

bool IsXpcProcess()
{
  @autoreleasepool
  {
    return mac::IsXpcProcessName([[[NSProcessInfo processInfo] processName] UTF8String]);
  }
}

bool IsSandboxed()
{
  @autoreleasepool
  {
    return mac::IsSandboxedHome([NSHomeDirectory() UTF8String]);
  }
}

} // namespace iplug
