// The macOS editor's pending-script queue (the editor delegate with the headless web view in its macOS
// habits):
// - opening loads the page twice (hosting view, then the end of opening)
// - the page gets the parameter list, then the held scripts in the order they were sent, then the editor
//   data; a second JSREADY replays nothing
// - a JSREADY that comes while the page still loads (the bridge's, at DOMContentLoaded) keeps the held
//   scripts for the next one instead of losing them
// - the queue holds at most kMaxPendingScriptBytes: exactly full keeps all, one byte more drops the oldest,
//   a script larger than the whole queue is not held
// - only the UI thread queues or flushes: a script from another thread is handed over and joins the queue,
//   in order, at the next idle drain
// vz-label: threaded
#include "../../TestPlugin.h"
#include "HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace iplug;
using vztest::TestPlugin;

namespace
{
struct MacScope
{
  MacScope() { headless::SetFlavour(headless::Flavour::kMacOS); }
  ~MacScope() { headless::SetFlavour(headless::Flavour::kWindows); }
};

std::string Script(char fill, size_t length)
{
  return std::string(length, fill);
}
} // namespace

TEST(MacEditorQueue, ParameterListThenHeldScriptsThenEditorData)
{
  MacScope mac;
  TestPlugin p(2);
  p.GetParam(0)->SetupDouble("a", 0.25, 0, 1, 0.01);
  int loads = 0;
  p.SetPageLoader(
      [&]
      {
        ++loads;
        p.LoadHtmlString("<html></html>");
      });
  p.PushParamValueToUI(0, 0.1, true); // a host change before any editor: held
  p.PushArbitraryMsgToUI(3, 3, "abc");
  p.PushParamValueToUI(1, 0.7, true);
  ASSERT_EQ(p.PendingScriptCount(), 3u);

  EXPECT_NE(p.OpenEditorWindow(nullptr), nullptr);
  EXPECT_EQ(loads, 2); // once from the new web view, once at the end of opening
  EXPECT_EQ(p.View().LoadedHtml().size(), 2u);
  EXPECT_EQ(p.View().GetRect().w, 800.0f);
  EXPECT_EQ(p.editorOpened, 0); // macOS waits for JSREADY

  // The bridge's JSREADY at DOMContentLoaded: the page is still loading, so
  // nothing reaches it, and the held scripts stay for the next report.
  p.View().PostPageMessage("{\"msg\":\"JSREADY\"}");
  EXPECT_EQ(p.editorOpened, 1);
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  EXPECT_EQ(p.PendingScriptCount(), 3u);

  // The injected JSREADY, 100 ms after the load event.
  p.View().FinishLoad();
  p.View().PostJsReady();
  const auto calls = p.PageCalls();
  ASSERT_EQ(calls.size(), 1u + 3u + 2u);
  EXPECT_EQ(calls[0].kind, PageCall::kSAMFD);
  EXPECT_EQ(calls[0].msgTag, -1); // the parameter list
  EXPECT_EQ(calls[1].kind, PageCall::kSPVFD);
  EXPECT_EQ(calls[1].index, 0);
  EXPECT_EQ(calls[1].value, 0.1);
  EXPECT_EQ(calls[2].Text(), "abc");
  EXPECT_EQ(calls[3].index, 1);
  EXPECT_EQ(calls[3].value, 0.7);
  EXPECT_EQ(calls[4].index, 0); // the editor data: every value as it is now
  EXPECT_EQ(calls[4].value, 0.25);
  EXPECT_EQ(calls[5].index, 1);
  EXPECT_EQ(p.PendingScriptCount(), 0u);

  p.View().ClearRecords();
  p.View().PostJsReady(); // the second report of the same load
  EXPECT_EQ(p.PageCalls().size(), 3u);
  EXPECT_EQ(p.PendingScriptCount(), 0u);
}

TEST(MacEditorQueue, ByteCap)
{
  MacScope mac;
  constexpr size_t kCap = WebViewEditorDelegate::kMaxPendingScriptBytes;
  struct Case
  {
    const char* what;
    std::vector<size_t> sent;
    std::vector<char> kept; // the fill characters of the scripts left, in order
  } cases[] = {
      {"exactly full", {kCap / 2, kCap / 2}, {'a', 'b'}},
      {"one byte over drops the oldest", {kCap / 2, kCap / 2, 1}, {'b', 'c'}},
      {"a full-size script alone", {kCap}, {'a'}},
      {"a script larger than the queue is not held", {10, kCap + 1, 20}, {'a', 'c'}},
      {"a big one pushes out several", {100, 200, 300, kCap - 300}, {'c', 'd'}},
  };
  for (const Case& c : cases)
  {
    TestPlugin p(0);
    char fill = 'a';
    for (size_t length : c.sent)
      p.EvaluateOrQueueScript(Script(fill++, length).c_str());
    EXPECT_LE(p.PendingScriptBytes(), kCap) << c.what;
    ASSERT_EQ(p.PendingScriptCount(), c.kept.size()) << c.what;

    p.OpenEditorWindow(nullptr);
    p.View().FinishLoad();
    p.View().ClearRecords();
    p.View().PostJsReady();
    const auto& scripts = p.View().EvaluatedScripts();
    ASSERT_EQ(scripts.size(), 1u + c.kept.size()) << c.what; // the parameter list, then what was kept
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(scripts[1 + i][0], c.kept[i]) << c.what;
  }
}

TEST(MacEditorQueue, OnlyTheUiThreadQueuesOrFlushes)
{
  MacScope mac;
  TestPlugin p(1);
  p.EvaluateOrQueueScript("first()");
  std::thread other(
      [&]
      {
        p.EvaluateOrQueueScript("second()"); // handed over, not queued from here
        p.PushArbitraryMsgToUI(7, 2, "hi");
        p.FlushQueuedScripts(); // not from this thread
      });
  other.join();
  EXPECT_EQ(p.PendingScriptCount(), 1u);
  EXPECT_EQ(p.View().OffThreadCalls(), 0); // nothing reached the web view from there
  p.EvaluateOrQueueScript("third()");

  p.DrainPendingPageCalls(); // the idle tick on the UI thread
  EXPECT_EQ(p.PendingScriptCount(), 4u);
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();
  p.View().PostJsReady();
  const auto& s = p.View().EvaluatedScripts();
  ASSERT_EQ(s.size(), 5u + 1u); // the parameter list, four held scripts, one value
  EXPECT_EQ(s[1], "first()");
  EXPECT_EQ(s[2], "third()"); // sent on the UI thread before the hand-over was drained
  EXPECT_EQ(s[3], "second()");
  EXPECT_EQ(s[4].rfind("SAMFD(7, ", 0), 0u);
}

TEST(MacEditorQueue, HeldScriptsWaitForAViewThatTakesThem)
{
  MacScope mac;
  TestPlugin p(1);
  p.EvaluateOrQueueScript("held()");
  // The page reports ready while no web view exists (the editor was closed
  // during the first load): nothing is lost.
  p.OpenEditorWindow(nullptr);
  p.CloseEditorWindow();
  p.View().PostPageMessage("{\"msg\":\"JSREADY\"}");
  EXPECT_EQ(p.PendingScriptCount(), 1u);
  // The page is ready from now on: later scripts go to the web view (and
  // are dropped while it is closed); the held one waits for the next report.
  p.EvaluateOrQueueScript("later()");
  EXPECT_EQ(p.PendingScriptCount(), 1u);
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();
  p.View().PostJsReady();
  const auto& s = p.View().EvaluatedScripts();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[1], "held()");
  EXPECT_EQ(p.PendingScriptCount(), 0u);
}
