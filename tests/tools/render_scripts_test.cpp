// scripts/run, the main command, run from a copy of the repository's scripts with the set-up and the build
// stood in for (their own work is scripts/test's to check), the renderer the one just built:
// - it shows the build's progress, on standard error, so standard output holds only what the renderer says;
//   so do the set-up's lines when it has work to do (packages to install, "npm ci" for a lock file), the
//   real set-up run with the package tools stood in for;
// - with an INPUT and an OUTPUT among its arguments (after options and their values, after "--") it renders
//   those, named from the folder it was called in, and not the demo clip;
// - the demo, run from another folder, takes every name it is given (--page-log, --state-out, --state-in,
//   --settings-dir) from that folder, and of the repository writes only build/;
// - the demo's own choices of speaker and room size draw no warning when the caller switches the room off
//   (--room off, --param "Enable room simulation=Off"); without that, the demo renders through its choices;
//   the room parameter's value is read by the renderer's rules, the last one deciding, and one the renderer
//   does not take ends the demo with the renderer's own usage error; --open-choices, which the demo asks,
//   is the renderer's own, as --help and the lists are;
// - the demo's choices never override the caller's: none with --state-in, none of the room side with a room
//   preset (--room-preset, or the default of the preferences), no headphone with a default headphone in the
//   preferences; a preferences file the plug-in does not read chooses nothing;
// - the options it skips with their value are the renderer's options that take one.
// vz-platform: posix
#include "AudioFile.h"
#include "RenderOptions.h"
#include "RenderRunFixture.h"
#include "StateTexts.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using vztest::FolderSnapshot;
using vztest::ReadFile;
using vztest::Snapshot;

