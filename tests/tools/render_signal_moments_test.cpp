// The renderer's executable stopped by a signal late in its run, over bounded loops of tries, its last line
// checked against the files byte for byte:
// - a signal the moment the summary's "wrote" line appears (--state-out; SIGTERM, SIGINT and SIGHUP in turn):
//   the run ends by that signal with the line that says each file was written, or, when the signal came as
//   the process had ended, with exit 0 and nothing said; either way both files are the new ones, whole;
// - a signal (SIGINT or SIGTERM) at a moment drawn at random once the first of three files written in place
//   (the output, which ends in silence, --state-out and --page-log, each with a second name) has its new
//   length reserved: the line says of each what it holds ("was left as it was": its old bytes; "got only
//   part of its bytes": neither its old nor its new bytes; "was written": the new bytes), and no file of the
//   run's is left behind;
// - a signal (SIGINT, SIGTERM or SIGHUP) the moment one drawn at random of 40 room presets that page
//   messages save (every fifth with a file of its name's earlier form there, which its save removes) is on
//   the disk: the line names each preset file the run saved or removed, as the folder then holds them, each
//   saved one whole, and no temporary file of a save is left;
// - 120 room presets of long names saved by page messages while the input waits in a FIFO, then SIGTERM, or
//   the output's rename refused: the last line names every preset saved, byte for byte, far past 16 KiB.
// The moments are drawn from a seeded generator whose seed is printed; a moment decides which line is
// right, never whether the test passes.
// vz-platform: posix
#include "RenderRunFixture.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

