// What the renderer's signal handler does, in a child process that installs it as the renderer does:
// - a signal that arrives while the finished files are renamed into place waits for the renames, then ends
//   the run by that signal, and its line says that every file was written (each ending signal, raised at
//   the first or the second rename); so does one that arrives once they are in place, while the run goes on;
// - a signal after a whole run of the renderer (RunRenderer has returned; its files are in place, its plan
//   is gone) ends the process by that signal, its line saying that each file was written (SIGTERM, SIGINT,
//   SIGHUP);
// - a signal at each moment of the writing of three files in place (each with a second name; one longer
//   before, one shorter whose new bytes end in silence, one as long), before and after each reservation of
//   its length, each write and each cut to length, SIGINT and SIGTERM in turn: the line says of each file
//   what it holds, byte for byte: "was left as it was" (its old bytes and length), "got only part of its
//   bytes" (neither its old nor its new bytes), "was written" (the new bytes, whole, also while its silent
//   end is the zeros of its reserved length);
// - a signal before and after each write to standard error of the error line of a run that failed once its
//   render had begun (the file size limit, its signal ignored), SIGINT and SIGTERM in turn, the program on
//   its standard streams as main runs it: the error line goes out whole, in one write, then the signal's
//   line;
// - a signal sent to a thread other than the main one (as the kernel may pick one of the plug-in's) is passed
//   on to the main thread, and nothing is done until the main thread takes it.
// The renames, reservations, writes and cuts to length are seen through the linker (--wrap=rename,
// --wrap=fallocate, --wrap=write, --wrap=ftruncate): the test raises its signal inside one.
// vz-platform: posix
// vz-label: threaded (a thread of the test's stands for one of the plug-in's)
#include "AudioFile.h"
#include "FileKinds.h"
#include "Interrupt.h"
#include "OutputPlan.h"
#include "RenderCli.h"
#include "Utf8Fs.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;

extern "C" int __real_rename(const char* from, const char* to);
extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);
extern "C" int __real_ftruncate(int fd, off_t length);
extern "C" int __real_fallocate(int fd, int mode, off_t offset, off_t length);

namespace
{
// The signal to raise in the rename numbered gRaiseAt (1 the first one of
// the process); 0: none.
int gSignalInRename = 0;
int gRaiseAt = 0;
int gRenames = 0;

// The files whose reservations, writes and cuts to length are moments
// (device and inode; none: no moment), the signal to raise and the moment
// to raise it at (1 the first: before the first call into one of them, 2
// after it, and so on); 0: none.
std::vector<std::pair<dev_t, ino_t>> gMomentFiles;
int gSignalAtMoment = 0;
int gMomentToRaise = 0;
int gMoments = 0;

// Counts a moment when `fd` is one of gMomentFiles, raising the signal at
// the one chosen. Safe in a signal handler (the renderer's writes and
// cuts there pass through here too).
void Moment(int fd)
{
  if (gSignalAtMoment == 0)
    return;
  struct stat info
  {
  };
  if (fstat(fd, &info) != 0)
    return;
  for (const auto& [device, inode] : gMomentFiles)
    if (info.st_dev == device && info.st_ino == inode && ++gMoments == gMomentToRaise)
      raise(gSignalAtMoment);
}
} // namespace

extern "C" int __wrap_rename(const char* from, const char* to)
{
  if (gSignalInRename != 0 && ++gRenames == gRaiseAt)
    raise(gSignalInRename);
  return __real_rename(from, to);
}

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count)
{
  Moment(fd);
  const ssize_t n = __real_write(fd, bytes, count);
  const int error = errno;
  Moment(fd);
  errno = error;
  return n;
}

extern "C" int __wrap_ftruncate(int fd, off_t length)
{
  Moment(fd);
  const int result = __real_ftruncate(fd, length);
  const int error = errno;
  Moment(fd);
  errno = error;
  return result;
}

extern "C" int __wrap_fallocate(int fd, int mode, off_t offset, off_t length)
{
  Moment(fd);
  const int result = __real_fallocate(fd, mode, offset, length);
  const int error = errno;
  Moment(fd);
  errno = error;
  return result;
}

