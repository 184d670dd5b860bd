// The renderer's state and page options: --state-out writes the plug-in's chunk (count + JSON); --state-in
// restores it (the chosen models and parameters come back without naming them again) and a chunk this plug-in
// did not write is an error with no output file; a session with a headphone, a speaker, a profile's band
// edited after choosing it, the gain, shapes other than the profile's and the ray-traced room saved, restored
// and saved again: the same bytes, every parameter and every sample equal; --room-preset loads a preset of
// --settings-dir (an unknown or unsafe name is a usage error); --page-message TAG:TEXT reaches the handler in
// order (a default preset lands in preferences.json); --page-log writes one JSON line per page call,
// including the data set's messages, the same lines however slowly the plug-in lists the room preset folder;
// a render's band settings, and the state it saved restored into the next render, are heard from the first
// sample (every 10 ms after the band's own onset at the cut's level); a state without "params" plays the
// headphone it names, as the summary says, sample for sample as choosing it by name (also the first row of
// the headphone table); a state of 16 MiB is read and played as itself; a state through a FIFO or a pipe
// (`<(...)`) is read to its end and renders as from its file.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AudioFile.h"
#include "DataFolder.h"
#include "FileKinds.h"
#include "MessageTags.h"
#include "RenderCli.h"
#include "RenderCliFixture.h"
#include "RenderJob.h"
#include "RoomPresetScanner.h"
#include "VirizuZividiz2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class RenderStateCli : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    fs::create_directories(Path("settings/RoomPresets"));
    WriteAudio("in.wav", Clip(48000, 2, 4800, vzrender::SampleFormat::kFloat32, 0.5));
  }
  static std::string Read(const std::string& path) { return ReadFile(path); }
  // How two renders of the fixture's files differ.
  struct Difference
  {
    double maxDiff = 0.0;
    size_t at = 0;
    size_t differing = 0;
  };
  Difference Compare(const std::string& a, const std::string& b)
  {
    vzrender::AudioData wa, wb;
    std::string error;
    EXPECT_TRUE(vzrender::ReadAudioFile(Path(a), wa, error)) << error;
    EXPECT_TRUE(vzrender::ReadAudioFile(Path(b), wb, error)) << error;
    EXPECT_EQ(wa.samples.size(), wb.samples.size());
    Difference d;
    for (size_t i = 0; i < std::min(wa.samples.size(), wb.samples.size()); ++i)
    {
      const double diff = std::fabs(wa.samples[i] - wb.samples[i]);
      d.differing += diff != 0.0;
      if (diff > d.maxDiff)
      {
        d.maxDiff = diff;
        d.at = i;
      }
    }
    return d;
  }
  int Run(std::vector<std::string> args)
  {
    args.insert(args.begin(), {"--quiet", "--tail", "0"});
    return vztest::RenderCliFixture::Run(args);
  }
};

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
  const Difference d = Compare("a.wav", "b.wav");
  EXPECT_LT(d.maxDiff, 1e-6) << "at " << d.at;

  // The same state padded after its text with NUL bytes (the first ends the
  // text) to 16 MiB, the most a host hands over: read, and played as itself
  // (one byte more is refused by its count, before its text is read).
  const std::string text = Read(Path("a.state")).substr(4);
  WriteStateFile(Path("big.state"),
                 text + std::string(iplug::IPluginBase::kMaxStateChunkBytes - text.size(), '\0'));
  ASSERT_EQ(Run({"--state-in", Path("big.state"), "--state-out", Path("big-again.state"), Path("in.wav"),
                 Path("big.wav")}),
            0)
      << mErr.str();
  EXPECT_EQ(StateDocument(Path("big-again.state")), a);
  EXPECT_LT(Compare("a.wav", "big.wav").maxDiff, 1e-6);

  std::ofstream(Path("junk.state"), std::ios::binary) << "\xff\xff\xff\x7f{}";
  EXPECT_EQ(Run({"--state-in", Path("junk.state"), Path("in.wav"), Path("c.wav")}), 1);
  EXPECT_FALSE(fs::exists(Path("c.wav")));
  EXPECT_EQ(Run({"--state-in", Path("missing.state"), Path("in.wav"), Path("c.wav")}), 1);
}

