#pragma once
// The framework's folder and bundle functions on macOS (MacFolders.mm), on
// Foundation only. Each writes its result into out, replacing what it held,
// as UTF-8 without a trailing separator unless said otherwise. Standard
// folders are the first answer of NSSearchPathForDirectoriesInDomains (with
// "~" expanded); a folder the system does not give leaves out empty. The
// rules they follow are in MacFolderRules.h. [any thread]
#include "GrowBuffer.h"
#include "MacFolderRules.h"

namespace iplug
{

// The user's Application Support folder + "/" + name: for this product
// ~/Library/Application Support/VirizuZividiz2. Empty when the system gives
// no Application Support folder. Not created here.
void PluginDataFolder(GrowString& out, const char* name);
// Application Support of the user, or of the system when allUsers.
void AppSupportFolder(GrowString& out, bool allUsers);
void DesktopFolder(GrowString& out);
void UserHomeFolder(GrowString& out);
void MusicFolder(GrowString& out);
// "<Library>/Audio/Presets/<maker>/<plugName>/" of the user's Library, or of
// the local one when allUsers; ends with the separator.
void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugName, bool allUsers);
// The shared container of an app group.
void AppGroupContainerFolder(GrowString& out, const char* appGroupId);

// The bundle functions look the bundle up by identifier (NSBundle
// bundleWithIdentifier:, a bundle already loaded). With no such bundle,
// BundleExecutablePath and BundleFolder leave out unchanged and
// BundleResourcesFolder empties it.
void BundleExecutablePath(GrowString& out, const char* bundleId);
// The folder holding the bundle, ending with "/".
void BundleFolder(GrowString& out, const char* bundleId);
// The bundle's resource folder; an AUv3 identifier looks up its framework.
void BundleResourcesFolder(GrowString& out, const char* bundleId);

// The file name (folders kept, extension replaced by type) in the bundle's
// resource folder, when name's extension is type (ignoring case) and the
// file exists: out becomes its path. Otherwise false and out empty.
bool FindBundleResource(const char* name, const char* type, GrowString& out, const char* bundleId);
// The same in <Music>/<subPath>/Resources/, by the name's last component.
bool FindMusicFolderResource(const char* name, const char* type, GrowString& out, const char* subPath);
// The bundle, then the Music folder, then name itself as a path. The module
// argument is Windows's; macOS ignores it.
bool LocateResource(const char* name, const char* type, GrowString& out, const char* bundleId, void* module,
                    const char* subPath);

bool IsAuv3Host();
bool IsXpcProcess();
bool IsSandboxed();

} // namespace iplug
