// Cost of the advanced room simulator.
//
// BM_RenderTaps/<taps>/<frames>/<crossfade>: one process() call with a
// hand-made reflection set; "tap_sample" is the time per tap and output
// sample (goal: 1 ns or better on the steady path, crossfade 0). With
// crossfade 1 every block starts a fresh cross-fade, so the previous set is
// rendered too (up to twice the taps).
// BM_LiteralTaps: the same work done the plain way, sample by sample with a
// wrapped, interpolated read and a weighted add per tap; the baseline for
// the ratio.
// BM_TraceProductRoom/<size>: one trace of the product's room set-up for
// "Small" (4 x 5 m), "Medium" (5 x 6 m) and "Large" (6 x 7 m).
#include "AdvancedRoomSimulator.h"
#include "RoomTracer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;

ReflectionSet randomSet(int taps, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> delay(0.001, 0.6);
  std::uniform_real_distribution<double> gain(1e-4, 2e-2);
  ReflectionSet set;
  set.taps.resize(static_cast<size_t>(taps));
  for (int i = 0; i < taps; ++i)
  {
    RoomReflection& r = set.taps[static_cast<size_t>(i)];
    r.delay = delay(rng);
    r.distance = r.delay * 343.0;
    r.gain = gain(rng);
    r.source = i % 2;
    r.receiver = (i / 2) % 2;
  }
  roomtrace::designTapFilters(set, kFs);
  return set;
}

std::vector<double> noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<size_t>(n));
  for (auto& x : v)
    x = u(rng);
  return v;
}