using vztest::ReadFile;
using vztest::Renderer;
using vztest::StartOptions;
using vztest::Until;

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir)
{
  std::vector<std::string> names = vztest::ListFolder(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class RenderSignalMoments : public vztest::RenderRunFixture
{
public:
  void SetUp() override
  {
    vztest::RenderRunFixture::SetUp();
    const unsigned seed = std::random_device()();
    std::cout << "seed " << seed << "\n";
    RecordProperty("seed", std::to_string(seed));
    mRandom.seed(seed);
  }

  // The case folder's names once the run is over: those NewCase makes and
  // `added`.
  std::vector<std::string> CaseNames(std::vector<std::string> added) const
  {
    for (const char* name :
         {"in.wav", "out.wav", "earlier.state", "keep", "state.fifo", "in.fifo", "live.wav"})
      added.push_back(name);
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    return added;
  }

  // `args` with each "@" replaced by the case folder.
  std::vector<std::string> PlacedArgs(const std::vector<std::string>& args) const
  {
    std::vector<std::string> out;
    for (const std::string& a : args)
      out.push_back(Placed(a));
    return out;
  }

  std::mt19937 mRandom;
};

} // namespace

TEST_F(RenderSignalMoments, ASignalOnTheWroteLineSaysEachFileWasWritten)
{
  NewCase("reference");
  {
    Renderer r(Args({"--tail", "0", "--state-out", Path("run.state"), Path("in.wav"), Path("out.wav")}), {});
    ASSERT_EQ(r.Wait(), 0) << r.Err();
  }
  const std::string output = ReadFile(Path("out.wav")), state = ReadFile(Path("run.state"));
  int stopped = 0;
  constexpr int kTriesEach = 3;
  for (int attempt = 0; attempt < 3 * kTriesEach; ++attempt)
  {
    const int signalNumber = std::vector<int>{SIGTERM, SIGINT, SIGHUP}[size_t(attempt % 3)];
    SCOPED_TRACE("try " + std::to_string(attempt) + ", " + strsignal(signalNumber));
    NewCase("try-" + std::to_string(attempt));
    ASSERT_EQ(mkfifo(Path("summary.fifo").c_str(), 0644), 0);
    StartOptions options;
    options.stdoutPath = Path("summary.fifo"); // the summary's reader is the test
    Renderer r(
        Args({"--tail", "0", "--state-out", Path("run.state"), Path("in.wav"), Path("out.wav")}, false),
        options);
    const int fd = open(Path("summary.fifo").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string summary;
    char buffer[4096];
    bool signalled = false;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
    {
      if (n < 0 && errno == EINTR)
        continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      summary.append(buffer, size_t(n));
      if (!signalled && summary.find("\n  wrote ") != std::string::npos)
      {
        ASSERT_EQ(kill(r.Pid(), signalNumber), 0);
        signalled = true;
      }
    }
    close(fd);
    const int status = r.Wait();
    EXPECT_TRUE(signalled) << summary;
    if (WIFSIGNALED(status))
    {
      ++stopped;
      EXPECT_EQ(WTERMSIG(status), signalNumber);
      EXPECT_EQ(r.Err(), Placed("vz2-render: the render was interrupted; '@/out.wav' was written; "
                                "'@/run.state' was written\n"));
    }
    else
    {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      EXPECT_EQ(r.Err(), "");
    }
    EXPECT_TRUE(ReadFile(Path("out.wav")) == output);
    EXPECT_TRUE(ReadFile(Path("run.state")) == state);
    EXPECT_EQ(Names(mDir), CaseNames({"run.state", "summary.fifo"}));
  }
  std::cout << stopped << " of " << 3 * kTriesEach << " runs were ended by their signal\n";
}

TEST_F(RenderSignalMoments, ASignalWhileFilesAreWrittenInPlaceSaysWhatEachHolds)
{
  const std::vector<std::string> files = {"out.wav", "run.state", "page.log"};
  // A second of tail: the output ends in silence, which the zeros of its
  // reserved length already hold.
  const std::vector<std::string> args = {"--tail",     "1",          "--state-out", "@/run.state",
                                         "--page-log", "@/page.log", "@/in.wav",    "@/out.wav"};
  // The new bytes of each: a run that writes them aside.
  NewCase("reference");
  std::map<std::string, std::string> after;
  {
    Renderer r(Args(PlacedArgs(args)), {});
    ASSERT_EQ(r.Wait(), 0) << r.Err();
    for (const std::string& file : files)
      after[file] = ReadFile(Path(file));
  }
  constexpr int kTries = 6;
  std::map<std::string, int> said;
  for (int attempt = 0; attempt < kTries; ++attempt)
  {
    const int signalNumber = attempt % 2 ? SIGTERM : SIGINT;
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(mRandom));
    SCOPED_TRACE("try " + std::to_string(attempt) + ", " + strsignal(signalNumber) + " " +
                 std::to_string(delay.count()) + " us after the first reservation");
    NewCase("try-" + std::to_string(attempt));
    // Each file has a second name, so each is written in place; the old
    // ones are shorter than the new.
    std::map<std::string, std::string> before;
    std::vector<std::string> names;
    for (const std::string& file : files)
    {
      before[file] = "the user's earlier " + file;
      std::ofstream(Path(file), std::ios::binary) << before[file];
      ASSERT_EQ(link(Path(file).c_str(), Path(file + ".link").c_str()), 0);
      names.push_back(file);
      names.push_back(file + ".link");
    }
    Renderer r(Args(PlacedArgs(args)), {});
    // The in-place writes begin with the reservation of the output's new
    // length; the signal comes a while after.
    const bool reserved = Until(r,
                                [&]
                                {
                                  struct stat info
                                  {
                                  };
                                  return stat(Path("out.wav").c_str(), &info) == 0 &&
                                         info.st_size != static_cast<off_t>(before["out.wav"].size());
                                });
    if (reserved)
    {
      for (const auto until = std::chrono::steady_clock::now() + delay;
           std::chrono::steady_clock::now() < until;)
      {
      }
      kill(r.Pid(), signalNumber); // one that has ended meanwhile takes nothing
    }
    const int status = r.Wait();
    std::string line = "vz2-render: the render was interrupted";
    for (const std::string& file : files)
    {
      const std::string bytes = ReadFile(Path(file));
      const std::string fate = bytes == before[file]  ? " was left as it was"
                               : bytes == after[file] ? " was written"
                                                      : " got only part of its bytes";
      ++said[file + fate];
      line += "; '" + Path(file) + "'" + fate;
    }
    if (WIFEXITED(status))
    {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(r.Err(), "");
      for (const std::string& file : files)
        EXPECT_TRUE(ReadFile(Path(file)) == after[file]) << file;
    }
    else
    {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
      EXPECT_EQ(r.Err(), line + "\n") << "the line says otherwise than the files hold";
    }
    EXPECT_EQ(Names(mDir), CaseNames(names));
  }
  for (const auto& [fate, count] : said)
    std::cout << fate << ": " << count << "\n";
}

TEST_F(RenderSignalMoments, ASignalDuringPageMessageSavesNamesEveryFileSavedOrRemoved)
{
  // Every fifth name holds a "%", which the file name of today's form
  // writes as "%25" and that of the earlier form as it is.
  constexpr int kPresets = 40;
  struct Preset
  {
    std::string message;
    std::string file;
    std::string earlierFile; // empty: none
  };
  std::vector<Preset> presets;
  for (int i = 0; i < kPresets; ++i)
  {
    const std::string number = (i < 10 ? "P0" : "P") + std::to_string(i);
    if (i % 5 == 4)
      presets.push_back({"10:" + number + " 5%", number + " 5%25.json", number + " 5%.json"});
    else
      presets.push_back({"10:" + number, number + ".json", ""});
  }
  // A long tail: when the moment is the last save, the render that follows
  // it is still going when the signal comes, however the machine shares
  // its time between the run and this test.
  std::vector<std::string> args = {"--tail", "30"};
  for (const Preset& preset : presets)
    args.insert(args.end(), {"--page-message", preset.message});
  args.insert(args.end(), {"@/in.wav", "@/out.wav"});
  // The bytes of a whole save: a run that is not stopped.
  NewCase("reference");
  {
    Renderer r(Args({"--tail", "0", "--page-message", "10:P00", Path("in.wav"), Path("out.wav")}), {});
    ASSERT_EQ(r.Wait(), 0) << r.Err();
  }
  const std::string whole = ReadFile(Path("settings/RoomPresets/P00.json"));
  ASSERT_FALSE(whole.empty());

  for (int attempt = 0; attempt < 3; ++attempt)
  {
    const int signalNumber = std::vector<int>{SIGINT, SIGTERM, SIGHUP}[size_t(attempt)];
    const Preset& moment = presets[std::uniform_int_distribution<size_t>(0, kPresets - 1)(mRandom)];
    SCOPED_TRACE("try " + std::to_string(attempt) + ", " + strsignal(signalNumber) + " once '" + moment.file +
                 "' is there");
    NewCase("try-" + std::to_string(attempt));
    const std::string folder = Path("settings/RoomPresets");
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    std::map<std::string, std::string> before;
    for (const Preset& preset : presets)
      if (!preset.earlierFile.empty())
      {
        before[preset.earlierFile] = "{\"roomSize\": 2}";
        std::ofstream(folder + "/" + preset.earlierFile, std::ios::binary) << before[preset.earlierFile];
      }
    Renderer r(Args(PlacedArgs(args)), {});
    ASSERT_TRUE(Until(r, [&] { return vztest::IdentityOf(folder + "/" + moment.file).exists; }))
        << "the run ended before the preset was saved: " << r.Err();
    ASSERT_EQ(kill(r.Pid(), signalNumber), 0);
    const int status = r.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;

    // The presets saved are those of the first messages, each whole, the
    // earlier form of each name gone; the others as they were.
    std::map<std::string, std::string> fates;
    size_t saved = 0;
    while (saved < presets.size() && vztest::IdentityOf(folder + "/" + presets[saved].file).exists)
    {
      fates[presets[saved].file] = " was saved by a page message";
      if (!presets[saved].earlierFile.empty())
        fates[presets[saved].earlierFile] = " was removed by a page message";
      ++saved;
    }
    std::vector<std::string> names;
    for (const auto& [name, bytes] : before)
      if (!fates.count(name))
      {
        names.push_back(name);
        EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name;
      }
    for (size_t i = 0; i < saved; ++i)
    {
      names.push_back(presets[i].file);
      EXPECT_TRUE(ReadFile(folder + "/" + presets[i].file) == whole) << presets[i].file << " is not whole";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(folder), names) << "a preset saved out of turn, or a save's temporary file left";
    std::string line = "vz2-render: the render was interrupted; '" + Path("out.wav") + "' was left as it was";
    for (const auto& [name, fate] : fates)
      line += "; '" + folder + "/" + name + "'" + fate;
    EXPECT_EQ(r.Err(), line + "\n") << "the line says otherwise than the folder holds";
    EXPECT_EQ(ReadFile(Path("out.wav")), "the user's earlier render");
  }
}

TEST_F(RenderSignalMoments, TheLastLineNamesEveryFileThePageMessagesSavedHoweverMany)
{
  // Each name takes some 150 bytes of the line: 120 of them pass 16 KiB.
  constexpr int kPresets = 120;
  const std::string tail = " of the many saves of one run, each of them named in its last line";
  std::vector<std::string> args = {"--tail", "0"};
  std::vector<std::string> files;
  for (int i = 1; i <= kPresets; ++i)
  {
    const std::string number = std::to_string(i);
    const std::string name = "Preset " + std::string(3 - number.size(), '0') + number + tail;
    args.insert(args.end(), {"--page-message", "10:" + name});
    files.push_back(name + ".json");
  }
  args.insert(args.end(), {"--", "-", "@/out.wav"});
  struct Ending
  {
    const char* what;
    int signalNumber; // 0: the run fails
    std::string start;
  } endings[] = {
      {"SIGTERM", SIGTERM, "vz2-render: the render was interrupted"},
      {"the output's rename refused", 0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory"},
  };
  for (const Ending& ending : endings)
  {
    SCOPED_TRACE(ending.what);
    NewCase(std::string("ending-") + std::to_string(&ending - endings));
    StartOptions options;
    options.stdinPath = Path("in.fifo");
    Renderer r(Args(PlacedArgs(args)), options);
    // Half of the input, then the input waits while the saves are made.
    const std::string input = ReadFile(Path("in.wav"));
    const int fd = open(Path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input.data(), input.size() / 2), static_cast<ssize_t>(input.size() / 2));
    const std::string folder = Path("settings/RoomPresets");
    const bool saved = Until(r, [&] { return vztest::IdentityOf(folder + "/" + files.back()).exists; });
    if (saved && ending.signalNumber != 0)
    {
      EXPECT_EQ(kill(r.Pid(), ending.signalNumber), 0);
    }
    if (saved && ending.signalNumber == 0)
    {
      EXPECT_EQ(unlink(StagedPath("out.wav", r).c_str()), 0);
      vztest::detail::WriteAllIgnoringGoneReader(fd, input.substr(input.size() / 2));
    }
    close(fd);
    const int status = r.Wait();
    ASSERT_TRUE(saved) << "the run ended before the last preset was saved: " << r.Err();
    if (ending.signalNumber != 0)
    {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signalNumber) << "status " << status;
    }
    else
    {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    }
    std::string line = Placed(ending.start) + "; '" + Path("out.wav") + "' was left as it was";
    for (const std::string& file : files)
      line += "; '" + folder + "/" + file + "' was saved by a page message";
    EXPECT_GT(line.size(), size_t(16384));
    EXPECT_EQ(r.Err(), line + "\n") << "the line names " << r.Err().size() << " bytes of " << line.size() + 1;
    EXPECT_EQ(Names(folder), files);
    EXPECT_EQ(ReadFile(Path("out.wav")), "the user's earlier render");
  }
}
