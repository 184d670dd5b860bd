// The POSIX file calls (Linux, macOS); Windows: UserFileIOWindows.cpp.
#if !defined(_WIN32)
#include "UserFileIO.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
bool IsFolder(const std::string& path)
{
  struct stat info
  {
  };
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, std::string_view bytes)
{
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false; // no progress and no error: retrying could spin forever
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::atomic<unsigned> sTempCounter{0};
} // namespace

bool EnsureUserFolder(const std::string& folder)
{
  if (folder.empty())
    return false;
  if (IsFolder(folder))
    return true;
  // Create the missing parents first, outermost first.
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0)
    EnsureUserFolder(folder.substr(0, slash));
  if (mkdir(folder.c_str(), 0700) == 0)
    return true;
  return IsFolder(folder); // another process may have made it meanwhile
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
  if (path.empty() || path.back() == '/')
    return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);

  // A hidden name with a ".tmp" tail, which neither the preset scan (".json")
  // nor the headphone reader (".headphone") will ever pick up.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
  {
    temp = folder + "." + leaf + "." + std::to_string(getpid()) + "-" +
           std::to_string(sTempCounter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;

  bool ok = WriteAll(fd, bytes);
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
  {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing already
  // visible, so it is not reported.
  const int dirFd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0)
  {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block us
  if (fd < 0)
    return false;
  struct stat info
  {
  };
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
  {
    close(fd);
    return false;
  }
  char buffer[16384];
  bool ok = true;
  for (;;)
  {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      ok = false;
      break;
    }
    if (n == 0)
      break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok)
    out.clear();
  return ok;
}

bool RemoveUserFile(const std::string& path)
{
  return unlink(path.c_str()) == 0;
}

bool ListFolderEntries(const std::string& folder, std::vector<std::string>& names,
                       const std::atomic<bool>* stop)
{
  names.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return false;
  // readdir on a stream owned by this thread alone is thread-safe in glibc.
  while (const dirent* entry = readdir(dir))
  {
    if (stop && stop->load(std::memory_order_acquire))
      break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
      continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return true;
}
#endif // !_WIN32
