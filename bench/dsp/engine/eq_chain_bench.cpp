// Equaliser chain speed, stereo at 48 kHz in 512-frame blocks.
//  BM_PlainBiquadBaseline/<n>   n plain RBJ sections per channel, one loop per
//                               section and channel: the floor to compare with
//  BM_ChainSteady/<n>           n enabled bands (bells and shelves), glides finished
//  BM_ChainGliding/<n>          the same while every band glides all the time
//  BM_ChainUnderBandChanges/10/0  block times while another thread changes band
//                               frequency, Q, gain and shape in a loop: max_us is
//                               the worst block, mean_us the average
//  BM_ChainUnderBandChanges/10/1  the same changes made between blocks on the
//                               audio thread (no lock waits): the reference
//  BM_WorstCaseBellButter8/<rate> the worst a user can reach: ten "Bell Butter"
//                               bands at Q 8 (order 8), stereo, every band gliding
//                               without pause; "xRealTime" is the real-time factor
//  BM_SingleBandSteady/<shape>/<q>  one band through eqBand::process, glides
//                               finished: Bell (one section), Bell Butter at Q 8
// "ns/frame" is per stereo frame. Goal: the steady 10-band chain at <= 25 ns/frame.
#include "EqBandChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr int kRate = 48000;

std::vector<double> Noise(int n, unsigned seed)
{
  std::vector<double> v(n);
  for (auto& x : v)
  {
    seed = seed * 1664525u + 1013904223u;
    x = (double(seed >> 8) / double(1u << 24)) * 2 - 1;
  }
  return v;
}

// Stereo at kRate with a headphone-correction-like setting: shelves at the
// ends, bells between.
void Configure(EqBandChain& chain)
{
  chain.setSampleRate(kRate);
  chain.setChannelCount(2);
  for (int b = 0; b < chain.size(); ++b)
  {
    eqBand& band = chain.band(b);
    band.setEnabled(true);
    band.setShape(b == 0 ? kEqLSReso : (b == chain.size() - 1 ? kEqHSReso : kEqBell));
    band.setFrequency(int(30 * std::pow(1.9, b)));
    band.setQ(0.7 + 0.3 * (b % 4));
    band.setGain(((b * 7) % 13) - 6.0);
  }
}

void SetFrameCounter(benchmark::State& state)
{
  state.counters["ns/frame"] = benchmark::Counter(double(state.iterations() * kBlock),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["xRealTime"] =
      benchmark::Counter(double(state.iterations() * kBlock) / kRate, benchmark::Counter::kIsRate);
}

void WarmUp(EqBandChain& chain, std::vector<double>& l, std::vector<double>& r)
{
  double* ch[2] = {l.data(), r.data()};
  for (int i = 0; i < kRate / kBlock / 4 + 2; ++i) // longer than a glide (0.1 s)
    chain.process(ch, kBlock);
}
} // namespace

static void BM_PlainBiquadBaseline(benchmark::State& state)
{
  const int n = int(state.range(0));
  std::vector<Dsp::RBJ::RBJbase> s(n);
  std::vector<Dsp::DirectFormII::State<1>> st(2 * n);
  for (int i = 0; i < n; ++i)
    s[i].setupBandShelf(kRate, 30 * std::pow(1.9, i), 3, 1);
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  for (auto _ : state)
  {
    for (int i = 0; i < n; ++i)
    {
      Dsp::DirectFormII::processBlock(l.data(), kBlock, s[i].stages(), 1, st[2 * i]);
      Dsp::DirectFormII::processBlock(r.data(), kBlock, s[i].stages(), 1, st[2 * i + 1]);
    }
    benchmark::ClobberMemory();
  }
  SetFrameCounter(state);
}
BENCHMARK(BM_PlainBiquadBaseline)->Arg(10)->Arg(12);

static void BM_ChainSteady(benchmark::State& state)
{
  EqBandChain chain(int(state.range(0)));
  Configure(chain);
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  WarmUp(chain, l, r);
  double* ch[2] = {l.data(), r.data()};
  for (auto _ : state)
  {
    chain.process(ch, kBlock);
    benchmark::ClobberMemory();
  }
  SetFrameCounter(state);
}
BENCHMARK(BM_ChainSteady)->Arg(10)->Arg(12);

