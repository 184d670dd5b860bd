// The recording web view counts and ignores calls made off its UI thread.
// Page calls from another thread are handed over without touching the web view; the next tick sends them.
// A host thread sending data and an audio thread flagging parameters while the UI thread ticks:
// the data arrives in order, the final value arrives, the web view is never called off its thread.
// Handing over more than the 8 MiB cap between two ticks: the calls that fit arrive whole and in order,
// each one beyond the cap is dropped and counted, and the next tick frees the room again.
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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

TEST(PageCallHandOff, CapBoundsWhatWaitsForTheTick)
{
  TestPlugin p(1);
  OpenAndLoad(p);
  // Each call is one SAMFD script of about 22 KB carrying its number; 500 of
  // them (about 11 MB) pass the cap.
  constexpr int kCalls = 500;
  std::vector<uint8_t> piece(16384, 0x33);
  auto send = [&](int first, int count)
  {
    std::thread(
        [&, first, count]
        {
          for (int i = first; i < first + count; ++i)
          {
            std::memcpy(piece.data(), &i, sizeof i);
            p.PushArbitraryMsgToUI(9, static_cast<int>(piece.size()), piece.data());
          }
        })
        .join();
  };
  send(0, kCalls);
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());
  p.DrainPendingPageCalls();

  const auto& scripts = p.View().EvaluatedScripts();
  const int kept = static_cast<int>(scripts.size());
  ASSERT_GT(kept, 0);
  const int64_t length = static_cast<int64_t>(scripts[0].size());
  const int64_t cap = WebViewEditorDelegate::kMaxHandOffBytes;
  EXPECT_LE(kept * length, cap);              // bounded: never more than the cap waits
  EXPECT_GT((kept + 1) * (length + 64), cap); // and the cap is what stopped it (64: node overhead)
  EXPECT_EQ(p.DroppedPageCalls(), kCalls - kept);
  // The earliest calls are the ones kept, whole and in order.
  const auto calls = p.PageCalls();
  ASSERT_EQ(static_cast<int>(calls.size()), kept);
  for (int i = 0; i < kept; ++i)
  {
    ASSERT_EQ(calls[i].bytes.size(), piece.size());
    int n;
    std::memcpy(&n, calls[i].bytes.data(), sizeof n);
    ASSERT_EQ(n, i);
  }

  // The tick gave the room back: a full cap's worth is accepted again.
  p.View().ClearRecords();
  send(kCalls, kept);
  p.DrainPendingPageCalls();
  EXPECT_EQ(static_cast<int>(p.View().EvaluatedScripts().size()), kept);
  EXPECT_EQ(p.DroppedPageCalls(), kCalls - kept);
}
