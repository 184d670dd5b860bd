#pragma once
// A fresh temporary folder per test, removed with everything in it at the
// end, plus small file helpers for the user-file tests.
#include "SettingsFolderLock.h"

#include <string>
#include <vector>

namespace vztest
{
// Whether `rel`, a path relative to a test's folder, is a settings folder's
// lock file (SettingsFolderLock.h): made by the first save where it is
// needed (on Windows always) and never removed.
inline bool IsLockFile(const std::string& rel)
{
  const size_t slash = rel.rfind('/');
  return rel.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, kLockFileName) == 0;
}
} // namespace vztest

#if defined(_WIN32)
// Windows: the same helpers on UTF-8 paths (Utf8Fs.h). File modes are what
// the C run time reports (no owner/group/world bits), so the tests of modes
// are POSIX-only.
#include "Utf8Fs.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace vztest
{
class SandboxFolder
{
public:
  SandboxFolder() : mPath(MakeTempFolder("vz_userfiles_")) {}
  ~SandboxFolder()
  {
    if (!mPath.empty())
      RemoveTree(mPath);
  }
  SandboxFolder(const SandboxFolder&) = delete;
  SandboxFolder& operator=(const SandboxFolder&) = delete;

  const std::string& path() const { return mPath; }
  std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }

private:
  std::string mPath;
};

inline bool WriteText(const std::string& path, const std::string& text)
{
  std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(NativePath(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path)
{
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(NativePath(path), ec));
}

inline bool MakeFolder(const std::string& path)
{
  std::error_code ec;
  return std::filesystem::create_directory(NativePath(path), ec);
}

inline unsigned ModeOf(const std::string& path)
{
  std::error_code ec;
  return static_cast<unsigned>(std::filesystem::status(NativePath(path), ec).permissions()) & 07777u;
}

// Every path below `root` (relative, "/" between parts), with its kind,
// mode and contents for files: two snapshots compare equal when nothing
// there changed. A settings folder's lock file, which a save makes and
// leaves, is no file of the user's: it is left out (IsLockFile).
inline std::map<std::string, std::string> SnapshotTree(const std::string& root, const std::string& skip = "")
{
  std::map<std::string, std::string> tree;
  std::error_code ec;
  const std::filesystem::path base = NativePath(root);
  for (std::filesystem::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
  {
    std::string rel = it->path().lexically_relative(base).generic_u8string();
    if (IsLockFile(rel))
      continue;
    if (!skip.empty() && rel == skip)
    {
      if (it->is_directory(ec))
        it.disable_recursion_pending();
      continue;
    }
    const unsigned mode = static_cast<unsigned>(it->symlink_status(ec).permissions()) & 07777u;
    if (it->is_directory(ec))
      tree[rel] = "dir " + std::to_string(mode);
    else
      tree[rel] = "file " + std::to_string(mode) + " " + ReadText(it->path().u8string());
  }
  return tree;
}
} // namespace vztest
#else
#include "Utf8Fs.h"

#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ftw.h>

namespace vztest
{
class SandboxFolder
{
public:
  SandboxFolder() : mPath(MakeTempFolder("vz_userfiles_")) {}
  ~SandboxFolder()
  {
    if (!mPath.empty())
      nftw(
          mPath.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
  }
  SandboxFolder(const SandboxFolder&) = delete;
  SandboxFolder& operator=(const SandboxFolder&) = delete;

  const std::string& path() const { return mPath; }
  std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }

private:
  std::string mPath;
};

inline bool WriteText(const std::string& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path)
{
  struct stat info
  {
  };
  return lstat(path.c_str(), &info) == 0;
}

inline bool MakeFolder(const std::string& path)
{
  return mkdir(path.c_str(), 0700) == 0;
}

inline mode_t ModeOf(const std::string& path)
{
  struct stat info
  {
  };
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Every path below `root` (relative), with its kind, size and contents for
// files: two snapshots compare equal when nothing there changed. A settings
// folder's lock file, which a save makes and leaves, is no file of the
// user's: it is left out (IsLockFile).
inline std::map<std::string, std::string> SnapshotTree(const std::string& root, const std::string& skip = "")
{
  std::map<std::string, std::string> tree;
  struct Walker
  {
    static void Walk(const std::string& root, const std::string& rel, const std::string& skip,
                     std::map<std::string, std::string>& tree)
    {
      const std::string full = rel.empty() ? root : root + "/" + rel;
      DIR* dir = opendir(full.c_str());
      if (!dir)
        return;
      while (const dirent* e = readdir(dir))
      {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
          continue;
        const std::string childRel = rel.empty() ? name : rel + "/" + name;
        if ((!skip.empty() && childRel == skip) || IsLockFile(childRel))
          continue;
        const std::string child = root + "/" + childRel;
        struct stat info
        {
        };
        lstat(child.c_str(), &info);
        if (S_ISDIR(info.st_mode))
        {
          tree[childRel] = "dir " + std::to_string(info.st_mode & 07777);
          Walk(root, childRel, skip, tree);
        }
        else
          tree[childRel] = "file " + std::to_string(info.st_mode & 07777) + " " + ReadText(child);
      }
      closedir(dir);
    }
  };
  Walker::Walk(root, "", skip, tree);
  return tree;
}
} // namespace vztest
#endif
