// What the renderer's signal handler does, in a child process that installs it as the renderer does:
// - a signal that arrives while the finished files are renamed into place waits for the renames, then ends
//   the run by that signal, and its line says that every file was written (each ending signal, raised at
//   the first or the second rename); so does one that arrives once they are in place, while the run goes on;
// - a signal sent to a thread other than the main one (as the kernel may pick one of the plug-in's) is passed
//   on to the main thread, and nothing is done until the main thread takes it.
// The renames are seen through the linker (--wrap=rename): the test raises its signal inside one.
// vz-platform: posix
// vz-label: threaded (a thread of the test's stands for one of the plug-in's)
#include "FileKinds.h"
#include "Interrupt.h"
#include "OutputPlan.h"
#include "Utf8Fs.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

extern "C" int __real_rename(const char* from, const char* to);

namespace
{
// The signal to raise in the rename numbered gRaiseAt (1 the first one of
// the process); 0: none.
int gSignalInRename = 0;
int gRaiseAt = 0;
int gRenames = 0;
} // namespace

extern "C" int __wrap_rename(const char* from, const char* to)
{
  if (gSignalInRename != 0 && ++gRenames == gRaiseAt)
    raise(gSignalInRename);
  return __real_rename(from, to);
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
// exit code 0 when `body` returns.
int InChild(const std::function<void()>& body, std::string& err)
{
  err.clear();
  int ends[2];
  if (pipe(ends) != 0)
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
        // A thread that takes every signal, as the plug-in's do.
        std::thread worker(
            []
            {
              for (;;)
                pause();
            });
        const pthread_t workerThread = worker.native_handle();
        worker.detach();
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
