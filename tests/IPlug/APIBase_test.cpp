// Construction from PlugConfig: limits sorted, names cut at 128 bytes, null ids read "", the time stamp.
// SetParamNormalized/ApplyParamFromUI hook order and the reported normalized value.
// StateMatches compares in single precision and answers false for data shorter than the block.
// OnUIResizeRequest asks the host only when told to; gestures reach the host.
// IdentifyHost: the host table in its order, the fallbacks, long names.
#include "HostIdentification.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using namespace iplug;
using vztest::TestPlugin;

TEST(APIBase, ConstructionFromConfig)
{
  PlugConfig c = vztest::MakeTestConfig(2);
  c.plugMinWidth = 2400;
  c.plugMaxWidth = 266;
  const std::string longName(200, 'N');
  c.pluginName = longName.c_str();
  c.bundleID = nullptr;
  c.appGroupID = "group.id";
  TestPlugin p(c);
  EXPECT_EQ(p.GetMinWidth(), 266);
  EXPECT_EQ(p.GetMaxWidth(), 2400);
  EXPECT_EQ(std::string(p.GetPluginName()), std::string(128, 'N'));
  const std::string umlauts = std::string(127, 'a') + "\xC3\xBC";
  PlugConfig u = vztest::MakeTestConfig(0);
  u.productName = umlauts.c_str();
  TestPlugin q(u);
  EXPECT_EQ(std::string(q.GetProductName()), std::string(127, 'a')); // no half character
  EXPECT_STREQ(p.GetBundleID(), "");
  EXPECT_STREQ(p.GetAppGroupID(), "group.id");
  EXPECT_EQ(p.GetEditorWidth(), 800);
  EXPECT_EQ(p.GetHost(), kHostUninit);
  EXPECT_TRUE(p.DoesStateChunks());
  EXPECT_FALSE(p.IdleTimerRunning());
  EXPECT_TRUE(std::regex_match(p.GetTimeStamp(), std::regex("[0-9]{8} [0-9]{2}:[0-9]{2} ")));
  EXPECT_EQ(p.GetNativeEditor(), nullptr);
}

TEST(APIBase, ApplyParamFromUIHookOrder)
{
  TestPlugin p(2);
  p.GetParam(1)->SetupDouble("s", 0, 0, 4, 1, "", kFlagStepped);
  p.ApplyParamFromUI(1, 0.3); // 1.2 snaps to 1
  EXPECT_EQ(p.GetParam(1)->Value(), 1.0);
  ASSERT_EQ(p.calls.size(), 4u);
  EXPECT_EQ(p.calls[0].what, "report");
  EXPECT_EQ(p.calls[0].value, 0.3); // the page's value, not the stored one
  EXPECT_EQ(p.calls[1].what, "changedFrom");
  EXPECT_EQ(p.calls[1].source, kFromUI);
  EXPECT_EQ(p.calls[2].what, "changed");
  EXPECT_EQ(p.calls[3].what, "editorChanged");
  EXPECT_EQ(p.calls[3].source, kFromUI);

  p.calls.clear();
  p.ApplyParamFromUI(7, 0.5);
  p.SetParamNormalized(-1, 0.5);
  EXPECT_TRUE(p.calls.empty());

  p.BeginParamGestureFromUI(1);
  p.EndParamGestureFromUI(1);
  EXPECT_EQ(p.CallsNamed("begin").size(), 1u);
  EXPECT_EQ(p.CallsNamed("end").size(), 1u);

  p.calls.clear();
  p.ReportAllParamsToHost();
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[1].value, 0.25);
}

TEST(APIBase, StateMatches)
{
  TestPlugin p(2);
  p.GetParam(0)->SetupDouble("a", 0.5, 0, 1, 0.00001);
  p.GetParam(1)->SetupDouble("b", 0.25, 0, 1, 0.00001);
  const double close[] = {0.50000001, 0.25};
  const double far[] = {0.50002, 0.25};
  EXPECT_TRUE(p.StateMatches(close, 2, 0));
  EXPECT_FALSE(p.StateMatches(far, 2, 0));
  EXPECT_FALSE(p.StateMatches(close, 1, 0)); // too short: false, nothing read past it
  const double shifted[] = {9, 0.5, 0.25};
  EXPECT_TRUE(p.StateMatches(shifted, 3, 1));
  EXPECT_FALSE(p.StateMatches(shifted, 3, 2));

  StateChunk chunk;
  p.WriteState(chunk);
  EXPECT_TRUE(p.StateMatches(chunk, 0));
  chunk.SetSize(15);
  EXPECT_FALSE(p.StateMatches(chunk, 0));

  TestPlugin none(0);
  EXPECT_TRUE(none.StateMatches(nullptr, 0, 0));
}

