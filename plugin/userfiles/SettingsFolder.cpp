#include "SettingsFolder.h"

#if defined(__linux__)
#include "DataFolder.h"
#endif

std::string ProductSettingsFolder()
{
#if defined(__linux__)
  return iplug::PluginDataFolder(kSettingsFolderName);
#else
  // Windows and macOS: their platform layers give PluginDataFolder on a
  // GrowString; the plug-in class calls that directly there.
  return std::string();
#endif
}