// --state-in takes a FIFO (once its writer comes) and a pipe as `<(...)`
// names it (/dev/fd/N) as INPUT takes them: read to its end, they give the
// render and the state its file gives.
TEST_F(RenderStateCli, AStateThroughAFifoOrAPipeIsReadAsItsFile)
{
  ASSERT_EQ(Run({"--headphone", "Sennheiser HD 600", "--param", "Headphone gain=-3", "--state-out",
                 Path("a.state"), Path("in.wav"), Path("a.wav")}),
            0)
      << mErr.str();
  const std::string state = Read(Path("a.state"));
  ASSERT_EQ(Run({"--state-in", Path("a.state"), "--state-out", Path("file.state"), Path("in.wav"),
                 Path("file.wav")}),
            0)
      << mErr.str();

  ASSERT_EQ(mkfifo(Path("state.fifo").c_str(), 0600), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Less than a pipe holds: all of it is in before the run.
  ASSERT_EQ(write(ends[1], state.data(), state.size()), static_cast<ssize_t>(state.size()));
  close(ends[1]);
  const struct Way
  {
    const char* name;
    std::string path;
  } ways[] = {{"a FIFO", Path("state.fifo")}, {"a pipe", "/dev/fd/" + std::to_string(ends[0])}};
  for (const Way& way : ways)
  {
    SCOPED_TRACE(way.name);
    std::unique_ptr<vztest::FifoWriter> writer;
    if (way.path == Path("state.fifo"))
      writer = std::make_unique<vztest::FifoWriter>(way.path, state);
    EXPECT_EQ(
        Run({"--state-in", way.path, "--state-out", Path("again.state"), Path("in.wav"), Path("again.wav")}),
        0)
        << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    EXPECT_TRUE(Read(Path("again.state")) == Read(Path("file.state")));
    EXPECT_TRUE(Read(Path("again.wav")) == Read(Path("file.wav")));
  }
  close(ends[0]);
}

TEST_F(RenderStateCli, EditedSessionWithTracedRoomComesBackExactly)
{
  ASSERT_EQ(Run({"--headphone",  "Sennheiser HD 600",
                 "--speaker",    "Yamaha NS10",
                 "--room",       "advanced",
                 "--param",      "Eq Gain 2=7",
                 "--param",      "Eq Freq 2=3000",
                 "--param",      "Eq Q 2=2.5",
                 "--param",      "Eq Shape 9=Notch",
                 "--param",      "Eq Shape 4=LS Butter",
                 "--param",      "Headphone gain=-4.5",
                 "--state-out",  Path("a.state"),
                 Path("in.wav"), Path("a.wav")}),
            0)
      << mErr.str();
  const nlohmann::json a = StateDocument(Path("a.state"));
  EXPECT_DOUBLE_EQ(ParamValue(a, "Eq Gain 2"), 7.0);
  EXPECT_DOUBLE_EQ(ParamValue(a, "Eq Freq 2"), 3000.0);
  EXPECT_DOUBLE_EQ(ParamValue(a, "Eq Q 2"), 2.5);
  EXPECT_DOUBLE_EQ(ParamValue(a, "Eq Shape 9"), 12.0);
  EXPECT_DOUBLE_EQ(ParamValue(a, "Headphone gain"), -4.5);
  EXPECT_DOUBLE_EQ(ParamValue(a, "Room simulation type"), 1.0);

  ASSERT_EQ(
      Run({"--state-in", Path("a.state"), "--state-out", Path("b.state"), Path("in.wav"), Path("b.wav")}), 0)
      << mErr.str();
  EXPECT_EQ(Read(Path("b.state")), Read(Path("a.state")));
  const Difference d = Compare("a.wav", "b.wav");
  EXPECT_EQ(d.differing, 0u) << "the largest difference " << d.maxDiff << " at " << d.at;
  vzrender::AudioData wa;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("a.wav"), wa, error));
  double peak = 0.0;
  for (double v : wa.samples)
    peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01);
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

