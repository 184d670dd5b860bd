// The renderer's state and page options: --state-out writes the plug-in's chunk (count + JSON); --state-in
// restores it (the chosen models and parameters come back without naming them again) and a chunk this plug-in
// did not write is an error with no output file; --room-preset loads a preset of --settings-dir (an unknown
// or unsafe name is a usage error); --page-message TAG:TEXT reaches the handler in order (a default preset
// lands in preferences.json); --page-log writes one JSON line per page call, including the data set's
// messages.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AudioFile.h"
#include "MessageTags.h"
#include "RenderCli.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
class RenderStateCli : public testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/vz2-render-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    fs::create_directories(Path("settings/RoomPresets"));
    vzrender::AudioData a;
    a.sampleRateHz = 48000;
    a.channels = 2;
    a.frames = 4800;
    a.format = vzrender::SampleFormat::kFloat32;
    a.samples.assign(9600, 0.0);
    a.samples[0] = 0.5;
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile(Path("in.wav"), a, error)) << error;
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  std::string Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }
  static std::string Read(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Run(std::vector<std::string> args)
  {
    mOut.str("");
    mErr.str("");
    args.insert(args.begin(), {"--settings-dir", Path("settings"), "--quiet", "--tail", "0"});
    return vzrender::RunRenderer(args, mOut, mErr);
  }
  nlohmann::json StateDocument(const std::string& path)
  {
    const std::string bytes = Read(path);
    EXPECT_GE(bytes.size(), 4u);
    const uint32_t n = uint8_t(bytes[0]) | uint32_t(uint8_t(bytes[1])) << 8 |
                       uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
    EXPECT_EQ(n + 4, bytes.size());
    return nlohmann::json::parse(bytes.substr(4));
  }

  std::string mDir;
  std::ostringstream mOut, mErr;
};

double ParamValue(const nlohmann::json& doc, const std::string& name)
{
  for (const auto& p : doc["params"])
    if (p["name"] == name)
      return p["value"].get<double>();
  return -1.0;
}
} // namespace

TEST_F(RenderStateCli, StateOutAndIn)
{
  ASSERT_EQ(Run({"--headphone", "Sennheiser HD 600", "--speaker", "Yamaha NS10", "--param", "Room Size=Large",
                 "--state-out", Path("a.state"), Path("in.wav"), Path("a.wav")}),
            0)
      << mErr.str();
  const nlohmann::json a = StateDocument(Path("a.state"));
  EXPECT_EQ(a["headphones"], "Sennheiser HD 600");
  EXPECT_EQ(a["speakers"], "Yamaha NS10");
  EXPECT_DOUBLE_EQ(ParamValue(a, "Room Size"), 2.0);

  ASSERT_EQ(
      Run({"--state-in", Path("a.state"), "--state-out", Path("b.state"), Path("in.wav"), Path("b.wav")}), 0)
      << mErr.str();
  const nlohmann::json b = StateDocument(Path("b.state"));
  EXPECT_EQ(b, a);
  vzrender::AudioData wa, wb;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("a.wav"), wa, error));
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("b.wav"), wb, error));
  ASSERT_EQ(wa.samples.size(), wb.samples.size());
  double maxDiff = 0.0;
  size_t at = 0;
  for (size_t i = 0; i < wa.samples.size(); ++i)
    if (std::fabs(wa.samples[i] - wb.samples[i]) > maxDiff)
    {
      maxDiff = std::fabs(wa.samples[i] - wb.samples[i]);
      at = i;
    }
  EXPECT_LT(maxDiff, 1e-6) << "at " << at;

  std::ofstream(Path("junk.state"), std::ios::binary) << "\xff\xff\xff\x7f{}";
  EXPECT_EQ(Run({"--state-in", Path("junk.state"), Path("in.wav"), Path("c.wav")}), 1);
  EXPECT_FALSE(fs::exists(Path("c.wav")));
  EXPECT_EQ(Run({"--state-in", Path("missing.state"), Path("in.wav"), Path("c.wav")}), 1);
}

TEST_F(RenderStateCli, RoomPresetPageMessagesAndLog)
{
  std::ofstream(Path("settings/RoomPresets/Big.json"))
      << R"({"roomSize": 2, "simType": 1, "ambience": 30.0})";
  ASSERT_EQ(
      Run({"--room-preset", "Big", "--page-message", "14:Big", "--page-message", "999:{\"dark\":\"1\"}",
           "--page-log", Path("page.jsonl"), "--state-out", Path("p.state"), Path("in.wav"), Path("p.wav")}),
      0)
      << mErr.str();
  const nlohmann::json doc = StateDocument(Path("p.state"));
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room Size"), 2.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room simulation type"), 1.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room ambience"), 30.0);
  EXPECT_EQ(Read(Path("settings/preferences.json")),
            R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":"Big"})");

  std::istringstream log(Read(Path("page.jsonl")));
  std::string line;
  int lines = 0, plugInfo = 0, done = 0, presetLists = 0;
  while (std::getline(log, line))
  {
    const nlohmann::json j = nlohmann::json::parse(line);
    ++lines;
    if (j["call"] == "SAMFD" && j["msgTag"] == kPlugInfo)
      ++plugInfo;
    if (j["call"] == "SAMFD" && j["msgTag"] == kHeadphonesJson && j["text"] == "DONE")
      ++done;
    if (j["call"] == "SAMFD" && j["msgTag"] == kRoomPresetsList)
      ++presetLists;
  }
  EXPECT_GT(lines, 59);
  EXPECT_GE(plugInfo, 2); // the page's opening and the preset's load
  EXPECT_GE(done, 2);
  EXPECT_GE(presetLists, 1);

  // A name as typed, with a character file names may not hold.
  std::ofstream(Path("settings/RoomPresets/Mix%3A Big.json")) << R"({"roomSize": 1})";
  EXPECT_EQ(Run({"--quiet", "--room-preset", "Mix: Big", Path("in.wav"), Path("m.wav")}), 0) << mErr.str();
  EXPECT_EQ(Run({"--room-preset", "Nope", Path("in.wav"), Path("q.wav")}), 2);
  EXPECT_EQ(Run({"--room-preset", "../Big", Path("in.wav"), Path("q.wav")}), 2);
  EXPECT_EQ(Run({"--page-message", "abc", Path("in.wav"), Path("q.wav")}), 2);
  EXPECT_FALSE(fs::exists(Path("q.wav")));
}
