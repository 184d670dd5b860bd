// A UI thread changing room size, distances, ambience and clearing while the
// audio thread processes: no data race (run under ThreadSanitizer), clean
// output throughout, and the last settings reach the audio objects at the
// first block after the UI thread stops.
#include "SimpleRoomSimulator.h"

#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

TEST(SimpleRoomSimulatorThreads, SettersWhileProcessing)
{
  SimpleRoomSimulator sim;
  sim.setSampleRate(48000);
  sim.setRoomWidth(500);
  sim.setRoomDepth(400);
  sim.setListenerDistance(200);
  sim.setSpeakerDistance(100);
  sim.setLowCutFrequency(20);
  sim.setAmbience(0.5);

  std::atomic<bool> audioDone{false};
  std::atomic<int> uiRounds{0};
  vztest::RenderStats total;

  std::thread audio(
      [&]
      {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> dist(-0.5, 0.5);
        std::vector<double> left(64), right(64);
        double* channels[2] = {left.data(), right.data()};
        // Enough blocks for the UI thread to get through many rounds meanwhile.
        for (int b = 0; b < 3000 || (b < 200000 && uiRounds.load() < 50); ++b)
        {
          for (int k = 0; k < 64; ++k)
          {
            left[k] = dist(rng);
            right[k] = dist(rng);
          }
          sim.process(channels, 64);
          vztest::Accumulate(total, vztest::CheckRender(left.data(), 64));
          vztest::Accumulate(total, vztest::CheckRender(right.data(), 64));
        }
        audioDone.store(true);
      });

  std::thread ui(
      [&]
      {
        const int32_t sizes[3][2] = {{400, 500}, {500, 600}, {600, 700}};
        int round = 0;
        while (!audioDone.load())
        {
          const auto& s = sizes[round % 3];
          sim.setRoomWidth(s[0]);
          sim.setRoomDepth(s[1]);
          sim.setListenerDistance(150 + round % 100);
          sim.setSpeakerDistance(20 + round % 50);
          sim.setAmbience((round % 11) / 20.0);
          if (round % 7 == 0)
            sim.clear();
          // The getters answer at once with what was just set.
          EXPECT_EQ(sim.roomWidth(), s[0]);
          (void)sim.speakerSideDistance();
          ++round;
          uiRounds.store(round);
        }
        // The last word: a 700 x 600 cm room.
        sim.setRoomWidth(700);
        sim.setRoomDepth(600);
        sim.setListenerDistance(300);
        sim.setSpeakerDistance(60);
        sim.setAmbience(0.1);
      });

  audio.join();
  ui.join();
  EXPECT_TRUE(total.clean()) << "nan " << total.nan << " inf " << total.inf << " sub " << total.subnormal;
  EXPECT_GT(uiRounds.load(), 0);

  std::vector<double> left(64, 0.0), right(64, 0.0);
  double* channels[2] = {left.data(), right.data()};
  sim.process(channels, 64);
  EXPECT_EQ(sim.network().leftLine(1).delaySamples, 1959); // 7 m wide at 48 kHz
  EXPECT_EQ(sim.bassShelf().getParams()[2], sim.bassShelfGainDb());
  EXPECT_EQ(sim.sideShelf().getParams()[2], sim.sideShelfGainDb());
}
