#pragma once
// A settings folder for the plug-in fuzz targets: <tmp>/vz_fuzz_XXXXXX/settings,
// set as the data-folder override before the plug-in exists. At exit the
// parent folder is compared with its state at start, leaving out the
// settings folder itself: a hostile name that reached a path outside the
// settings folder (a "../x" preset, an absolute model name) aborts the run.
#include "DataFolder.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vzfuzz
{
inline std::set<std::string> ListNames(const std::string& folder)
{
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str()))
  {
    while (const dirent* e = readdir(dir))
      names.insert(e->d_name);
    closedir(dir);
  }
  return names;
}

struct Sandbox
{
  std::string parent;
  std::string settings;
  std::set<std::string> parentBefore;
  std::set<std::string> tmpBefore;

  Sandbox()
  {
    // In memory where the machine has it: the user files are replaced with
    // a sync, which on a disk would make inputs wait for it.
    const char* tmp = std::getenv("VZ_FUZZ_TMPDIR");
    if (!tmp || !tmp[0])
      tmp = std::getenv("TMPDIR");
    struct stat shm
    {
    };
    const bool haveShm = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    const std::string base = tmp && tmp[0] ? tmp : (haveShm ? "/dev/shm" : "/tmp");
    std::string pattern = base + "/vz_fuzz_XXXXXX";
    if (!mkdtemp(&pattern[0]))
      std::abort();
    parent = pattern;
    settings = parent + "/settings";
    mkdir(settings.c_str(), 0700);
    iplug::SetPluginDataFolderOverride(settings);
    parentBefore = ListNames(parent);
  }

  // Empties the settings folder (its files and RoomPresets' files), so a
  // long run does not list and scan an ever larger folder.
  void ClearSettings() const
  {
    const std::string presets = settings + "/RoomPresets";
    for (const std::string& name : ListNames(presets))
      if (name != "." && name != "..")
        std::remove((presets + "/" + name).c_str());
    for (const std::string& name : ListNames(settings))
      if (name != "." && name != ".." && name != "RoomPresets")
        std::remove((settings + "/" + name).c_str());
  }

  // Called at exit: anything new beside the settings folder is an escape.
  void Check() const
  {
    if (ListNames(parent) != parentBefore)
    {
      std::fprintf(stderr, "fuzz: a file appeared outside the settings folder in %s\n", parent.c_str());
      std::abort();
    }
  }
};

inline Sandbox& TheSandbox()
{
  static Sandbox* box = []
  {
    auto* b = new Sandbox();
    std::atexit([] { TheSandbox().Check(); });
    return b;
  }();
  return *box;
}
} // namespace vzfuzz
