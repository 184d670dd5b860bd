#pragma once
// The per-user folder of a product's own files on Linux, after the XDG base
// directory rules: $XDG_DATA_HOME/<name> when XDG_DATA_HOME holds an absolute
// path, otherwise ~/.local/share/<name> (home from $HOME, else the password
// database). The text has no trailing separator and names no folder that is
// created here; the user-file code creates it when it first needs it.
//
// Tests and the offline renderer point the folder elsewhere with a
// process-wide override; while one is set every call returns it unchanged.
#include <string>

namespace iplug
{
// The folder for `name` (the product name), or the empty text when neither
// an override, XDG_DATA_HOME, HOME nor the password database gives a home
// (callers then work on paths relative to the current folder, as on the other
// platforms when the system gives no folder). A null or empty name gives the
// data home itself. [any thread]
std::string PluginDataFolder(const char* name);

// Makes every later PluginDataFolder call return `folder` as given (a
// trailing "/" is dropped). The empty text removes the override. Meant for
// tests and command-line tools, set before instances are created. [any thread]
void SetPluginDataFolderOverride(const std::string& folder);

// The override in force, empty when none. [any thread]
std::string PluginDataFolderOverride();
} // namespace iplug