void BM_RenderTaps(benchmark::State& state)
{
  const int taps = static_cast<int>(state.range(0));
  const int frames = static_cast<int>(state.range(1));
  const bool crossfade = state.range(2) != 0;
  AdvancedRoomSimulator sim;
  sim.setSampleRate(kFs);
  sim.setReceiverMode(2);
  ReflectionSet spare = randomSet(taps, 2);
  sim.installReflectionSet(randomSet(taps, 1));
  std::vector<double> in0 = noise(frames, 3), in1 = noise(frames, 4), out0(frames), out1(frames);
  const double* in[2] = {in0.data(), in1.data()};
  double* out[2] = {out0.data(), out1.data()};
  // Fill the histories and settle the first fade.
  while (sim.crossfadeActive())
    sim.process(in, out, frames);
  if (crossfade)
    spare = sim.installReflectionSet(std::move(spare)); // both sets in place

  for (auto _ : state)
  {
    if (crossfade)
      spare = sim.installReflectionSet(std::move(spare)); // swap back and forth: no allocation
    sim.process(in, out, frames);
    benchmark::DoNotOptimize(out0.data());
    benchmark::ClobberMemory();
  }
  const double tapSamples = static_cast<double>(taps) * frames;
  state.counters["tap_sample"] = benchmark::Counter(
      tapSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void renderArgs(benchmark::internal::Benchmark* b)
{
  for (int taps : {160, 290, 800, 17600})
    for (int frames : {64, 512, 4096})
      for (int fade : {0, 1})
        b->Args({taps, frames, fade});
}
BENCHMARK(BM_RenderTaps)->Apply(renderArgs);

// The plain renderer: per tap, a literal block read (position advanced and
// wrapped sample by sample, fractional part taken each sample), then a
// weighted add into the output.
void BM_LiteralTaps(benchmark::State& state)
{
  const int taps = static_cast<int>(state.range(0));
  const int frames = static_cast<int>(state.range(1));
  RoomDelayLine history;
  history.prepare(kFs, 10.0);
  const std::vector<double> in = noise(frames, 3);
  for (int i = 0; i < 200; ++i)
    history.pushBlock(in.data(), frames);
  ReflectionSet set = randomSet(taps, 1);
  std::vector<double> scratch(static_cast<size_t>(frames)), out(static_cast<size_t>(frames));
  const double L = static_cast<double>(history.buffer.size());
  const double* buf = history.buffer.data();
  for (auto _ : state)
  {
    for (const RoomReflection& tap : set.taps)
    {
      double p = history.writeIndex - frames - tap.delay * kFs;
      p = std::fmod(p, L);
      if (p < 0.0)
        p += L;
      for (int i = 0; i < frames; ++i)
      {
        if (p >= L)
          p -= L;
        const size_t i0 = static_cast<size_t>(p);
        size_t i1 = i0 + 1;
        if (i1 >= history.buffer.size())
          i1 = 0;
        const double frac = p - std::trunc(p);
        const double v = buf[i0] + frac * (buf[i1] - buf[i0]);
        scratch[static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0;
        p += 1.0;
      }
      const double w = 1.0;
      for (int i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] += w * tap.gain * scratch[static_cast<size_t>(i)];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double tapSamples = static_cast<double>(taps) * frames;
  state.counters["tap_sample"] = benchmark::Counter(
      tapSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiteralTaps)->Args({800, 512})->Args({17600, 512})->Args({17600, 4096});

// The product's advanced room for one "Room Size" choice, with the default
// speaker (10 %) and listener (40 %) settings. The speakers stand a quarter
// of the width in from the side walls.
RoomTraceSettings productRoom(int sizeIndex)
{
  const int widthCm[3] = {400, 500, 600};
  const int depthCm[3] = {500, 600, 700};
  const double w = widthCm[sizeIndex] / 100.0, l = depthCm[sizeIndex] / 100.0;
  const double spkMax = depthCm[sizeIndex] * 0.4;
  const double spkDst = 1.0 + (spkMax - 1.0) * 0.1;
  const double lstMin = spkDst + 50.0, lstMax = depthCm[sizeIndex] * 0.5;
  const double lstDst = lstMin + (lstMax - lstMin) * 0.4;
  const double side = w / 4.0;

  AdvancedRoomSimulator sim;
  sim.setSampleRate(kFs);
  sim.setRoomSize(w, l, 3.0);
  sim.setSpeakerPosition(0, side, spkDst / 100.0, 1.0);
  sim.setSpeakerPosition(1, w - side, spkDst / 100.0, 1.0);
  sim.setReceiverMode(2);
  sim.setListenerPosition((widthCm[sizeIndex] / 2) / 100.0, lstDst / 100.0, 1.2);
  sim.setReceiverSpacing(0.18);
  sim.setListenerAngle(0.0);
  sim.setRayCount(1000);
  sim.setReceiverRadius(0.2);
  sim.setMaxBounces(600);
  sim.setAdaptiveRayCount(true);
  sim.setRadiusCompensation(true);
  sim.setCaptureRadius(sim.suggestedCaptureRadius());
  sim.setSurface(3, 0.08, 0.18, 0.2, 0.4, 700, 700);
  sim.setSurface(2, 0.8, 0.55, 0.65, 0.45, 700, 700);
  sim.setSurface(0, 0.15, 0.35, 0.25, 0.5, 700, 700);
  sim.setSurface(1, 0.15, 0.35, 0.25, 0.5, 700, 700);
  sim.setSurface(4, 0.12, 0.3, 0.3, 0.55, 700, 700);
  sim.setSurface(5, 0.55, 0.65, 0.1, 0.15, 700, 700);
  return sim.snapshotSettings();
}

void BM_TraceProductRoom(benchmark::State& state)
{
  const RoomTraceSettings settings = productRoom(static_cast<int>(state.range(0)));
  std::atomic<uint64_t> live{0};
  size_t taps = 0, segments = 0;
  for (auto _ : state)
  {
    ReflectionSet set;
    std::vector<RayBounce> bounces;
    int32_t seed = settings.seed;
    roomtrace::traceRoom(settings, set, bounces, seed, 0, live);
    taps = set.size();
    segments = bounces.size();
    benchmark::DoNotOptimize(set.taps.data());
  }
  state.counters["taps"] = static_cast<double>(taps);
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_TraceProductRoom)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
