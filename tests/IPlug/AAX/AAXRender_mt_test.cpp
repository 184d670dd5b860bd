// The AAX binding with the host's threads at once, under ThreadSanitizer:
// the render thread renders the product while the host's parameter thread
// sends updates, generates coefficients and reads the chunk, and its timer
// thread wakes the layer; the UI thread (this one) runs the idle timer.
// Every block stays finite and every call succeeds.
#include "AAXProductHost.h"
#include "HeadlessPlatform.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace aaxtest;

TEST(AAXThreads, RenderWhileTheHostUpdatesReadsAndWakes)
{
  ProductHost host;
  RenderContext render(*host.effect, 256);
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < 256; ++i)
      render.in[c][i] = static_cast<float>(0.3 * std::sin(0.05 * double(i) * double(c + 1)));

  std::atomic<bool> done{false};
  std::atomic<int> badBlocks{0};
  std::atomic<int> failedCalls{0};
  std::thread audio(
      [&]
      {
        for (int block = 0; block < 300; ++block)
        {
          render.Render(256);
          for (const auto& channel : render.out)
            for (size_t i = 0; i < 256; ++i)
              if (!std::isfinite(channel[i]))
              {
                ++badBlocks;
                break;
              }
        }
        done = true;
      });
  std::thread parameters(
      [&]
      {
        int i = 0;
        while (!done)
        {
          const int index = (i * 7) % kParamCount;
          const double normalized = ((i * 37) % 101) / 100.0;
          failedCalls +=
              host.effect->UpdateParameterNormalizedValue(std::to_string(index + 1).c_str(), normalized,
                                                          AAX_eUpdateSource_Parameter) != AAX_SUCCESS;
          failedCalls += host.effect->UpdateParameterNormalizedValue(
                             "", (i % 9 == 0) ? 1.0 : 0.0, AAX_eUpdateSource_Parameter) != AAX_SUCCESS;
          failedCalls += host.effect->GenerateCoefficients() != AAX_SUCCESS;
          if (i % 16 == 0)
          {
            uint32_t size = 0;
            failedCalls += host.effect->GetChunkSize(0x7A45385A, &size) != AAX_SUCCESS;
            ChunkRecord record(size + 4096);
            failedCalls += host.effect->GetChunk(0x7A45385A, record.Get()) != AAX_SUCCESS;
          }
          ++i;
        }
      });
  std::thread timer(
      [&]
      {
        while (!done)
        {
          failedCalls += host.effect->TimerWakeup() != AAX_SUCCESS;
          std::this_thread::yield();
        }
      });
  while (!done)
  {
    iplug::headless::PumpTimers(50);
    std::this_thread::yield();
  }
  audio.join();
  parameters.join();
  timer.join();
  EXPECT_EQ(badBlocks.load(), 0);
  EXPECT_EQ(failedCalls.load(), 0);
}
