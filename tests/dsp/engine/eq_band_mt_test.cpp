// Equaliser bands under threads (run under ThreadSanitizer):
// - setters and magnitudeAt on one thread while the chain processes on
//   another: no data race, no deadlock, clean audio
// - two chains (two plug-in instances) processing on two threads while a
//   third thread redesigns bands of both
#include "EqBandChain.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
void Render(EqBandChain& c, std::atomic<bool>& stop, vztest::RenderStats& stats, int maxBlocks)
{
  std::vector<double> l(256), r(256);
  double* ch[2] = {l.data(), r.data()};
  int n = 0;
  for (int block = 0; block < maxBlocks && !stop.load(); ++block)
  {
    for (int i = 0; i < 256; ++i)
    {
      l[i] = 0.5 * std::sin(0.01 * (n + i));
      r[i] = 0.5 * std::cos(0.013 * (n + i));
    }
    n += 256;
    c.process(ch, 256);
    vztest::Accumulate(stats, vztest::CheckRender(l.data(), l.size()));
    vztest::Accumulate(stats, vztest::CheckRender(r.data(), r.size()));
  }
}

void Change(EqBandChain& c, int i)
{
  eqBand& b = c.band(i % c.size());
  b.setEnabled(i % 5 != 0);
  b.setShape(i % 3 == 0 ? kEqBellButter : (i % 3 == 1 ? kEqBell : kEqTilt));
  b.setFrequency(50 + (i * 97) % 15000);
  b.setQ(0.3 + (i % 30) * 0.2);
  b.setGain(double(i % 25) - 12);
  (void)b.magnitudeAt(20.0 + (i % 100) * 150);
}
} // namespace

TEST(EqBandThreads, SettersWhileProcessing)
{
  EqBandChain chain(10);
  chain.setSampleRate(48000);
  chain.setChannelCount(2);
  std::atomic<bool> stop{false};
  vztest::RenderStats stats;
  std::thread audio([&] { Render(chain, stop, stats, 100000); });
  for (int i = 0; i < 1500; ++i)
    Change(chain, i);
  stop = true;
  audio.join();
  EXPECT_TRUE(stats.clean());
}

TEST(EqBandThreads, TwoInstancesShareTheRedesignLock)
{
  EqBandChain a(10), b(12);
  for (EqBandChain* c : {&a, &b})
  {
    c->setSampleRate(44100);
    c->setChannelCount(2);
  }
  std::atomic<bool> stop{false};
  vztest::RenderStats sa, sb;
  std::thread ta([&] { Render(a, stop, sa, 100000); });
  std::thread tb([&] { Render(b, stop, sb, 100000); });
  for (int i = 0; i < 1000; ++i)
  {
    Change(a, i);
    Change(b, i + 7);
  }
  stop = true;
  ta.join();
  tb.join();
  EXPECT_TRUE(sa.clean());
  EXPECT_TRUE(sb.clean());
}
