// One plug-in life on the headless platform, end to end, as a host and a page would drive it:
// configuration, parameter set-up through shapes, state written and restored, the host identified,
// the editor opened and the page handshake, page messages in, host changes through the ring,
// MIDI both ways, the idle tick emptying everything towards the page, and a clean stop.
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace iplug;

namespace
{
class WalkPlugin : public vztest::TestPlugin
{
public:
  enum
  {
    kGain = 0,
    kFreq,
    kMode,
    kEnable,
    kNumParams
  };

  WalkPlugin() : vztest::TestPlugin(Config())
  {
    GetParam(kGain)->SetupGain("Gain", 0.0, -24.0, 12.0, 0.1);
    GetParam(kFreq)->SetupDouble("Freq", 1000.0, 20.0, 20000.0, 1.0, "Hz", 0, "", IParam::ShapePowCurve(3.0));
    GetParam(kMode)->SetupEnum("Mode", 1, 3, "", 0, "", "Low", "Mid", "High");
    GetParam(kEnable)->SetupBool("Enable", true, "", 0, "", "Off", "On");
    StartIdleTimer(); // as a binding does at the end of its constructor
  }

  static PlugConfig Config()
  {
    PlugConfig c = vztest::MakeTestConfig(kNumParams);
    c.pluginName = "Walk";
    return c;
  }

  std::vector<IMidiEvent> midiSeenByUI;
  void OnEditorMidiEvent(const IMidiEvent& e) override { midiSeenByUI.push_back(e); }
};
} // namespace

TEST(FrameworkWalkthrough, OneLife)
{
  WalkPlugin p;
  p.IdentifyHost("REAPER64", 0x00070000);
  EXPECT_EQ(p.GetHost(), 1);

  // Values through their shapes.
  p.GetParam(WalkPlugin::kFreq)->SetNormalized(0.5);
  EXPECT_NEAR(p.GetParam(WalkPlugin::kFreq)->Value(), 20.0 + 0.125 * 19980.0, 0.5);
  GrowString text;
  p.GetParam(WalkPlugin::kMode)->FormatValue(2.0, false, text);
  EXPECT_STREQ(text.Get(), "High");

  // State out and back in.
  StateChunk saved;
  ASSERT_TRUE(p.WriteState(saved));
  p.GetParam(WalkPlugin::kGain)->Set(-6.0);
  EXPECT_EQ(p.ReadState(saved, 0), 8 * WalkPlugin::kNumParams);
  EXPECT_EQ(p.GetParam(WalkPlugin::kGain)->Value(), 0.0);
  EXPECT_TRUE(p.StateMatches(saved, 0));

  // The editor opens; the page loads and says it is ready.
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().PostJsReady();
  auto calls = p.PageCalls();
  ASSERT_FALSE(calls.empty());
  const auto doc = nlohmann::json::parse(calls[0].Text());
  EXPECT_EQ(doc["params"][1]["displayType"], 6); // exponent 3: cube root display
  p.View().ClearRecords();

  // The page moves the gain and plays a note.
  p.View().PostPageMessage(R"({"msg":"BPCFUI","paramIdx":0})");
  p.View().PostPageMessage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.5})");
  p.View().PostPageMessage(R"({"msg":"EPCFUI","paramIdx":0})");
  p.View().PostPageMessage(R"({"msg":"SMMFUI","statusByte":144,"dataByte1":64,"dataByte2":90})");
  EXPECT_NEAR(p.GetParam(WalkPlugin::kGain)->Value(), -6.0, 1e-9);
  EXPECT_EQ(p.CallsNamed("begin").size(), 1u);
  EXPECT_EQ(p.CallsNamed("end").size(), 1u);

  // The audio side takes the note, answers with one of its own, and the host automates.
  {
    ScopedAudioThreadMark audio;
    IMidiEvent in;
    ASSERT_TRUE(p.DequeueMidiForProcessor(in));
    EXPECT_EQ(in.mData1, 64);
    IMidiEvent out = in;
    out.mStatus = 0x80;
    p.SendMidiToUI(out);
    p.GetParam(WalkPlugin::kEnable)->Set(0.0);
    p.PushParamValueToUI(WalkPlugin::kEnable, 0.0, false); // flagged only
  }
  p.EnqueueParamForUI(WalkPlugin::kMode, 1.0, true); // a host update: "High"

  headless::PumpTimers(50);
  calls = p.PageCalls();
  std::vector<std::string> seen;
  for (const PageCall& c : calls)
    seen.push_back(c.kind == PageCall::kSPVFD
                       ? "SPVFD " + std::to_string(c.index) + " " + std::to_string(c.value)
                   : c.kind == PageCall::kSMMFD ? "SMMFD " + std::to_string(c.status)
                                                : "other");
  const std::vector<std::string> expected = {"SPVFD 3 0.000000", "SPVFD 2 1.000000", "SMMFD 128"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(p.idleCalls, 1);

  // Closing the editor: the tick goes on, the page calls go nowhere.
  p.CloseEditorWindow();
  p.View().ClearRecords();
  p.EnqueueParamForUI(WalkPlugin::kGain, 0.0, false);
  headless::PumpTimers(50);
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  EXPECT_EQ(p.View().DroppedScripts(), 1);
  EXPECT_EQ(p.idleCalls, 2);

  p.StopIdleTimer();
  headless::PumpTimers(200);
  EXPECT_EQ(p.idleCalls, 2);
}
