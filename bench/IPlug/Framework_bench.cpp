// Framework hot paths, each beside a baseline in the same run:
// - SpscRing push + pop of a parameter change vs. a plain (unsynchronised) circular buffer;
// - IParam::SetNormalized per shape vs. a plain linear map and store;
// - PushArbitraryMsgToUI of 16 KiB and 1 MiB from a non-UI thread (base64 + format + hand-off)
//   vs. the base64 encoding of the same data alone.
// The "ratio" counters are the figures to compare across machines.
#include "Base64.h"
#include "IPlugAPIBase.h"
#include "IWebViewImpl.h"
#include "SpscRing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace iplug;

namespace
{
template <class F> double SecondsPerCall(F&& f, int calls)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i)
    f(i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_RingPushPop(benchmark::State& state)
{
  SpscRing<ParamChangeEntry> ring(512);
  ParamChangeEntry in{3, 0.5}, out;
  for (auto _ : state)
  {
    ring.Push(in);
    ring.Pop(out);
    benchmark::DoNotOptimize(out);
  }
  // Baseline: the same copy through a plain array ring without atomics.
  std::vector<ParamChangeEntry> plain(513);
  size_t w = 0, r = 0;
  const double base = SecondsPerCall(
      [&](int)
      {
        plain[w] = in;
        w = (w + 1) % plain.size();
        out = plain[r];
        r = (r + 1) % plain.size();
        benchmark::DoNotOptimize(out);
      },
      1 << 20);
  const double ring1 = SecondsPerCall(
      [&](int)
      {
        ring.Push(in);
        ring.Pop(out);
        benchmark::DoNotOptimize(out);
      },
      1 << 20);
  state.counters["ratio_vs_plain"] = ring1 / base;
}
BENCHMARK(BM_RingPushPop);

void BM_SetNormalized(benchmark::State& state)
{
  IParam p;
  switch (state.range(0))
  {
  case 0:
    p.SetupDouble("lin", 0, -12, 12, 0.1, "dB");
    state.SetLabel("linear");
    break;
  case 1:
    p.SetupDouble("pow", 0, 0, 100, 0.01, "", 0, "", IParam::ShapePowCurve(2.0));
    state.SetLabel("pow curve");
    break;
  case 2:
    p.SetupFrequency("exp", 1000, 20, 20000, 0.1);
    state.SetLabel("exponential");
    break;
  default:
    p.SetupInt("stepped", 0, 0, 10);
    state.SetLabel("stepped linear");
    break;
  }
  double n = 0.0;
  for (auto _ : state)
  {
    p.SetNormalized(n);
    n += 0.001;
    if (n > 1.0)
      n = 0.0;
    benchmark::DoNotOptimize(p);
  }
  // Baseline: map linearly and store without constraining.
  volatile double sink = 0;
  const double base = SecondsPerCall([&](int i) { sink = -12.0 + (i & 1023) * (24.0 / 1024.0); }, 1 << 20);
  const double shaped = SecondsPerCall([&](int i) { p.SetNormalized((i & 1023) / 1024.0); }, 1 << 20);
  state.counters["ratio_vs_plain_store"] = shaped / base;
}
BENCHMARK(BM_SetNormalized)->DenseRange(0, 3);

PlugConfig BenchConfig()
{
  PlugConfig c;
  c.nParams = 4;
  c.nPresets = 1;
  c.pluginName = "Bench";
  c.plugWidth = 800;
  c.plugHeight = 600;
  return c;
}

void BM_PushArbitraryMsgToUI(benchmark::State& state)
{
  const int size = static_cast<int>(state.range(0));
  std::vector<uint8_t> data(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + 7);

  IPlugAPIBase plugin(BenchConfig(), kAPIVST3);
  IWebViewImpl& view = *plugin.GetWebViewImpl();
  // Make this thread "not the UI thread", so every call takes the hand-off.
  std::thread::id elsewhere;
  std::thread([&] { elsewhere = std::this_thread::get_id(); }).join();
  const std::thread::id here = std::this_thread::get_id();

  auto drain = [&]
  {
    view.SetUiThread(here);
    plugin.DrainPendingPageCalls(); // no editor open: the page calls go nowhere
    view.SetUiThread(elsewhere);
  };

  view.SetUiThread(elsewhere);
  for (auto _ : state)
  {
    plugin.PushArbitraryMsgToUI(8, size, data.data());
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);

  std::vector<char> encoded(static_cast<size_t>(Base64EncodedSize(size)));
  const int calls = size > 100000 ? 20 : 400;
  const double base = SecondsPerCall([&](int) { Base64Encode(data.data(), encoded.data(), size); }, calls);
  const double full = SecondsPerCall(
      [&](int)
      {
        plugin.PushArbitraryMsgToUI(8, size, data.data());
        drain();
      },
      calls);
  state.counters["ratio_vs_base64_only"] = full / base;
  state.counters["dropped"] = plugin.DroppedPageCalls();
  view.SetUiThread(here);
}
BENCHMARK(BM_PushArbitraryMsgToUI)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
} // namespace
