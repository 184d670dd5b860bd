#pragma once
// What the tests of the user files' saves look at while a save runs: which
// file a call names, whether a mutex is free for other threads, and which
// locks of a settings folder wait (a test's own flock(), the linker's
// --wrap=flock, counts them), and a lock held as another process holds it.
// POSIX only.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vztest
{

// Whether `path` names a file called `leaf` (in any folder).
inline bool NamesFile(const char* path, const char* leaf)
{
  const size_t n = std::strlen(path), m = std::strlen(leaf);
  return m > 0 && n > m && path[n - m - 1] == '/' && std::strcmp(path + n - m, leaf) == 0;
}

// Whether a thread other than the caller can take `mutex` now. The caller
// may hold it itself, so it is not tried on this thread.
inline bool FreeForOthers(std::mutex& mutex)
{
  bool free = false;
  std::thread probe(
      [&]
      {
        free = mutex.try_lock();
        if (free)
          mutex.unlock();
      });
  probe.join();
  return free;
}

// The locks that waited, and those that wait now; `changed` is notified
// when one starts to wait. A save tries the lock without waiting (LOCK_NB)
// and again after a pause while another holds it: a wait starts with its
// first try refused, and ends when a try of the same open takes the lock.
// A wait that ends without it (its bound passed) stays in `waiting` until
// Reset.
struct LockWaits
{
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  int waited = 0;
  int refusedTries = 0; // tries refused because another held the lock
  std::set<int> waitingFds;

  void Reset()
  {
    std::lock_guard<std::mutex> guard(mutex);
    waiting = waited = refusedTries = 0;
    waitingFds.clear();
  }
};

// flock(fd, operation) through `realFlock` (the C library's, __real_flock),
// noting in `waits` each exclusive lock that has to wait for another: a
// try without waiting refused, or a lock that waits (that one is tried
// first without waiting). When `mayWait` is false, a lock or a try that
// would wait fails with EDEADLK instead.
inline int CountedFlock(int (*realFlock)(int, int), int fd, int operation, LockWaits& waits,
                        bool mayWait = true)
{
  if ((operation & LOCK_EX) == 0)
    return realFlock(fd, operation);
  const bool tryOnly = (operation & LOCK_NB) != 0;
  if (realFlock(fd, operation | LOCK_NB) == 0)
  {
    std::lock_guard<std::mutex> guard(waits.mutex);
    if (waits.waitingFds.erase(fd) > 0)
      --waits.waiting;
    return 0;
  }
  if (errno != EWOULDBLOCK)
    return -1;
  if (!mayWait)
  {
    errno = EDEADLK;
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(waits.mutex);
    if (tryOnly)
      ++waits.refusedTries;
    if (!tryOnly || waits.waitingFds.insert(fd).second)
    {
      ++waits.waiting;
      ++waits.waited;
    }
  }
  waits.changed.notify_all();
  if (tryOnly)
  {
    errno = EWOULDBLOCK;
    return -1;
  }
  const int result = realFlock(fd, operation);
  const int error = errno;
  {
    std::lock_guard<std::mutex> guard(waits.mutex);
    --waits.waiting;
  }
  errno = error;
  return result;
}

// The lock of `path` (a settings folder, or its lock file) held as another
// process holds it: an open of its own, locked by `realFlock` (the C
// library's, not a test's counting one). Released at the end of its scope,
// once a save's tries have been refused `releaseAfterTries` times (0: not
// then), or after a minute: a wait that never ends then fails its test
// rather than hanging it. `waits` is reset at both ends.
class HeldByAnother
{
public:
  HeldByAnother(const std::string& path, int (*realFlock)(int, int), LockWaits& waits,
                int releaseAfterTries = 0)
      : mWaits(waits)
  {
    mWaits.Reset();
    mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    mHeld = mFd >= 0 && realFlock(mFd, LOCK_EX | LOCK_NB) == 0;
    mWatch = std::thread(
        [this, releaseAfterTries]
        {
          std::unique_lock<std::mutex> wait(mWaits.mutex);
          const bool released = mWaits.changed.wait_for(
              wait, std::chrono::minutes(1),
              [&] { return mEnd || (releaseAfterTries > 0 && mWaits.refusedTries >= releaseAfterTries); });
          if (!released)
            ADD_FAILURE() << "a save waited for the lock for a minute";
          close(mFd); // releases the lock
          mFd = -1;
        });
  }
  ~HeldByAnother()
  {
    {
      std::lock_guard<std::mutex> guard(mWaits.mutex);
      mEnd = true;
    }
    mWaits.changed.notify_all();
    mWatch.join();
    mWaits.Reset();
  }
  HeldByAnother(const HeldByAnother&) = delete;
  HeldByAnother& operator=(const HeldByAnother&) = delete;

  bool Held() const { return mHeld; }

private:
  LockWaits& mWaits;
  int mFd = -1;
  bool mHeld = false;
  bool mEnd = false;
  std::thread mWatch;
};

} // namespace vztest
