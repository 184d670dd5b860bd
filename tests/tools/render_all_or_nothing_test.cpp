// A run of the renderer's executable that fails or is stopped after it began writing leaves every file it
// was given, and the folder they are in, byte for byte as they were, with no file of its own left behind,
// and ends with one line of its own that says so, file by file:
// - a side file (--state-out) refused mid-run (its folder made read-only while the input still streams in):
//   exit 1;
// - a FIFO as --state-out with no reader yet, then Ctrl-C while the renderer waits for one: ends by SIGINT;
// - the file size limit (ulimit -f) reached while the page log is written: ends by SIGXFSZ;
// - Ctrl-\ (SIGQUIT) mid-render: ends by SIGQUIT;
// - SIGTERM that lands on a thread of the plug-in's, not the main one, mid-render: ends by SIGTERM;
// - the output's rename refused (its staged file gone) after a new --state-out was put in place: that file is
//   taken back, exit 1;
// - a new output's rename refused: the --state-out that would replace a file of the user's is not renamed,
//   as new files go first, exit 1;
// - a FIFO as the output whose reader leaves after the first bytes: ends by SIGPIPE, and the line says the
//   FIFO got only part of its bytes;
// - a FIFO as --state-out read whole, then the output's rename refused: exit 1, and the line says the FIFO
//   was written;
// - an output with a second name (written in place) on a full disk (a small disk of the test's own): its
//   length is reserved before any old byte is touched, so the disk is found full while the file is whole,
//   exit 1;
// - the file size limit reached while a page message saves a custom headphone: the save's temporary file in
//   the settings folder goes with the render's, ends by SIGXFSZ.
// vz-platform: posix
#include "AudioFile.h"
#include "FileKinds.h"
#include "SmallDisk.h"

#include <cerrno>
#include <cmath>
#include <chrono>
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
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below a folder, by its relative path: what it is and, for a
// regular file, its bytes.
using FolderSnapshot = std::map<std::string, std::pair<vztest::PathIdentity, std::string>>;
FolderSnapshot Snapshot(const fs::path& dir)
{
  FolderSnapshot entries;
  for (const auto& e : fs::recursive_directory_iterator(dir))
  {
    const std::string path = e.path().string();
    vztest::PathIdentity id = vztest::IdentityOf(path);
    if (e.is_directory())
      id.mode = S_IFDIR; // a folder's own mode is the test's to change
    entries[fs::relative(e.path(), dir).string()] = {id,
                                                     e.is_regular_file() ? ReadFile(path) : std::string()};
  }
  return entries;
}

std::string Describe(const FolderSnapshot& snapshot)
{
  std::string text;
  for (const auto& [name, entry] : snapshot)
    text += name + " (" + std::to_string(entry.second.size()) + " bytes)\n";
  return text;
}

// The renderer started as a user starts it: its standard error caught, the
// ending signals at their defaults; optionally as the user nobody, with a
// file size limit, or with standard input from a file (as "< in.fifo").
struct StartOptions
{
  bool asNobody = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::string stdinPath; // empty: the test's own standard input
};

class Renderer
{
public:
  Renderer(std::vector<std::string> args, const StartOptions& options)
  {
    int ends[2];
    if (pipe(ends) != 0)
      return;
    args.insert(args.begin(), VZ_RENDER_EXE);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string stdinPath = options.stdinPath;
    mPid = fork();
    if (mPid == 0)
    {
      // Only async-signal-safe calls from here on.
      if (!stdinPath.empty())
      {
        // A FIFO opens once its writer comes.
        const int in = open(stdinPath.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0)
          _exit(125);
      }
      dup2(ends[1], STDERR_FILENO);
      close(ends[0]);
      close(ends[1]);
      struct rlimit fsize = {options.fileSizeLimit, options.fileSizeLimit}, core = {0, 0};
      setrlimit(RLIMIT_FSIZE, &fsize);
      setrlimit(RLIMIT_CORE, &core);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(vztest::kNobodyGroup) != 0 ||
                               setuid(vztest::kNobodyUser) != 0))
        _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ends[1]);
    mErrFd = ends[0];
    mReader = std::thread([this] { vztest::ReadToEnd(mErrFd, &mErr); });
  }
  ~Renderer()
  {
    if (mPid > 0 && !mWaited)
    {
      kill(mPid, SIGKILL);
      Wait();
    }
  }

  pid_t Pid() const { return mPid; }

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

private:
  void Collect()
  {
    if (mReader.joinable())
      mReader.join();
    close(mErrFd);
  }

  pid_t mPid = -1;
  int mErrFd = -1;
  std::thread mReader;
  std::string mErr;
  bool mWaited = false;
  int mStatus = 0;
};

// Polls `done` until it holds or the renderer ends; false on the latter.
bool Until(Renderer& renderer, const std::function<bool()>& done)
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

