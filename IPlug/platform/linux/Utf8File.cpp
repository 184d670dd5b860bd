// Linux: paths are UTF-8 already, so opening is plain fopen; replacing a
// file is a write to a fresh file beside it and a rename, which POSIX makes
// atomic within one file system.
#include "Utf8File.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" FILE* Utf8FileOpen(const char* path, const char* mode)
{
  if (!path || !mode)
    return nullptr;
  return std::fopen(path, mode);
}

namespace iplug
{
namespace
{
thread_local int tFailStep = -1;

bool FailHere(Utf8FileStep step)
{
  if (tFailStep != static_cast<int>(step))
    return false;
  tFailStep = -1;
  return true;
}

bool WriteAll(int fd, const void* data, size_t len)
{
  const char* p = static_cast<const char*>(data);
  while (len > 0)
  {
    if (FailHere(Utf8FileStep::kWrite))
    {
      errno = ENOSPC;
      return false;
    }
    const ssize_t n = ::write(fd, p, len);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The folder part of path ("." for a bare file name), for the directory
// sync after the rename.
void SyncFolderOf(const char* path)
{
  char folder[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  if (!slash)
    std::strcpy(folder, ".");
  else
  {
    const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (n >= sizeof folder)
      return;
    std::memcpy(folder, path, n);
    folder[n] = '\0';
  }
  const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0)
  {
    ::fsync(dfd); // best effort: the rename is done whatever this says
    ::close(dfd);
  }
}
} // namespace

void Utf8FileFailNextAt(Utf8FileStep step)
{
  tFailStep = static_cast<int>(step);
}

bool Utf8FileWriteReplacing(const char* path, const void* data, size_t len)
{
  if (!path || !*path || (len > 0 && !data))
    return false;

  // The new file sits beside the final one (same folder, so the rename stays
  // on one file system); O_EXCL guarantees it is ours and not a file someone
  // else put there.
  char tempPath[PATH_MAX + 32];
  static std::atomic<unsigned> sCounter{0};
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt)
  {
    const unsigned salt = sCounter.fetch_add(1, std::memory_order_relaxed);
    const int n =
        std::snprintf(tempPath, sizeof tempPath, "%s.%ld-%u.tmp", path, static_cast<long>(::getpid()), salt);
    if (n < 0 || static_cast<size_t>(n) >= sizeof tempPath)
      return false;
    fd = ::open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;

  struct stat existing;
  if (::stat(path, &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);

  bool ok = WriteAll(fd, data, len) && ::fsync(fd) == 0;
  // The descriptor is released whatever close() answers (retrying could
  // close a descriptor another thread has just been given).
  const bool closeFailsByTest = FailHere(Utf8FileStep::kClose);
  const bool closed = ::close(fd) == 0 && !closeFailsByTest;
  ok = ok && closed;
  ok = ok && !FailHere(Utf8FileStep::kRename) && ::rename(tempPath, path) == 0;
  if (!ok)
  {
    ::unlink(tempPath);
    return false;
  }
  SyncFolderOf(path);
  return true;
}

} // namespace iplug