// The page log holds every message the plug-in sent, the same on every run
// however slowly the room preset folder is listed (each listing runs on a
// thread of the plug-in's): a listing held back until the renderer waits
// for it, as the slowest listing would be, gives the log a free listing
// gives, with the preset list after the page's load and after a preset saved
// by a page message (both listings sent by one idle tick).
TEST_F(RenderStateCli, ThePageLogIsWholeHoweverSlowlyThePresetFolderIsListed)
{
  vzrender::AudioData in;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("in.wav"), in, error)) << error;
  struct Source : vzrender::FrameSource
  {
    const vzrender::AudioData& audio;
    int64_t at = 0;
    explicit Source(const vzrender::AudioData& a) : audio(a) {}
    int Read(double* interleaved, int frames) override
    {
      const int n = static_cast<int>(std::min<int64_t>(frames, audio.frames - at));
      std::copy_n(audio.samples.begin() + at * audio.channels, n * audio.channels, interleaved);
      at += n;
      return n;
    }
  };
  struct Sink : vzrender::FrameSink
  {
    bool Write(const double*, int) override { return true; }
  };
  struct DataFolderScope
  {
    ~DataFolderScope() { iplug::SetPluginDataFolderOverride(""); }
  } restore;

  // One render in its own settings folder holding the preset "Big"; a slow
  // listing waits until the renderer waits for it (or the render is over).
  const auto render = [&](const std::string& folder, bool slow, int& listings)
  {
    fs::create_directories(Path(folder + "/RoomPresets"));
    std::ofstream(Path(folder + "/RoomPresets/Big.json")) << R"({"roomSize": 2})";
    iplug::SetPluginDataFolderOverride(Path(folder)); // read by the instance as it is made
    std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
    RoomPresetScanner& scanner = plug->PresetScanner();
    std::atomic<bool> renderOver{false};
    std::atomic<int> listed{0};
    if (slow)
      scanner.SetListFunction(
          [&](const std::string& presets, const std::atomic<bool>& stop)
          {
            std::vector<std::string> names = ListRoomPresetNames(presets, stop);
            ++listed;
            while (!scanner.IsWaitedFor() && !renderOver.load() && !stop.load())
              std::this_thread::yield();
            return names;
          });
    vzrender::RenderSettings settings;
    settings.logPage = true;
    settings.tailSeconds = 0.0;
    settings.pageMessages = {{kSaveRoomPreset, "Studio"}};
    Source source(in);
    Sink sink;
    vzrender::RenderReport report;
    std::string why;
    const vzrender::StreamInfo info{in.sampleRateHz, in.channels, in.frames, "in.wav"};
    EXPECT_TRUE(vzrender::RenderStream(info, source, settings, sink, report, why, nullptr, plug.get()))
        << why;
    renderOver = true;
    plug.reset();
    listings = listed.load();
    return report.pageLog;
  };
  int freeListings = 0, slowListings = 0;
  const std::vector<std::string> free = render("free", false, freeListings);
  const std::vector<std::string> slow = render("slow", true, slowListings);
  EXPECT_EQ(slowListings, 2) << "the page's load and the saved preset list the folder";

  std::vector<nlohmann::json> lists;
  for (const std::string& line : slow)
  {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (j["call"] == "SAMFD" && j["msgTag"] == kRoomPresetsList)
      lists.push_back(nlohmann::json::parse(j["text"].get<std::string>()));
  }
  ASSERT_EQ(lists.size(), 2u) << "the ready page's current list, then the idle tick's after the save";
  EXPECT_EQ(lists[0]["presets"], nlohmann::json({"Big"}));
  std::vector<std::string> last = lists[1]["presets"];
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, std::vector<std::string>({"Big", "Studio"}));
  EXPECT_EQ(lists[1]["selected"], "Studio");
  EXPECT_TRUE(slow == free) << "the slow listing's log differs from the free one's (" << slow.size()
                            << " and " << free.size() << " lines)";
}