class RenderAllOrNothing : public testing::Test
{
public:
  void SetUp() override
  {
    char pattern[] = "/tmp/vz2-render-aon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mTop = pattern;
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
    mDisk.reset();
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(mTop, ec))
      if (e.is_directory())
        fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(mTop, ec);
  }
  // A folder of its own for one case, with what the run is given: the
  // input, an earlier output and state of the user's, a folder and three
  // FIFOs.
  void NewCase(const std::string& name)
  {
    mDir = mTop + "/" + name;
    ASSERT_TRUE(fs::create_directory(mDir));
    fs::copy_file(mTop + "/in.wav", Path("in.wav"));
    std::ofstream(Path("out.wav"), std::ios::binary) << "the user's earlier render";
    std::ofstream(Path("earlier.state"), std::ios::binary) << "the user's earlier state";
    ASSERT_TRUE(fs::create_directory(Path("keep")));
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
    return vztest::IdentityOf(StagedPath(name, r)).exists;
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
  std::vector<std::string> Args(std::vector<std::string> args) const
  {
    args.insert(args.begin(), {"--settings-dir", Path("settings"), "--quiet"});
    return args;
  }

  std::string mTop;                         // the test's scratch folder
  std::string mDir;                         // the current case's
  std::unique_ptr<vztest::SmallDisk> mDisk; // a case's full disk
};

} // namespace

