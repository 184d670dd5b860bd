// scripts/run, the main command, run from a copy of the repository's scripts with the set-up and the build
// stood in for (their own work is scripts/test's to check), the renderer the one just built:
// - it shows the build's progress, on standard error, so standard output holds only what the renderer says;
// - with an INPUT and an OUTPUT among its arguments (after options and their values, after "--") it renders
//   those, named from the folder it was called in, and not the demo clip;
// - the options it skips with their value are the renderer's options that take one.
// vz-platform: posix
#include "AudioFile.h"
#include "RenderOptions.h"
#include "RenderRunFixture.h"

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

using vztest::ReadFile;

void WriteScript(const fs::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

class RenderScripts : public testing::Test
{
protected:
  void SetUp() override
  {
    mRoot = vztest::MakeTempFolder("vz2-render-scripts-");
    ASSERT_FALSE(mRoot.empty());
    const fs::path source = VZ_SOURCE_DIR;
    fs::create_directories(mRoot / "scripts");
    fs::create_directories(mRoot / "bin");
    fs::create_directories(mRoot / "build/default/tools");
    fs::create_directories(mRoot / "work/sub");
    for (const char* script : {"run", "demo"})
      fs::copy_file(source / "scripts" / script, mRoot / "scripts" / script);
    // The set-up has nothing to install; the build has one step left.
    WriteScript(mRoot / "scripts/setup", "#!/bin/sh\nexit 0\n");
    WriteScript(mRoot / "bin/cmake", "#!/bin/sh\n"
                                     "case \" $* \" in *' --build '*)\n"
                                     "  echo '[1/1] Linking CXX executable tools/vz2-render';;\n"
                                     "esac\n");
    fs::create_symlink(VZ_RENDER_EXE, mRoot / "build/default/tools/vz2-render");
    vzrender::AudioData clip;
    clip.sampleRateHz = 48000;
    clip.channels = 2;
    clip.frames = 2400;
    clip.format = vzrender::SampleFormat::kPcm16;
    clip.samples.assign(size_t(2 * clip.frames), 0.25);
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile((mRoot / "work/in.wav").string(), clip, error)) << error;
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }

  // Runs scripts/run with `args` in the folder work/, the stand-in cmake
  // first on the PATH and the per-user folders in the scratch folder; its
  // wait status, with what it wrote to standard output and error.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err)
  {
    std::vector<std::string> argv = {"bash", (mRoot / "scripts/run").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
      pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string work = (mRoot / "work").string(), outPath = (mRoot / "stdout").string(),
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

  fs::path mRoot;
};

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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << err;
    EXPECT_NE(err.find("[1/1] Linking CXX executable tools/vz2-render\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("[1/1]"), std::string::npos) << out;
    vzrender::AudioData rendered;
    std::string error;
    EXPECT_TRUE(vzrender::ReadAudioFile((mRoot / "work" / c.output).string(), rendered, error)) << error;
    EXPECT_EQ(rendered.channels, 2);
    if (c.summary)
    {
      EXPECT_NE(out.find("  wrote " + c.output + "\n"), std::string::npos) << out;
    }
    else
    {
      EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(fs::exists(mRoot / "build/demo")) << "the demo was rendered";
  }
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
