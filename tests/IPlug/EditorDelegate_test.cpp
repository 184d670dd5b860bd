// Page calls: SPVFD normalizes plain values, sends normalized ones unchanged; SAMFD/SCMFD sizes.
// Scripts are cut at 1 MiB; a 16 KiB piece travels whole.
// Windows habits: page calls while the editor is closed go nowhere; the first open takes the DPI step once.
// macOS habits: scripts before the first load are replayed after the parameter list; the queue is bounded.
// ClampEditorSize, OnAllParamsChanged order, OnParentResized.
// Key hooks by platform: Windows takes the space key down (posted to the host window) and key ups,
// macOS leaves every key to the host.
// The audio thread only flags parameters for the page: no format, no allocation.
// A page loader that throws is caught when the editor opens, with both platform habits.
#include "AllocCounter.h"
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using namespace iplug;
using vztest::TestPlugin;

namespace
{
struct MacScope
{
  MacScope() { headless::SetFlavour(headless::Flavour::kMacOS); }
  ~MacScope() { headless::SetFlavour(headless::Flavour::kWindows); }
};

void OpenAndLoad(TestPlugin& p)
{
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad(); // Windows: runs OnWebContentLoaded
  p.View().ClearRecords();
}
} // namespace

TEST(EditorDelegate, ParamValueFormats)
{
  TestPlugin p(4);
  p.GetParam(3)->SetupDouble("lin", 0, 0, 4, 0.001);
  OpenAndLoad(p);

  p.PushParamValueToUI(3, 2.0, false);
  p.PushParamValueToUI(3, 2.0, true);
  ASSERT_EQ(p.View().EvaluatedScripts().size(), 2u);
  EXPECT_EQ(p.View().EvaluatedScripts()[0], "SPVFD(3, 0.500000)");
  EXPECT_EQ(p.View().EvaluatedScripts()[1], "SPVFD(3, 2.000000)");

  p.PushParamValueToUI(99, 0.5, false); // no such parameter: nothing to normalize
  EXPECT_EQ(p.View().EvaluatedScripts().size(), 2u);
}

TEST(EditorDelegate, DataMessageSizes)
{
  TestPlugin p(0);
  OpenAndLoad(p);
  p.PushArbitraryMsgToUI(16, 5, "READY");
  p.PushArbitraryMsgToUI(7, 0, nullptr);
  p.PushControlMsgToUI(4, 9, 3, "foo");
  p.PushControlValueToUI(2, 0.25);
  IMidiEvent m;
  m.mStatus = 0x90;
  m.mData1 = 60;
  m.mData2 = 100;
  p.PushMidiEventToUI(m);
  const auto& s = p.View().EvaluatedScripts();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], "SAMFD(16, 9, \"UkVBRFk=\")");
  EXPECT_EQ(s[1], "SAMFD(7, 1, \"\")");
  EXPECT_EQ(s[2], "SCMFD(4, 9, 5, \"Zm9v\")");
  EXPECT_EQ(s[3], "SCVFD(2, 0.250000)");
  EXPECT_EQ(s[4], "SMMFD(144, 60, 100)");
  for (const PageCall& c : p.PageCalls())
  {
    if (c.kind == PageCall::kSAMFD || c.kind == PageCall::kSCMFD)
    {
      EXPECT_TRUE(c.SizeMatches());
    }
  }
}

TEST(EditorDelegate, ScriptsAreCutAtOneMebibyte)
{
  TestPlugin p(0);
  OpenAndLoad(p);
  std::vector<uint8_t> big(900000, 0x5A); // base64 text of 1.2 MB
  p.PushArbitraryMsgToUI(5, static_cast<int>(big.size()), big.data());
  ASSERT_EQ(p.View().EvaluatedScripts().size(), 1u);
  EXPECT_EQ(p.View().EvaluatedScripts()[0].size(), size_t(WebViewEditorDelegate::kMaxScriptLength));
  PageCall c;
  EXPECT_FALSE(DecodePageCall(p.View().EvaluatedScripts()[0], c)); // the page gets an incomplete script

  std::vector<uint8_t> piece(16384, 1);
  p.PushArbitraryMsgToUI(8, static_cast<int>(piece.size()), piece.data());
  ASSERT_TRUE(DecodePageCall(p.View().EvaluatedScripts()[1], c));
  EXPECT_EQ(c.bytes, piece);
}

