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
// - the file size limit reached while a page message saves a custom headphone: the signal waits for the save,
//   which fails and takes back its temporary file in the settings folder and the folders it made
//   (`--settings-dir h/a/b` with only h there: a and b), then ends the run by SIGXFSZ.
// vz-platform: posix
#include "RenderRunFixture.h"
#include "SmallDisk.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace
{

// The case folders and the renderer's runs (RenderRunFixture.h), and a
// small disk of a case's own.
class RenderAllOrNothing : public vztest::RenderRunFixture
{
public:
  void TearDown() override
  {
    mDisk.reset();
    vztest::RenderRunFixture::TearDown();
  }

  std::unique_ptr<vztest::SmallDisk> mDisk; // a case's full disk
};

using vztest::Describe;
using vztest::FolderSnapshot;
using vztest::Renderer;
using vztest::Snapshot;
using vztest::StartOptions;
using vztest::Until;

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
      {"the file size limit reached while a page message saves a custom headphone into two new folders",
       {"--page-message", bigProfile, "@/in.wav", "@/out.wav"},
       {false, 32 * 1024, ""},
       nullptr,
       -1,
       SIGXFSZ,
       "vz2-render: the file size limit was reached; '@/out.wav' was left as it was\n",
       [](RenderAllOrNothing& t)
       {
         t.mSettings = "h/a/b";
         return mkdir(t.Path("h").c_str(), 0700) == 0;
       }},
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

    StartOptions options = c.options;
    if (options.stdinPath == "@")
      options.stdinPath = Path("in.fifo");
    const auto meanwhile = [&](Renderer& r) { return !c.meanwhile || c.meanwhile(*this, r); };
    if (RunAndCheck(c.args, options, meanwhile, c.exitCode, c.signalNumber, c.line) < 0)
      continue;
    const FolderSnapshot after = Snapshot(mDir);
    EXPECT_TRUE(after == before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
  }
}
