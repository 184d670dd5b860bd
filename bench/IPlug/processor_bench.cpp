// Cost of the processor's block path per stereo frame, with the default
// RenderBlock (a copy), so what is measured is the framework's own work:
//  BM_PlainCopy<T>/<n>       copy two channels of n samples: the floor
//  BM_BindRunDouble/<n>      connect, bind 64-bit host buffers, RunBlock
//  BM_BindRunFloat/<n>       connect, bind 32-bit host buffers (convert in),
//                            RunBlockToFloat (convert out)
//  BM_HeadlessFloat/<n>      the headless binding's whole ProcessBlock
// "ns/frame" is per stereo frame; "xCopy" is the time per block divided by
// the plain copy of the same type and size, timed in the same run.
#include "IPlugHeadless.h"
#include "IPlugProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace iplug;

namespace
{
constexpr int kMaxBlock = 4096;

PlugConfig Config()
{
  PlugConfig c;
  c.channelIOStr = "2-2";
  c.nParams = 0;
  return c;
}

class CopyProcessor : public IPlugProcessor
{
public:
  CopyProcessor() : IPlugProcessor(Config()) { SetBlockLength(kMaxBlock); }
  bool EmitMidiEvent(const IMidiEvent&) override { return false; }
};

class CopyHeadless : public IPlugHeadless
{
public:
  CopyHeadless() : IPlugHeadless(InstanceInfo(), Config()) {}
  ~CopyHeadless() override { StopIdleTimer(); }
};

template <class T> struct Buffers
{
  explicit Buffers(int n) : l(n, T(0.25)), r(n, T(-0.5)), o0(n), o1(n) {}
  std::vector<T> l, r, o0, o1;
  T* in[2] = {l.data(), r.data()};
  T* out[2] = {o0.data(), o1.data()};
};

template <class T> void PlainCopy(Buffers<T>& b, int n)
{
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < n; ++s)
      b.out[c][s] = b.in[c][s];
}

// Seconds per block of the plain copy, timed here so the ratio comes from
// the same run and the same machine state.
template <class T> double CopySecondsPerBlock(int n)
{
  Buffers<T> b(n);
  const int reps = std::max(200, 2000000 / n);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i)
  {
    PlainCopy(b, n);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

template <class T> void Counters(benchmark::State& state, int n, double elapsedSeconds)
{
  state.counters["ns/frame"] = benchmark::Counter(double(state.iterations()) * n,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (elapsedSeconds > 0 && state.iterations() > 0)
    state.counters["xCopy"] = (elapsedSeconds / double(state.iterations())) / CopySecondsPerBlock<T>(n);
}

template <class T> void BM_PlainCopy(benchmark::State& state)
{
  const int n = int(state.range(0));
  Buffers<T> b(n);
  for (auto _ : state)
  {
    PlainCopy(b, n);
    benchmark::ClobberMemory();
  }
  Counters<T>(state, n, 0);
}

void BM_BindRunDouble(benchmark::State& state)
{
  const int n = int(state.range(0));
  CopyProcessor p;
  Buffers<double> b(n);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    p.MarkChannelsConnected(kInput, 0, 2, true);
    p.MarkChannelsConnected(kOutput, 0, 2, true);
    p.BindChannelBuffers(kInput, 0, 2, b.in);
    p.BindChannelBuffers(kOutput, 0, 2, b.out);
    p.RunBlock(n);
    benchmark::ClobberMemory();
  }
  Counters<double>(state, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void BM_BindRunFloat(benchmark::State& state)
{
  const int n = int(state.range(0));
  CopyProcessor p;
  Buffers<float> b(n);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    p.MarkChannelsConnected(kInput, 0, 2, true);
    p.MarkChannelsConnected(kOutput, 0, 2, true);
    p.BindFloatChannelBuffers(kInput, 0, 2, b.in, n);
    p.BindFloatChannelBuffers(kOutput, 0, 2, b.out, n);
    p.RunBlockToFloat(n);
    benchmark::ClobberMemory();
  }
  Counters<float>(state, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void BM_HeadlessFloat(benchmark::State& state)
{
  const int n = int(state.range(0));
  CopyHeadless p;
  p.Prepare(48000, kMaxBlock);
  Buffers<float> b(n);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    p.ProcessBlock(b.in, 2, b.out, 2, n);
    benchmark::ClobberMemory();
  }
  Counters<float>(state, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}
} // namespace

BENCHMARK_TEMPLATE(BM_PlainCopy, double)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK_TEMPLATE(BM_PlainCopy, float)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_BindRunDouble)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_BindRunFloat)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_HeadlessFloat)->Arg(32)->Arg(512)->Arg(4096);