TEST(EditorDelegate, WindowsClosedEditorDropsPageCalls)
{
  TestPlugin p(2);
  p.PushParamValueToUI(0, 0.5, true);
  EXPECT_EQ(p.View().DroppedScripts(), 1);
  OpenAndLoad(p);
  p.CloseEditorWindow();
  p.PushParamValueToUI(0, 0.5, true);
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  EXPECT_EQ(p.View().DroppedScripts(), 1);
}

TEST(EditorDelegate, WindowsFirstOpenScalesOnce)
{
  headless::SetWindowDpiScale(1.5f);
  TestPlugin p(1);
  int window = 0;
  EXPECT_EQ(p.OpenEditorWindow(&window), &window);
  EXPECT_EQ(p.resizeW, 1200);
  EXPECT_EQ(p.resizeH, 900);
  p.CloseEditorWindow();
  p.resizeW = p.resizeH = -1;
  p.OpenEditorWindow(&window);
  EXPECT_EQ(p.resizeW, -1); // second open skips the DPI step
  EXPECT_EQ(p.View().OpenCount(), 2);
  headless::SetWindowDpiScale(1.0f);

  p.OnParentResized(1000, 700);
  EXPECT_EQ(p.View().GetRect().w, 1000.0f);
  EXPECT_EQ(p.resizeW, -1); // no host resize for a host-driven size
}

TEST(EditorDelegate, KeyHooksByFlavour)
{
  struct Case
  {
    headless::Flavour flavour;
    int vk;
    bool up;
    bool handled;
    int postedSpaceKeys;
  };
  const Case cases[] = {
      {headless::Flavour::kWindows, 32, false, true, 1}, // space down: posted to the host window
      {headless::Flavour::kWindows, 65, false, false, 0},
      {headless::Flavour::kWindows, 32, true, true, 0},
      {headless::Flavour::kWindows, 65, true, true, 0},
      {headless::Flavour::kMacOS, 32, false, false, 0}, // macOS leaves every key to the host
      {headless::Flavour::kMacOS, 65, false, false, 0},
      {headless::Flavour::kMacOS, 32, true, false, 0},
      {headless::Flavour::kMacOS, 65, true, false, 0},
  };
  for (const Case& c : cases)
  {
    const bool mac = c.flavour == headless::Flavour::kMacOS;
    SCOPED_TRACE(std::string(mac ? "macOS" : "Windows") + " key " + std::to_string(c.vk) +
                 (c.up ? " up" : " down"));
    headless::SetFlavour(c.flavour);
    {
      TestPlugin p(1);
      int window = 0;
      p.OpenEditorWindow(&window);
      const IKeyEvent key = MakeKeyEvent(c.vk, c.vk == 32 ? " " : "a", false, false, false);
      const int before = headless::PostedSpaceKeyDowns();
      EXPECT_EQ(c.up ? p.OnKeyReleased(key) : p.OnKeyPressed(key), c.handled);
      EXPECT_EQ(headless::PostedSpaceKeyDowns(), before + c.postedSpaceKeys);
      p.CloseEditorWindow();
    }
    headless::SetFlavour(headless::Flavour::kWindows);
  }
}

TEST(EditorDelegate, MacReplaysHeldScriptsAfterParameterList)
{
  MacScope mac;
  TestPlugin p(2);
  p.GetParam(0)->SetupDouble("a", 0.25, 0, 1, 0.01);
  p.PushParamValueToUI(0, 0.1, true); // before any editor: held
  p.PushArbitraryMsgToUI(3, 3, "abc");
  EXPECT_EQ(p.PendingScriptCount(), 2u);

  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  EXPECT_EQ(p.editorOpened, 0); // macOS waits for JSREADY
  p.View().PostJsReady();
  const auto calls = p.PageCalls();
  ASSERT_GE(calls.size(), 3u + 2u);
  EXPECT_EQ(calls[0].kind, PageCall::kSAMFD);
  EXPECT_EQ(calls[0].msgTag, -1); // the parameter list first
  EXPECT_EQ(calls[1].kind, PageCall::kSPVFD);
  EXPECT_EQ(calls[1].value, 0.1); // then the held scripts, in order
  EXPECT_EQ(calls[2].Text(), "abc");
  EXPECT_EQ(calls[3].kind, PageCall::kSPVFD); // then OnEditorOpened's values
  EXPECT_EQ(calls[3].value, 0.25);
  EXPECT_EQ(p.PendingScriptCount(), 0u);

  // A second JSREADY for the same load replays nothing held.
  p.View().ClearRecords();
  p.View().PostJsReady();
  EXPECT_EQ(p.PageCalls().size(), 3u);

  // After the first load, scripts sent while the editor is closed are dropped.
  p.CloseEditorWindow();
  p.PushParamValueToUI(0, 0.3, true);
  EXPECT_EQ(p.PendingScriptCount(), 0u);
  EXPECT_GE(p.View().DroppedScripts(), 1);
}

