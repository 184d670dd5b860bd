#include "DataFolder.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <cstdlib>

namespace iplug
{
namespace
{
std::mutex sOverrideMutex;
std::string sOverride;

std::string StripTrailingSlashes(std::string path)
{
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The home folder: $HOME when set, else the password database entry of the
// real user (getpwuid_r, so no static buffer is shared between threads).
std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0')
    return home;

  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] != '\0')
    return found->pw_dir;
  return {};
}

// $XDG_DATA_HOME when it is an absolute path (the XDG rules tell to ignore a
// relative one), else <home>/.local/share, else empty.
std::string DataHome()
{
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return StripTrailingSlashes(xdg);
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return StripTrailingSlashes(home) + "/.local/share";
}
} // namespace

std::string PluginDataFolder(const char* name)
{
  {
    std::lock_guard<std::mutex> lock(sOverrideMutex);
    if (!sOverride.empty())
      return sOverride;
  }
  std::string folder = DataHome();
  if (folder.empty() || !name || name[0] == '\0')
    return folder;
  if (folder != "/")
    folder += '/';
  return folder + name;
}

void SetPluginDataFolderOverride(const std::string& folder)
{
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  sOverride = StripTrailingSlashes(folder);
}

std::string PluginDataFolderOverride()
{
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  return sOverride;
}
} // namespace iplug
