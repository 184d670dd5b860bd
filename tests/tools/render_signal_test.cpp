// The renderer's executable interrupted mid-render by SIGINT (Ctrl-C), SIGTERM (a kill) or SIGHUP (a closed
// terminal) removes its partial output file and ends by that signal, so the shell sees the usual status; so
// does one stopped by the file size limit (SIGXFSZ). Ctrl-C in a terminal ends the progress line and says, on
// a line of its own, that the render was interrupted.
#include "AudioFile.h"
#include "Utf8Fs.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// A scratch folder holding in.wav: 1 s of 48 kHz stereo float, noise or a
// constant level.
fs::path ScratchWithInput(bool noisy)
{
  const std::string made = vztest::MakeTempFolder("vz2-render-signal-");
  if (made.empty())
    return {};
  const fs::path dir = made;
  vzrender::AudioData in;
  in.sampleRateHz = 48000;
  in.channels = 2;
  in.frames = 48000;
  in.format = vzrender::SampleFormat::kFloat32;
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 0.1);
  for (int64_t i = 0; i < 2 * in.frames; ++i)
    in.samples.push_back(noisy ? noise(rng) : 0.25);
  std::string error;
  EXPECT_TRUE(vzrender::WriteAudioFile((dir / "in.wav").string(), in, error)) << error;
  return dir;
}

// The arguments as exec takes them (valid while `args` lives).
std::vector<char*> Argv(std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}
} // namespace

TEST(RenderSignals, InterruptedRenderLeavesNoPartialFile)
{
  const fs::path dir = ScratchWithInput(true);
  ASSERT_FALSE(dir.empty());

  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
  {
    SCOPED_TRACE(strsignal(signalNumber));
    const std::string settings = (dir / "settings").string();
    const std::string input = (dir / "in.wav").string();
    const std::string output = (dir / "out.wav").string();
    // One frame per block and a minute of tail: a render that takes seconds.
    std::vector<std::string> args = {VZ_RENDER_EXE, "--settings-dir", settings, "--quiet", "--block",
                                     "1",           "--tail",         "60",     input,     output};
    std::vector<char*> argv = Argv(args);

    // The child starts with the default action for the three signals,
    // whatever this test inherited (nohup, a CI runner).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VZ_RENDER_EXE, nullptr, &attr, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attr);

    const fs::path partial = output + ".partial-" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool exited = false;
    while (!fs::exists(partial) && std::chrono::steady_clock::now() < deadline)
    {
      if (waitpid(pid, &status, WNOHANG) == pid)
      {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(exited) << "the render ended on its own, status " << status;
    ASSERT_TRUE(fs::exists(partial)) << "no partial file appeared";

    ASSERT_EQ(kill(pid, signalNumber), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    if (WIFSIGNALED(status))
    {
      EXPECT_EQ(WTERMSIG(status), signalNumber);
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(output));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A render past the process's file size limit (ulimit -f) gets SIGXFSZ: it
// removes its partial output and ends by that signal.
TEST(RenderSignals, FileSizeLimitLeavesNoPartialFile)
{
  const fs::path dir = ScratchWithInput(false);
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> args = {
      VZ_RENDER_EXE, "--settings-dir",          (dir / "settings").string(), "--quiet", "--room",
      "off",         (dir / "in.wav").string(), (dir / "out.wav").string()};
  std::vector<char*> argv = Argv(args);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
  {
    // 64 KB may be written, no core dump; the signal takes its default.
    struct rlimit fsize = {64 * 1024, 64 * 1024}, core = {0, 0};
    setrlimit(RLIMIT_FSIZE, &fsize);
    setrlimit(RLIMIT_CORE, &core);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(VZ_RENDER_EXE, argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
  if (WIFSIGNALED(status))
  {
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  }
  EXPECT_FALSE(fs::exists(dir / ("out.wav.partial-" + std::to_string(pid))));
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Ctrl-C while the progress bar stands on a terminal (a pseudo-terminal
// here): the bar's line is ended, and the next line says that the render
// was interrupted and the output, which was not there before, not written.
TEST(RenderSignals, CtrlCInATerminalEndsTheProgressLineAndSaysSo)
{
  const fs::path dir = ScratchWithInput(true);
  ASSERT_FALSE(dir.empty());
  const std::string output = (dir / "out.wav").string();
  std::vector<std::string> args = {VZ_RENDER_EXE,
                                   "--settings-dir",
                                   (dir / "settings").string(),
                                   "--block",
                                   "1",
                                   "--tail",
                                   "60",
                                   (dir / "in.wav").string(),
                                   output};
  std::vector<char*> argv = Argv(args);

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
  {
    // The terminal's own session, as a shell starts a command.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0)
      _exit(126);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(VZ_RENDER_EXE, argv.data());
    _exit(127);
  }

  // Everything the terminal shows, read until `done` says so or the
  // program is gone.
  std::string shown;
  const auto readUntil = [&](const auto& done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0)
        return; // the terminal's other end is closed
      shown.append(buffer, static_cast<size_t>(n));
    }
  };
  readUntil([&] { return shown.find("% ") != std::string::npos; });
  ASSERT_NE(shown.find("% "), std::string::npos) << "no progress bar: " << shown;
  ASSERT_EQ(kill(pid, SIGINT), 0);
  readUntil([] { return false; });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;

  // The terminal turns each line break into "\r\n".
  const std::string said = "vz2-render: the render was interrupted; '" + output + "' was not written\r\n";
  const size_t at = shown.find(said);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(at + said.size(), shown.size()) << "the last line";
  EXPECT_GE(at, 2u);
  EXPECT_EQ(shown.substr(at - 2, 2), "\r\n") << "on a line of its own: " << shown;
  EXPECT_NE(shown.rfind("% ", at), std::string::npos) << "after the bar";
  EXPECT_FALSE(fs::exists(output));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
