// Cost of the simple room simulator per stereo frame at 48 kHz, for host
// blocks of 64 and 512 frames, in a 500 x 400 cm room. Two baselines run in
// the same binary so the figure reads as a ratio on a noisy machine:
//  - Baseline_StereoShelf: one Dsp RBJ shelf over both channels (a plain
//    biquad loop, the cheapest stage the simulator runs);
//  - Baseline_Diffusion: the network's 40 two-channel all-pass stages alone.
// The room runs in each of its schedules, which give the same samples:
// automatic (the widest lanes the processor has), twoLanes (mode lines two
// lanes wide) and reference (the plain form, as it ran before the skewed
// diffusers). Each run reports `frame_time` (seconds per stereo frame).
#include "SimpleRoomSimulator.h"

#include "DspOld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
constexpr int32_t kRate = 48000;

void fillNoise(std::vector<double>& v, uint32_t seed)
{
  for (auto& s : v)
  {
    seed = seed * 1664525u + 1013904223u;
    s = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
  }
}

void reportPerFrame(benchmark::State& state, int frames)
{
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frame_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runSimpleRoom(benchmark::State& state, SimpleRoomNetwork::Schedule schedule)
{
  const int frames = static_cast<int>(state.range(0));
  SimpleRoomSimulator sim;
  sim.setSchedule(schedule);
  sim.setSampleRate(kRate);
  sim.setRoomWidth(500);
  sim.setRoomDepth(400);
  sim.setListenerDistance(200);
  sim.setSpeakerDistance(100);
  sim.setLowCutFrequency(20);
  sim.setAmbience(0.25);
  // One second of noise, cycled block by block: fresh input keeps the feedback
  // network busy instead of decaying to silence. The block copy is part of the
  // measured time and costs little next to the room.
  std::vector<double> sourceLeft(kRate), sourceRight(kRate);
  fillNoise(sourceLeft, 1);
  fillNoise(sourceRight, 2);
  std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  double* channels[2] = {left.data(), right.data()};
  size_t position = 0;
  for (auto _ : state)
  {
    if (position + static_cast<size_t>(frames) > sourceLeft.size())
      position = 0;
    std::copy_n(sourceLeft.begin() + static_cast<std::ptrdiff_t>(position), frames, left.begin());
    std::copy_n(sourceRight.begin() + static_cast<std::ptrdiff_t>(position), frames, right.begin());
    position += static_cast<size_t>(frames);
    sim.process(channels, frames);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state, frames);
}

void BM_SimpleRoom(benchmark::State& state)
{
  runSimpleRoom(state, SimpleRoomNetwork::Schedule::automatic);
}
void BM_SimpleRoom_TwoLanes(benchmark::State& state)
{
  runSimpleRoom(state, SimpleRoomNetwork::Schedule::twoLanes);
}
void BM_SimpleRoom_Reference(benchmark::State& state)
{
  runSimpleRoom(state, SimpleRoomNetwork::Schedule::reference);
}

void BM_Baseline_StereoShelf(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  SimpleRoomSimulator::ShelfFilter shelf;
  Dsp::ParamValues v;
  v[0] = kRate;
  v[1] = 40.0;
  v[2] = 3.0;
  v[3] = 0.7;
  shelf.setParams(v);
  std::vector<double> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  fillNoise(left, 1);
  fillNoise(right, 2);
  double* channels[2] = {left.data(), right.data()};
  for (auto _ : state)
  {
    shelf.process(frames, channels);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state, frames);
}

void BM_Baseline_Diffusion(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  DspOld::BiquadAllPass<2> stages[40];
  for (int j = 0; j < 20; ++j)
  {
    stages[j].setupAllPass((150.0 + 895.0 * j) / kRate, 0.5);
    stages[20 + j].setupAllPass((100.0 + 895.0 * j) / kRate, 0.5);
  }
  std::vector<double> block(2 * static_cast<size_t>(frames));
  fillNoise(block, 3);
  for (auto _ : state)
  {
    for (auto& s : stages)
      s.processBlock(static_cast<uint64_t>(frames), block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state, frames);
}
} // namespace

BENCHMARK(BM_Baseline_StereoShelf)->Arg(64)->Arg(512);
BENCHMARK(BM_Baseline_Diffusion)->Arg(64)->Arg(512);
BENCHMARK(BM_SimpleRoom)->Arg(64)->Arg(512);
BENCHMARK(BM_SimpleRoom_TwoLanes)->Arg(64)->Arg(512);
BENCHMARK(BM_SimpleRoom_Reference)->Arg(64)->Arg(512);
