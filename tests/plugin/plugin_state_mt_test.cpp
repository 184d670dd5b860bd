// Three threads at once: the audio thread renders, the UI thread runs idle ticks and page messages (presets
// saved, loaded, listed and deleted; headphones, speakers and preferences chosen), and the host's thread
// saves and loads state (ReadState + AfterStateLoaded): the output stays finite, every call returns, and
// under ThreadSanitizer nothing is shared unguarded. The preset scan thread runs beside them; the plug-in is
// destroyed while it may still be listing. A host thread restoring while the audio thread automates "Room
// Size" with its blocks: both write the room geometry, each as a whole (ThreadSanitizer), and the geometry
// ends as the final values give it.
#include "AudioThreadMark.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace
{
// The audio thread of these tests: blocks of 256 frames of a constant input,
// at least minBlocks of them and until the host thread has loaded minLoads
// states (a slow thread start, Wine's say, must not let the audio finish
// before the host ran at all); before(b) runs before block b and
// after(outL, outR) after it. Sets `done` at the end.
template <class Before, class After>
std::thread StartAudio(VirizuZividiz2& plug, int minBlocks, const std::atomic<int>& loads, int minLoads,
                       std::atomic<bool>& done, Before before, After after)
{
  return std::thread(
      [&plug, minBlocks, &loads, minLoads, &done, before, after]()
      {
        std::vector<double> inL(256, 0.1), inR(256, -0.1), outL(256), outR(256);
        double* in[2] = {inL.data(), inR.data()};
        double* out[2] = {outL.data(), outR.data()};
        for (int b = 0; b < minBlocks || loads.load() < minLoads; ++b)
        {
          before(b);
          plug.ProcessBlock(in, 2, out, 2, 256);
          after(outL, outR);
        }
        done.store(true);
      });
}
} // namespace

TEST(PluginStateThreads, RenderIdleMessagesAndStateLoads)
{
  vztest::SandboxFolder box;
  iplug::SetPluginDataFolderOverride(box.path());
  {
    auto plug = vztest::MakePlugin(48000.0, 256);
    plug->OpenEditor();
    plug->FinishPageLoad();
    iplug::StateChunk saved;
    ASSERT_TRUE(plug->SaveState(saved));

    std::atomic<bool> done{false};
    std::atomic<int> dirtyBlocks{0};
    std::atomic<int> loads{0};
    std::thread audio = StartAudio(
        *plug, 600, loads, 4, done, [](int) {},
        [&dirtyBlocks](const std::vector<double>& outL, const std::vector<double>& outR)
        {
          const auto stats = vztest::CheckBoth(outL, outR);
          if (!stats.clean() || stats.peak > 100.0)
            dirtyBlocks.fetch_add(1);
        });

    std::thread host(
        [&]()
        {
          std::mt19937 rng(5);
          while (!done.load())
          {
            iplug::StateChunk chunk;
            if (rng() % 2)
              plug->SaveState(chunk);
            else
              chunk.Append(saved.Get(), saved.GetSize());
            if (rng() % 5 == 0)
              chunk.SetSize(chunk.GetSize() / 2); // a cut chunk: the failure path
            plug->LoadState(chunk);
            loads.fetch_add(1);
          }
        });

    std::mt19937 rng(9);
    int step = 0;
    while (!done.load())
    {
      const std::string name = "P" + std::to_string(rng() % 4);
      switch (step++ % 10)
      {
      case 0:
        vztest::PostTagged(*plug, kSaveRoomPreset, name);
        break;
      case 1:
        vztest::PostTagged(*plug, kLoadRoomPreset, name);
        break;
      case 2:
        vztest::PostTagged(*plug, kDeleteRoomPreset, name);
        break;
      case 3:
        vztest::PostTagged(*plug, kRoomPresetsList, "");
        break;
      case 4:
        vztest::PostTagged(*plug, kSelectHeadphone, std::to_string(int(rng() % 20) - 1));
        break;
      case 5:
        vztest::PostTagged(*plug, kSelectSpeaker, std::to_string(int(rng() % 21) - 1));
        break;
      case 6:
        vztest::PostTagged(*plug, kSetDefaultRoomPreset, name);
        vztest::PostTagged(*plug, kUpdatePreferences, "{\"dark\":\"" + std::to_string(rng() % 3) + "\"}");
        break;
      case 7:
        vztest::PostTagged(*plug, kUIReady, "READY");
        break;
      default:
        plug->PumpIdle();
        break;
      }
    }
    audio.join();
    host.join();
    plug->PumpIdle();
    EXPECT_EQ(dirtyBlocks.load(), 0);
    EXPECT_GT(loads.load(), 0);
    // A last refresh may have started a scan: the destructor stops it.
    vztest::PostTagged(*plug, kSaveRoomPreset, "Last");
  }
  iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
}

TEST(PluginStateThreads, RestoreWhileTheAudioThreadAutomatesRoomSize)
{
  auto plug = vztest::MakePlugin(48000.0, 256);
  vztest::HostSet(*plug, kListenerPosition, 70.0);
  vztest::HostSet(*plug, kSpeakerDistanceFromWall, 30.0);
  iplug::StateChunk saved;
  ASSERT_TRUE(plug->SaveState(saved));

  std::atomic<bool> done{false};
  std::atomic<int> loads{0};
  // As a VST3 host delivers automation: the value with the block, its hook
  // on the audio thread, then the block.
  std::thread audio = StartAudio(
      *plug, 200, loads, 10, done,
      [&plug](int b)
      {
        iplug::ScopedAudioThreadMark audioThread;
        plug->SetParamFromHost(kRoomSize, (b % 3) / 2.0);
      },
      [](const std::vector<double>&, const std::vector<double>&) {});
  std::thread host(
      [&]()
      {
        while (!done.load())
        {
          plug->LoadState(saved);
          loads.fetch_add(1);
        }
      });
  audio.join();
  host.join();

  // Whoever came last, the geometry is the one the final values give.
  const double depth = plug->SimpleRoom().roomDepth();
  double spkMax, spkDst, lstMin, lstMax, lstDst;
  plug->RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  EXPECT_DOUBLE_EQ(spkMax, depth * 0.4);
  EXPECT_DOUBLE_EQ(spkDst, 1.0 + (spkMax - 1.0) * 0.3);
  EXPECT_DOUBLE_EQ(lstMax, depth * 0.5);
  EXPECT_DOUBLE_EQ(lstDst, lstMin + (lstMax - lstMin) * 0.7);
  EXPECT_GT(loads.load(), 0);
}

// The plug-in is destroyed while its scan lists a large preset folder: the
// destructor stops and joins the scan first, and nothing is published into a
// plug-in that is going away.
TEST(PluginStateThreads, DestroyedDuringLongListing)
{
  vztest::SandboxFolder box;
  iplug::SetPluginDataFolderOverride(box.path());
  vztest::MakeFolder(box / "RoomPresets");
  for (int i = 0; i < 2000; ++i)
    vztest::WriteText(box / ("RoomPresets/p" + std::to_string(i) + ".json"), "{}");
  for (int round = 0; round < 5; ++round)
  {
    auto plug = vztest::MakePlugin(48000.0, 256);
    plug->OpenEditor();
    plug->FinishPageLoad(); // the data set starts a scan
    if (round % 2)
      vztest::PostTagged(*plug, kSaveRoomPreset, "x" + std::to_string(round)); // and asks for a rescan
    plug.reset();
  }
  iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
}
