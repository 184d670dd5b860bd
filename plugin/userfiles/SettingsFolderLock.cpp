// The settings folder's lock (SettingsFolderLock.h): the holders of this
// process, by folder, so that a thread never waits for itself, the rule of
// a bounded wait, and the system's locks: flock on POSIX systems,
// LockFileEx on Windows.
#include "SettingsFolderLock.h"

#include "UserFileIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include "IPlug/platform/windows/Utf8Convert.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace
{
// The threads of this process that hold a folder's lock, by the folder's
// identity (device and inode, on Windows volume and file index), and how
// deep they have nested it.
struct Holder
{
  std::thread::id thread;
  int depth = 0;
};
std::mutex sHoldersMutex;
std::map<std::pair<uint64_t, uint64_t>, Holder> sHolders;

std::atomic<long long> sWaitMs{kSettingsLockWait.count()};
std::atomic<bool (*)()> sStop{nullptr};

// Notes that the lock of `path` (the folder, or its lock file) could not be
// taken, for LastSaveRefusal, and leaves `error` in errno; `waited`: the
// bound a wait refused with ETIMEDOUT kept.
bool Refuse(const std::string& path, int error, std::chrono::milliseconds waited = {})
{
  SaveRefusal refusal;
  refusal.error = error;
  refusal.path = path;
  refusal.lock = true;
  if (error == ETIMEDOUT)
    refusal.lockWait = waited;
  NoteSaveRefusal(std::move(refusal));
  errno = error;
  return false;
}

// Pauses the calling thread for `pause`.
void Pause(std::chrono::milliseconds pause)
{
#if defined(_WIN32)
  Sleep(static_cast<DWORD>(pause.count()));
#else
  // nanosleep itself, not a loop that sleeps on after a signal: a signal
  // handled meanwhile ends the pause, so a stop it asks for acts at once.
  timespec length{};
  length.tv_sec = static_cast<time_t>(pause.count() / 1000);
  length.tv_nsec = static_cast<long>(pause.count() % 1000) * 1000000L;
  nanosleep(&length, nullptr);
#endif
}

// What one try of a lock, made without waiting, found.
enum class Tried
{
  kTaken,
  kHeld,   // another holds it
  kFailed, // errno says why
};

// The wait for one Take's lock, by one rule on every system: from its
// start, a lock another holds is tried again after a pause of 1 ms,
// doubling to 16 ms (a save holds the lock for a few milliseconds, so one
// that waits for a save takes the lock soon after it is released; at most
// some 300 tries over the whole bound), until the bound has passed.
class LockWait
{
public:
  LockWait() : mBound(SettingsLockWait()), mDeadline(Clock::now() + mBound) {}

  std::chrono::milliseconds Bound() const { return mBound; }

  // Tries `tryOnce` (a Tried of one try without waiting) until it takes the
  // lock or fails, pausing while another holds it: false with errno from
  // the try, ETIMEDOUT once the bound has passed, or EINTR once the stop
  // (SetSettingsLockWaitStop) asks to end the wait.
  template <typename TryOnce> bool Until(const TryOnce& tryOnce)
  {
    for (;;)
    {
      switch (tryOnce())
      {
      case Tried::kTaken:
        return true;
      case Tried::kFailed:
        return false;
      case Tried::kHeld:
        break;
      }
      if (Stopped())
        return false;
      const Clock::time_point now = Clock::now();
      if (now >= mDeadline)
      {
        errno = ETIMEDOUT;
        return false;
      }
      Pause(std::min(mPause, std::chrono::ceil<std::chrono::milliseconds>(mDeadline - now)));
      mPause = std::min(mPause * 2, kLongestPause);
      if (Stopped())
        return false;
    }
  }

private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestPause{16};

  static bool Stopped()
  {
    bool (*const stop)() = sStop.load();
    if (!stop || !stop())
      return false;
    errno = EINTR;
    return true;
  }

  std::chrono::milliseconds mBound;
  Clock::time_point mDeadline;
  std::chrono::milliseconds mPause{1};
};

std::string LockFileOf(const std::string& folder)
{
  return folder + "/" + kLockFileName;
}

#if defined(_WIN32)
// The C library's word for a Windows error, as the messages that say why
// name it.
int ErrnoOf(DWORD error)
{
  switch (error)
  {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
    return EACCES;
  case ERROR_WRITE_PROTECT:
    return EROFS;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_NOT_SUPPORTED:
  case ERROR_INVALID_FUNCTION:
  case ERROR_NOT_LOCKED:
    return ENOLCK;
  default:
    return EIO;
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The identity of the file or folder at `path`; false with errno.
bool IdentityOf(const std::string& path, std::pair<uint64_t, uint64_t>& key)
{
  iplug::win::WidePath wide(path.c_str());
  if (!wide.Ok())
  {
    errno = ENOENT;
    return false;
  }
  const HANDLE file =
      CreateFileW(wide.Get(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE)
  {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known)
  {
    errno = EIO;
    return false;
  }
  key = {info.dwVolumeSerialNumber,
         (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | static_cast<uint64_t>(info.nFileIndexLow)};
  return true;
}
#else
bool IdentityOf(const std::string& path, std::pair<uint64_t, uint64_t>& key)
{
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    return false;
  key = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

// Takes the exclusive lock of the open file or folder `fd`, waiting by
// `wait`'s rule while another holds it; false with errno when the file
// system refuses it or the wait ends.
bool WaitForLock(int fd, LockWait& wait)
{
  return wait.Until(
      [fd]
      {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
          return Tried::kTaken;
        return errno == EWOULDBLOCK || errno == EINTR ? Tried::kHeld : Tried::kFailed;
      });
}

// Whether a refusal of a folder's lock says that its file system locks no
// folder (a network file system that locks files open for writing only,
// one whose folders take no locks), where the lock file takes its place;
// any other refusal (ENOLCK: no lock to be had) is the save's.
bool LocksNoFolder(int error)
{
  return error == EBADF || error == EINVAL || error == EISDIR || error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether `path` still names the file or folder open at `fd`: a lock file
// (or a folder) removed while this waited for its lock locks nothing.
bool StillNamed(int fd, const std::string& path)
{
  struct stat held
  {
  };
  struct stat named
  {
  };
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}
#endif
} // namespace

bool SettingsFolderLock::Take(const std::string& folder)
{
  Release();
  std::pair<uint64_t, uint64_t> key;
  if (folder.empty())
    return Refuse(folder, ENOENT);
  if (!IdentityOf(folder, key))
    return Refuse(folder, errno);
  {
    std::lock_guard<std::mutex> guard(sHoldersMutex);
    const auto held = sHolders.find(key);
    if (held != sHolders.end() && held->second.thread == std::this_thread::get_id())
    {
      ++held->second.depth;
      mKey = Key{key.first, key.second};
      mHeld = mNested = true;
      return true;
    }
  }
  // Another thread of this process that holds it is waited for as another
  // process is: the system's lock belongs to each open of the file.
  if (!Lock(folder))
    return false;
  // Known by the folder now locked (one made again meanwhile is another).
  (void)IdentityOf(folder, key);
  std::lock_guard<std::mutex> guard(sHoldersMutex);
  sHolders[key] = Holder{std::this_thread::get_id(), 1};
  mKey = Key{key.first, key.second};
  mHeld = true;
  mNested = false;
  return true;
}

void SettingsFolderLock::Release()
{
  if (!mHeld)
    return;
  const int error = errno; // a failed save's cause stays the caller's
  mHeld = false;
  {
    std::lock_guard<std::mutex> guard(sHoldersMutex);
    const auto held = sHolders.find({mKey.device, mKey.file});
    if (mNested)
    {
      if (held != sHolders.end())
        --held->second.depth;
      mNested = false;
      errno = error;
      return;
    }
    if (held != sHolders.end())
      sHolders.erase(held);
  }
  Unlock();
  errno = error;
}

#if defined(_WIN32)
bool SettingsFolderLock::Lock(const std::string& folder)
{
  const std::string path = LockFileOf(folder);
  iplug::win::WidePath wide(path.c_str());
  if (!wide.Ok())
    return Refuse(path, ENOENT);
  LockWait wait;
  for (;;)
  {
    HANDLE file = CreateFileW(wide.Get(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED)
    {
      // A lock file the user may read only (another user's): a lock needs
      // no more.
      file = CreateFileW(wide.Get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND)
        error = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE)
      return Refuse(path, ErrnoOf(error));
    const bool locked = wait.Until(
        [file]
        {
          OVERLAPPED at{};
          if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return Tried::kTaken;
          const DWORD refused = GetLastError();
          if (refused == ERROR_LOCK_VIOLATION)
            return Tried::kHeld;
          errno = ErrnoOf(refused);
          return Tried::kFailed;
        });
    if (!locked)
    {
      const int cause = errno;
      CloseHandle(file);
      return Refuse(path, cause, wait.Bound());
    }
    // A lock file removed while this waited (its delete pending until the
    // last handle goes) locks nothing: the one there next is locked.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
        !standard.DeletePending)
    {
      mHandle = file;
      mLockFile = path;
      return true;
    }
    UnlockFile(file, 0, 0, 1, 0);
    CloseHandle(file);
  }
}

void SettingsFolderLock::RemoveLockFile()
{
  if (!mHeld || mNested || mLockFile.empty())
    return;
  const DWORD error = GetLastError();
  iplug::win::WidePath wide(mLockFile.c_str());
  if (wide.Ok())
    DeleteFileW(wide.Get()); // gone once the last handle closes, this one first
  SetLastError(error);
}

void SettingsFolderLock::Unlock()
{
  UnlockFile(static_cast<HANDLE>(mHandle), 0, 0, 1, 0);
  CloseHandle(static_cast<HANDLE>(mHandle));
  mHandle = nullptr;
  mLockFile.clear();
}
#else
bool SettingsFolderLock::Lock(const std::string& folder)
{
  LockWait wait; // one bound for the whole of it, the lock file's turn too
  // The folder itself, where the file system locks one.
  for (;;)
  {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
      if (errno != EACCES && errno != EPERM)
        return Refuse(folder, errno);
      break; // one that may not be opened for reading: its lock file
    }
    if (!WaitForLock(fd, wait))
    {
      const int error = errno;
      close(fd);
      if (!LocksNoFolder(error))
        return Refuse(folder, error, wait.Bound());
      break; // its lock file
    }
    if (StillNamed(fd, folder))
    {
      mFd = fd;
      mLockFile.clear();
      return true;
    }
    close(fd); // removed and made again meanwhile: the folder there now
  }
  const std::string path = LockFileOf(folder);
  for (;;)
  {
    // Never through a link: the lock file is made here or nowhere. A lock
    // file the user may not write (another user's) is locked as read.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    int error = errno;
    if (fd < 0 && (error == EACCES || error == EROFS || error == EPERM))
    {
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0 && errno != ENOENT)
        error = errno; // else: none there, and none can be made (the first cause)
    }
    if (fd < 0)
      return Refuse(path, error);
    if (!WaitForLock(fd, wait))
    {
      error = errno;
      close(fd);
      return Refuse(path, error, wait.Bound());
    }
    if (StillNamed(fd, path))
    {
      mFd = fd;
      mLockFile = path;
      return true;
    }
    close(fd);
  }
}

void SettingsFolderLock::RemoveLockFile()
{
  if (!mHeld || mNested || mLockFile.empty())
    return;
  const int error = errno;
  unlink(mLockFile.c_str());
  errno = error;
}

void SettingsFolderLock::Unlock()
{
  close(mFd); // releases the lock
  mFd = -1;
  mLockFile.clear();
}
#endif

#if !defined(_WIN32)
bool CanLockSettingsFolder(const std::string& folder)
{
  const std::string lockFile = LockFileOf(folder);
  return faccessat(AT_FDCWD, folder.c_str(), R_OK, AT_EACCESS) == 0 ||
         faccessat(AT_FDCWD, lockFile.c_str(), R_OK, AT_EACCESS) == 0 ||
         faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}
#endif

std::chrono::milliseconds SettingsLockWait()
{
  return std::chrono::milliseconds(sWaitMs.load());
}

void SetSettingsLockWait(std::chrono::milliseconds bound)
{
  sWaitMs.store(bound.count());
}

void SetSettingsLockWaitStop(bool (*stop)())
{
  sStop.store(stop);
}

std::string SettingsLockRefusalReason(const std::string& quotedPath, int error,
                                      std::chrono::milliseconds waited)
{
  if (error == ETIMEDOUT)
  {
    const long long ms = waited.count();
    const std::string length = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return "the settings folder is locked by another save, which has not finished in " + length + " (" +
           quotedPath + ")";
  }
  return "the settings folder could not be locked against other saves at the same moment (" + quotedPath +
         ": " + std::strerror(error) + ")";
}
