#pragma once
// The well-known folders on Windows, from the shell's special folders
// (SHGetFolderPathW for the current user, the folder as it is now). Each
// function replaces what `out` held by the folder's path in UTF-8, with
// backslashes and no trailing separator; a separator is put only in front of
// what a function appends. None of them creates a folder.
//
// When the shell cannot give the folder (no profile, no such folder, an
// unknown id) the result is the empty text, never just the appended part: a
// caller then has no folder, and the user-file code reads and writes nothing
// rather than working relative to the host's current folder.
//
// The functions keep no state and take no lock. [any thread]
#include "GrowBuffer.h"

namespace iplug
{

// The per-user folder of a product's own files: the local application data
// folder, a backslash and `name` (C:\Users\<user>\AppData\Local\<name>).
// A null or empty name gives the local application data folder itself.
void PluginDataFolder(GrowString& out, const char* name);

// The common application data folder (allUsers), else the local one.
void AppSupportFolder(GrowString& out, bool allUsers);

// The user's desktop: where downloads from the page go by default.
void DesktopFolder(GrowString& out);

// The web view's user-data folder: the roaming application data folder and
// "\PlugCore\WebViewCache".
void WebViewCacheFolder(GrowString& out);

// The user's profile folder (C:\Users\<user>).
void UserHomeFolder(GrowString& out);

// "<documents>\VST3 Presets\<maker>\<plugName>", under the common
// application data folder instead of the documents when allUsers.
void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugName, bool allUsers);

// Any shell folder by its CSIDL value, with the given SHGetFolderPathW flags.
void GetKnownFolder(GrowString& out, int csidl, int flags);

} // namespace iplug