TEST(APIBase, ResizeRequests)
{
  TestPlugin p(0);
  EXPECT_TRUE(p.OnUIResizeRequest(1000, 700, false));
  EXPECT_EQ(p.resizeW, -1);
  p.resizeAnswer = false;
  EXPECT_FALSE(p.OnUIResizeRequest(1000, 700, true));
  EXPECT_EQ(p.resizeW, 1000);
}

// Every row of the host table, in the order it is tried: each substring alone
// (in any case) gives its value, and a name holding two substrings gives the
// value of the one tried first; then the fallbacks.
TEST(HostIdentification, EveryRowInTrialOrder)
{
  const std::pair<const char*, HostKind> rows[] = {
      {"reaper", 1},
      {"protools", 2},
      {"cubase", 3},
      {"nuendo", 4},
      {"cakewalk", 5},
      {"vegas", 6},
      {"fruity", 7},
      {"samplitude", 8},
      {"live", 9},
      {"tracktion", 10},
      {"ntracks", 11},
      {"melodyne", 12},
      {"vstmanlib", 13},
      {"aulab", 14},
      {"forte", 15},
      {"chainer", 16},
      {"audition", 17},
      {"orion", 18},
      {"bias", 19},
      {"sawstudio", 20},
      {"logic", 21},
      {"garageband", 22},
      {"digital", 23},
      {"audiomulch", 25},
      {"presonus", 26},
      {"vst3plugintesthost", 27},
      {"ardour", 28},
      {"renoise", 29},
      {"openmpt", 30},
      {"wavelab elements", 32},
      {"wavelab", 31},
      {"twistedwave", 33},
      {"bitwig studio", 34},
      {"reason", 36},
      {"gwvst", 37},
      {"waveform", 38},
      {"audacity", 39},
      {"acoustica", 40},
      {"plugindoctor", 41},
      {"izotope rx", 42},
      {"savihost", 43},
      {"blue cat's vst host", 44},
      {"mixbus", 45},
  };
  ASSERT_EQ(std::size(rows), 43u); // 1 to 45 less the two fallbacks 24 and 35
  std::vector<HostKind> seen;
  for (const auto& [text, kind] : rows)
  {
    std::string upper(text);
    for (char& ch : upper)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(LookUpHost(text), kind) << text;
    EXPECT_EQ(LookUpHost(("My " + upper + " 2").c_str()), kind) << upper;
    seen.push_back(kind);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "each value once";

  for (size_t first = 0; first < std::size(rows); ++first)
    for (size_t later = first + 1; later < std::size(rows); ++later)
    {
      const std::string both = std::string(rows[later].first) + " " + rows[first].first;
      EXPECT_EQ(LookUpHost(both.c_str()), rows[first].second) << both;
    }

  EXPECT_EQ(LookUpHost("My Standalone App"), 24);
  EXPECT_EQ(LookUpHost("www.example.org"), 35);
  EXPECT_EQ(LookUpHost("standalone www"), 24);
  EXPECT_EQ(LookUpHost("mixbus standalone www"), 45);
  EXPECT_EQ(LookUpHost("Unheard Of"), 0);
  EXPECT_EQ(LookUpHost(""), 0);
}

TEST(HostIdentification, Table)
{
  const std::pair<const char*, HostKind> cases[] = {
      {"ProTools", 2},
      {"REAPER64", 1},
      {"Cubase Pro 13", 3},
      {"WaveLab Elements 12", 32},
      {"WaveLab Pro 12", 31},
      {"Ableton Live 12", 9},
      {"reaper inside cubase", 1},
      {"My Standalone App", 24},
      {"www.example.org", 35},
      {"", 0},
      {"Unheard Of", 0},
      {"Bitwig Studio", 34},
      {"Blue Cat's VST Host", 44},
      {"Harrison Mixbus", 45},
      {"Logic Pro", 21},
      {"Presonus Studio One", 26},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookUpHost(c.first), c.second) << c.first;
  EXPECT_EQ(LookUpHost(nullptr), 0);

  // A long name is searched in its first 255 bytes and never overruns.
  const std::string longPrefix(300, 'x');
  EXPECT_EQ(LookUpHost((longPrefix + "reaper").c_str()), 0);
  EXPECT_EQ(LookUpHost((std::string(250, 'x') + "live").c_str()), 9);

  TestPlugin p(0);
  p.IdentifyHost("WaveLab Pro 12", 0x000C0001);
  EXPECT_EQ(p.GetHost(), 31);
  EXPECT_STREQ(p.GetHostName(), "WaveLab Pro 12");
  EXPECT_EQ(p.HostVersionNumber(true), 120001);
  p.IdentifyHost(nullptr, 0);
  EXPECT_EQ(p.GetHost(), 0);
  EXPECT_STREQ(p.GetHostName(), "");
}
