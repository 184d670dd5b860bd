#pragma once
// The rules of the macOS folder and bundle functions (MacFolders.mm) in plain
// C++: how a folder text is built from what Foundation reports, when a
// resource name fits its type, which bundle an identifier looks up, and the
// order in which a resource is searched for. MacFolders.mm asks Foundation
// for the folders and files and leaves every decision to these functions.
//
// Every function keeps no state. [any thread]
#include "GrowBuffer.h"

#include <functional>
#include <string>

namespace iplug
{

// True when bundleId is not null and contains ".AUv3".
bool IsAuv3BundleId(const char* bundleId);

namespace mac
{

// The most a formatted folder text adds, as the framework's formatted append
// allows.
constexpr int kMaxFolderTextAdd = 1024;

// out = appSupport, then "/" and name (appended with at most
// kMaxFolderTextAdd bytes); no trailing separator. A null name reads as "".
// Without an Application Support folder (appSupport empty) out is empty:
// the user files then stay unwritten rather than land in "/<name>".
void PluginDataFolderText(GrowString& out, const char* appSupport, const char* name);
// out = "<library>/Audio/Presets/<maker>/<plugName>/" (at most
// kMaxFolderTextAdd bytes), ending with the separator.
void Vst3PresetFolderText(GrowString& out, const char* library, const char* maker, const char* plugName);
// The folder that holds a bundle: bundlePath without its last component,
// then "/".
std::string BundleFolderText(const char* bundlePath);

// The identifier a bundle is looked up by: bundleId, with "Framework"
// appended when it contains ".AUv3". Empty for a null bundleId (no bundle).
std::string BundleLookupId(const char* bundleId);

// The tests on the host process: the main bundle's identifier contains
// "AUv3"; the process name contains "XPC"; the home folder lies inside
// "Library/Containers/". A null text gives false.
bool IsAuv3HostBundleId(const char* mainBundleId);
bool IsXpcProcessName(const char* processName);
bool IsSandboxedHome(const char* homeFolder);

// The extension of a resource name is the text after its last "." (the whole
// name when it has none); it must equal type, ignoring case.
bool ExtensionMatchesType(const char* name, const char* type);
// resourcePath + "/" + base + "." + type: where a bundle resource lies.
std::string BundleResourceCandidate(const char* resourcePath, const char* base, const char* type);

// LocateResource's order of search: a null or empty name finds nothing; then
// the bundle, then the Music folder, then the name itself as a file path.
// Each step is given as a function that returns true when it found the
// resource (and wrote out). When the name itself is the file, out becomes
// the name.
struct ResourceSearch
{
  std::function<bool(GrowString& out)> inBundle;
  std::function<bool(GrowString& out)> inMusicFolder;
  std::function<bool(const char* path)> fileExists;
};
bool LocateResourceIn(const char* name, GrowString& out, const ResourceSearch& search);

} // namespace mac
} // namespace iplug