// A band cut by 20 dB at 1 kHz, on a 1 kHz sine at -6 dBFS: peaks of -26 dBFS
// in every 10 ms after the band's own onset (its first 3 ms, where its
// resonance still rings), given as parameters and as the state those
// parameters saved.
TEST_F(RenderStateCli, SettingsAndRestoredStatesPlayFromTheFirstSample)
{
  vzrender::AudioData sine = Clip(48000, 2, 7200, vzrender::SampleFormat::kFloat32, 0.0);
  for (int64_t i = 0; i < sine.frames; ++i)
    sine.samples[size_t(i) * 2] = sine.samples[size_t(i) * 2 + 1] =
        0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0);
  WriteAudio("sine.wav", sine);
  ASSERT_EQ(Run({"--room", "off", "--headphone", "None Flat", "--param", "Eq On/Off 0=1", "--param",
                 "Eq Freq 0=1000", "--param", "Eq Gain 0=-20", "--param", "Eq Q 0=1", "--bits", "float",
                 "--state-out", Path("cut.state"), Path("sine.wav"), Path("set.wav")}),
            0)
      << mErr.str();
  ASSERT_EQ(Run({"--state-in", Path("cut.state"), "--bits", "float", Path("sine.wav"), Path("restored.wav")}),
            0)
      << mErr.str();
  for (const char* name : {"set.wav", "restored.wav"})
  {
    SCOPED_TRACE(name);
    vzrender::AudioData out;
    std::string error;
    ASSERT_TRUE(vzrender::ReadAudioFile(Path(name), out, error)) << error;
    for (int64_t start = 144; start + 480 <= out.frames; start += 480)
    {
      double peak = 0.0;
      for (int64_t i = start; i < start + 480; ++i)
        peak = std::max(peak, std::fabs(out.samples[size_t(i) * 2]));
      EXPECT_NEAR(20.0 * std::log10(peak), -26.0206, 0.1) << "10 ms from " << start / 48 << " ms";
    }
  }
}

TEST_F(RenderStateCli, StateWithoutParamsPlaysWhatItsSummarySays)
{
  // The first row of the table, index 0, is a headphone like the others.
  const std::string firstRow = vzrender::HeadphoneNames().at(0);
  ASSERT_NE(firstRow, "None Flat");
  for (const std::string& headphone : {std::string("AKG K701"), firstRow})
  {
    SCOPED_TRACE(headphone);
    // A state saved with a headphone chosen by name, its "params" taken out
    // by hand: the restore plays that headphone's correction, and says so.
    ASSERT_EQ(
        Run({"--headphone", headphone, "--state-out", Path("full.state"), Path("in.wav"), Path("a.wav")}), 0)
        << mErr.str();
    nlohmann::json doc = StateDocument(Path("full.state"));
    const double gainDb = ParamValue(doc, "Headphone gain");
    if (headphone == "AKG K701")
    {
      ASSERT_DOUBLE_EQ(gainDb, static_cast<double>(-5.8f));
    }
    doc.erase("params");
    WriteStateFile(Path("bare.state"), doc.dump());

    // Not quiet: the summary is what is checked.
    ASSERT_EQ(vztest::RenderCliFixture::Run({"--tail", "0", "--state-in", Path("bare.state"), "--state-out",
                                             Path("again.state"), Path("in.wav"), Path("b.wav")}),
              0)
        << mErr.str();
    EXPECT_NE(mOut.str().find("  played: " + headphone + " correction;"), std::string::npos) << mOut.str();
    EXPECT_EQ(Compare("a.wav", "b.wav").differing, 0u);
    EXPECT_EQ(ParamValue(StateDocument(Path("again.state")), "Headphone gain"), gainDb);
  }
}
