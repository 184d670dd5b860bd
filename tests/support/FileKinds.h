#pragma once
// Files that are not regular files, for the tests of what a writer does to
// them and what a reader takes from them: a FIFO with a reader or a writer,
// standard input from a pipe, a character device node, a socket, symbolic
// links, and a program run as another user. Every one is made by the test in its own
// scratch folder: a test never aims a writer at /dev/null or any other
// system file, which a failing test would replace on the machine running it.
//
// Header only, POSIX.
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vztest
{

// What a path is, without following a link: kind and mode, owner, the file
// itself (device and inode), a device node's number, and a link's text. Two
// snapshots compare equal when the path still names the same thing.
struct PathIdentity
{
  bool exists = false;
  mode_t mode = 0; // kind and permission bits
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;
  ino_t inode = 0;
  dev_t deviceNumber = 0; // a device node's
  std::string linkText;   // a symbolic link's
  bool operator==(const PathIdentity& o) const
  {
    return exists == o.exists && mode == o.mode && owner == o.owner && group == o.group &&
           device == o.device && inode == o.inode && deviceNumber == o.deviceNumber && linkText == o.linkText;
  }
  bool operator!=(const PathIdentity& o) const { return !(*this == o); }
};

inline PathIdentity IdentityOf(const std::string& path)
{
  PathIdentity id;
  struct stat info
  {
  };
  if (lstat(path.c_str(), &info) != 0)
    return id;
  id.exists = true;
  id.mode = info.st_mode;
  id.owner = info.st_uid;
  id.group = info.st_gid;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.deviceNumber = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? info.st_rdev : 0;
  if (S_ISLNK(info.st_mode))
  {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    if (n > 0)
      id.linkText.assign(text, static_cast<size_t>(n));
  }
  return id;
}

// A character device node with the number of the null device (major 1,
// minor 3: what is written to it is dropped), made at `path` in the test's
// own folder. Only the superuser may make one (as CI runs the tests): false
// otherwise, and the caller skips what needs it.
inline bool MakeNullDeviceNode(const std::string& path)
{
  return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// A UNIX socket bound at `path` in the test's own folder; closed again, the
// name stays. False when it cannot be made (a path too long for a socket).
inline bool MakeSocket(const std::string& path)
{
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  path.copy(address.sun_path, path.size());
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// Reads `fd` until its end (or an error), appending what it read to `into`
// when given.
inline void ReadToEnd(int fd, std::string* into)
{
  char buffer[65536];
  for (;;)
  {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    if (into)
      into->append(buffer, static_cast<size_t>(n));
  }
}

// Reads a FIFO on a thread of its own, keeping what came, until Finish().
// Both ends are opened at once (neither waits): the reading end for the
// thread, and a writing end held here, so the FIFO shows no end while the
// writer under test has not come yet. Finish() closes that end, so the
// thread sees the end once the writer is done, or at once when no writer
// came, also when the path was replaced meanwhile (a writer that does not
// keep a FIFO a FIFO): a failing test never hangs.
class FifoReader
{
public:
  explicit FifoReader(const std::string& path)
  {
    mReadFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mReadFd < 0)
      return;
    mHoldFd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(mReadFd, F_SETFL, fcntl(mReadFd, F_GETFL) & ~O_NONBLOCK);
    mThread = std::thread([this] { Read(); });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Everything read, once the writer has closed its end. [test thread]
  const std::string& Finish()
  {
    if (mHoldFd >= 0)
    {
      close(mHoldFd);
      mHoldFd = -1;
    }
    if (mThread.joinable())
      mThread.join();
    if (mReadFd >= 0)
    {
      close(mReadFd);
      mReadFd = -1;
    }
    return mBytes;
  }

private:
  void Read() { ReadToEnd(mReadFd, &mBytes); }

  int mReadFd = -1;
  int mHoldFd = -1;
  std::string mBytes;
  std::thread mThread;
};

namespace detail
{
// Writes all of `bytes` to `fd`; stops at the first failure. SIGPIPE is
// blocked on the calling thread first, so a reader that went away gives
// the write EPIPE instead of ending the test. [writer thread]
inline void WriteAllIgnoringGoneReader(int fd, const std::string& bytes)
{
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}
} // namespace detail

// Writes `bytes` into a FIFO on a thread of its own, as a program piping
// into it does: the thread opens the writing end (waiting for a reader),
// writes everything and closes it, so the reader sees the end. Finish()
// joins the thread; when the writer is not done by then (no reader came, or
// the reader stopped early) it opens the FIFO as a reader itself and drains
// it, so a failing test never hangs.
class FifoWriter
{
public:
  FifoWriter(const std::string& path, std::string bytes) : mPath(path), mBytes(std::move(bytes))
  {
    mThread = std::thread([this] { Write(); });
  }
  ~FifoWriter() { Finish(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // [test thread]
  void Finish()
  {
    if (!mThread.joinable())
      return;
    if (!mDone.load())
    {
      // Held open until the writer is done: one that has not reached its
      // open yet finds this reader there (a reader that came and went
      // before would leave it waiting for good).
      const int fd = open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0)
      {
        char buffer[4096];
        for (;;)
        {
          const ssize_t n = read(fd, buffer, sizeof buffer);
          if (n == 0 && mDone.load())
            break;
          if (n <= 0)
            std::this_thread::yield();
        }
        close(fd);
      }
    }
    mThread.join();
  }

private:
  void Write()
  {
    const int fd = open(mPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
      detail::WriteAllIgnoringGoneReader(fd, mBytes);
      close(fd);
    }
    mDone.store(true);
  }

  std::string mPath;
  std::string mBytes;
  std::atomic<bool> mDone{false};
  std::thread mThread;
};

// Standard input read from a pipe while this lives, as `cat file | program`
// gives it: a thread of its own writes `bytes` into the pipe and closes it.
// The standard input from before comes back afterwards; that closes the
// pipe's reading end, so a writer the reader left behind stops.
class PipeIntoStandardInput
{
public:
  explicit PipeIntoStandardInput(std::string bytes)
  {
    int ends[2];
    if (pipe(ends) != 0)
      return;
    mActive = true;
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    mSaved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    mThread = std::thread(
        [fd = ends[1], bytes = std::move(bytes)]
        {
          detail::WriteAllIgnoringGoneReader(fd, bytes);
          close(fd);
        });
  }
  ~PipeIntoStandardInput()
  {
    if (!mActive)
      return;
    if (mSaved >= 0)
    {
      dup2(mSaved, STDIN_FILENO);
      close(mSaved);
    }
    else
      close(STDIN_FILENO);
    if (mThread.joinable())
      mThread.join();
  }
  PipeIntoStandardInput(const PipeIntoStandardInput&) = delete;
  PipeIntoStandardInput& operator=(const PipeIntoStandardInput&) = delete;

private:
  bool mActive = false;
  int mSaved = -1; // standard input as it was (-1: closed)
  std::thread mThread;
};

// The user and group "nobody" (65534) of Debian's systems: no rights of the
// test's own.
constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

// Runs `attempt` as the user nobody, in a child process, when the test runs
// as the superuser (who may read and write every file), else here as the
// test's own user; returns what it returned, 3 when the child could not
// become nobody, or -1 when it did not exit. `groups`: the groups nobody is
// also a member of there (none by default).
template <class Attempt> int AsUnprivilegedUser(const Attempt& attempt, const std::vector<gid_t>& groups = {})
{
  if (geteuid() != 0)
    return attempt();
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
  {
    const bool nobody =
        setgroups(groups.size(), groups.data()) == 0 && setgid(kNobodyGroup) == 0 && setuid(kNobodyUser) == 0;
    _exit(nobody ? attempt() : 3);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program args[0] with args, what it writes to the descriptor
// `caughtFd` (standard output or standard error) caught in `caught`, and
// returns its exit code (128 + the signal when a signal ended it; -1 when
// it could not be run). `asNobody`: as the user nobody, which only the
// superuser can start, a member of `groups` besides its own.
inline int RunProgramCatching(const std::vector<std::string>& args, int caughtFd, std::string& caught,
                              bool asNobody = false, const std::vector<gid_t>& groups = {})
{
  caught.clear();
  int pipeEnds[2];
  if (args.empty() || pipe(pipeEnds) != 0)
    return -1;
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
  {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return -1;
  }
  if (pid == 0)
  {
    // Only async-signal-safe calls from here on: the parent may have threads.
    dup2(pipeEnds[1], caughtFd);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (asNobody && (setgroups(groups.size(), groups.data()) != 0 || setgid(kNobodyGroup) != 0 ||
                     setuid(kNobodyUser) != 0))
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  ReadToEnd(pipeEnds[0], &caught);
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// RunProgramCatching with standard error caught in `err`.
inline int RunProgram(const std::vector<std::string>& args, std::string& err, bool asNobody = false,
                      const std::vector<gid_t>& groups = {})
{
  return RunProgramCatching(args, STDERR_FILENO, err, asNobody, groups);
}

} // namespace vztest
