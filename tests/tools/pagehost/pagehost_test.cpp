// The page host, in the process and as its own program:
// - the ready line comes first, naming the settings folder; every script the web view is asked to evaluate comes
//   out as a line, in order, and none is kept in the view's records;
// - a page message line reaches the plug-in (JSREADY brings the parameter list and the data set; tag 103 selects a
//   headphone and the new curve comes out);
// - the sine probe reads the gain the user hears: with the room off it equals "Headphone gain" plus the correction
//   curve the page is sent, at every probed frequency;
// - the idle tick delivers what the plug-in leaves for it (the preset list after a scan);
// - "!sync" is answered at the end of the next idle tick, after what earlier lines and that tick sent;
// - "!param" is a host's change: the plug-in plays it at once (the room geometry follows) and the page
//   gets the value from the idle tick; several values on one line are set in turn, and after more than the
//   plug-in's queue to the page holds the page gets the last; "!save" gives the state as base64 and
//   "!restore" brings it back;
// - lines it cannot carry out are answered with an error line and change nothing;
// - a temporary settings folder lives as long as the host; a named one is kept;
// - the program: page messages in on standard input, scripts out on standard output, the idle tick every 50 ms
//   of real time, the end of input ends it with status 0 and removes its temporary folder.
// vz-label: threaded (the plug-in starts its room tracer and preset scan threads)
#include "Base64.h"
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "MessageTags.h"
#include "PageCallDecoder.h"
#include "PageHost.h"
#include "VirizuZividiz2.h"
#include "userfiles/SandboxFolder.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

using nlohmann::json;
using vztest::SandboxFolder;

std::string Tagged(int tag, const std::string& text)
{
  std::string b64(static_cast<size_t>(iplug::Base64EncodedSize(static_cast<int>(text.size()))), '\0');
  iplug::Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), &b64[0], static_cast<int>(text.size()));
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  return json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", b64}}.dump();
}

std::string ParamLine(int index, double normalized)
{
  return json{{"msg", "SPVFUI"}, {"paramIdx", index}, {"value", normalized}}.dump();
}

// The lines a host wrote, parsed, and the page calls among them.
struct Lines
{
  std::vector<json> all;

  std::vector<std::string> Scripts() const
  {
    std::vector<std::string> out;
    for (const json& l : all)
      if (l.contains("script"))
        out.push_back(l["script"].get<std::string>());
    return out;
  }
  std::vector<iplug::PageCall> Data(int tag) const
  {
    std::vector<iplug::PageCall> out;
    for (const auto& c : iplug::DecodePageCalls(Scripts()))
      if (c.kind == iplug::PageCall::kSAMFD && c.msgTag == tag)
        out.push_back(c);
    return out;
  }
  std::vector<json> With(const char* key) const
  {
    std::vector<json> out;
    for (const json& l : all)
      if (l.contains(key))
        out.push_back(l[key]);
    return out;
  }
};

class PageHostTest : public ::testing::Test
{
protected:
  void Make(const std::string& folder)
  {
    pagehost::Options options;
    options.settingsFolder = folder;
    host = std::make_unique<pagehost::PageHost>(options,
                                                [this](const std::string& line) { lines.all.push_back(json::parse(line)); });
    host->Start();
  }
  void SetUp() override { Make(sandbox.path()); }
  void TearDown() override { host.reset(); }

