// DataFolder.h for the headless binding on Windows (the Windows lane's tests):
// the Windows folder function, with the same process-wide override as on
// Linux so every test program keeps its user files in a sandbox of its own.
#include "DataFolder.h"
#include "IPlug/platform/windows/WinFolders.h"

#include <mutex>

namespace iplug
{
namespace
{
std::mutex sOverrideMutex;
std::string sOverride;

std::string StripTrailingSeparators(std::string path)
{
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
    path.pop_back();
  return path;
}
} // namespace

std::string PluginDataFolder(const char* name)
{
  {
    std::lock_guard<std::mutex> lock(sOverrideMutex);
    if (!sOverride.empty())
      return sOverride;
  }
  GrowString folder;
  PluginDataFolder(folder, name);
  return folder.Get();
}

void SetPluginDataFolderOverride(const std::string& folder)
{
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  sOverride = StripTrailingSeparators(folder);
}

std::string PluginDataFolderOverride()
{
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  return sOverride;
}
} // namespace iplug
