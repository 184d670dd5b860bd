// The recording web view counts and ignores calls made off its UI thread.
// Page calls from another thread are handed over without touching the web view; the next tick sends them.
// A host thread sending data and an audio thread flagging parameters while the UI thread ticks:
// the data arrives in order, the final value arrives, the web view is never called off its thread.
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace iplug;
using vztest::TestPlugin;

namespace
{
class OwnerView : public IWebView
{
};

void OpenAndLoad(TestPlugin& p)
{
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();
}
} // namespace

TEST(PageCallHandOff, WebViewIgnoresOffThreadCalls)
{
  OwnerView view;
  IWebViewImpl& impl = *view.GetWebViewImpl();
  view.OpenWebView(nullptr, 0, 0, 10, 10);
  std::thread([&] { view.EvaluateJavaScript("fromAudio()"); }).join();
  EXPECT_EQ(impl.OffThreadCalls(), 1);
  EXPECT_TRUE(impl.EvaluatedScripts().empty());
}

TEST(PageCallHandOff, OtherThreadsHandScriptsOver)
{
  TestPlugin p(2);
  OpenAndLoad(p);
  std::thread worker(
      [&]
      {
        p.PushArbitraryMsgToUI(1, 1, "a");
        p.PushArbitraryMsgToUI(2, 1, "b");
        p.PushParamValueToUI(0, 0.75, true);
      });
  worker.join();
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  EXPECT_EQ(p.View().OffThreadCalls(), 0); // the web view was never called off its thread
  p.StartIdleTimer();
  headless::PumpTimers(50);
  const auto calls = p.PageCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].msgTag, 1);
  EXPECT_EQ(calls[1].msgTag, 2);
  EXPECT_EQ(calls[2].value, 0.75);
}

TEST(PageCallHandOff, ConcurrentSendersWhileTicking)
{
  vztest::TestPlugin p(4);
  for (int i = 0; i < 4; ++i)
    p.GetParam(i)->SetupDouble("p", 0, 0, 1000, 1);
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();

  constexpr int kMessages = 2000;
  std::atomic<bool> done{false};
  std::thread host(
      [&]
      {
        for (int i = 0; i < kMessages; ++i)
        {
          const uint32_t v = static_cast<uint32_t>(i);
          p.PushArbitraryMsgToUI(7, 4, &v);
        }
      });
  std::thread audio(
      [&]
      {
        ScopedAudioThreadMark mark;
        for (int i = 0; i <= 1000; ++i)
        {
          p.GetParam(i % 4)->Set(i);
          p.PushParamValueToUI(i % 4, i, false);
          p.EnqueueParamForUI(i % 4, i, false); // the parameter ring's one producer
        }
        done.store(true);
      });
  // The UI thread keeps ticking while the others send.
  p.StartIdleTimer();
  while (!done.load())
    headless::PumpTimers(50);
  host.join();
  audio.join();
  headless::PumpTimers(50);

  int next = 0;
  for (const PageCall& c : p.PageCalls())
  {
    if (c.kind == PageCall::kSAMFD)
    {
      ASSERT_EQ(c.bytes.size(), 4u);
      uint32_t v;
      std::memcpy(&v, c.bytes.data(), 4);
      ASSERT_EQ(v, static_cast<uint32_t>(next)) << "hand-off reordered";
      ++next;
    }
  }
  EXPECT_EQ(next + p.DroppedPageCalls(), kMessages);
  EXPECT_EQ(p.View().OffThreadCalls(), 0);
  // The final value flagged by the audio thread reached the page.
  bool sawFinal = false;
  for (const PageCall& c : p.PageCalls())
    sawFinal = sawFinal || (c.kind == PageCall::kSPVFD && c.index == 0 && c.value == 1.0);
  EXPECT_TRUE(sawFinal); // parameter 0 ended at 1000 of 0..1000
}
