#include "SettingsFolder.h"

// Linux, and the headless build on Windows (the tests set an override there).
#if defined(__linux__) || defined(VZ_HEADLESS_PLATFORM)
#include "DataFolder.h"
#else
#include "GrowBuffer.h"

namespace iplug
{
// The Windows and macOS platform layers' folder function: the local
// application-data folder plus "\<name>", or Application Support plus
// "/<name>", without a trailing separator.
void PluginDataFolder(GrowString& out, const char* name);
} // namespace iplug
#endif

std::string ProductSettingsFolder()
{
#if defined(__linux__) || defined(VZ_HEADLESS_PLATFORM)
  return iplug::PluginDataFolder(kSettingsFolderName);
#else
  iplug::GrowString folder;
  iplug::PluginDataFolder(folder, kSettingsFolderName);
  return std::string(folder.Get());
#endif
}
