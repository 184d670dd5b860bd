#pragma once
// What the tests of the user files' saves look at while a save runs: which
// file a call names, whether a mutex is free for other threads, and which
// locks of a settings folder wait (a test's own flock(), the linker's
// --wrap=flock, counts them). POSIX only.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/file.h>
#include <thread>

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
// when one starts to wait.
struct LockWaits
{
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  int waited = 0;
};

// flock(fd, operation) through `realFlock` (the C library's, __real_flock),
// noting in `waits` each exclusive lock that has to wait for another: it is
// tried first without waiting. When `mayWait` is false, one that would wait
// fails with EDEADLK instead.
inline int CountedFlock(int (*realFlock)(int, int), int fd, int operation, LockWaits& waits,
                        bool mayWait = true)
{
  if ((operation & LOCK_EX) == 0 || (operation & LOCK_NB) != 0)
    return realFlock(fd, operation);
  if (realFlock(fd, operation | LOCK_NB) == 0)
    return 0;
  if (errno != EWOULDBLOCK)
    return -1;
  if (!mayWait)
  {
    errno = EDEADLK;
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(waits.mutex);
    ++waits.waiting;
    ++waits.waited;
  }
  waits.changed.notify_all();
  const int result = realFlock(fd, operation);
  const int error = errno;
  {
    std::lock_guard<std::mutex> guard(waits.mutex);
    --waits.waiting;
  }
  errno = error;
  return result;
}

} // namespace vztest