static void BM_ChainGliding(benchmark::State& state)
{
  EqBandChain chain(int(state.range(0)));
  Configure(chain);
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  WarmUp(chain, l, r);
  double* ch[2] = {l.data(), r.data()};
  bool flip = false;
  int blocks = 0;
  for (auto _ : state)
  {
    // A new gain on every band before each glide (4800 samples) can finish.
    if (blocks++ % 8 == 0)
    {
      flip = !flip;
      for (int b = 0; b < chain.size(); ++b)
        chain.band(b).setGain(flip ? 3.0 : -3.0);
    }
    chain.process(ch, kBlock);
    benchmark::ClobberMemory();
  }
  SetFrameCounter(state);
}
BENCHMARK(BM_ChainGliding)->Arg(10)->Arg(12);

// Mode 0: another thread changes bands (frequency, Q, gain, shape, magnitude
// query) in a loop. Mode 1: the same changes made on this thread between
// blocks, one band per block: the same redesign and glide load without any
// lock wait, so max_us of mode 0 minus mode 1 bounds the time spent waiting.
static void BM_ChainUnderBandChanges(benchmark::State& state)
{
  const bool concurrent = state.range(1) == 0;
  EqBandChain chain(int(state.range(0)));
  Configure(chain);
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  WarmUp(chain, l, r);
  double* ch[2] = {l.data(), r.data()};
  auto change = [&chain](int i)
  {
    eqBand& b = chain.band(i % chain.size());
    b.setFrequency(100 + (i * 37) % 15000);
    b.setQ(0.5 + (i % 20) * 0.1);
    b.setGain(double((i * 5) % 25) - 12);
    b.setShape(i % 7 == 0 ? kEqBellButter : kEqBell);
    b.magnitudeAt(1000);
  };
  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  std::thread ui;
  if (concurrent)
    ui = std::thread(
        [&]
        {
          int i = 0;
          while (!stop.load(std::memory_order_relaxed))
            change(i++);
          changes = i;
        });
  double worstUs = 0, totalUs = 0;
  int i = 0;
  for (auto _ : state)
  {
    const auto t0 = std::chrono::steady_clock::now();
    if (!concurrent)
      change(i++);
    chain.process(ch, kBlock);
    const auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    worstUs = std::max(worstUs, us);
    totalUs += us;
  }
  stop = true;
  if (ui.joinable())
    ui.join();
  state.counters["max_us"] = worstUs;
  state.counters["mean_us"] = totalUs / double(state.iterations());
  state.counters["block_budget_us"] = 1e6 * kBlock / kRate;
  state.counters["changes"] = concurrent ? double(changes.load()) : double(i);
  state.SetLabel(concurrent ? "changes on another thread" : "same changes between blocks");
}
BENCHMARK(BM_ChainUnderBandChanges)->Args({10, 0})->Args({10, 1})->Iterations(3000)->UseRealTime();

static void BM_WorstCaseBellButter8(benchmark::State& state)
{
  const int rate = int(state.range(0));
  EqBandChain chain(10);
  chain.setSampleRate(rate);
  chain.setChannelCount(2);
  for (int b = 0; b < 10; ++b)
  {
    eqBand& band = chain.band(b);
    band.setEnabled(true);
    band.setShape(kEqBellButter);
    band.setFrequency(int(40 * std::pow(1.9, b)));
    band.setQ(8);
    band.setGain(3);
  }
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  double* ch[2] = {l.data(), r.data()};
  bool flip = false;
  for (auto _ : state)
  {
    flip = !flip;
    for (int b = 0; b < 10; ++b)
      chain.band(b).setGain(flip ? 3.0 : -3.0); // restarts every glide each block
    chain.process(ch, kBlock);
    benchmark::ClobberMemory();
  }
  state.counters["xRealTime"] =
      benchmark::Counter(double(state.iterations() * kBlock) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorstCaseBellButter8)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// One band processed on its own (eqBand::process), steady stereo: an RBJ bell
// (one section) and a Butterworth bell of order 8 (eight sections).
static void BM_SingleBandSteady(benchmark::State& state)
{
  eqBand band;
  band.setSampleRate(kRate);
  band.setChannelCount(2);
  band.setEnabled(true);
  band.setShape(int(state.range(0)));
  band.setFrequency(900);
  band.setQ(double(state.range(1)));
  band.setGain(4);
  auto l = Noise(kBlock, 1), r = Noise(kBlock, 2);
  double* ch[2] = {l.data(), r.data()};
  for (int i = 0; i < kRate / kBlock / 4 + 2; ++i) // past the first glide
    band.process(ch, kBlock);
  for (auto _ : state)
  {
    band.process(ch, kBlock);
    benchmark::ClobberMemory();
  }
  SetFrameCounter(state);
}
BENCHMARK(BM_SingleBandSteady)->Args({kEqBell, 1})->Args({kEqBellButter, 8});