  // Ticks until the last data message of `tag` satisfies `done`; false
  // after 10 s.
  template <class Pred> bool TickUntil(int tag, Pred done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
      host->Tick();
      const auto sent = lines.Data(tag);
      if (!sent.empty() && done(json::parse(sent.back().Text())))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  SandboxFolder sandbox;
  Lines lines;
  std::unique_ptr<pagehost::PageHost> host;
};

TEST_F(PageHostTest, ReadyFirstThenEveryScriptAsALineInOrder)
{
  ASSERT_FALSE(lines.all.empty());
  ASSERT_TRUE(lines.all.front().contains("ready"));
  EXPECT_EQ(lines.all.front()["ready"]["settingsFolder"], sandbox.path());
  EXPECT_EQ(lines.all.front()["ready"]["flavour"], "windows");
  // Opening the editor loads the plug-in's page.
  const auto loads = lines.With("load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].get<std::string>().rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(host->Plugin().WebView().LoadedHtml().empty());

  host->HandleLine(R"({"msg":"JSREADY"})");
  const auto calls = iplug::DecodePageCalls(lines.Scripts());
  ASSERT_FALSE(calls.empty());
  // The parameter list first, then the 59 values, then the data set.
  EXPECT_EQ(calls.front().kind, iplug::PageCall::kSAMFD);
  EXPECT_EQ(calls.front().msgTag, -1);
  EXPECT_EQ(json::parse(calls.front().Text())["params"].size(), 59u);
  std::vector<int> tags;
  int values = 0;
  for (const auto& c : calls)
  {
    if (c.kind == iplug::PageCall::kSPVFD)
      ++values;
    else if (c.kind == iplug::PageCall::kSAMFD && (tags.empty() || tags.back() != c.msgTag))
      tags.push_back(c.msgTag);
  }
  EXPECT_EQ(values, 59);
  // The preset list is not current on a first load: the scan sends it from a
  // later idle tick.
  EXPECT_EQ(tags, (std::vector<int>{-1, -2, 1, 8, 2, 7, 3, 4}));
  EXPECT_EQ(lines.Data(2).back().Text(), "DONE");
  // Passed on, not kept.
  EXPECT_TRUE(host->Plugin().WebView().EvaluatedScripts().empty());
}

TEST_F(PageHostTest, ProbeHearsHeadphoneGainPlusTheCurveThePageGets)
{
  host->HandleLine(R"({"msg":"JSREADY"})");
  host->HandleLine(ParamLine(kEnableRoomSimulation, 0.0));
  const int hd600 = gHeadphoneModels.FindByFullName("Sennheiser HD 600");
  ASSERT_GE(hd600, 0);
  const size_t curvesBefore = lines.Data(kHeadphoneResponse).size();
  host->HandleLine(Tagged(kSelectHeadphone, std::to_string(hd600)));
  ASSERT_EQ(host->Plugin().SelectedHeadphone(), "Sennheiser HD 600");
  const auto curves = lines.Data(kHeadphoneResponse);
  ASSERT_EQ(curves.size(), curvesBefore + 1);
  const json curve = json::parse(curves.back().Text());
  ASSERT_EQ(curve.size(), 1998u);

  const double gainDb = host->Plugin().GetParam(kHeadphoneGain)->Value();
  lines.all.clear();
  host->HandleLine("!probe 100 1000 3000 7000 12000");
  const auto probes = lines.With("probe");
  ASSERT_EQ(probes.size(), 1u);
  ASSERT_EQ(probes[0].size(), 5u);
  double largest = 0.0;
  for (const json& p : probes[0])
  {
    const double hz = p["hz"];
    const int i = static_cast<int>(std::lround((hz - 20.0) / 10.0));
    const double expected = gainDb + curve[static_cast<size_t>(i)].get<double>();
    EXPECT_NEAR(p["gainDb"].get<double>(), expected, 0.05) << hz << " Hz";
    largest = std::max(largest, std::fabs(curve[static_cast<size_t>(i)].get<double>()));
  }
  EXPECT_GT(largest, 1.0) << "the probed frequencies should see the correction";
}

TEST_F(PageHostTest, IdleTickDeliversThePresetListAfterAScan)
{
  host->HandleLine(R"({"msg":"JSREADY"})");
  host->HandleLine(Tagged(kSaveRoomPreset, "Studio A"));
  EXPECT_TRUE(std::filesystem::exists(sandbox.path() + "/RoomPresets/Studio A.json"));
  host->HandleLine(Tagged(kRoomPresetsList, ""));
  ASSERT_TRUE(TickUntil(kRoomPresetsList, [](const json& list) { return list["presets"] == json::array({"Studio A"}); }));
  EXPECT_EQ(json::parse(lines.Data(kRoomPresetsList).back().Text())["selected"], "Studio A");
}

TEST_F(PageHostTest, SyncIsAnsweredAfterEarlierLinesAndTheNextIdleTick)
{
  lines.all.clear();
  host->HandleLine(Tagged(kSelectHeadphone, "3"));
  host->HandleLine("!sync a");
  host->HandleLine("!sync b");
  EXPECT_TRUE(lines.With("synced").empty()) << "not before the idle tick";
  const size_t beforeTick = lines.all.size();
  ASSERT_FALSE(lines.Data(kHeadphoneResponse).empty()) << "the selection's curve came first";
  host->Tick();
  ASSERT_GE(lines.all.size(), beforeTick + 2);
  EXPECT_EQ(lines.all[lines.all.size() - 2], json({{"synced", "a"}}));
  EXPECT_EQ(lines.all.back(), json({{"synced", "b"}}));
  host->Tick();
  EXPECT_EQ(lines.With("synced").size(), 2u) << "each answered once";
}

TEST_F(PageHostTest, LinesItCannotCarryOutAreAnsweredAndChangeNothing)
{
  struct Case
  {
    const char* line;
    bool error;
  };
  const Case cases[] = {
      {"!nonsense", true},
      {"!probe", false},          // no frequency: an empty answer
      {"!probe 0", true},
      {"!probe 30000", true},     // above Nyquist at 48 kHz
      {"!probe 1k", true},
      {"!sync", true},            // a sync names its token
      {"!param", true},           // a host change names a parameter and a value
      {"!param 59 0.5", true},    // no such parameter
      {"!param 55 nan", true},
      {"!param 55 0.5 x", true},  // nothing set, not even 0.5
      {"!restore", true},
      {"!restore AAAAAAAA", true}, // zeros: no state of this plug-in
      {"not json at all", false}, // the framework drops what it cannot parse
      {R"({"msg":"SAMFUI","msgTag":103,"data":"@@@"})", false},
      {"", false},
  };
  const std::string selected = host->Plugin().SelectedHeadphone();
  const double speakers = host->Plugin().GetParam(kSpeakerDistanceFromWall)->Value();
  for (const Case& c : cases)
  {
    lines.all.clear();
    host->HandleLine(c.line);
    EXPECT_EQ(lines.With("error").size(), c.error ? 1u : 0u) << c.line;
    EXPECT_EQ(host->Plugin().SelectedHeadphone(), selected) << c.line;
    EXPECT_EQ(host->Plugin().GetParam(kSpeakerDistanceFromWall)->Value(), speakers) << c.line;
    EXPECT_FALSE(host->QuitRequested()) << c.line;
  }
  host->HandleLine("!quit");
  EXPECT_TRUE(host->QuitRequested());
}

TEST_F(PageHostTest, HostChangesAndStateGoThroughThePlugIn)
{
  host->HandleLine(R"({"msg":"JSREADY"})");
  // The speakers at 60 % of 1..200 cm in the default room, 500 cm deep.
  const auto speakersAt = [this](double cm)
  {
    const auto rooms = lines.Data(kRoomSimData);
    return !rooms.empty() &&
           std::fabs(json::parse(rooms.back().Text())["spkDstWall"].get<double>() - cm) < 1e-9;
  };
  lines.all.clear();
  host->HandleLine("!param 55 0.6");
  EXPECT_EQ(host->Plugin().GetParam(kSpeakerDistanceFromWall)->Value(), 60.0);
  EXPECT_TRUE(speakersAt(1.0 + 199.0 * 0.6));
  host->Tick();
  bool valueSent = false;
  for (const auto& c : iplug::DecodePageCalls(lines.Scripts()))
    valueSent = valueSent || (c.kind == iplug::PageCall::kSPVFD && c.index == kSpeakerDistanceFromWall &&
                              std::fabs(c.value - 0.6) < 1e-6);
  EXPECT_TRUE(valueSent) << "the page gets the host's value";

  host->HandleLine("!save");
  const auto states = lines.With("state");
  ASSERT_EQ(states.size(), 1u);
  host->HandleLine("!param 55 0.2");
  EXPECT_TRUE(speakersAt(1.0 + 199.0 * 0.2));
  lines.all.clear();
  host->HandleLine("!restore " + states[0].get<std::string>());
  EXPECT_TRUE(lines.With("error").empty());
  EXPECT_EQ(host->Plugin().GetParam(kSpeakerDistanceFromWall)->Value(), 60.0);
  EXPECT_TRUE(speakersAt(1.0 + 199.0 * 0.6));

  // A burst within one tick, more changes than the queue to the page holds: the page's last value is the
  // plug-in's.
  std::string burst = "!param 55";
  for (int i = 0; i < 600; ++i)
    burst += " 0.11";
  host->HandleLine(burst + " 0.42");
  EXPECT_EQ(host->Plugin().GetParam(kSpeakerDistanceFromWall)->Value(), 42.0);
  lines.all.clear();
  host->Tick();
  double lastSent = -1;
  for (const auto& c : iplug::DecodePageCalls(lines.Scripts()))
    if (c.kind == iplug::PageCall::kSPVFD && c.index == kSpeakerDistanceFromWall)
      lastSent = c.value;
  EXPECT_NEAR(lastSent, 0.42, 1e-6);
}

TEST(PageHostFolder, TemporaryFolderLivesAsLongAsTheHostANamedOneIsKept)
{
  std::string temporary;
  {
    pagehost::PageHost host(pagehost::Options{}, [](const std::string&) {});
    temporary = host.SettingsFolder();
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(std::filesystem::is_directory(temporary));
    host.Start();
    host.HandleLine(Tagged(kSaveRoomPreset, "Kept"));
    EXPECT_TRUE(std::filesystem::exists(temporary + "/RoomPresets/Kept.json"));
  }
  EXPECT_FALSE(std::filesystem::exists(temporary));

  SandboxFolder sandbox;
  const std::string named = sandbox.path() + "/settings";
  {
    pagehost::Options options;
    options.settingsFolder = named;
    pagehost::PageHost host(options, [](const std::string&) {});
    host.Start();
    host.HandleLine(Tagged(kSaveRoomPreset, "Kept"));
  }
  EXPECT_TRUE(std::filesystem::exists(named + "/RoomPresets/Kept.json"));
}

// The program itself, through its pipes.
class PageHostProgram
{
public:
  explicit PageHostProgram(const std::vector<std::string>& args)
  {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv = {VZ_PAGEHOST_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
      cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (posix_spawn(&mPid, VZ_PAGEHOST_EXE, &actions, nullptr, cargv.data(), environ) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    mIn = in[1];
    mOut = out[0];
  }
  ~PageHostProgram()
  {
    CloseInput();
    if (mOut >= 0)
      close(mOut);
    if (mPid > 0 && !mReaped)
    {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  bool Running() const { return mPid > 0; }
  void Send(const std::string& line)
  {
    const std::string text = line + "\n";
    ASSERT_EQ(write(mIn, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput()
  {
    if (mIn >= 0)
      close(mIn);
    mIn = -1;
  }
  // Reads lines until `done` holds for one; false at the end of output or
  // after 20 s.
  template <class Pred> bool ReadUntil(Pred done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
      size_t end;
      while ((end = mPending.find('\n')) != std::string::npos)
      {
        lines.all.push_back(json::parse(mPending.substr(0, end)));
        mPending.erase(0, end + 1);
        if (done(lines.all.back()))
          return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      pollfd p{mOut, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return false;
      char buffer[65536];
      const ssize_t got = read(mOut, buffer, sizeof buffer);
      if (got <= 0)
        return false;
      mPending.append(buffer, static_cast<size_t>(got));
    }
  }
  int Wait()
  {
    int status = 0;
    waitpid(mPid, &status, 0);
    mReaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Lines lines;

private:
  pid_t mPid = -1;
  bool mReaped = false;
  int mIn = -1;
  int mOut = -1;
  std::string mPending;
};

bool IsData(const json& line, int tag, const char* text = nullptr)
{
  if (!line.contains("script"))
    return false;
  for (const auto& c : iplug::DecodePageCalls({line["script"].get<std::string>()}))
    if (c.kind == iplug::PageCall::kSAMFD && c.msgTag == tag && (!text || c.Text() == text))
      return true;
  return false;
}

TEST(PageHostProgramTest, PipesInAndOutIdleTickInRealTimeEndOfInputEnds)
{
  PageHostProgram program({});
  ASSERT_TRUE(program.Running());
  std::string folder;
  ASSERT_TRUE(program.ReadUntil([&](const json& l) { return l.contains("ready"); }));
  folder = program.lines.all.back()["ready"]["settingsFolder"];
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  program.Send(R"({"msg":"JSREADY"})");
  ASSERT_TRUE(program.ReadUntil([](const json& l) { return IsData(l, kHeadphonesJson, "DONE"); }));
  // The curve goes once more from the idle tick 512 ticks after the page
  // loaded; a preset saved now is listed by a scan the tick reports.
  program.Send(Tagged(kSaveRoomPreset, "Live"));
  program.Send(Tagged(kRoomPresetsList, ""));
  ASSERT_TRUE(program.ReadUntil([](const json& l) { return IsData(l, kRoomPresetsList); }));
  program.Send("!probe 1000");
  ASSERT_TRUE(program.ReadUntil([](const json& l) { return l.contains("probe"); }));
  EXPECT_TRUE(program.lines.all.back()["probe"][0]["gainDb"].is_number());

  program.CloseInput();
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PageHostProgramTest, NamedFolderSurvivesARestart)
{
  SandboxFolder sandbox;
  for (int run = 0; run < 2; ++run)
  {
    PageHostProgram program({"--settings-folder", sandbox.path()});
    ASSERT_TRUE(program.ReadUntil([](const json& l) { return l.contains("ready"); }));
    program.Send(R"({"msg":"JSREADY"})");
    if (run == 0)
      program.Send(Tagged(kSaveRoomPreset, "Across"));
    program.Send(Tagged(kRoomPresetsList, ""));
    ASSERT_TRUE(program.ReadUntil(
        [](const json& l)
        {
          if (!IsData(l, kRoomPresetsList))
            return false;
          const auto calls = iplug::DecodePageCalls({l["script"].get<std::string>()});
          return json::parse(calls[0].Text())["presets"] == json::array({"Across"});
        }))
        << "run " << run;
    program.Send("!quit");
    EXPECT_EQ(program.Wait(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(sandbox.path() + "/RoomPresets/Across.json"));
}

} // namespace