TEST(EditorDelegate, MacPendingQueueIsByteBounded)
{
  MacScope mac;
  TestPlugin p(1);
  std::vector<uint8_t> piece(16384, 7);
  for (int i = 0; i < 400; ++i) // about 8.7 MB of scripts
    p.PushArbitraryMsgToUI(i, static_cast<int>(piece.size()), piece.data());
  EXPECT_LE(p.PendingScriptBytes(), WebViewEditorDelegate::kMaxPendingScriptBytes);
  EXPECT_GT(p.PendingScriptCount(), 100u);

  p.OpenEditorWindow(nullptr);
  p.View().PostJsReady();
  const auto calls = p.PageCalls();
  // The newest scripts survive, in order.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 2].msgTag, 399);
}

TEST(EditorDelegate, SizeLimitsAndAllParamsChanged)
{
  TestPlugin p(3);
  int w = 5000, h = 100;
  EXPECT_FALSE(p.ClampEditorSize(w, h));
  EXPECT_EQ(w, 2400);
  EXPECT_EQ(h, 200);
  w = 800;
  h = 600;
  EXPECT_TRUE(p.ClampEditorSize(w, h));

  p.OnAllParamsChanged(kFromRecall);
  ASSERT_EQ(p.calls.size(), 9u); // changedFrom, changed, editorChanged per parameter
  EXPECT_EQ(p.calls[0].what, "changedFrom");
  EXPECT_EQ(p.calls[1].what, "changed");
  EXPECT_EQ(p.calls[2].what, "editorChanged");
  EXPECT_EQ(p.calls[2].source, kFromRecall);
  EXPECT_EQ(p.calls[8].index, 2);
}

TEST(EditorDelegate, AudioThreadOnlyFlagsParameters)
{
  TestPlugin p(3);
  p.GetParam(1)->SetupDouble("b", 0, 0, 10, 0.1);
  OpenAndLoad(p);
  {
    ScopedAudioThreadMark audio;
    p.GetParam(1)->Set(5.0);
    vztest::AllocGuard guard;
    p.PushParamValueToUI(1, 5.0, false);
    p.PushParamValueToUI(1, 5.0, false);
    p.PushArbitraryMsgToUI(3, 3, "abc"); // dropped without formatting
    EXPECT_EQ(guard.allocations(), 0u);
  }
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  EXPECT_EQ(p.DroppedPageCalls(), 1);
  p.GetParam(1)->Set(6.0);
  p.DrainPendingPageCalls();
  ASSERT_EQ(p.View().EvaluatedScripts().size(), 1u); // two flags, one call, the value then current
  EXPECT_EQ(p.View().EvaluatedScripts()[0], "SPVFD(1, 0.600000)");
}

TEST(EditorDelegate, ThrowingPageLoaderStaysInsideTheEditor)
{
  for (const bool mac : {false, true})
  {
    SCOPED_TRACE(mac ? "macOS" : "Windows");
    headless::SetFlavour(mac ? headless::Flavour::kMacOS : headless::Flavour::kWindows);
    {
      TestPlugin p(1);
      int loads = 0;
      p.SetPageLoader(
          [&loads]
          {
            ++loads;
            throw std::runtime_error("page missing");
          });
      EXPECT_NO_THROW(p.OpenEditorWindow(nullptr));
      EXPECT_GE(loads, 1);
      p.CloseEditorWindow();
    }
    headless::SetFlavour(headless::Flavour::kWindows);
  }
}
