#pragma once
// The product's settings folder, as the plug-in constructor stores it in
// mSettingsFolder: the platform's per-user data folder for "VirizuZividiz2"
// (the framework's PluginDataFolder), without a trailing separator. On Linux
// $XDG_DATA_HOME/VirizuZividiz2 or ~/.local/share/VirizuZividiz2, or the
// override tests and the renderer set; on Windows the local application-data
// folder, e.g. C:\Users\<user>\AppData\Local\VirizuZividiz2; on macOS
// ~/Library/Application Support/VirizuZividiz2.
// Empty when the platform gives no folder; every user-file function then
// reads and writes nothing.
#include <string>

constexpr const char* kSettingsFolderName = "VirizuZividiz2";

// [any thread]
std::string ProductSettingsFolder();