void WriteScript(const fs::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// A stereo 16-bit clip of 2400 frames at 48 kHz.
bool WriteClip(const fs::path& path, std::string& error)
{
  vzrender::AudioData clip;
  clip.sampleRateHz = 48000;
  clip.channels = 2;
  clip.frames = 2400;
  clip.format = vzrender::SampleFormat::kPcm16;
  clip.samples.assign(size_t(2 * clip.frames), 0.25);
  return vzrender::WriteAudioFile(path.string(), clip, error);
}

class RenderScripts : public testing::Test
{
protected:
  // The scratch folder holds the repository's copy (repo/: its scripts,
  // the build with the renderer), the caller's folder (work/, with its
  // input in.wav), the stand-ins' folder (bin/) and what a run printed.
  void SetUp() override
  {
    mRoot = vztest::MakeTempFolder("vz2-render-scripts-");
    ASSERT_FALSE(mRoot.empty());
    mRepo = mRoot / "repo";
    mWork = mRoot / "work";
    const fs::path source = VZ_SOURCE_DIR;
    fs::create_directories(mRepo / "scripts");
    fs::create_directories(mRoot / "bin");
    fs::create_directories(mRepo / "build/default/tools");
    fs::create_directories(mWork / "sub");
    for (const char* script : {"run", "demo"})
      fs::copy_file(source / "scripts" / script, mRepo / "scripts" / script);
    // The set-up has nothing to install; the build has one step left.
    WriteScript(mRepo / "scripts/setup", "#!/bin/sh\nexit 0\n");
    WriteScript(mRoot / "bin/cmake", "#!/bin/sh\n"
                                     "case \" $* \" in *' --build '*)\n"
                                     "  echo '[1/1] Linking CXX executable tools/vz2-render';;\n"
                                     "esac\n");
    fs::create_symlink(VZ_RENDER_EXE, mRepo / "build/default/tools/vz2-render");
    std::string error;
    ASSERT_TRUE(WriteClip(mWork / "in.wav", error)) << error;
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }

  // The demo clip in place, short, so the demo renders it rather than
  // synthesise its own (a tool the repository's copy does not hold).
  void PlaceDemoClip()
  {
    fs::create_directories(mRepo / "build/demo");
    std::string error;
    ASSERT_TRUE(WriteClip(mRepo / "build/demo/demo-clip.wav", error)) << error;
  }

  // Runs scripts/run with `args` in the folder work/, the stand-ins first
  // on the PATH and the per-user folders in the scratch folder; its wait
  // status, with what it wrote to standard output and error.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err)
  {
    std::vector<std::string> argv = {"bash", (mRepo / "scripts/run").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
      pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string work = mWork.string(), outPath = (mRoot / "stdout").string(),
                      errPath = (mRoot / "stderr").string();
    const std::string path =
        (mRoot / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    const std::string home = mRoot.string(), data = (mRoot / "data").string();
    const pid_t pid = fork();
    if (pid == 0)
    {
      const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0 ||
          chdir(work.c_str()) != 0 || setenv("PATH", path.c_str(), 1) != 0 ||
          setenv("HOME", home.c_str(), 1) != 0 || setenv("XDG_DATA_HOME", data.c_str(), 1) != 0)
        _exit(125);
      execv("/bin/bash", pointers.data());
      _exit(127);
    }
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    out = ReadFile(outPath);
    err = ReadFile(errPath);
    return status;
  }

  // What the renderer itself prints on standard output for `option`.
  static std::string RendererPrints(const std::string& option)
  {
    std::string text;
    if (FILE* pipe = popen(("'" + std::string(VZ_RENDER_EXE) + "' " + option).c_str(), "r"))
    {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
      EXPECT_EQ(pclose(pipe), 0);
    }
    return text;
  }

  fs::path mRoot, mRepo, mWork;
};

bool Succeeded(int status)
{
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(RenderScripts, RunShowsTheBuildAndRendersTheCallersFiles)
{
  struct Case
  {
    std::vector<std::string> args;
    std::string output; // in work/
    bool summary;
  } cases[] = {
      {{"in.wav", "out.wav"}, "out.wav", true},
      {{"--tail", "0", "--headphone", "Sennheiser HD 600", "in.wav", "sub/out.wav"}, "sub/out.wav", true},
      {{"--quiet", "--param=Headphone gain=-3", "--block", "64", "--", "in.wav", "dash.wav"},
       "dash.wav",
       false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.output);
    std::string out, err;
    const int status = Run(c.args, out, err);
    EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
    EXPECT_NE(err.find("[1/1] Linking CXX executable tools/vz2-render\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("[1/1]"), std::string::npos) << out;
    vzrender::AudioData rendered;
    std::string error;
    EXPECT_TRUE(vzrender::ReadAudioFile((mWork / c.output).string(), rendered, error)) << error;
    EXPECT_EQ(rendered.channels, 2);
    if (c.summary)
    {
      EXPECT_NE(out.find("  wrote " + c.output + "\n"), std::string::npos) << out;
    }
    else
    {
      EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(fs::exists(mRepo / "build/demo")) << "the demo was rendered";
  }
}

// From another folder, with names of its own, a README.md among them: each
// is the caller's, and the repository keeps every file but build/ as it was.
TEST_F(RenderScripts, TheDemoTakesEveryNameFromTheCallersFolder)
{
  PlaceDemoClip();
  std::ofstream(mRepo / "README.md", std::ios::binary) << "the repository's README";
  std::ofstream(mWork / "README.md", std::ios::binary) << "the caller's README";
  // The repository's entries, build/ left out.
  const auto repository = [this]
  {
    FolderSnapshot entries = Snapshot(mRepo);
    for (auto e = entries.begin(); e != entries.end();)
      e = e->first.rfind("build", 0) == 0 ? entries.erase(e) : std::next(e);
    return entries;
  };
  const FolderSnapshot before = repository();

  std::string out, err;
  int status = Run({"--quiet", "--tail", "0", "--room", "simple", "--page-log", "README.md", "--state-out",
                    "my.state", "--settings-dir", "mysd", "--page-message", "10:Mine"},
                   out, err);
  EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
  EXPECT_EQ(ReadFile((mWork / "README.md").string()).rfind("{", 0), 0u) << "the page log is not the caller's";
  EXPECT_TRUE(fs::is_regular_file(mWork / "my.state"));
  EXPECT_TRUE(fs::is_regular_file(mWork / "mysd/RoomPresets/Mine.json"));
  EXPECT_TRUE(fs::is_regular_file(mRepo / "build/demo/demo-rendered.wav"));

  status =
      Run({"--quiet", "--tail", "0", "--room", "simple", "--state-in", "my.state", "--settings-dir", "mysd"},
          out, err);
  EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
  EXPECT_EQ(err.find("vz2-render:"), std::string::npos) << err;
  const FolderSnapshot after = repository();
  EXPECT_TRUE(after == before) << "written in the repository; before:\n"
                               << vztest::Describe(before) << "after:\n"
                               << vztest::Describe(after);
}

// The real set-up with work to do: a package missing, a lock file whose
// libraries were never installed. The package tools are stood in for, each
// printing on standard output as the real one does.
TEST_F(RenderScripts, TheSetUpsLinesGoToStandardError)
{
  const fs::path source = VZ_SOURCE_DIR;
  fs::copy_file(source / "scripts/setup", mRepo / "scripts/setup", fs::copy_options::overwrite_existing);
  fs::create_directories(mRepo / "scripts/packages");
  std::ofstream(mRepo / "scripts/packages/test.txt", std::ios::binary) << "vz-test-package\n";
  fs::create_directories(mRepo / "plugin/webui/page");
  std::ofstream(mRepo / "plugin/webui/page/package-lock.json", std::ios::binary) << "{}\n";
  WriteScript(mRoot / "bin/dpkg-query", "#!/bin/sh\nprintf 'unknown ok not-installed'\n");
  WriteScript(mRoot / "bin/apt-get", "#!/bin/sh\necho 'Reading package lists... Done'\n");
  WriteScript(mRoot / "bin/locale", "#!/bin/sh\necho de_DE.utf8\n");
  WriteScript(mRoot / "bin/npm", "#!/bin/sh\necho 'added 1 package in 1s'\n");
  WriteScript(mRoot / "bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
  const std::string settings = (mRoot / "no-settings").string();

  std::string out, err;
  const int status = Run({"--list-headphones", "--settings-dir", settings}, out, err);
  EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
  EXPECT_EQ(out, RendererPrints("--list-headphones --settings-dir '" + settings + "'"));
  EXPECT_NE(err.find("setup: installing vz-test-package\n"), std::string::npos) << err;
  EXPECT_NE(err.find("setup: npm ci in plugin/webui/page\n"), std::string::npos) << err;
}

// The demo's speaker and room size are its own choices: with the room
// switched off by the caller they are not given, so no warning meant for
// the caller's options comes; otherwise the demo plays through them.
TEST_F(RenderScripts, TheDemosChoicesDrawNoWarningWithTheRoomOff)
{
  PlaceDemoClip();
  const std::vector<std::vector<std::string>> roomOff = {
      {"--room", "off"}, {"--room=OFF"}, {"--param", " enable room simulation = Off"}};
  for (const auto& off : roomOff)
  {
    SCOPED_TRACE(off.back());
    std::vector<std::string> args = {"--tail", "0"};
    args.insert(args.end(), off.begin(), off.end());
    std::string out, err;
    const int status = Run(args, out, err);
    EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    EXPECT_NE(out.find("  played: Sennheiser HD 600 correction; room off\n"), std::string::npos) << out;
  }

  std::string out, err;
  const int status = Run({"--tail", "0"}, out, err);
  EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
  EXPECT_NE(out.find("  played: Sennheiser HD 600 correction; Yamaha NS10 in the medium ray-traced room\n"),
            std::string::npos)
      << out;
  // Standard output holds the renderer's summary, then its usage.
  const std::string usage = RendererPrints("--help");
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), usage.size())), usage);
  EXPECT_EQ(out.find("=="), std::string::npos) << out;
  EXPECT_NE(err.find("== Rendering the demo clip\n"), std::string::npos) << err;
}

// The demo's own choices never override what the caller's options and
// files set: a state (the caller's whole session) takes none of them; a room
// preset, named or the default of the preferences, none of the room side;
// a default headphone of the preferences, not the headphone. A preferences
// file the plug-in does not read chooses nothing, and the demo's choices
// play.
TEST_F(RenderScripts, TheDemoPlaysWhatTheCallersOptionsAndFilesSet)
{
  PlaceDemoClip();
  const auto place = [this](const std::string& folder, const std::string& preferences)
  {
    fs::create_directories(mWork / folder / "RoomPresets");
    std::ofstream(mWork / folder / "RoomPresets/Large.json", std::ios::binary)
        << "{\n    \"ambience\": 100.0,\n    \"listenerPosition\": 40.0,\n    \"roomSize\": 2,\n"
           "    \"simType\": 0,\n    \"speakerDist\": 10.0,\n    \"speakerModel\": \"None Flat\"\n}";
    if (!preferences.empty())
      std::ofstream(mWork / folder / "preferences.json", std::ios::binary) << preferences;
  };
  place("plain", "");
  place("defaults", R"({"dark":1,"defaultHeadphone":"AKG K701","defaultRoomPreset":"Large"})");
  // Read whole or not at all: a value of the wrong type leaves every default out.
  place("damaged", R"({"dark":1,"defaultHeadphone":7,"defaultRoomPreset":"Large"})");
  std::ofstream(mWork / "k701.state", std::ios::binary)
      << vztest::FramedState(R"({"headphones":"AKG K701","headphonesImg":""})");

  const std::string theDemos = "Sennheiser HD 600 correction; Yamaha NS10 in the medium ray-traced room";
  struct Case
  {
    std::vector<std::string> args;
    std::string played, roomPreset; // the summary's lines; no "room preset:" line for none
  } cases[] = {
      {{"--room-preset", "Large", "--settings-dir", "plain"},
       "Sennheiser HD 600 correction; no speaker in the large simple room",
       "Large"},
      {{"--settings-dir=defaults"},
       "AKG K701 correction; no speaker in the large simple room",
       "Large (the default in the preferences)"},
      {{"--settings-dir", "damaged"}, theDemos, ""},
      {{"--state-in", "k701.state"}, "AKG K701 correction; no speaker in the small simple room", ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"--tail", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out, err;
    const int status = Run(args, out, err);
    EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
    EXPECT_NE(out.find("  played: " + c.played + "\n"), std::string::npos) << out;
    if (c.roomPreset.empty())
      EXPECT_EQ(out.find("room preset:"), std::string::npos) << out;
    else
      EXPECT_NE(out.find("  room preset: " + c.roomPreset + "\n"), std::string::npos) << out;
    EXPECT_EQ(err.find("warning: --"), std::string::npos) << err;
  }
}

// "Enable room simulation" is read by the renderer's own rules, the last one
// given deciding: a value that switches the room on keeps the demo's speaker
// and room size, one that switches it off drops them (no warning), and one
// the renderer does not take ends the demo with the renderer's own usage
// error, nothing rendered.
TEST_F(RenderScripts, TheDemoDropsItsSpeakerAndRoomSizeOnlyForARoomSwitchedOff)
{
  PlaceDemoClip();
  const std::string on = "Sennheiser HD 600 correction; Yamaha NS10 in the medium ray-traced room";
  const std::string off = "Sennheiser HD 600 correction; room off";
  const std::string param = "--param";
  const fs::path rendered = mRepo / "build/demo/demo-rendered.wav";
  struct Case
  {
    std::vector<std::string> args;
    std::string played; // the summary's line, or
    std::string error;  // the renderer's error line (exit 2)
  } cases[] = {
      {{param, "enable ROOM simulation = 1 "}, on, ""},
      {{"--room", "off", param, "Enable room simulation=On"},
       "Sennheiser HD 600 correction; Yamaha NS10 in the medium simple room",
       ""},
      {{param, "Enable room simulation=on", "--param=Enable room simulation= 0 "}, off, ""},
      {{param, "Enable room simulation=0.0"},
       "",
       "'0.0' is not a value of 'Enable room simulation' (one of off, on, or its index 0 to 1)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"--tail", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    fs::remove(rendered);
    std::string out, err;
    const int status = Run(args, out, err);
    if (c.error.empty())
    {
      EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
      EXPECT_NE(out.find("  played: " + c.played + "\n"), std::string::npos) << out;
      EXPECT_EQ(err.find("warning"), std::string::npos) << err;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status << "\n" << err;
    const std::string line = "vz2-render: error: " + c.error + "\n";
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), line.size())), line) << err;
    EXPECT_EQ(err.find("vz2-render:"), err.size() - std::min(err.size(), line.size())) << err;
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(rendered));
  }
  // The question itself is the renderer's, as --help and the lists are.
  fs::remove(rendered);
  std::string out, err;
  const int status = Run({"--open-choices", param, "Enable room simulation=off"}, out, err);
  EXPECT_TRUE(Succeeded(status)) << "status " << status << "\n" << err;
  EXPECT_EQ(out, "--headphone\n--room\n");
  EXPECT_FALSE(fs::exists(rendered));
}

TEST_F(RenderScripts, RunSkipsTheValuesOfTheRenderersOptions)
{
  std::set<std::string> taking;
  for (const std::string& option : vzrender::OptionNames())
  {
    try
    {
      vzrender::ParseCommandLine({option});
    }
    catch (const vzrender::UsageError& e)
    {
      if (e.message == option + " needs a value")
        taking.insert(option);
    }
  }
  ASSERT_FALSE(taking.empty());
  const std::string run = ReadFile(fs::path(VZ_SOURCE_DIR) / "scripts/run");
  std::smatch list;
  ASSERT_TRUE(std::regex_search(run, list, std::regex("valued=\\(([^)]*)\\)")))
      << "no valued=(...) in scripts/run";
  std::set<std::string> skipped;
  std::istringstream words(list[1].str());
  for (std::string word; words >> word;)
    skipped.insert(word);
  EXPECT_EQ(skipped, taking);
}
