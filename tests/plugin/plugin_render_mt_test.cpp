// An audio thread renders blocks while the UI thread changes parameters, selects headphones and speakers
// through the page's messages and runs idle ticks: the output stays finite, every speaker choice is applied,
// and the threads share nothing unguarded (run under ThreadSanitizer). Page sends that start on another
// thread (a headphone applied by a reset on the host's thread, room geometry after a "Room Size" change
// there) never touch the web view there: the idle tick delivers them on the UI thread.
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"
#include "MessageTags.h"
#include "PluginTestHelpers.h"
#include "RenderJob.h"
#include "SpeakerTable.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

TEST(PluginRenderThreads, RenderWhileTheUiChangesEverything)
{
  auto plug = vztest::MakePlugin(48000.0, 256);
  plug->OpenEditor();
  std::atomic<bool> done{false};
  std::atomic<int> dirtyBlocks{0};

  std::thread audio(
      [&]()
      {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> dist(-0.5, 0.5);
        std::vector<double> inL(256), inR(256), outL(256), outR(256);
        double* in[2] = {inL.data(), inR.data()};
        double* out[2] = {outL.data(), outR.data()};
        for (int b = 0; b < 1500; ++b)
        {
          for (int i = 0; i < 256; ++i)
          {
            inL[size_t(i)] = dist(rng);
            inR[size_t(i)] = dist(rng);
          }
          plug->ProcessBlock(in, 2, out, 2, 256);
          const auto stats = vztest::CheckBoth(outL, outR);
          if (!stats.clean() || stats.peak > 1e4)
          {
            dirtyBlocks.fetch_add(1);
            std::fprintf(stderr, "block %d: %zu NaN %zu Inf %zu subnormal, peak %g\n", b, stats.nan,
                         stats.inf, stats.subnormal, stats.peak);
          }
        }
        done.store(true);
      });

  std::mt19937 rng(11);
  const int headphones = gHeadphoneModels.Size();
  int step = 0;
  while (!done.load())
  {
    switch (step++ % 8)
    {
    case 0:
      plug->SelectHeadphone(int(rng() % unsigned(headphones + 1)) - 1);
      break;
    case 1:
      vzrender::PostTaggedPageMessage(*plug, kSelectSpeaker, std::to_string(int(rng() % 21) - 1));
      break;
    case 2:
      plug->SetParamNormalized(int(rng() % 50), double(rng() % 1000) / 999.0);
      break;
    case 3:
      plug->SetParamNormalized(kHeadphoneCorrectionAmount, double(rng() % 101) / 100.0);
      break;
    case 4:
      plug->SetParamNormalized(kRoomSimulationType, double(rng() % 2));
      plug->SetParamNormalized(kRoomSize, double(rng() % 3) / 2.0);
      break;
    case 5:
      plug->SetParamNormalized(kSpeakerDistanceFromWall + int(rng() % 2), double(rng() % 101) / 100.0);
      plug->SetParamNormalized(kRoomAmbience, double(rng() % 101) / 100.0);
      break;
    case 6:
      plug->SetParamNormalized(kEnableRoomSimulation, double(rng() % 4 != 0));
      plug->SetParamNormalized(kHeadphoneGain, double(rng() % 101) / 100.0);
      break;
    default:
      plug->PumpIdle();
      break;
    }
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_EQ(dirtyBlocks.load(), 0);
  EXPECT_GT(step, 8);

  // The last speaker choice reaches the audio thread with the next block.
  vzrender::PostTaggedPageMessage(*plug, kSelectSpeaker, "4");
  std::vector<double> sig(256, 0.0), outL, outR;
  vztest::RenderSignal(*plug, sig, sig, outL, outR, 256);
  EXPECT_NEAR(plug->SpeakerGain(), std::exp(gSpeakerModels[4].preamp * VirizuZividiz2::kDbToNeper), 1e-12);
  plug->CloseEditor();
}

TEST(PluginRenderThreads, SendsFromOtherThreadsArriveAtIdle)
{
  auto plug = vztest::MakePlugin(48000.0, 256);
  plug->OpenEditor();
  auto& view = plug->WebView();
  view.ClearRecords();
  const int index = gHeadphoneModels.FindByFullName("Sennheiser HD 600");
  std::thread host(
      [&]()
      {
        plug->SelectHeadphone(index);
        vztest::HostSet(*plug, kRoomSize, 2);
      });
  host.join();
  EXPECT_TRUE(view.EvaluatedScripts().empty());
  EXPECT_EQ(view.OffThreadCalls(), 0);
  EXPECT_EQ(plug->SelectedHeadphone(), "Sennheiser HD 600");

  plug->PumpIdle();
  int curves = 0, pictures = 0, rooms = 0;
  std::map<int, int> values; // parameter index -> values pushed to the page
  for (const auto& c : iplug::DecodePageCalls(view.EvaluatedScripts()))
  {
    if (c.kind == iplug::PageCall::kSPVFD)
      ++values[c.index];
    if (c.kind != iplug::PageCall::kSAMFD)
      continue;
    curves += c.msgTag == kHeadphoneResponse;
    pictures += c.msgTag == kHeadphoneImage;
    if (c.msgTag == kRoomSimData)
    {
      ++rooms;
      EXPECT_NE(c.Text().find("\"width\":600"), std::string::npos) << c.Text();
    }
    if (c.msgTag == kHeadphoneImage)
    {
      EXPECT_EQ(c.Text().rfind("data:image/png;base64,", 0), 0u);
    }
  }
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(rooms, 1);
  // The selection pushes every parameter once; the host's "Room Size"
  // change pushes that one again.
  std::map<int, int> expected = vztest::EveryParamOnce();
  expected[kRoomSize] = 2;
  EXPECT_EQ(values, expected);
  plug->CloseEditor();
}

// A band the host keeps moving on its own thread while the idle ticks send
// the curve: once it stops, the next tick leaves the page with the curve
// that plays, never one a move made during a send left behind.
TEST(PluginRenderThreads, TheLastBandMoveReachesTheChart)
{
  auto plug = vztest::MakePlugin(48000.0, 256);
  // With its page loaded the editor serves a pending curve at every tick,
  // so each round does not depend on how many ticks the UI thread gets
  // while the host moves the band.
  plug->OpenEditor();
  plug->FinishPageLoad();
  vztest::HostSet(*plug, EqParamIndex(0, kEqOnOff), 1.0);
  plug->PumpIdle();
  auto& view = plug->WebView();
  for (int round = 0; round < 8; ++round)
  {
    SCOPED_TRACE(round);
    view.ClearRecords();
    std::atomic<bool> done{false};
    std::thread host(
        [&]()
        {
          for (int i = 0; i < 200; ++i)
            vztest::HostSet(*plug, EqParamIndex(0, kEqGain), (i + round) % 30 - 15);
          done.store(true);
        });
    while (!done.load())
      plug->PumpIdle();
    host.join();
    plug->PumpIdle();
    std::string last;
    for (const auto& c : iplug::DecodePageCalls(view.EvaluatedScripts()))
      if (c.kind == iplug::PageCall::kSAMFD && c.msgTag == kHeadphoneResponse)
        last = c.Text();
    ASSERT_FALSE(last.empty());
    nlohmann::json curve;
    ASSERT_EQ(nlohmann::json::parse(last), plug->MakeHeadphoneResponse(curve));
  }
  plug->CloseEditor();
}
