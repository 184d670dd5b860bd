// Three threads as a real host has them: the audio thread processes blocks while a host thread sets
// parameters and flips the bypass and offline flags, and the UI thread pumps the idle tick; no data race,
// every piece of every block either rendered or bypassed (the counts add up exactly), clean output.
#include "RenderCheck.h"
#include "ToyPlug.h"

#include "HeadlessPlatform.h"
#include "IWebViewImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace iplug;

TEST(HeadlessThreads, HostAndUiWhileProcessing)
{
  headless::SetTimerMode(headless::TimerMode::kPump);
  vztest::ToyPlug p;
  constexpr int kBlockLength = 64;
  ASSERT_TRUE(p.Prepare(48000, kBlockLength));
  p.OpenEditor(nullptr);
  p.FinishPageLoad();

  constexpr int kBlocks = 3000;
  std::atomic<bool> done{false};
  vztest::RenderStats stats;
  int64_t pieces = 0; // what the audio thread asked for, in pieces of the block length

  std::thread audio(
      [&]
      {
        std::vector<float> l(200, 0.25f), r(200, -0.25f), o0(200), o1(200);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {o0.data(), o1.data()};
        for (int b = 0; b < kBlocks; ++b)
        {
          const int n = 1 + (b * 37) % 200;
          p.ProcessBlock(in, 2, out, 2, n);
          pieces += (n + kBlockLength - 1) / kBlockLength;
          vztest::Accumulate(stats, vztest::CheckRender(o0.data(), size_t(n)));
        }
        done = true;
      });
  std::thread host(
      [&]
      {
        int i = 0;
        while (!done)
        {
          p.SetParamFromHost(vztest::ToyPlug::kGain, (i % 100) / 100.0);
          p.SetBypassed(i % 7 == 0);
          p.SetRenderingOffline(i % 3 == 0);
          ++i;
        }
        p.SetBypassed(false);
      });
  while (!done)
    p.PumpIdle(); // this thread created the editor: it plays the UI thread
  audio.join();
  host.join();
  p.PumpIdle();

  EXPECT_TRUE(stats.clean());
  EXPECT_EQ(p.RenderedPieces() + p.BypassedPieces(), pieces);
  EXPECT_EQ(p.WebView().OffThreadCalls(), 0);
}
