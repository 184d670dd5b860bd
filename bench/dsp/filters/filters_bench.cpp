// Cost of the Dsp filter designs and of gliding filters.
//  BM_RbjDesign/<type>           one coefficient computation of an RBJ design
//  BM_ButterDesign/<type>/<order> one Butterworth set-up (prototype cached)
//  BM_ButterGlideGain / Freq     a Butterworth shelf set-up while the gain moves
//                                (prototype recomputed) vs the frequency only
//  BM_Smoothed*                  ns per sample of SmoothedFilterDesign::process,
//                                steady and gliding; BM_PlainBiquadLoop is the baseline
//  BM_WorstCaseBellButter8/<fs>  10 bands "Bell Butter" order 8 per channel, stereo,
//                                all gliding all the time; "RTF" = audio seconds per CPU second
#include "Dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Dsp;
namespace BWD = Dsp::Butterworth::Design;

namespace
{
// Runs setParams once per iteration on one design object, moving only slot glidePos between b and
// a (b first, since flip starts false). Each call therefore gets a value that differs from the
// previous call's. v is taken by value, so the caller's values are untouched. DoNotOptimize keeps
// the otherwise unused design from being dropped.
template <class D> void RunDesign(benchmark::State& state, ParamValues v, int glidePos, double a, double b)
{
  D d;
  bool flip = false;
  for (auto _ : state)
  {
    v[glidePos] = flip ? a : b;
    flip = !flip;
    d.setParams(v);
    benchmark::DoNotOptimize(d);
  }
}

// Slot 0 is the rate (48000) and slot 1 is 1000, the slot the pass and all-pass cases move. p2
// fills slot 2, which the shelf cases move between 6 and 5, and p3 fills slot 3.
ParamValues Rbj(double p2, double p3 = 1.0)
{
  ParamValues v;
  v[0] = 48000;
  v[1] = 1000;
  v[2] = p2;
  v[3] = p3;
  return v;
}

// Slot 1 is the order and slot 2 (1000) is the slot BM_ButterDesign and BM_ButterGlideFreq move.
// p3 and p4 fill slots 3 and 4; slot 4 is the one BM_ButterGlideGain moves.
ParamValues Butter(int order, double p3 = 0, double p4 = 0)
{
  ParamValues v;
  v[0] = 48000;
  v[1] = order;
  v[2] = 1000;
  v[3] = p3;
  v[4] = p4;
  return v;
}
} // namespace

static void BM_RbjDesign(benchmark::State& state)
{
  // DenseRange(0, 7) gives eight runs, and argument 7 falls to the default (AllPass).
  switch (state.range(0))
  {
  case 0:
    RunDesign<RBJ::Design::LowPass>(state, Rbj(0.7), 1, 1000, 1100);
    state.SetLabel("LowPass");
    break;
  case 1:
    RunDesign<RBJ::Design::HighPass>(state, Rbj(0.7), 1, 1000, 1100);
    state.SetLabel("HighPass");
    break;
  case 2:
    RunDesign<RBJ::Design::BandPass2>(state, Rbj(1), 1, 1000, 1100);
    state.SetLabel("BandPass2");
    break;
  case 3:
    RunDesign<RBJ::Design::BandStop>(state, Rbj(1), 1, 1000, 1100);
    state.SetLabel("BandStop");
    break;
  case 4:
    RunDesign<RBJ::Design::LowShelf>(state, Rbj(6), 2, 6, 5);
    state.SetLabel("LowShelf");
    break;
  case 5:
    RunDesign<RBJ::Design::HighShelf>(state, Rbj(6), 2, 6, 5);
    state.SetLabel("HighShelf");
    break;
  case 6:
    RunDesign<RBJ::Design::BandShelf>(state, Rbj(6), 2, 6, 5);
    state.SetLabel("BandShelf");
    break;
  default:
    RunDesign<RBJ::Design::AllPass>(state, Rbj(0.7), 1, 1000, 1100);
    state.SetLabel("AllPass");
    break;
  }
}
BENCHMARK(BM_RbjDesign)->DenseRange(0, 7);

// Frequency moves; order fixed, so the prototype stays cached.
static void BM_ButterDesign(benchmark::State& state)
{
  // The order comes from the second argument (1, 2 or 8) and stays within the capacity of 8 that
  // every design here is built with. ArgsProduct gives 6 types × 3 orders = 18 runs.
  const int order = int(state.range(1));
  switch (state.range(0))
  {
  case 0:
    RunDesign<BWD::LowPass<8>>(state, Butter(order), 2, 1000, 1100);
    state.SetLabel("LowPass");
    break;
  case 1:
    RunDesign<BWD::HighPass<8>>(state, Butter(order), 2, 1000, 1100);
    state.SetLabel("HighPass");
    break;
  case 2:
    RunDesign<BWD::BandPass<8>>(state, Butter(order, 1000), 2, 1000, 1100);
    state.SetLabel("BandPass");
    break;
  case 3:
    RunDesign<BWD::LowShelf<8>>(state, Butter(order, 6), 2, 1000, 1100);
    state.SetLabel("LowShelf");
    break;
  case 4:
    RunDesign<BWD::HighShelf<8>>(state, Butter(order, 6), 2, 1000, 1100);
    state.SetLabel("HighShelf");
    break;
  default:
    RunDesign<BWD::BandShelf<8>>(state, Butter(order, 1000, 6), 2, 1000, 1100);
    state.SetLabel("BandShelf");
    break;
  }
}
BENCHMARK(BM_ButterDesign)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2, 8}});

