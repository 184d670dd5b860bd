#pragma once
// The renderer's executable run as a user runs it, one case folder at a
// time: a scratch folder with an input, the files a user has beside it
// (an earlier output and state, a folder, FIFOs), the renderer started with
// its standard error caught, and snapshots of a folder to compare byte for
// byte. A test that includes this defines VZ_RENDER_EXE.
// POSIX only.
#include "AudioFile.h"
#include "FileKinds.h"
#include "Utf8Fs.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

namespace vztest
{

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below a folder, by its relative path (a symbolic link by its
// own, not where it leads): what it is and, for a regular file, its bytes.
using FolderSnapshot = std::map<std::string, std::pair<PathIdentity, std::string>>;
inline FolderSnapshot Snapshot(const std::filesystem::path& dir)
{
  FolderSnapshot entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
  {
    const std::string path = e.path().string();
    PathIdentity id = IdentityOf(path);
    const bool regular = S_ISREG(id.mode);
    if (S_ISDIR(id.mode))
      id.mode = S_IFDIR; // a folder's own mode is the test's to change
    entries[e.path().lexically_relative(dir).string()] = {id, regular ? ReadFile(path) : std::string()};
  }
  return entries;
}

inline std::string Describe(const FolderSnapshot& snapshot)
{
  std::string text;
  for (const auto& [name, entry] : snapshot)
    text += name + " (" + std::to_string(entry.second.size()) + " bytes)\n";
  return text;
}

// For StartOptions::stdinPath and stdoutPath: the descriptor closed, as
// "<&-" and ">&-" leave it.
inline const std::string kClosedDescriptor = "<closed>";
// For StartOptions::tmpdir: TMPDIR set, to the empty text ("TMPDIR=").
inline const std::string kEmptyVariable = "<set, empty>";

// The renderer started as a user starts it: its standard error caught, the
// ending signals at their defaults; optionally as the user nobody, with a
// file size limit (and its signal ignored), with standard input from a
// file (as "< in.fifo") or from a socket (as a remote shell or a service
// gives it) whose other end the test writes into (Renderer::Input), with
// TMPDIR naming another folder (or set but empty), or with standard output
// to a file ("> list.txt").
struct StartOptions
{
  bool asNobody = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::string stdinPath; // empty: the test's own standard input
  // SIGXFSZ ignored, as a shell's "trap '' XFSZ" leaves it: a write past the
  // file size limit then fails with EFBIG.
  bool fileSizeSignalIgnored = false;
  std::string tmpdir = std::string(); // TMPDIR; empty: the test's own environment; kEmptyVariable
  // Empty: the test's own standard output; else the file made or emptied
  // for it (as "> list.txt"; /dev/full is a full disk).
  std::string stdoutPath = std::string();
  // RenderRunFixture::RunAndCheck leaves --quiet out of the common
  // arguments: the renderer prints its summary.
  bool summary = false;
  bool stdinSocket = false;
  // The program run; empty: VZ_RENDER_EXE.
  std::string program = std::string();
  // "NAME=value" entries set in the renderer's environment, beside (or in
  // place of) the test's own.
  std::vector<std::string> environment = {};
};

class Renderer
{
public:
  Renderer(std::vector<std::string> args, const StartOptions& options)
  {
    int ends[2];
    if (pipe(ends) != 0)
      return;
    int socketEnds[2] = {-1, -1};
    if (options.stdinSocket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds) != 0)
    {
      close(ends[0]);
      close(ends[1]);
      return;
    }
    args.insert(args.begin(), options.program.empty() ? std::string(VZ_RENDER_EXE) : options.program);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment, made before the fork (the child may only exec).
    std::vector<std::string> env;
    const auto replaced = [&options](const char* entry)
    {
      if (!options.tmpdir.empty() && std::strncmp(entry, "TMPDIR=", 7) == 0)
        return true;
      for (const std::string& set : options.environment)
        if (std::strncmp(entry, set.c_str(), set.find('=') + 1) == 0)
          return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!replaced(*e))
        env.emplace_back(*e);
    if (!options.tmpdir.empty())
      env.push_back("TMPDIR=" + (options.tmpdir == kEmptyVariable ? std::string() : options.tmpdir));
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string stdinPath = options.stdinPath, stdoutPath = options.stdoutPath;
    mPid = fork();
    if (mPid == 0)
    {
      // Only async-signal-safe calls from here on.
      if (stdinPath == kClosedDescriptor)
        close(STDIN_FILENO);
      else if (!stdinPath.empty())
      {
        // A FIFO opens once its writer comes.
        const int in = open(stdinPath.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0)
          _exit(125);
      }
      if (socketEnds[1] >= 0 && dup2(socketEnds[1], STDIN_FILENO) < 0)
        _exit(125);
      if (stdoutPath == kClosedDescriptor)
        close(STDOUT_FILENO);
      else if (!stdoutPath.empty())
      {
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
          _exit(125);
        close(out);
      }
      dup2(ends[1], STDERR_FILENO);
      close(ends[0]);
      close(ends[1]);
      struct rlimit fsize = {options.fileSizeLimit, options.fileSizeLimit}, core = {0, 0};
      setrlimit(RLIMIT_FSIZE, &fsize);
      setrlimit(RLIMIT_CORE, &core);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        signal(s, SIG_DFL);
      if (options.fileSizeSignalIgnored)
        signal(SIGXFSZ, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (options.asNobody &&
          (setgroups(0, nullptr) != 0 || setgid(kNobodyGroup) != 0 || setuid(kNobodyUser) != 0))
        _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(ends[1]);
    if (socketEnds[1] >= 0)
      close(socketEnds[1]);
    mInput = socketEnds[0];
    mErrFd = ends[0];
    mReader = std::thread([this] { ReadToEnd(mErrFd, &mErr); });
  }
  ~Renderer()
  {
    CloseInput();
    if (mPid > 0 && !mWaited)
    {
      kill(mPid, SIGKILL);
      Wait();
    }
  }

  pid_t Pid() const { return mPid; }

  // The socket the renderer reads as its standard input (stdinSocket), or
  // -1; closing it ends the renderer's input.
  int Input() const { return mInput; }
  void CloseInput()
  {
    if (mInput >= 0)
      close(mInput);
    mInput = -1;
  }

  // Whether the renderer still runs.
  bool Running()
  {
    if (mWaited)
      return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) != mPid)
      return true;
    mWaited = true;
    mStatus = status;
    Collect();
    return false;
  }

  // Waits for the end; the wait status.
  int Wait()
  {
    if (!mWaited)
    {
      while (waitpid(mPid, &mStatus, 0) < 0 && errno == EINTR)
      {
      }
      mWaited = true;
      Collect();
    }
    return mStatus;
  }
  const std::string& Err() const { return mErr; }

  // Sends `signalNumber` to one thread of the renderer other than its main
  // thread (one of the plug-in's), as the kernel may pick any thread for a
  // signal sent to the process; false when it has no other thread.
  bool SignalAnotherThread(int signalNumber) const
  {
    DIR* tasks = opendir(("/proc/" + std::to_string(mPid) + "/task").c_str());
    if (!tasks)
      return false;
    bool sent = false;
    while (const dirent* entry = readdir(tasks))
    {
      const long tid = std::strtol(entry->d_name, nullptr, 10);
      if (tid > 0 && tid != mPid && syscall(SYS_tgkill, mPid, tid, signalNumber) == 0)
      {
        sent = true;
        break;
      }
    }
    closedir(tasks);
    return sent;
  }

  // Whether the renderer's main thread waits in open() for `path` (a FIFO
  // without a reader): the call it is in and the path it passed, read from
  // /proc, as a debugger reads them.
  bool WaitsToOpen(const std::string& path) const
  {
    const std::string task = "/proc/" + std::to_string(mPid) + "/task/" + std::to_string(mPid);
    std::istringstream call(ReadFile(task + "/syscall"));
    long number = -1;
    std::string dirFd, address;
    if (!(call >> number >> dirFd >> address) || number != SYS_openat)
      return false;
    const uint64_t at = std::stoull(address, nullptr, 16);
    const int mem = open(("/proc/" + std::to_string(mPid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
      return false;
    std::string text(path.size() + 1, '\0');
    const ssize_t n = pread(mem, text.data(), text.size(), static_cast<off_t>(at));
    close(mem);
    return n == static_cast<ssize_t>(text.size()) && text == path + '\0';
  }

  // Whether the renderer's main thread waits for the lock of the settings
  // folder `folder`, which another holds: it pauses between its tries of
  // the lock (in nanosleep, as /proc tells the call it is in) with the
  // folder, or its lock file, open.
  bool WaitsForLock(const std::string& folder) const
  {
    const std::string process = "/proc/" + std::to_string(mPid);
    std::istringstream call(ReadFile(process + "/task/" + std::to_string(mPid) + "/syscall"));
    long number = -1;
    if (!(call >> number) || (number != SYS_clock_nanosleep && number != SYS_nanosleep))
      return false;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(process + "/fd", ec))
    {
      const std::filesystem::path open = std::filesystem::read_symlink(fd.path(), ec);
      if (!ec && (open == folder || open == folder + "/.vz2-lock"))
        return true;
    }
    return false;
  }

private:
  void Collect()
  {
    if (mReader.joinable())
      mReader.join();
    close(mErrFd);
  }

  pid_t mPid = -1;
  int mInput = -1;
  int mErrFd = -1;
  std::thread mReader;
  std::string mErr;
  bool mWaited = false;
  int mStatus = 0;
};

// Polls `done` until it holds or the renderer ends; false on the latter.
inline bool Until(Renderer& renderer, const std::function<bool()>& done)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done())
  {
    if (!renderer.Running() || std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

class RenderRunFixture : public testing::Test
{
public:
  void SetUp() override
  {
    mTop = MakeTempFolder("vz2-render-aon-");
    ASSERT_FALSE(mTop.empty());
    ASSERT_EQ(chmod(mTop.c_str(), 0755), 0); // the user nobody finds its case folder
    vzrender::AudioData clip;
    clip.sampleRateHz = 48000;
    clip.channels = 2;
    clip.frames = 4800;
    clip.format = vzrender::SampleFormat::kPcm16;
    for (int64_t i = 0; i < 2 * clip.frames; ++i)
      clip.samples.push_back(0.25 * std::sin(0.01 * static_cast<double>(i)));
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile(mTop + "/in.wav", clip, error)) << error;
  }
  void TearDown() override
  {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(mTop, ec))
      if (e.is_directory(ec)) // a link to itself says so in `ec`, not by a throw
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(mTop, ec);
  }
  // A folder of its own for one case, with what the run is given: the
  // input, an earlier output and state of the user's, a folder and three
  // FIFOs.
  void NewCase(const std::string& name)
  {
    mDir = mTop + "/" + name;
    mSettings = "settings";
    ASSERT_TRUE(std::filesystem::create_directory(mDir));
    std::filesystem::copy_file(mTop + "/in.wav", Path("in.wav"));
    std::ofstream(Path("out.wav"), std::ios::binary) << "the user's earlier render";
    std::ofstream(Path("earlier.state"), std::ios::binary) << "the user's earlier state";
    ASSERT_TRUE(std::filesystem::create_directory(Path("keep")));
    ASSERT_EQ(mkfifo(Path("state.fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(Path("in.fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(Path("live.wav").c_str(), 0644), 0);
  }
  std::string Path(const std::string& name) const { return mDir + "/" + name; }
  // The name the renderer writes `name` under until it renames it.
  std::string StagedPath(const std::string& name, const Renderer& r) const
  {
    return Path(name + ".partial-" + std::to_string(r.Pid()));
  }
  // Whether the renderer has begun writing `name`.
  bool Staged(const std::string& name, const Renderer& r) const
  {
    return IdentityOf(StagedPath(name, r)).exists;
  }
  // Streams the input into the renderer's standard input (in.fifo): half of
  // it, then `midway` once `staged` is staged, then the rest.
  bool StreamInput(Renderer& r, const std::string& staged, const std::function<bool()>& midway)
  {
    const std::string input = ReadFile(Path("in.wav"));
    const int fd = open(Path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    const size_t half = input.size() / 2;
    bool ok = write(fd, input.data(), half) == static_cast<ssize_t>(half);
    ok = ok && Until(r, [&] { return Staged(staged, r); }) && midway();
    ok = ok &&
         write(fd, input.data() + half, input.size() - half) == static_cast<ssize_t>(input.size() - half);
    close(fd);
    return ok;
  }
  std::vector<std::string> Args(std::vector<std::string> args, bool quiet = true) const
  {
    if (quiet)
      args.insert(args.begin(), "--quiet");
    args.insert(args.begin(), {"--settings-dir", Path(mSettings)});
    return args;
  }
  // `text` with each "@" replaced by the case folder.
  std::string Placed(std::string text) const
  {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + mDir.size()))
      text.replace(at, 1, mDir);
    return text;
  }
  // Runs the renderer with the common arguments and `args` (Placed), while
  // `meanwhile` (when given) brings about what the case needs, and checks
  // how the run ended: exit code `exitCode`, or the signal `signalNumber`
  // when `exitCode` is -1, having said `err` (Placed, each "%PID" the
  // renderer's process id) on standard error. Returns the renderer's
  // process id, or -1 when `meanwhile` could not bring the case about.
  pid_t RunAndCheck(const std::vector<std::string>& args, const StartOptions& options,
                    const std::function<bool(Renderer&)>& meanwhile, int exitCode, int signalNumber,
                    const std::string& err)
  {
    std::vector<std::string> placedArgs;
    for (const std::string& a : args)
      placedArgs.push_back(Placed(a));
    auto renderer = std::make_unique<Renderer>(Args(placedArgs, !options.summary), options);
    if (meanwhile && !meanwhile(*renderer))
    {
      // What the renderer said and how it ended tell why.
      const bool ended = !renderer->Running();
      if (!ended)
        kill(renderer->Pid(), SIGKILL);
      const int status = renderer->Wait();
      ADD_FAILURE() << "the case could not be brought about; the renderer "
                    << (ended ? "had ended" : "still ran and was killed") << ", status " << status
                    << ", its standard error:\n"
                    << renderer->Err();
      return -1;
    }
    const int status = renderer->Wait();
    if (exitCode >= 0)
    {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode) << "status " << status;
    }
    else
    {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
    }
    std::string said = Placed(err);
    const std::string pid = std::to_string(renderer->Pid());
    for (size_t at = said.find("%PID"); at != std::string::npos; at = said.find("%PID", at + pid.size()))
      said.replace(at, 4, pid);
    EXPECT_EQ(renderer->Err(), said);
    return renderer->Pid();
  }

  std::string mTop; // the test's scratch folder
  std::string mDir; // the current case's
  // The settings folder the renderer is given, in the case folder (NewCase
  // sets "settings"); a case may name another before its run.
  std::string mSettings = "settings";
};

} // namespace vztest