namespace
{

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `text` to standard error with one write(2), as the handler does.
void Say(const std::string& text)
{
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

// The names in a folder.
std::vector<std::string> Names(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process that starts as the renderer's process
// does (the ending signals at their defaults, none blocked, no core dump),
// its standard error caught in `err`; the wait status. The child ends with
// exit code 0 when `body` returns. With `writes`, standard error is a
// socket that keeps each write(2) apart, and `writes` gets them one by one.
int InChild(const std::function<void()>& body, std::string& err, std::vector<std::string>* writes = nullptr)
{
  err.clear();
  int ends[2];
  if ((writes ? socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) : pipe(ends)) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
  {
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    struct rlimit core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
      signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    body();
    _exit(0);
  }
  close(ends[1]);
  if (writes)
  {
    writes->clear();
    char message[65536];
    ssize_t n = 0;
    while ((n = read(ends[0], message, sizeof message)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0)
      {
        writes->emplace_back(message, static_cast<size_t>(n));
        err += writes->back();
      }
  }
  else
    vztest::ReadToEnd(ends[0], &err);
  close(ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  return status;
}

class RenderInterrupt : public testing::Test
{
protected:
  void SetUp() override
  {
    mTop = vztest::MakeTempFolder("vz2-render-interrupt-");
    ASSERT_FALSE(mTop.empty());
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mTop, ec);
  }
  // in.wav in the scratch folder: 50 ms of 48 kHz stereo at a constant
  // level; its path, or the empty text when it could not be written.
  std::string WriteInput() const
  {
    vzrender::AudioData clip;
    clip.sampleRateHz = 48000;
    clip.channels = 2;
    clip.frames = 2400;
    clip.format = vzrender::SampleFormat::kPcm16;
    clip.samples.assign(size_t(2 * clip.frames), 0.25);
    std::string error;
    const std::string input = (mTop / "in.wav").string();
    const bool written = vzrender::WriteAudioFile(input, clip, error);
    EXPECT_TRUE(written) << error;
    return written ? input : std::string();
  }

  fs::path mTop;
};

} // namespace

TEST_F(RenderInterrupt, ASignalDuringOrAfterTheFinalRenamesSaysEveryFileWasWritten)
{
  struct Case
  {
    int signalNumber;
    // The rename it arrives in: 1 puts the new --state-out in place, 2
    // replaces the output; 0: after both, while the run goes on.
    int rename;
  } cases[] = {{SIGQUIT, 1}, {SIGINT, 2}, {SIGTERM, 1}, {SIGHUP, 2},
               {SIGPIPE, 1}, {SIGXFSZ, 2}, {SIGPIPE, 0}, {SIGTERM, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(strsignal(c.signalNumber) + std::string(" in rename ") + std::to_string(c.rename));
    const fs::path dir = mTop / ("case-" + std::to_string(&c - cases));
    ASSERT_TRUE(fs::create_directory(dir));
    const std::string output = (dir / "out.wav").string(), state = (dir / "run.state").string();
    std::ofstream(output, std::ios::binary) << "the user's earlier render";
    std::string err;
    const int status = InChild(
        [&]
        {
          vzrender::RemovePartialOutputOnSignals();
          vzrender::OutputPlan plan;
          const size_t outputFile = plan.Add(output), stateFile = plan.Add(state);
          plan.AnnounceOnInterrupt();
          std::string error;
          if (!plan.StageBytes(outputFile, "the new render", error) ||
              !plan.StageBytes(stateFile, "the new state", error))
          {
            Say("staging failed: " + error + "\n");
            return;
          }
          gSignalInRename = c.rename > 0 ? c.signalNumber : 0;
          gRaiseAt = c.rename;
          const bool committed = plan.Commit(error);
          if (c.rename == 0)
            raise(c.signalNumber);
          Say(std::string("the run went on after the renames (") + (committed ? "done" : error) + ")\n");
        },
        err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << "status " << status;
    EXPECT_EQ(err, std::string(c.signalNumber == SIGXFSZ ? "vz2-render: the file size limit was reached"
                                                         : "vz2-render: the render was interrupted") +
                       "; '" + output + "' was written; '" + state + "' was written\n");
    EXPECT_EQ(ReadFile(output), "the new render");
    EXPECT_EQ(ReadFile(state), "the new state");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"out.wav", "run.state"}));
  }
}

TEST_F(RenderInterrupt, ASignalAfterAWholeRunSaysEachFileWasWritten)
{
  const std::string input = WriteInput();
  ASSERT_FALSE(input.empty());
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
  {
    SCOPED_TRACE(strsignal(signalNumber));
    const fs::path dir = mTop / ("case-" + std::to_string(signalNumber));
    ASSERT_TRUE(fs::create_directory(dir));
    const std::string output = (dir / "out.wav").string(), state = (dir / "run.state").string();
    std::string err;
    const int status = InChild(
        [&]
        {
          // As the renderer's main starts it.
          vzrender::RemovePartialOutputOnSignals();
          vzrender::SetStoppedBeforeTheRender(true);
          std::ostringstream summary;
          const int result = vzrender::RunRenderer({"--settings-dir", (dir / "settings").string(), "--tail",
                                                    "0", "--state-out", state, input, output},
                                                   summary, std::cerr);
          // The run is over, its plan gone; the process has yet to end.
          raise(signalNumber);
          Say("the run ended with " + std::to_string(result) + " and the signal did nothing\n");
        },
        err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
    EXPECT_EQ(err, "vz2-render: the render was interrupted; '" + output + "' was written; '" + state +
                       "' was written\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"out.wav", "run.state"}));
  }
}

TEST_F(RenderInterrupt, ASignalAtEachMomentOfTheInPlaceCopiesSaysWhatEachFileHolds)
{
  // Three files written in place (each has a second name): the new bytes
  // of each, and the old ones, longer, shorter and as long as the new. The
  // second ends in silence, which the zeros its reserved length reads as
  // already hold.
  struct File
  {
    std::string name;
    std::string before;
    std::string after;
  };
  std::mt19937 rng(63);
  const auto noise = [&rng](size_t bytes)
  {
    std::string text(bytes, '\0');
    for (char& c : text)
      c = static_cast<char>(rng() & 0xff);
    return text;
  };
  const std::vector<File> files = {
      {"out.wav", std::string(200000, 'o'), noise(150000)},
      {"run.state", "the user's earlier state", noise(3000) + std::string(150000, '\0')},
      {"page.log", std::string(70000, 'l'), noise(70000)}};
  const std::vector<std::string> fates = {" was left as it was", " got only part of its bytes",
                                          " was written"};
  int moment = 1;
  for (bool done = false; !done && moment < 200; ++moment)
  {
    const int signalNumber = moment % 2 ? SIGINT : SIGTERM;
    SCOPED_TRACE("moment " + std::to_string(moment) + ", " + strsignal(signalNumber));
    const fs::path dir = mTop / ("moment-" + std::to_string(moment));
    ASSERT_TRUE(fs::create_directory(dir));
    gMomentFiles.clear();
    for (const File& file : files)
    {
      const fs::path path = dir / file.name;
      std::ofstream(path, std::ios::binary) << file.before;
      fs::create_hard_link(path, dir / (file.name + ".link"));
      struct stat info
      {
      };
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      gMomentFiles.emplace_back(info.st_dev, info.st_ino);
    }
    std::string err;
    const int status = InChild(
        [&]
        {
          vzrender::RemovePartialOutputOnSignals();
          vzrender::OutputPlan plan;
          std::vector<size_t> numbers;
          for (const File& file : files)
            numbers.push_back(plan.Add((dir / file.name).string()));
          plan.AnnounceOnInterrupt();
          std::string error;
          for (size_t i = 0; i < files.size(); ++i)
            if (!plan.StageBytes(numbers[i], files[i].after, error))
            {
              Say("staging failed: " + error + "\n");
              return;
            }
          gSignalAtMoment = signalNumber;
          gMomentToRaise = moment;
          if (!plan.Commit(error))
            Say("the commit failed: " + error + "\n");
        },
        err);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && err.empty())
    {
      // Past the last moment: every file written, nothing said.
      done = true;
      for (const File& file : files)
        EXPECT_EQ(ReadFile(dir / file.name) == file.after, true) << file.name;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
        << "status " << status << ": " << err;
    // "vz2-render: the render was interrupted; 'out.wav' <fate>; ..."
    std::string line = "vz2-render: the render was interrupted";
    for (const File& file : files)
    {
      const std::string bytes = ReadFile(dir / file.name);
      const std::string& fate = bytes == file.before ? fates[0] : bytes == file.after ? fates[2] : fates[1];
      line += "; '" + (dir / file.name).string() + "'" + fate;
    }
    EXPECT_EQ(err, line + "\n") << "the line says otherwise than the files hold";
    std::vector<std::string> names;
    for (const File& file : files)
      for (const std::string& name : {file.name, file.name + ".link"})
        names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir), names);
  }
  // Each reservation, write and cut to length of the three files has a
  // moment before and after it.
  EXPECT_GE(moment, 10) << "too few moments: the files were not written in place";
  EXPECT_LT(moment, 200) << "the signal never came too late";
}

TEST_F(RenderInterrupt, ASignalAtEachWriteOfAnErrorLineWaitsForTheWholeLine)
{
  const std::string input = WriteInput();
  ASSERT_FALSE(input.empty());
  const std::string output = (mTop / "out.wav").string();
  const std::string errorLine = "vz2-render: error: writing '" + output + "' failed: File too large; '" +
                                output + "' was not written\n";
  const std::string signalLine = "vz2-render: the render was interrupted; '" + output + "' was not written\n";
  int moment = 1;
  for (bool done = false; !done && moment < 20; ++moment)
  {
    const int signalNumber = moment % 2 ? SIGINT : SIGTERM;
    SCOPED_TRACE("moment " + std::to_string(moment) + ", " + strsignal(signalNumber));
    std::string err;
    std::vector<std::string> writes;
    const int status = InChild(
        [&]
        {
          // 1 KiB may be written; a write past it fails ("trap '' XFSZ").
          struct rlimit fsize = {1024, 1024};
          setrlimit(RLIMIT_FSIZE, &fsize);
          signal(SIGXFSZ, SIG_IGN);
          // As the renderer's main starts it.
          vzrender::RemovePartialOutputOnSignals();
          vzrender::SetStoppedBeforeTheRender(true);
          struct stat lines
          {
          };
          fstat(STDERR_FILENO, &lines);
          gMomentFiles = {{lines.st_dev, lines.st_ino}};
          gSignalAtMoment = signalNumber;
          gMomentToRaise = moment;
          vzrender::RunRendererOnStandardStreams(
              {"--settings-dir", (mTop / "settings").string(), "--quiet", "--tail", "0", input, output});
        },
        err, &writes);
    // The handler may write its line in parts: nothing runs between them.
    if (err.rfind("vz2-render: error", 0) == 0)
    {
      EXPECT_EQ(writes.front(), errorLine) << "the error line's first write";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && err == errorLine)
    {
      done = true; // past the last write of the line
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
        << "status " << status << ": " << err;
    EXPECT_EQ(err, errorLine + signalLine) << "a line was cut, or not written";
    EXPECT_EQ(Names(mTop), std::vector<std::string>{"in.wav"}) << "the staged output is left";
  }
  EXPECT_GE(moment, 3) << "the error line was never written";
  EXPECT_LT(moment, 20) << "the signal never came too late";
}

TEST_F(RenderInterrupt, ASignalOnAnotherThreadIsActedOnByTheMainThreadOnly)
{
  const std::string output = (mTop / "out.wav").string();
  std::string err;
  const int status = InChild(
      [&]
      {
        vzrender::RemovePartialOutputOnSignals();
        vzrender::OutputPlan plan;
        const size_t outputFile = plan.Add(output);
        plan.AnnounceOnInterrupt();
        std::string error;
        if (!plan.StageBytes(outputFile, "half a render", error))
        {
          Say("staging failed: " + error + "\n");
          return;
        }
        // A thread that takes every signal, as the plug-in's do. The signal
        // goes to it once it runs its own code: until then the thread library
        // owns the thread. The thread sanitizer holds a signal until its
        // thread next returns from a call into it, and one that lands while
        // the thread sleeps in such a call is now and then never handed on;
        // so the worker spins on a call that does not block (sigpending).
        static std::atomic<bool> workerRuns{false};
        std::thread worker(
            []
            {
              workerRuns.store(true);
              for (;;)
              {
                sigset_t unused;
                sigpending(&unused);
              }
            });
        const pthread_t workerThread = worker.native_handle();
        worker.detach();
        while (!workerRuns.load())
          sched_yield();
        // The main thread takes none for now: one passed on to it waits.
        sigset_t ending;
        sigemptyset(&ending);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
          sigaddset(&ending, s);
        pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        pthread_kill(workerThread, SIGTERM);
        // The worker's handler passes it on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        sigset_t pending;
        sigemptyset(&pending);
        while (!sigismember(&pending, SIGTERM) && std::chrono::steady_clock::now() < deadline)
        {
          sched_yield();
          sigpending(&pending);
        }
        if (!sigismember(&pending, SIGTERM))
        {
          Say("nothing came to the main thread\n");
          return;
        }
        Say("the signal waits for the main thread\n");
        if (fs::exists(output + ".partial-" + std::to_string(getpid())))
          Say("the staged file is still there\n");
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        Say("the run went on\n");
      },
      err);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(err, "the signal waits for the main thread\nthe staged file is still there\n"
                 "vz2-render: the render was interrupted; '" +
                     output + "' was not written\n");
  EXPECT_TRUE(Names(mTop).empty());
}