static void BM_ButterGlideGain(benchmark::State& state)
{
  // Butter(order, 1000, 6) puts 6 in slot 4, so slot 4 alternates between 6 and 5.9.
  RunDesign<BWD::BandShelf<8>>(state, Butter(int(state.range(0)), 1000, 6), 4, 6, 5.9);
}
static void BM_ButterGlideFreq(benchmark::State& state)
{
  // Slot 2 alternates between 1000 and 1001, a one-unit step with everything else fixed.
  RunDesign<BWD::BandShelf<8>>(state, Butter(int(state.range(0)), 1000, 6), 2, 1000, 1001);
}
BENCHMARK(BM_ButterGlideGain)->Arg(2)->Arg(8);
BENCHMARK(BM_ButterGlideFreq)->Arg(2)->Arg(8);

namespace
{
constexpr int kBlock = 512;

// The seed is fixed, so every run gets the same input. Each step is a 32-bit LCG that keeps the
// top 24 bits of the state. Those bits are scaled by 2^24 into [0, 1), then mapped to [-1, 1); for
// example, s >> 8 = 2^23 gives 0.0.
std::vector<double> Noise(int n)
{
  std::vector<double> v(n);
  unsigned s = 12345;
  for (auto& x : v)
  {
    s = s * 1664525u + 1013904223u;
    x = (double(s >> 8) / double(1u << 24)) * 2 - 1;
  }
  return v;
}

// The filter processes one channel of the 512-sample block in place, over and over. When gliding,
// a new value is set only once the previous glide reports no remaining samples. Slot glidePos
// steps by -0.5 and then +0.5, so with Rbj(6) and slot 2 it alternates between 5.5 and 6.
template <class F> void RunSmoothed(benchmark::State& state, F& f, ParamValues v, int glidePos, bool glide)
{
  f.setParams(v);
  auto buf = Noise(kBlock);
  double* ch[1] = {buf.data()};
  bool flip = false;
  for (auto _ : state)
  {
    if (glide && f.getRemainingSamples() == 0)
    {
      v[glidePos] += flip ? 0.5 : -0.5;
      flip = !flip;
      f.setParams(v);
    }
    f.process(kBlock, ch);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns/sample"] = benchmark::Counter(double(state.iterations() * kBlock),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_PlainBiquadLoop(benchmark::State& state)
{
  RBJ::RBJbase s;
  s.setupBandShelf(48000, 1000, 6, 1);
  DirectFormII::State<1> st;
  auto buf = Noise(kBlock);
  for (auto _ : state)
  {
    DirectFormII::processBlock(buf.data(), kBlock, s.stages(), 1, st);
    benchmark::ClobberMemory();
  }
  state.counters["ns/sample"] = benchmark::Counter(double(state.iterations() * kBlock),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainBiquadLoop);

static void BM_SmoothedRbjBell(benchmark::State& state)
{
  // The constructor argument is 0 (steady) or 4800. Gliding is enabled only when it is non-zero.
  SmoothedFilterDesign<RBJ::Design::BandShelf> f(int(state.range(0)));
  RunSmoothed(state, f, Rbj(6), 2, state.range(0) > 0);
  state.SetLabel(state.range(0) ? "gliding" : "steady");
}
BENCHMARK(BM_SmoothedRbjBell)->Arg(0)->Arg(4800);

static void BM_SmoothedButterBell8(benchmark::State& state)
{
  SmoothedFilterDesign<BWD::BandShelf<8>> f(int(state.range(0)));
  // Butter(8, 1000, 6) puts 6 in slot 4, so the glide moves that slot between 5.5 and 6.
  RunSmoothed(state, f, Butter(8, 1000, 6), 4, state.range(0) > 0);
  state.SetLabel(state.range(0) ? "gliding" : "steady");
}
BENCHMARK(BM_SmoothedButterBell8)->Arg(0)->Arg(4800);

// The worst a user can reach: ten "Bell Butter" bands at order 8, both
// channels, every band gliding its gain without pause.
static void BM_WorstCaseBellButter8(benchmark::State& state)
{
  const int fs = int(state.range(0));
  using F = SmoothedFilterDesign<BWD::BandShelf<8>>;
  std::vector<std::unique_ptr<F>> bands;
  std::vector<ParamValues> values;
  // There are twenty filters: indices 0–9 process the left block and 10–19 the right block. b % 10
  // gives each left/right pair the same slot 2, from 40 for k = 0 up to about 40 × 1.9^9 ≈ 12900
  // for k = 9. Slot 3 is set equal to slot 2.
  for (int b = 0; b < 20; ++b)
  {
    bands.push_back(std::make_unique<F>(fs / 10));
    ParamValues v;
    v[0] = fs;
    v[1] = 8;
    v[2] = 40.0 * std::pow(1.9, b % 10);
    v[3] = v[2];
    v[4] = 3;
    bands.back()->setParams(v);
    values.push_back(v);
  }
  auto left = Noise(kBlock), right = Noise(kBlock);
  for (auto _ : state)
  {
    for (int b = 0; b < 20; ++b)
    {
      // The sign of slot 4 flips (3 ↔ −3) whenever a filter's glide has finished, so each filter
      // is always gliding or starting a new glide.
      if (bands[b]->getRemainingSamples() == 0)
      {
        values[b][4] = -values[b][4];
        bands[b]->setParams(values[b]);
      }
      double* ch[1] = {b < 10 ? left.data() : right.data()};
      bands[b]->process(kBlock, ch);
    }
    benchmark::ClobberMemory();
  }
  // Each iteration stands for kBlock / fs seconds of audio, for example 512 / 48000 ≈ 10.7 ms. As
  // a rate, this gives audio seconds per elapsed second; a value above 1 means faster than real
  // time.
  state.counters["RTF"] =
      benchmark::Counter(double(state.iterations() * kBlock) / fs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorstCaseBellButter8)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
