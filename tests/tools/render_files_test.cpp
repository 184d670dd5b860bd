// The files of a render:
// - no file the renderer writes (OUTPUT, --state-out, --page-log) may be a file it reads (INPUT, --state-in)
//   or another file it writes, named through a symlink, a hard link or a relative path alike, nor a file the
//   plug-in keeps in the settings folder; each such run is one usage line and touches no file;
// - --settings-dir "" is a usage error that never reaches the per-user folder; a settings folder that cannot
//   be written (a file, under a file, read-only) is one warning line, and the render still happens; the
//   settings folder is made only when something is written there;
// - --state-in refuses what the plug-in never wrote ({}, an array nested 200 000 deep, deep nesting inside a
//   state, NaN, wrongly typed values, a bad count) and takes what it wrote; one it wrote cut short (to half,
//   by its last byte, within its count) is said to be cut short, an empty one to be empty, and one longer
//   than 64 MB to be that;
// - the custom headphones saved in the settings folder are listed and chosen by name (in any case);
// - a file the render writes that is a FIFO or a device node is written into and stays one (a device node
//   made in the scratch folder, never a system device), a symbolic link is written through, a replaced
//   file keeps its mode; a side file that names a folder, or whose folder is missing, fails before the
//   render;
// - an output and a --state-out written in place (a second name) over an earlier render of the same length
//   with another "Headphone gain" hold a fresh render's bytes;
// - a FLAC without a length is read to its end; an input through a pipe or a FIFO (FLAC, also without a
//   length or behind an ID3 tag, WAV, AIFF) renders the bytes its file renders;
// - a FLAC damaged where more of it follows (in a frame's middle, over a frame's header, in the frame
//   before its last, a frame of one channel or 24 bits amid 16-bit stereo ones; also one without a length in
//   its header) is an error that names the time of the damage, from a file and a pipe, the output left as it
//   was; one whose end is missing renders what it holds, with the warning when its header gives more; one
//   whose header gives fewer frames than it holds renders those, and says how many follow and where they
//   are damaged;
// - a WAV, AIFF or FLAC on a block device (a loop device) is read as a file, by name and on standard
//   input.
// - after "--" every argument is a file, also one named like an option ("-in.wav", "--quiet.wav"), which
//   without it is an unknown option.
// vz-label: threaded-cases (none marked: each drives one thread through a reader or a file rule)
#include "AudioFile.h"
#include "CustomHeadphoneFiles.h"
#include "RenderCliFixture.h"
#include "FileKinds.h"
#include "FlacBytes.h"
#include "LoopDevice.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class RenderFiles : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    fs::create_directories(Path("settings/RoomPresets"));
    WriteAudio("in.wav", Clip(48000, 2, 2400, vzrender::SampleFormat::kPcm16, 0.5));
  }
  int RunQuiet(std::vector<std::string> args)
  {
    args.insert(args.begin(), {"--quiet", "--tail", "0"});
    return Run(args);
  }
  // The per-user data folder ($XDG_DATA_HOME) at `folder`, made, while it
  // lives; the one before afterwards.
  struct PerUserFolderIn
  {
    explicit PerUserFolderIn(const std::string& folder)
    {
      const char* old = std::getenv("XDG_DATA_HOME");
      had = old != nullptr;
      before = old ? old : "";
      fs::create_directories(folder);
      setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~PerUserFolderIn()
    {
      if (had)
        setenv("XDG_DATA_HOME", before.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
    }
    bool had = false;
    std::string before;
  };
  // Zeroes the length in a FLAC file's header, as a streaming encoder
  // leaves it.
  void ZeroFlacLength(const std::string& name)
  {
    WriteFile(Path(name), vztest::WithFlacLength(ReadFile(Path(name)), 0));
  }
  void ExpectOneLine(const char* kind)
  {
    const std::string err = mErr.str();
    EXPECT_EQ(err.rfind(std::string("vz2-render: ") + kind + ": ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
};

} // namespace

TEST_F(RenderFiles, WrittenFilesNeverOverwriteReadOrWrittenOnes)
{
  const std::string in = Path("in.wav");
  const std::string out = Path("out.wav");
  ASSERT_EQ(RunQuiet({"--state-out", Path("a.state"), in, Path("first.wav")}), 0) << mErr.str();
  fs::remove(Path("first.wav"));
  fs::create_symlink(in, Path("link.wav"));
  fs::create_hard_link(in, Path("hard.wav"));
  fs::create_directories(Path("sub"));
  const std::string relativeIn = fs::relative(in, fs::current_path()).string();
  ASSERT_EQ(relativeIn.front(), '.') << "a relative path from the working folder";
  WriteFile(Path("settings/preferences.json"), "{\"dark\":2}");
  const std::string inBytes = ReadFile(in);
  const std::string stateBytes = ReadFile(Path("a.state"));

  struct Case
  {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--state-out", in, in, out}, "--state-out would overwrite the input"},
      {{"--page-log", in, in, out}, "--page-log would overwrite the input"},
      {{"--state-out", Path("link.wav"), in, out}, "--state-out would overwrite the input"},
      {{"--page-log", Path("hard.wav"), in, out}, "--page-log would overwrite the input"},
      {{"--state-out", relativeIn, in, out}, "--state-out would overwrite the input"},
      {{"--page-log", Path("sub/../in.wav"), in, out}, "--page-log would overwrite the input"},
      {{in, Path("link.wav")}, "the output would overwrite the input"},
      {{in, Path("hard.wav")}, "the output would overwrite the input"},
      {{"--state-in", Path("a.state"), "--state-out", Path("a.state"), in, out},
       "--state-out would overwrite the state file"},
      {{"--state-in", Path("a.state"), "--page-log", Path("sub/../a.state"), in, out},
       "--page-log would overwrite the state file"},
      {{"--state-out", out, in, out}, "the output and --state-out name the same file"},
      {{"--page-log", Path("sub/../out.wav"), in, out}, "the output and --page-log name the same file"},
      {{"--state-out", Path("x.json"), "--page-log", Path("sub/../x.json"), in, out},
       "--state-out and --page-log name the same file"},
      {{"--page-log", Path("settings/preferences.json"), in, out}, "a file of the settings folder"},
      {{"--page-log", Path("settings/preferences.json.unreadable"), in, out},
       "a file of the settings folder"},
      {{"--state-out", Path("settings/preferences.json.unreadable.2"), in, out},
       "a file of the settings folder"},
      {{"--state-out", Path("settings/Mine.headphone"), in, out}, "a file of the settings folder"},
      {{"--state-out", Path("settings/RoomPresets/Big.json"), in, out}, "a file of the settings folder"},
      {{"--state-out", "", in, out}, "--state-out needs a file name"},
      {{"--page-log", "", in, out}, "--page-log needs a file name"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(RunQuiet(c.args), 2);
    EXPECT_NE(mErr.str().find(c.says), std::string::npos) << mErr.str();
    ExpectOneLine("error");
    EXPECT_EQ(ReadFile(in), inBytes);
    EXPECT_EQ(ReadFile(Path("a.state")), stateBytes);
    EXPECT_EQ(ReadFile(Path("settings/preferences.json")), "{\"dark\":2}");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Path("x.json")));
    EXPECT_FALSE(fs::exists(Path("settings/Mine.headphone")));
    EXPECT_FALSE(fs::exists(Path("settings/RoomPresets/Big.json")));
  }
  // Files beside the settings files, and names the plug-in does not keep
  // there, stay allowed.
  EXPECT_EQ(RunQuiet({"--state-out", Path("settings/render.state"), "--page-log", Path("settings/log.json"),
                      in, Path("settings/out.wav")}),
            0)
      << mErr.str();
}

TEST_F(RenderFiles, SettingsFolderProblemsAreSaid)
{
  const std::string in = Path("in.wav");
  const std::string out = Path("out.wav");

  // An empty folder text is a mistake, not the per-user folder.
  int emptyFolder = 0;
  {
    const PerUserFolderIn xdg(Path("xdg"));
    mOut.str("");
    mErr.str("");
    emptyFolder = vzrender::RunRenderer({"--settings-dir", "", "--quiet", in, out}, mOut, mErr);
  }
  EXPECT_EQ(emptyFolder, 2);
  EXPECT_NE(mErr.str().find("--settings-dir needs a folder"), std::string::npos) << mErr.str();
  ExpectOneLine("error");
  EXPECT_TRUE(fs::is_empty(Path("xdg"))) << "the per-user folder was touched";
  EXPECT_FALSE(fs::exists(out));

  // A folder that cannot be written: one warning, and the render goes on;
  // the page message that tries to save a preset there says it could not.
  WriteFile(Path("a-file"), "not a folder");
  struct Case
  {
    std::string folder;
    std::string says;
  } cases[] = {
      {Path("a-file"), "(it is not a folder)"},
      {Path("a-file/sub"), "(it cannot be created: '" + Path("a-file") + "' is not a folder)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.folder);
    mOut.str("");
    mErr.str("");
    EXPECT_EQ(vzrender::RunRenderer(
                  {"--settings-dir", c.folder, "--quiet", "--page-message", "10:Mine", in, out}, mOut, mErr),
              0);
    EXPECT_EQ(mErr.str(), "vz2-render: warning: nothing can be saved in the settings folder '" + c.folder +
                              "' " + c.says +
                              "\nvz2-render: warning: --page-message 10:Mine had no effect: the room preset "
                              "could not be saved in '" +
                              c.folder + "/RoomPresets': Not a directory\n");
    EXPECT_TRUE(fs::exists(out));
    fs::remove(out);
  }
  if (geteuid() != 0) // the superuser writes into read-only folders
  {
    fs::create_directories(Path("locked"));
    chmod(Path("locked").c_str(), 0500);
    EXPECT_EQ(RunQuiet({"--settings-dir", Path("locked"), "--page-message", "10:Mine", in, out}), 0);
    EXPECT_NE(mErr.str().find("(it is read-only)"), std::string::npos) << mErr.str();
    EXPECT_NE(
        mErr.str().find("--page-message 10:Mine had no effect: the room preset could not be saved in '" +
                        Path("locked") + "/RoomPresets': Permission denied\n"),
        std::string::npos)
        << mErr.str();
    chmod(Path("locked").c_str(), 0700);
    fs::remove(out);
  }
  // A folder that can be written (here still to be created) says nothing.
  EXPECT_EQ(RunQuiet({"--settings-dir", Path("new/settings"), "--page-message", "10:Mine", in, out}), 0);
  EXPECT_EQ(mErr.str(), "");
  EXPECT_TRUE(fs::exists(Path("new/settings/RoomPresets")));
}

// The settings folder is made only to write something in it: not by a
// plain render, a page load or a headphone chosen, in a folder given or in
// the per-user data folder; a saved preference makes it, owner-only.
TEST_F(RenderFiles, TheSettingsFolderIsMadeOnlyToWriteInIt)
{
  const std::string in = Path("in.wav");
  const std::string out = Path("out.wav");
  const PerUserFolderIn xdg(Path("xdg"));
  struct Case
  {
    std::vector<std::string> args;
    std::string folder;
    bool made;
  } cases[] = {
      {{"--settings-dir", Path("given")}, Path("given"), false},
      {{}, Path("xdg/VirizuZividiz2"), false},
      {{"--page-log", Path("page.jsonl")}, Path("xdg/VirizuZividiz2"), false},
      {{"--headphone", "Sennheiser HD 600", "--page-message", "103:12"}, Path("xdg/VirizuZividiz2"), false},
      {{"--settings-dir", Path("given/deeper"), "--page-message", "999:{\"dark\":\"2\"}"},
       Path("given/deeper"),
       true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--quiet", "--tail", "0", in, out});
    mOut.str("");
    mErr.str("");
    EXPECT_EQ(vzrender::RunRenderer(args, mOut, mErr), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    EXPECT_EQ(fs::exists(c.folder), c.made);
    if (c.made)
    {
      EXPECT_EQ(ReadFile(c.folder + "/preferences.json"),
                R"({"dark":2,"defaultHeadphone":"","defaultRoomPreset":""})");
      EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
  }
}

TEST_F(RenderFiles, StateInTakesOnlyWhatThePlugInWrote)
{
  const std::string in = Path("in.wav");
  ASSERT_EQ(RunQuiet({"--headphone", "Sennheiser HD 600", "--state-out", Path("good.state"), in,
                      Path("first.wav")}),
            0)
      << mErr.str();
  const std::string deep = vztest::DeeplyNestedJson();
  const std::string minimal = vztest::kMinimalStateFields;
  struct Case
  {
    const char* name;
    std::string text;
  } refused[] = {
      {"empty object", "{}"},
      {"empty array", "[]"},
      {"deep array", deep},
      {"deep inside a state", "{" + minimal + ",\"extra\":" + deep + "}"},
      {"NaN", "{" + minimal + R"(,"params":[{"name":"Headphone gain","value":NaN}]})"},
      {"value of the wrong type", "{" + minimal + R"(,"params":[{"name":"Headphone gain","value":"3"}]})"},
      {"speaker without its filters", "{" + minimal + R"(,"speakers":"Yamaha NS10"})"},
      {"not JSON", "VirizuZividiz2"},
      {"empty text", ""},
  };
  for (const Case& c : refused)
  {
    SCOPED_TRACE(c.name);
    WriteStateFile(Path("bad.state"), c.text);
    EXPECT_EQ(RunQuiet({"--state-in", Path("bad.state"), in, Path("out.wav")}), 1);
    EXPECT_NE(mErr.str().find("the state chunk is not one this plug-in wrote"), std::string::npos)
        << mErr.str();
    ExpectOneLine("error");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
  WriteFile(Path("short.state"), std::string("\x10\x00\x00\x00{}", 6)); // a count past the end
  EXPECT_EQ(RunQuiet({"--state-in", Path("short.state"), in, Path("out.wav")}), 1);
  EXPECT_FALSE(fs::exists(Path("out.wav")));

  // A copy cut short (its count gives more than follows it, or it ends
  // within the count) is said to be, and so is an empty one.
  const std::string good = ReadFile(Path("good.state"));
  ASSERT_GT(good.size(), 8u);
  const std::string given = std::to_string(good.size() - 4);
  const struct Cut
  {
    size_t keep;
    std::string says;
  } cuts[] = {
      {good.size() / 2, " is cut short: it gives its state as " + given + " bytes long, and holds " +
                            std::to_string(good.size() / 2 - 4) + " of them"},
      {good.size() - 1, " is cut short: it gives its state as " + given + " bytes long, and holds " +
                            std::to_string(good.size() - 5) + " of them"},
      {3, " is cut short: it holds 3 bytes, and a state starts with a 4-byte count"},
      {1, " is cut short: it holds 1 byte, and a state starts with a 4-byte count"},
      {0, " is empty"},
  };
  for (const Cut& cut : cuts)
  {
    SCOPED_TRACE(cut.keep);
    WriteFile(Path("cut.state"), good.substr(0, cut.keep));
    EXPECT_EQ(RunQuiet({"--state-in", Path("cut.state"), in, Path("out.wav")}), 1);
    EXPECT_EQ(mErr.str(), "vz2-render: error: the state file '" + Path("cut.state") + "'" + cut.says + "\n");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }

  // One longer than 64 MB is not taken (a sparse one here, its state
  // followed by zeros; a stream: render_run_cases_test).
  WriteFile(Path("long.state"), good);
  ASSERT_EQ(truncate(Path("long.state").c_str(), (off_t(64) << 20) + 1), 0);
  EXPECT_EQ(RunQuiet({"--state-in", Path("long.state"), in, Path("out.wav")}), 1);
  EXPECT_EQ(mErr.str(),
            "vz2-render: error: the state file '" + Path("long.state") + "' is larger than 64 MB\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));
  fs::remove(Path("long.state"));

  // What the plug-in wrote, and what it restores whole, is taken.
  ASSERT_EQ(
      RunQuiet({"--state-in", Path("good.state"), "--state-out", Path("again.state"), in, Path("out.wav")}),
      0)
      << mErr.str();
  EXPECT_EQ(StateDocument(Path("again.state")), StateDocument(Path("good.state")));
  WriteStateFile(Path("minimal.state"), "{" + minimal + "}");
  EXPECT_EQ(RunQuiet({"--state-in", Path("minimal.state"), in, Path("out2.wav")}), 0) << mErr.str();
}

TEST_F(RenderFiles, CustomHeadphonesOfTheSettingsFolder)
{
  // Saved as the page's custom headphone dialog saves one.
  const nlohmann::json profile = {
      {"brand", "Custom"},
      {"model", "Render Files A/B"},
      {"preamp", -4.0},
      {"image", ""},
      {"filters", {{{"enabled", true}, {"freq", 3000}, {"gain", 6.0}, {"q", 1.0}, {"type", 4}}}}};
  ASSERT_EQ(WriteCustomHeadphoneFile(Path("settings"), profile), HeadphoneFileWrite::kWritten);

  ASSERT_EQ(Run({"--list-headphones"}), 0);
  EXPECT_NE(mOut.str().find("\tCustom Render Files A/B\n"), std::string::npos);
  ASSERT_EQ(RunQuiet({"--headphone", "custom render files a/b", "--state-out", Path("c.state"),
                      Path("in.wav"), Path("out.wav")}),
            0)
      << mErr.str();
  const nlohmann::json state = StateDocument(Path("c.state"));
  EXPECT_EQ(state["headphones"], "Custom Render Files A/B");
  EXPECT_DOUBLE_EQ(ParamValue(state, "Headphone gain"), -4.0);
  EXPECT_DOUBLE_EQ(ParamValue(state, "Eq Gain 0"), 6.0);
}

// A disk that fills up (here: the process's file size limit) fails the
// render wherever the writes stop, inside the render or only when the last
// buffered bytes go out at the end, says the system's cause, and leaves no
// output or partial file.
TEST_F(RenderFiles, AFullDiskFailsTheRenderAndLeavesNoFile)
{
  struct Case
  {
    const char* name;
    int64_t frames; // of 32-bit float stereo: 8 bytes each
  } cases[] = {{"short.wav", 48000}, {"long.wav", 48000 * 6}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    WriteAudio(c.name, Clip(48000, 2, c.frames, vzrender::SampleFormat::kFloat32, 0.5, 0.25));
    const std::vector<std::string> before = Leftovers();
    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = RunQuiet({"--room", "off", Path(c.name), Path("out.wav")});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, 1) << mErr.str();
    EXPECT_NE(mErr.str().find("' failed: File too large; "), std::string::npos) << mErr.str();
    EXPECT_EQ(Leftovers(), before);
  }
}

// Two outputs that are one file, one named "./name", by a bare name or by an
// absolute path, are seen as one before any of them exists, and so is a
// file of a settings folder named relatively: one usage line, no file.
TEST_F(RenderFiles, OutputsNotThereYetAreOneFileHoweverNamed)
{
  struct Cwd
  {
    fs::path before = fs::current_path();
    ~Cwd() { fs::current_path(before); }
  } restore;
  fs::current_path(mDir);
  fs::create_directories("sub");
  struct Case
  {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--page-log", "./new1.wav", "in.wav", "new1.wav"}, "the output and --page-log name the same file"},
      {{"--page-log", Path("new2.wav"), "in.wav", "new2.wav"},
       "the output and --page-log name the same file"},
      {{"--page-log", "new3.wav", "in.wav", "./sub/../new3.wav"},
       "the output and --page-log name the same file"},
      {{"--state-out", "new4.json", "--page-log", Path("sub/../new4.json"), "in.wav", "out.wav"},
       "--state-out and --page-log name the same file"},
      {{"--settings-dir", "./ns1", "--state-out", "ns1/preferences.json", "in.wav", "out.wav"},
       "a file of the settings folder"},
      {{"--settings-dir", "ns2", "--page-log", "./ns2/RoomPresets/Big.json", "in.wav", "out.wav"},
       "a file of the settings folder"},
      {{"--settings-dir", Path("ns3"), "--state-out", "ns3/Acme X.headphone", "in.wav", "out.wav"},
       "a file of the settings folder"},
  };
  const std::vector<std::string> before = Leftovers();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(RunQuiet(c.args), 2);
    EXPECT_NE(mErr.str().find(c.says), std::string::npos) << mErr.str();
    ExpectOneLine("error");
    EXPECT_EQ(Leftovers(), before);
  }
}

TEST_F(RenderFiles, ArgumentsAfterTwoDashesAreFiles)
{
  struct Cwd
  {
    fs::path before = fs::current_path();
    ~Cwd() { fs::current_path(before); }
  } restore;
  fs::current_path(mDir);
  fs::copy_file("in.wav", "-in.wav");
  ASSERT_EQ(RunQuiet({"--", "-in.wav", "--quiet.wav"}), 0) << mErr.str();
  EXPECT_EQ(ReadBack("--quiet.wav").frames, 2400);

  EXPECT_EQ(RunQuiet({"-in.wav", "out.wav"}), 2);
  EXPECT_NE(mErr.str().find("unknown option '-in.wav'"), std::string::npos) << mErr.str();
  EXPECT_FALSE(fs::exists("out.wav"));
}

// A --state-out or --page-log whose folder is missing, or is a file, or
// that names a folder, fails before the render: one line, exit 1, no
// output file, and the folder as it was.
TEST_F(RenderFiles, UnwritableSideFilesFailBeforeTheRender)
{
  fs::create_directories(Path("a-folder/inside"));
  const std::string folderSays = "cannot be written to '" + Path("a-folder") + "': it is a folder";
  struct Case
  {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--state-out", Path("missing/a.state")}, "--state-out cannot be written to"},
      {{"--page-log", Path("missing/log.jsonl")}, "--page-log cannot be written to"},
      {{"--page-log", Path("in.wav/log.jsonl")}, "is not a folder"},
      {{"--state-out", Path("a-folder")}, "--state-out " + folderSays},
      {{"--page-log", Path("a-folder")}, "--page-log " + folderSays},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back(Path("in.wav"));
    args.push_back(Path("out.wav"));
    EXPECT_EQ(RunQuiet(args), 1);
    EXPECT_NE(mErr.str().find(c.says), std::string::npos) << mErr.str();
    ExpectOneLine("error");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
    EXPECT_TRUE(fs::is_directory(Path("a-folder/inside")));
  }
}

// What each file the renderer writes (OUTPUT, --state-out, --page-log) is
// stays what it was, as cp and sox leave it: a FIFO is written into (its
// reader gets the whole file) and a character device node too (one with
// the null device's number, made here as the superuser: never the system's
// own /dev/null); a symbolic link is written through to its file and stays
// a link; a replaced regular file keeps its mode. The render's files are
// the ones a plain run to regular files gives.
TEST_F(RenderFiles, WrittenFilesStayWhatTheyAre)
{
  const std::string in = Path("in.wav");
  ASSERT_EQ(RunQuiet({"--state-out", Path("plain.state"), "--page-log", Path("plain.jsonl"), in,
                      Path("plain.wav")}),
            0)
      << mErr.str();
  const std::string plainWav = ReadFile(Path("plain.wav"));
  const std::string plainState = ReadFile(Path("plain.state"));
  const std::string plainLog = ReadFile(Path("plain.jsonl"));
  ASSERT_FALSE(plainLog.empty());

  const bool root = geteuid() == 0;
  struct Case
  {
    const char* what;
    const char* role;                                  // "output", "--state-out" or "--page-log"
    std::function<bool(const std::string& path)> make; // false: skipped (no device node but as root)
    bool fifo;                                         // read what arrives
    const char* file; // the file that gets the bytes, when another than the path
    unsigned mode;    // a regular file's mode afterwards, 0: not checked
  };
  const auto makeFifo = [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; };
  const auto makeLink = [this](const std::string& path)
  { return symlink(Path("real").c_str(), path.c_str()) == 0 && (WriteFile(Path("real"), "old"), true); };
  const auto makeMode = [](const std::string& path)
  { return (WriteFile(path, "old"), true) && chmod(path.c_str(), 0604) == 0; };
  const Case cases[] = {
      {"a FIFO", "output", makeFifo, true, nullptr, 0},
      {"a FIFO", "--state-out", makeFifo, true, nullptr, 0},
      {"a FIFO", "--page-log", makeFifo, true, nullptr, 0},
      {"a device node", "output", vztest::MakeNullDeviceNode, false, nullptr, 0},
      {"a device node", "--state-out", vztest::MakeNullDeviceNode, false, nullptr, 0},
      {"a device node", "--page-log", vztest::MakeNullDeviceNode, false, nullptr, 0},
      {"a symbolic link", "output", makeLink, false, "real", 0},
      {"a symbolic link", "--state-out", makeLink, false, "real", 0},
      {"a symbolic link", "--page-log", makeLink, false, "real", 0},
      {"a file of mode 0604", "output", makeMode, false, "", 0604},
      {"a file of mode 0604", "--state-out", makeMode, false, "", 0604},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.what) + " as " + c.role);
    const std::string role = c.role;
    const std::string path = Path(role == "output" ? "x.wav" : "x");
    if (!c.make(path))
    {
      EXPECT_FALSE(root) << "only a non-superuser skips a case";
      continue;
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);
    std::unique_ptr<vztest::FifoReader> reader;
    if (c.fifo)
      reader = std::make_unique<vztest::FifoReader>(path);
    std::vector<std::string> args;
    std::string expected = plainWav;
    if (role == "--state-out")
    {
      args = {"--state-out", path, in, Path("out.wav")};
      expected = plainState;
    }
    else if (role == "--page-log")
    {
      args = {"--page-log", path, in, Path("out.wav")};
      expected = plainLog;
    }
    else
      args = {in, path};
    EXPECT_EQ(RunQuiet(args), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    if (reader)
    {
      EXPECT_EQ(reader->Finish(), expected) << "the reader got the whole file";
    }
    if (!c.file)
    {
      EXPECT_EQ(vztest::IdentityOf(path), before) << "the path is what it was";
    }
    else if (std::string(c.file).empty())
    {
      EXPECT_EQ(ReadFile(path), expected);
      EXPECT_EQ(vztest::IdentityOf(path).mode & 07777u, c.mode) << "the mode is kept";
    }
    else
    {
      EXPECT_EQ(vztest::IdentityOf(path), before) << "the link stays";
      EXPECT_EQ(ReadFile(Path(c.file)), expected) << "its file holds the render";
    }
    reader.reset();
    for (const char* name : {"x.wav", "x", "real", "out.wav"})
      fs::remove(Path(name));
    for (const std::string& name : Leftovers())
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
  }
}

// A file written in place (it has a second name) that holds an earlier
// render of the same length is rewritten from its first changed byte on:
// re-rendered with another "Headphone gain", the output and --state-out
// each hold the bytes of a fresh render with that gain, header first, under
// both names.
TEST_F(RenderFiles, AnInPlaceFileRenderedAgainWithAnotherSettingHoldsTheFreshRender)
{
  const std::string in = Path("in.wav");
  const auto render = [&](const std::string& gain, const std::string& output, const std::string& state)
  {
    EXPECT_EQ(RunQuiet({"--param", "Headphone gain=" + gain, "--state-out", state, in, output}), 0)
        << mErr.str();
  };
  render("-3", Path("earlier.wav"), Path("earlier.state"));
  render("-4", Path("fresh.wav"), Path("fresh.state"));
  const std::string earlierWav = ReadFile(Path("earlier.wav")), freshWav = ReadFile(Path("fresh.wav"));
  ASSERT_EQ(earlierWav.size(), freshWav.size());
  ASSERT_EQ(earlierWav.compare(0, 44, freshWav, 0, 44), 0) << "the two renders share their header";
  ASSERT_NE(earlierWav, freshWav);
  struct Case
  {
    const char* name;
    const char* earlier;
    const char* fresh;
  } cases[] = {{"x.wav", "earlier.wav", "fresh.wav"}, {"x.state", "earlier.state", "fresh.state"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    fs::copy_file(Path(c.earlier), Path(c.name));
    fs::create_hard_link(Path(c.name), Path("x.link"));
    const vztest::PathIdentity before = vztest::IdentityOf(Path(c.name));
    const std::string name = c.name;
    if (name == "x.wav")
      render("-4", Path("x.wav"), Path("out.state"));
    else
      render("-4", Path("out.wav"), Path("x.state"));
    EXPECT_EQ(vztest::IdentityOf(Path(c.name)), before) << "written in place";
    EXPECT_TRUE(ReadFile(Path(c.name)) == ReadFile(Path(c.fresh))) << "not the fresh render, byte for byte";
    EXPECT_TRUE(ReadFile(Path("x.link")) == ReadFile(Path(c.fresh)));
    for (const char* file : {c.name, "x.link", "out.wav", "out.state"})
      fs::remove(Path(file));
  }
}

// A FLAC whose header gives no length (a streaming encoder's) is read to
// its end: a real one with its length field zeroed renders whole, an empty
// one renders as its tail; both branches off give the input back.
TEST_F(RenderFiles, AFlacWithoutALengthIsReadToItsEnd)
{
  vzrender::AudioData clip = Clip(48000, 2, 48000, vzrender::SampleFormat::kPcm16, 0.5);
  for (size_t i = 0; i < clip.samples.size(); ++i)
    clip.samples[i] = 0.25 * std::sin(0.001 * double(i));
  WriteAudio("stream.flac", clip);
  ZeroFlacLength("stream.flac");
  // No frames at all, as a streaming encoder leaves a file that got none:
  // the metadata blocks alone (each header: a last-block flag, then a
  // 24-bit length).
  {
    const std::string bytes = ReadFile(Path("stream.flac"));
    size_t at = 4;
    bool last = false;
    while (!last && at + 4 <= bytes.size())
    {
      last = (static_cast<unsigned char>(bytes[at]) & 0x80) != 0;
      at += 4 + (size_t(uint8_t(bytes[at + 1])) << 16 | size_t(uint8_t(bytes[at + 2])) << 8 |
                 uint8_t(bytes[at + 3]));
    }
    WriteFile(Path("empty.flac"), bytes.substr(0, at));
  }
  vzrender::AudioData written, back;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("stream.flac"), written, error)) << error;
  ASSERT_EQ(written.frames, 48000);
  // Its progress is told by the bytes read: part-way after half of it, all
  // at its end.
  {
    vzrender::AudioReader reader;
    ASSERT_TRUE(reader.Open(Path("stream.flac"), error)) << error;
    EXPECT_EQ(reader.Frames(), -1);
    std::vector<double> half(24000 * 2);
    ASSERT_EQ(reader.Read(half.data(), 24000), 24000);
    EXPECT_GT(reader.FractionRead(), 0.2);
    EXPECT_LT(reader.FractionRead(), 0.9);
    while (reader.Read(half.data(), 24000) > 0)
    {
    }
    EXPECT_EQ(reader.FractionRead(), 1.0);
  }

  struct Case
  {
    const char* in;
    int64_t frames; // rendered, with a tail of 0.25 s
    const char* says;
  } cases[] = {{"stream.flac", 48000 + 12000, "rendered 1.25 s"}, {"empty.flac", 12000, "rendered 0.25 s"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.in);
    ASSERT_EQ(Run({"--param", "Enable room simulation=off", "--param", "Enable headphone correction=0",
                   "--tail", "0.25", "--block", "1000", Path(c.in), Path("out.wav")}),
              0)
        << mErr.str();
    EXPECT_NE(mOut.str().find(c.says), std::string::npos) << mOut.str();
    ASSERT_TRUE(vzrender::ReadAudioFile(Path("out.wav"), back, error)) << error;
    ASSERT_EQ(back.frames, c.frames);
    for (int64_t i = 0; i < back.frames * 2; ++i)
      ASSERT_EQ(back.samples[size_t(i)],
                i < written.frames * 2 && c.frames > 12000 ? written.samples[size_t(i)] : 0.0)
          << i;
  }
}

// An input through a pipe (standard input, "-") or a FIFO renders as the
// same file read from disk, byte for byte: FLAC (whose decoder must go back
// to the start, which a pipe cannot: it is read whole first), FLAC without
// a length, FLAC behind an ID3 tag, WAV and AIFF (read as they come). An
// empty pipe says so.
TEST_F(RenderFiles, InputsThroughAPipeOrAFifoRenderAsFromTheirFiles)
{
  vzrender::AudioData clip = Clip(44100, 2, 30000, vzrender::SampleFormat::kPcm16, 0.5);
  for (size_t i = 0; i < clip.samples.size(); ++i)
    clip.samples[i] = 0.3 * std::sin(0.01 * double(i)) * (i % 2 ? 1.0 : -0.5);
  for (const char* name : {"clip.flac", "stream.flac", "clip.wav", "clip.aiff"})
    WriteAudio(name, clip);
  ZeroFlacLength("stream.flac");
  // An ID3v2.4 tag of one title frame ("x"), as some taggers put before a
  // FLAC's own header.
  const std::string frame = std::string("TIT2\0\0\0\x02\0\0\x03x", 12);
  WriteFile(Path("tagged.flac"),
            std::string("ID3\x04\0\0\0\0\0\x0c", 10) + frame + ReadFile(Path("clip.flac")));

  const char* const inputs[] = {"clip.flac", "stream.flac", "tagged.flac", "clip.wav", "clip.aiff"};
  for (const char* input : inputs)
  {
    SCOPED_TRACE(input);
    ASSERT_EQ(RunQuiet({Path(input), Path("from-file.wav")}), 0) << mErr.str();
    const std::string expected = ReadFile(Path("from-file.wav"));
    ASSERT_GT(expected.size(), 30000u * 4);
    const std::string bytes = ReadFile(Path(input));
    {
      SCOPED_TRACE("standard input from a pipe");
      int code = 0;
      {
        const vztest::PipeIntoStandardInput pipe(bytes);
        code = RunQuiet({"-", Path("from-pipe.wav")});
      }
      EXPECT_EQ(code, 0) << mErr.str();
      EXPECT_EQ(mErr.str(), "");
      EXPECT_TRUE(ReadFile(Path("from-pipe.wav")) == expected) << "differs from the file's render";
    }
    {
      SCOPED_TRACE("a FIFO");
      ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
      vztest::FifoWriter writer(Path("fifo"), bytes);
      EXPECT_EQ(RunQuiet({Path("fifo"), Path("from-fifo.wav")}), 0) << mErr.str();
      writer.Finish();
      EXPECT_EQ(mErr.str(), "");
      EXPECT_TRUE(ReadFile(Path("from-fifo.wav")) == expected) << "differs from the file's render";
    }
    for (const char* name : {"fifo", "from-file.wav", "from-pipe.wav", "from-fifo.wav"})
      fs::remove(Path(name));
  }

  int code = 0;
  {
    const vztest::PipeIntoStandardInput pipe("");
    code = RunQuiet({"-", Path("out.wav")});
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mErr.str(), "vz2-render: error: '-' is empty\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));
}

namespace
{

// Where each FLAC frame of `flac` starts, found by its sync code and its
// frame number (fixed-size blocks, fewer than 128 frames: the number is the
// fifth byte of the frame's header).
std::vector<size_t> FlacFrameStarts(const std::string& flac)
{
  std::vector<size_t> starts;
  for (size_t at = flac.find("\xFF\xF8", 4); at != std::string::npos && at + 4 < flac.size();
       at = flac.find("\xFF\xF8", at + 1))
    if (static_cast<unsigned char>(flac[at + 4]) == starts.size())
      starts.push_back(at);
  return starts;
}

} // namespace

// A FLAC damaged where more of it follows is an error naming where it is
// damaged, from a file and through a pipe, and the output stays as it was:
// bytes flipped in a frame's middle or over its header, in the frame
// before the last, also in a FLAC whose header gives no length (as ffmpeg
// writes one into a pipe), and a whole frame of one channel or of 24 bits
// amid the 16-bit stereo ones. A FLAC whose end is missing renders the frames before the
// cut, with the warning when its header gives more; one whose header gives
// fewer frames than it holds renders those, whatever follows them, and says
// how many frames follow them and where they are damaged.
TEST_F(RenderFiles, ADamagedFlacIsAnErrorAndOneCutShortRendersWhatItHolds)
{
  // A second of noise at 48 kHz: twelve frames, eleven of 4096 samples.
  vzrender::AudioData clip = Clip(48000, 2, 48000, vzrender::SampleFormat::kPcm16, 0.0);
  uint32_t seed = 12345;
  for (double& sample : clip.samples)
  {
    seed = seed * 1664525u + 1013904223u;
    sample = 0.25 * (static_cast<double>(seed >> 8) / double(1 << 24) - 0.5);
  }
  WriteAudio("clip.flac", clip);
  const std::string flac = ReadFile(Path("clip.flac"));
  const std::string noLength = vztest::WithFlacLength(flac, 0);
  const std::vector<size_t> frames = FlacFrameStarts(flac);
  ASSERT_EQ(frames.size(), 12u);
  // The clip in one channel, and in 24 bits: their frames are no frames of
  // the 16-bit stereo stream, though each decodes whole.
  const auto frame5Of = [&](vzrender::AudioData other)
  {
    WriteAudio("other.flac", other);
    const std::string otherFlac = ReadFile(Path("other.flac"));
    const std::vector<size_t> starts = FlacFrameStarts(otherFlac);
    EXPECT_EQ(starts.size(), 12u);
    return starts.size() < 7 ? std::string() : otherFlac.substr(starts[5], starts[6] - starts[5]);
  };
  vzrender::AudioData mono = clip;
  mono.channels = 1;
  mono.samples.resize(size_t(mono.frames));
  vzrender::AudioData wide = clip;
  wide.format = vzrender::SampleFormat::kPcm24;
  const auto withFrame5 = [&](const std::string& frame)
  { return flac.substr(0, frames[5]) + frame + flac.substr(frames[6]); };
  const auto flipped = [](std::string bytes, size_t at)
  {
    for (size_t i = at; i < at + 50; ++i)
      bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
  };
  const size_t middleOf5 = (frames[5] + frames[6]) / 2;
  const size_t middleOf10 = (frames[10] + frames[11]) / 2;
  const size_t middleOf11 = (frames[11] + flac.size()) / 2;
  // The render of the clip's first `count` frames, from a WAV.
  const auto renderOf = [&](int64_t count)
  {
    vzrender::AudioData part = clip;
    part.frames = count;
    part.samples.resize(size_t(count) * 2);
    WriteAudio("part.wav", part);
    EXPECT_EQ(RunQuiet({Path("part.wav"), Path("part-out.wav")}), 0) << mErr.str();
    return ReadFile(Path("part-out.wav"));
  };
  const std::string first5 = renderOf(5 * 4096);
  const std::string first11 = renderOf(11 * 4096);
  const std::string first30000 = renderOf(30000);

  struct Case
  {
    const char* what;
    std::string bytes;
    int64_t at;                  // where it is damaged or cut, in frames
    bool damaged;                // an error, else a render of what it holds
    const std::string* rendered; // for a render
    bool warns;                  // a render's cut-short warning
    std::vector<std::string> more = {}; // a render's other warnings, after the input's name
  } cases[] = {
      {"damaged in its middle", flipped(flac, middleOf5), 5 * 4096, true, nullptr, false},
      {"damaged over a frame's header", flipped(flac, frames[5] - 10), 4 * 4096, true, nullptr, false},
      {"damaged in the frame before its last", flipped(flac, middleOf10), 10 * 4096, true, nullptr, false},
      {"without a length, damaged in its middle", flipped(noLength, middleOf5), 5 * 4096, true, nullptr,
       false},
      {"cut in its middle", flac.substr(0, middleOf5), 5 * 4096, false, &first5, true},
      {"cut in its last frame", flac.substr(0, middleOf11), 11 * 4096, false, &first11, true},
      {"without a length, cut in its middle", noLength.substr(0, middleOf5), 5 * 4096, false, &first5, false},
      {"a frame of one channel in its middle", withFrame5(frame5Of(mono)), 5 * 4096, true, nullptr, false},
      {"a frame of 24 bits in its middle", withFrame5(frame5Of(wide)), 5 * 4096, true, nullptr, false},
      // What follows the frames its header gives is not its audio, damaged
      // or not, and is said.
      {"its header giving 30000 frames, damaged after them",
       vztest::WithFlacLength(flipped(flac, middleOf10), 30000),
       30000,
       false,
       &first30000,
       false,
       {"holds 10960 frames (0.23 s) after the 30000 frames (0.62 s) its header gives; the render leaves them out",
        "is damaged at 0.85 s (frame 40960), past the 30000 frames (0.62 s) its header gives, which the render "
        "takes: the FLAC frame there does not decode (its checksum does not match)"}},
  };
  for (const Case& c : cases)
    for (const bool pipe : {false, true})
    {
      SCOPED_TRACE(std::string(c.what) + (pipe ? ", through a pipe" : ", from its file"));
      const std::string name = pipe ? "-" : Path("in.flac");
      WriteFile(Path("in.flac"), c.bytes);
      WriteFile(Path("out.wav"), "as it was");
      int code = 0;
      {
        const std::unique_ptr<vztest::PipeIntoStandardInput> feed =
            pipe ? std::make_unique<vztest::PipeIntoStandardInput>(c.bytes) : nullptr;
        code = RunQuiet({name, Path("out.wav")});
      }
      std::ostringstream time;
      time << std::fixed << std::setprecision(2) << double(c.at) / 48000;
      if (c.damaged)
      {
        EXPECT_EQ(code, 1);
        const std::string line = "vz2-render: error: '" + name + "' is damaged at " + time.str() +
                                 " s (frame " + std::to_string(c.at) +
                                 "): the FLAC frame there does not decode (";
        const std::string err = mErr.str();
        EXPECT_EQ(err.rfind(line, 0), 0u) << err;
        const std::string end = "); '" + Path("out.wav") + "' was left as it was\n";
        EXPECT_TRUE(err.size() > end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0)
            << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_EQ(ReadFile(Path("out.wav")), "as it was");
      }
      else
      {
        EXPECT_EQ(code, 0);
        std::string says = c.warns ? "vz2-render: warning: '" + name + "' is cut short: it holds " +
                                         std::to_string(c.at) + " frames (" + time.str() +
                                         " s) of the 48000 frames (1.00 s) its header gives; the render "
                                         "takes what it holds\n"
                                   : "";
        for (const std::string& line : c.more)
          says += "vz2-render: warning: '" + name + "' " + line + "\n";
        EXPECT_EQ(mErr.str(), says);
        EXPECT_TRUE(ReadFile(Path("out.wav")) == *c.rendered)
            << "not the render of the frames before the cut";
      }
    }
}

// A WAV, AIFF or FLAC on a block device (a loop device of the test's own,
// over an image of the file's bytes and zeros to a whole sector and one
// more) is read as a file, by its name and as standard input: it renders
// as the file does.
TEST_F(RenderFiles, AFileOnABlockDeviceIsReadAsAFile)
{
  WriteFile(Path("image"), std::string(512, '\0'));
  {
    const vztest::LoopDevice probe(Path("image"), Path("disk"));
    if (probe.Path().empty())
      GTEST_SKIP() << "no block device to read from: " << probe.Why();
  }
  vzrender::AudioData clip = Clip(44100, 2, 3000, vzrender::SampleFormat::kPcm16, 0.5);
  for (size_t i = 0; i < clip.samples.size(); ++i)
    clip.samples[i] = 0.3 * std::sin(0.01 * double(i)) * (i % 2 ? 1.0 : -0.5);
  for (const char* name : {"clip.wav", "clip.aiff", "clip.flac"})
  {
    SCOPED_TRACE(name);
    WriteAudio(name, clip);
    ASSERT_EQ(RunQuiet({Path(name), Path("from-file.wav")}), 0) << mErr.str();
    const std::string expected = ReadFile(Path("from-file.wav"));
    std::string image = ReadFile(Path(name));
    image.resize((image.size() / 512 + 2) * 512, '\0');
    WriteFile(Path("image"), image);
    const vztest::LoopDevice device(Path("image"), Path("disk"));
    ASSERT_FALSE(device.Path().empty()) << device.Why();
    {
      SCOPED_TRACE("by its name");
      EXPECT_EQ(RunQuiet({device.Path(), Path("by-name.wav")}), 0) << mErr.str();
      EXPECT_EQ(mErr.str(), "");
      EXPECT_TRUE(ReadFile(Path("by-name.wav")) == expected) << "differs from the file's render";
    }
    {
      SCOPED_TRACE("as standard input");
      const int disk = open(device.Path().c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(disk, 0);
      const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      dup2(disk, STDIN_FILENO);
      close(disk);
      const int code = RunQuiet({"-", Path("from-stdin.wav")});
      dup2(saved, STDIN_FILENO);
      close(saved);
      EXPECT_EQ(code, 0) << mErr.str();
      EXPECT_EQ(mErr.str(), "");
      EXPECT_TRUE(ReadFile(Path("from-stdin.wav")) == expected) << "differs from the file's render";
    }
  }
}
