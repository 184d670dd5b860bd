#pragma once
// A scratch folder for renderer runs: files by name, the renderer run with
// its own settings folder inside the scratch folder (never the user's), and
// what it printed.
#include "AudioFile.h"
#include "RenderCli.h"
#include "StateTexts.h"
#include "Utf8Fs.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vztest
{

class RenderCliFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    mDir = MakeTempFolder("vz2-render-test-");
    ASSERT_FALSE(mDir.empty());
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }

  std::string Path(const std::string& name) const { return (std::filesystem::path(mDir) / name).string(); }

  static std::string ReadFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::string& path, const std::string& bytes)
  {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A clip of `frames` frames, every sample `rest` but the first of the
  // first channel, which is `first`.
  static vzrender::AudioData Clip(int rateHz, int channels, int64_t frames, vzrender::SampleFormat format,
                                  double first, double rest = 0.0)
  {
    vzrender::AudioData a;
    a.sampleRateHz = rateHz;
    a.channels = channels;
    a.frames = frames;
    a.format = format;
    a.samples.assign(static_cast<size_t>(frames) * static_cast<size_t>(channels), rest);
    if (!a.samples.empty())
      a.samples[0] = first;
    return a;
  }
  void WriteAudio(const std::string& name, const vzrender::AudioData& a)
  {
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile(Path(name), a, error)) << error;
  }
  // The audio of the file `name` in the work folder, as the renderer's reader sees it.
  vzrender::AudioData ReadBack(const std::string& name)
  {
    vzrender::AudioData a;
    std::string error;
    EXPECT_TRUE(vzrender::ReadAudioFile(Path(name), a, error)) << error;
    return a;
  }

  // A state chunk: the 32-bit little-endian count, then `text`.
  static void WriteStateFile(const std::string& path, const std::string& text)
  {
    WriteFile(path, vztest::FramedState(text));
  }

  // The JSON document of a state file (after checking its count).
  static nlohmann::json StateDocument(const std::string& path)
  {
    const std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 4u);
    if (bytes.size() < 4)
      return nlohmann::json();
    const uint32_t n = uint8_t(bytes[0]) | uint32_t(uint8_t(bytes[1])) << 8 |
                       uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
    EXPECT_EQ(n + 4, bytes.size());
    return nlohmann::json::parse(bytes.substr(4));
  }
  // A parameter's value in a state document, by name; -1 when absent.
  static double ParamValue(const nlohmann::json& doc, const std::string& name)
  {
    for (const auto& p : doc["params"])
      if (p["name"] == name)
        return p["value"].get<double>();
    return -1.0;
  }

  // Runs the renderer with `--settings-folder <scratch>/settings` first,
  // unless `args` give a settings folder of their own (an option the
  // renderer takes once).
  int Run(std::vector<std::string> args)
  {
    mOut.str("");
    mErr.str("");
    bool ownFolder = false;
    for (const std::string& a : args)
    {
      if (a == "--")
        break;
      for (const char* option : {"--settings-folder", "--settings-dir"})
        ownFolder = ownFolder || a == option || a.rfind(std::string(option) + "=", 0) == 0;
    }
    if (!ownFolder)
      args.insert(args.begin(), {"--settings-folder", Path("settings")});
    return vzrender::RunRenderer(args, mOut, mErr);
  }

  // Names in the scratch folder.
  std::vector<std::string> Leftovers() const
  {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mDir))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::string mDir;
  std::ostringstream mOut, mErr;
};

} // namespace vztest
