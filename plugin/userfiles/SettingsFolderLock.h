#pragma once
// The lock of a settings folder, held by every save while it reads, changes
// and writes the folder's files (a preference change made to
// preferences.json as it is then, a custom headphone's choice of its file
// name, a room preset's file and the one of its name's earlier form), so
// that two saves at the same moment, of two instances in one host, of two
// hosts, of a host and the command-line renderer, happen one after the
// other and each keeps what the other stored. Readers take no lock: every
// file is put in place whole (UserFileIO.h), so a read sees the old file or
// the new one.
//
// What is locked:
// - Linux and macOS: the settings folder itself (flock on the open folder,
//   one lock per open: two instances of one process exclude each other as
//   two processes do). Where the file system locks no folder (a folder that
//   cannot be opened for reading, a network file system that locks files
//   only), the lock file kLockFileName in it instead, made when missing.
// - Windows: the lock file (LockFileEx on its first byte), made when
//   missing, hidden.
// The lock file is never renamed, replaced or written; it stays, so that
// every save locks the same file. Only a save that made the settings folder
// itself and then failed removes it again, with the folder, while it holds
// the lock; a save waiting for that lock then finds the file gone and locks
// the one there next.
//
// A thread that holds a folder's lock and takes it again (the same folder,
// by any path) takes it at once, nested: it never waits for itself. Other
// threads and processes wait until it is released, for SettingsLockWait()
// at most: a save never takes the lock with the DSP mutex held, and the
// audio thread never takes it.
//
// How a save waits, on every system: the lock is tried without waiting
// (flock with LOCK_NB; LockFileEx with LOCKFILE_FAIL_IMMEDIATELY), and
// while another holds it, tried again after a short pause (1 ms, doubling
// to 16 ms), until it is taken or the bound has passed: the save is then
// refused and writes nothing. A save holds the lock for a few milliseconds;
// one that holds it for seconds has stopped (a renderer suspended with
// Ctrl-Z, a host hung or stopped in a debugger in the middle of a save),
// and a save waits on the host's UI thread, which must not freeze with it.
#include <chrono>
#include <cstdint>
#include <string>

// The name of the lock file in a settings folder where the folder itself
// cannot be locked (and on Windows): hidden, and named as no preference,
// room preset or custom headphone file is.
constexpr const char* kLockFileName = ".vz2-lock";

class SettingsFolderLock
{
public:
  SettingsFolderLock() = default;
  ~SettingsFolderLock() { Release(); }
  SettingsFolderLock(const SettingsFolderLock&) = delete;
  SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;

  // Takes the lock of the existing folder `folder`, waiting while another
  // thread or process holds it, for SettingsLockWait() at most. False, with
  // errno and LastSaveRefusal (UserFileIO.h: `lock` set, `path` the folder
  // or its lock file) saying why, when it cannot be taken: a folder that is
  // not there, one that can be neither opened for reading nor given a lock
  // file (a folder the user may only search, without a lock file yet), a
  // file system without locks; ETIMEDOUT (`lockWait` the bound) when
  // another held it for all of the bound; EINTR when the wait was stopped
  // (SetSettingsLockWaitStop).
  // [UI thread, never with the DSP mutex held]
  bool Take(const std::string& folder);

  // Whether Take succeeded and Release has not been called.
  bool Held() const { return mHeld; }

  // For a save that made the folder and failed: removes the lock file, when
  // one is locked, while the lock is held, so that the folder can be
  // removed (on Windows once the lock is released: the file goes with its
  // last handle). A save waiting for the lock then finds the file gone and
  // locks the one there next. A nested lock leaves it to the outer one.
  void RemoveLockFile();

  // Releases the lock (a nested one: its nesting only).
  void Release();

private:
  struct Key
  {
    uint64_t device = 0;
    uint64_t file = 0;
  };
  bool Lock(const std::string& folder);
  void Unlock();

  bool mHeld = false;
  bool mNested = false;
  Key mKey;
  std::string mLockFile; // the lock file locked, or empty when the folder itself is
#if defined(_WIN32)
  void* mHandle = nullptr;
#else
  int mFd = -1;
#endif
};

#if !defined(_WIN32)
// Whether a save could take the lock of the existing folder `folder` as
// the user's permissions stand: a folder it may read (its own lock), one
// whose lock file it may open, or one where it may make that file. Takes no
// lock and makes nothing. [any thread]
bool CanLockSettingsFolder(const std::string& folder);
#endif

// How long a save waits for a settings folder's lock that another save
// holds before it is refused.
constexpr std::chrono::milliseconds kSettingsLockWait{5000};
// The bound of every wait for a settings folder's lock in this process:
// kSettingsLockWait unless set otherwise (the tests' own renderer and
// tests shorten or lengthen it). [any thread]
std::chrono::milliseconds SettingsLockWait();
void SetSettingsLockWait(std::chrono::milliseconds bound);

// Ends a wait for a settings folder's lock early once `stop` returns true:
// `stop` is asked on the waiting thread before each pause and after it (a
// signal handled meanwhile ends a pause on POSIX systems); nullptr: never.
// The command-line renderer, which holds an ending signal back while a
// page message's save runs, ends the save's wait for the lock with it.
// [any thread]
void SetSettingsLockWaitStop(bool (*stop)());

// The words for a refused save whose settings folder could not be locked,
// after the words that name the save ("... could not be saved: "): "the
// settings folder is locked by another save, which has not finished in
// <waited> (<quotedPath>)" for ETIMEDOUT (`waited` as "5 s", or "250 ms"
// when not whole seconds); else "the settings folder could not be locked
// against other saves at the same moment (<quotedPath>: <the system's
// words for error>)". [any thread]
std::string SettingsLockRefusalReason(const std::string& quotedPath, int error,
                                      std::chrono::milliseconds waited);