TEST_F(RenderAllOrNothing, AFailedOrStoppedRunLeavesEveryFileAsItWas)
{
  const bool root = geteuid() == 0;
  struct Case
  {
    const char* what;
    std::vector<std::string> args; // after the common ones; "@" marks a name in the scratch folder
    StartOptions options;
    // What happens while the renderer runs; false when it could not be
    // brought about.
    std::function<bool(RenderAllOrNothing&, Renderer&)> meanwhile;
    int exitCode;     // -1: ended by `signalNumber`
    int signalNumber; // when exitCode is -1
    std::string line; // "@" marks the scratch folder
    // What the case adds to its folder before the run; false when it could
    // not be made (null: nothing).
    std::function<bool(RenderAllOrNothing&)> prepare = nullptr;
  };
  // The custom headphone "Custom Big" saved by a page message, its file far
  // longer than the output.
  const std::string bigProfile =
      "9:" + nlohmann::json{{"model", "Big"}, {"preamp", -3}, {"notes", std::string(40000, 'n')}}.dump();
  const Case cases[] = {
      {"a side file refused mid-run",
       {"--state-out", "@/keep/run.state", "--", "-", "@/out.wav"},
       {root, RLIM_INFINITY, "@"},
       [](RenderAllOrNothing& t, Renderer& r)
       { return t.StreamInput(r, "out.wav", [&] { return chmod(t.Path("keep").c_str(), 0555) == 0; }); },
       1,
       0,
       "vz2-render: error: cannot write '@/keep/run.state': Permission denied; '@/out.wav' was left as it "
       "was; "
       "'@/keep/run.state' was not written\n"},
      {"a FIFO as --state-out without a reader, then Ctrl-C",
       {"--state-out", "@/state.fifo", "@/in.wav", "@/out.wav"},
       {},
       [](RenderAllOrNothing& t, Renderer& r) {
         return Until(r, [&] { return r.WaitsToOpen(t.Path("state.fifo")); }) && kill(r.Pid(), SIGINT) == 0;
       },
       -1,
       SIGINT,
       "vz2-render: the render was interrupted; '@/out.wav' was left as it was; '@/state.fifo' was left as "
       "it "
       "was\n"},
      {"the file size limit reached while the page log is written",
       {"--page-log", "@/page.log", "@/in.wav", "@/out.wav"},
       {false, 256 * 1024, ""},
       nullptr,
       -1,
       SIGXFSZ,
       "vz2-render: the file size limit was reached; '@/out.wav' was left as it was; '@/page.log' was not "
       "written\n"},
      {"Ctrl-\\ mid-render",
       {"--block", "1", "--tail", "60", "--state-out", "@/run.state", "@/in.wav", "@/out.wav"},
       {},
       [](RenderAllOrNothing& t, Renderer& r)
       { return Until(r, [&] { return t.Staged("out.wav", r); }) && kill(r.Pid(), SIGQUIT) == 0; },
       -1,
       SIGQUIT,
       "vz2-render: the render was interrupted; '@/out.wav' was left as it was; '@/run.state' was not "
       "written\n"},
      {"SIGTERM on a thread of the plug-in mid-render",
       {"--block", "1", "--tail", "60", "--state-out", "@/run.state", "@/in.wav", "@/out.wav"},
       {},
       [](RenderAllOrNothing& t, Renderer& r)
       { return Until(r, [&] { return t.Staged("out.wav", r) && r.SignalAnotherThread(SIGTERM); }); },
       -1,
       SIGTERM,
       "vz2-render: the render was interrupted; '@/out.wav' was left as it was; '@/run.state' was not "
       "written\n"},
      {"the output's rename refused after a new side file was put in place",
       {"--state-out", "@/run.state", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@"},
       [](RenderAllOrNothing& t, Renderer& r) {
         return t.StreamInput(r, "out.wav", [&] { return unlink(t.StagedPath("out.wav", r).c_str()) == 0; });
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory; "
       "'@/out.wav' was left as it was; '@/run.state' was not written\n"},
      {"a new output's rename refused before a side file replaced a file",
       {"--state-out", "@/earlier.state", "--", "-", "@/new.wav"},
       {false, RLIM_INFINITY, "@"},
       [](RenderAllOrNothing& t, Renderer& r) {
         return t.StreamInput(r, "new.wav", [&] { return unlink(t.StagedPath("new.wav", r).c_str()) == 0; });
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/new.wav': No such file or directory; "
       "'@/new.wav' was not written; '@/earlier.state' was left as it was\n"},
      {"a FIFO as the output whose reader leaves after the first bytes",
       {"--state-out", "@/run.state", "@/in.wav", "@/live.wav"},
       {},
       [](RenderAllOrNothing& t, Renderer& r)
       {
         if (!Until(r, [&] { return r.WaitsToOpen(t.Path("live.wav")); }))
           return false;
         const int fd = open(t.Path("live.wav").c_str(), O_RDONLY | O_CLOEXEC);
         if (fd < 0)
           return false;
         char first[4];
         const bool read = ::read(fd, first, sizeof first) > 0;
         close(fd);
         return read;
       },
       -1,
       SIGPIPE,
       "vz2-render: the render was interrupted; '@/live.wav' got only part of its bytes; '@/run.state' was "
       "not written\n"},
      {"a FIFO as --state-out read whole, then the output's rename refused",
       {"--state-out", "@/state.fifo", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@"},
       [](RenderAllOrNothing& t, Renderer& r)
       {
         // The FIFO is written before the renames.
         bool ok =
             t.StreamInput(r, "out.wav", [&] { return unlink(t.StagedPath("out.wav", r).c_str()) == 0; });
         ok = ok && Until(r, [&] { return r.WaitsToOpen(t.Path("state.fifo")); });
         const int fd = ok ? open(t.Path("state.fifo").c_str(), O_RDONLY | O_CLOEXEC) : -1;
         if (fd < 0)
           return false;
         std::string state;
         vztest::ReadToEnd(fd, &state);
         close(fd);
         return !state.empty();
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory; "
       "'@/out.wav' was left as it was; '@/state.fifo' was written\n"},
      {"an output with a second name on a full disk",
       {"@/in.wav", "@/disk/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: cannot write '@/disk/out.wav': No space left on device; '@/disk/out.wav' was left "
       "as it was\n",
       [root](RenderAllOrNothing& t)
       {
         if (!root)
           return false; // only the superuser mounts a disk
         t.mDisk.reset();
         const std::string disk = t.Path("disk");
         if (mkdir(disk.c_str(), 0755) != 0)
           return false;
         t.mDisk = std::make_unique<vztest::SmallDisk>(64 * 1024, disk);
         std::ofstream(disk + "/out.wav", std::ios::binary) << "the user's earlier render";
         return t.mDisk->Mounted() && link((disk + "/out.wav").c_str(), (disk + "/kept.wav").c_str()) == 0 &&
                t.mDisk->Fill();
       }},
      {"the file size limit reached while a page message saves a custom headphone",
       {"--page-message", bigProfile, "@/in.wav", "@/out.wav"},
       {false, 32 * 1024, ""},
       nullptr,
       -1,
       SIGXFSZ,
       "vz2-render: the file size limit was reached; '@/out.wav' was left as it was\n",
       [](RenderAllOrNothing& t) { return mkdir(t.Path("settings").c_str(), 0700) == 0; }},
  };
  const auto placed = [this](std::string text)
  {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + mDir.size()))
      text.replace(at, 1, mDir);
    return text;
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    NewCase("case-" + std::to_string(&c - cases));
    if (c.prepare && !c.prepare(*this))
    {
      EXPECT_FALSE(root) << "only a non-superuser skips a case";
      continue;
    }
    if (c.options.asNobody)
    {
      // The renderer's user owns what it was given, as a user owns the files
      // of a session; the superuser could write anything.
      for (const auto& e : fs::recursive_directory_iterator(mDir))
        ASSERT_EQ(lchown(e.path().c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      ASSERT_EQ(chown(mDir.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    }
    const FolderSnapshot before = Snapshot(mDir);

    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(placed(a));
    StartOptions options = c.options;
    if (options.stdinPath == "@")
      options.stdinPath = Path("in.fifo");
    auto renderer = std::make_unique<Renderer>(Args(args), options);
    if (c.meanwhile && !c.meanwhile(*this, *renderer))
    {
      renderer.reset();
      ADD_FAILURE() << "the case could not be brought about";
      continue;
    }
    const int status = renderer->Wait();
    if (c.exitCode >= 0)
    {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << "status " << status;
    }
    else
    {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << "status " << status;
    }
    EXPECT_EQ(renderer->Err(), placed(c.line));
    const FolderSnapshot after = Snapshot(mDir);
    EXPECT_TRUE(after == before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
  }
}
