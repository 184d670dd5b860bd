#pragma once
// File helpers of the tests that take UTF-8 paths on every platform. On
// Windows the tests' temporary folders lie under the user's profile
// (C:\users\<name>\AppData\Local\Temp), whose name is often not plain ASCII:
// narrow C calls would read those bytes in the ANSI code page, so these go
// through std::filesystem paths made from UTF-8. Elsewhere they are the
// plain calls.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <atomic>
#include <chrono>
#include <filesystem>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vztest
{
#if defined(_WIN32)
inline std::filesystem::path NativePath(const std::string& utf8)
{
  return std::filesystem::u8path(utf8);
}

// A fresh folder "<temp>\<prefix>XXXXXX", empty text on failure.
inline std::string MakeTempFolder(const std::string& prefix)
{
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    return {};
  const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    const std::string leaf = prefix + std::to_string(_getpid()) + "_" + std::to_string(counter++) + "_" +
                             std::to_string(tick % 1000000);
    const std::filesystem::path p = base / std::filesystem::u8path(leaf);
    if (std::filesystem::create_directory(p, ec))
      return p.u8string();
  }
  return {};
}

inline void RemoveTree(const std::string& path)
{
  std::error_code ec;
  std::filesystem::remove_all(NativePath(path), ec);
}

inline std::FILE* OpenFile(const std::string& path, const char* mode)
{
  return _wfopen(NativePath(path).c_str(), std::filesystem::u8path(mode).c_str());
}

inline std::vector<std::string> ListFolder(const std::string& path)
{
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(NativePath(path), ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().u8string());
  return out;
}

inline bool RemoveFile(const std::string& path)
{
  std::error_code ec;
  return std::filesystem::remove(NativePath(path), ec);
}

// Removes an empty folder.
inline bool RemoveFolder(const std::string& path)
{
  return RemoveFile(path);
}
#else
inline std::string NativePath(const std::string& utf8)
{
  return utf8;
}

// The folder the tests' scratch folders go in: the one TMPDIR names, or
// /tmp when it is unset or empty (as mktemp takes it), so a run with TMPDIR
// set stays inside it.
inline std::string TempFolderBase()
{
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] ? tmp : "/tmp";
}

// A fresh folder "<TempFolderBase>/<prefix>XXXXXX", empty text on failure.
inline std::string MakeTempFolder(const std::string& prefix)
{
  std::string pattern = TempFolderBase() + "/" + prefix + "XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

inline std::FILE* OpenFile(const std::string& path, const char* mode)
{
  return std::fopen(path.c_str(), mode);
}

inline std::vector<std::string> ListFolder(const std::string& path)
{
  std::vector<std::string> out;
  if (DIR* d = opendir(path.c_str()))
  {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

inline bool RemoveFile(const std::string& path)
{
  return std::remove(path.c_str()) == 0;
}

inline bool RemoveFolder(const std::string& path)
{
  return rmdir(path.c_str()) == 0;
}
#endif
} // namespace vztest
