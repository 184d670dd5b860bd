#pragma once
// The product's settings folder, as the plug-in constructor stores it in
// mSettingsFolder: the platform's per-user data folder for "VirizuZividiz2",
// without a trailing separator (on Linux $XDG_DATA_HOME/VirizuZividiz2 or
// ~/.local/share/VirizuZividiz2, or the override tests and the renderer set).
// Empty when the platform gives no folder; every user-file function then
// reads and writes nothing.
#include <string>

constexpr const char* kSettingsFolderName = "VirizuZividiz2";

// [any thread]
std::string ProductSettingsFolder();
