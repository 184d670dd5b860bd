// The simple room network's diffusion load: 40 two-channel all-pass stages
// over one 512-frame interleaved stereo block, on the scalar and the two-lane
// path, with 64-bit and 32-bit samples. The scalar double run is the
// baseline; each run reports its cost per frame so the ratio can be read off
// the same run.
// BM_Series: the same 40 stages as the network runs them, two series of 20
// through CascadeFilter::processSeries, stage by stage (the reference) and
// skewed on two and four lanes, on both paths, in blocks of 8 to 512 (below
// 32 frames the automatic schedule runs stage by stage).
#include "DspOld.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Both helpers set process-wide path (and schedule) overrides before building the stages and
// restore them to automatic at the end, so each registered benchmark sees only its own setting.
// Each timed iteration copies a fixed pseudo-random stereo block into a work buffer and filters it
// in place. runStages calls every stage's processBlock in turn; runSeries hands the same stages to
// CascadeFilter::processSeries.
constexpr int kFrames = 512;
constexpr int kStages = 40;

template <typename T> void runStages(benchmark::State& state, DspOld::ProcessingPath path)
{
  DspOld::setProcessingPathOverride(path);
  DspOld::BiquadAllPass<2> stages[kStages];
  for (int j = 0; j < 20; ++j)
  {
    // Centres step by 895 Hz at 48 kHz. The first series runs from 150/48000 = 0.003125 (j = 0) to
    // 17155/48000 ≈ 0.357 (j = 19); the second series is offset 50 Hz lower.
    stages[j].setupAllPass((150.0 + 895.0 * j) / 48000.0, 0.5);
    stages[20 + j].setupAllPass((100.0 + 895.0 * j) / 48000.0, 0.5);
  }
  std::vector<T> block(2 * kFrames);
  uint32_t seed = 1;
  for (auto& v : block)
  {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the seed over 2^24 give [0, 1); shifting by 0.5 and halving gives samples
    // in [-0.25, 0.25).
    v = static_cast<T>((static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5);
  }
  std::vector<T> work(block);
  for (auto _ : state)
  {
    // Restores the input each iteration so every pass filters the same samples. The stages' state
    // is not reset and carries over between passes.
    work = block;
    for (auto& s : stages)
      s.processBlock(kFrames, work.data());
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // kIsRate divides the frame total by elapsed seconds, and kInvert turns that into time per
  // frame.
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Without this reset the forced path would leak into whichever benchmark runs next in the
  // process.
  DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic);
}

void runSeries(benchmark::State& state, DspOld::ProcessingPath path, DspOld::SeriesSchedule schedule)
{
  const int frames = static_cast<int>(state.range(0));
  DspOld::setProcessingPathOverride(path);
  DspOld::setSeriesScheduleOverride(schedule);
  DspOld::BiquadAllPass<2> stages[kStages];
  // Holds the stages as CascadeFilter pointers, which is the form processSeries takes.
  DspOld::CascadeFilter* series[kStages];
  for (int j = 0; j < 20; ++j)
  {
    stages[j].setupAllPass((150.0 + 895.0 * j) / 48000.0, 0.5);
    stages[20 + j].setupAllPass((100.0 + 895.0 * j) / 48000.0, 0.5);
  }
  for (int j = 0; j < kStages; ++j)
  {
    stages[j].settle();
    series[j] = &stages[j];
  }
  // Interleaved stereo: 2 doubles per frame. For example, an argument of 8 gives 16 samples.
  std::vector<double> block(2 * static_cast<size_t>(frames));
  uint32_t seed = 1;
  for (auto& v : block)
  {
    seed = seed * 1664525u + 1013904223u;
    v = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
  }
  std::vector<double> work(block);
  for (auto _ : state)
  {
    work = block;
    DspOld::CascadeFilter::processSeries(series, 20, static_cast<uint64_t>(frames), work.data());
    // The second call starts at stage 20 and reads the first series' output in the same buffer, so
    // the order matters.
    DspOld::CascadeFilter::processSeries(series + 20, 20, static_cast<uint64_t>(frames), work.data());
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic);
  DspOld::setSeriesScheduleOverride(DspOld::SeriesSchedule::automatic);
}

using DspOld::ProcessingPath;
using DspOld::SeriesSchedule;
void BM_Series_TwoLanePath_StageByStage(benchmark::State& s)
{
  runSeries(s, ProcessingPath::twoLane, SeriesSchedule::stageByStage);
}
void BM_Series_TwoLanePath_SkewedTwoLanes(benchmark::State& s)
{
  runSeries(s, ProcessingPath::twoLane, SeriesSchedule::skewedTwoLanes);
}
void BM_Series_TwoLanePath_SkewedFourLanes(benchmark::State& s)
{
  runSeries(s, ProcessingPath::twoLane, SeriesSchedule::skewedFourLanes);
}
void BM_Series_ScalarPath_StageByStage(benchmark::State& s)
{
  runSeries(s, ProcessingPath::scalar, SeriesSchedule::stageByStage);
}
void BM_Series_ScalarPath_SkewedTwoLanes(benchmark::State& s)
{
  runSeries(s, ProcessingPath::scalar, SeriesSchedule::skewedTwoLanes);
}
void BM_Series_ScalarPath_SkewedFourLanes(benchmark::State& s)
{
  runSeries(s, ProcessingPath::scalar, SeriesSchedule::skewedFourLanes);
}

// The four stage-loop variants differ only in path and sample type, all at the fixed 512-frame
// block.
void BM_AllPass40_Scalar_Double(benchmark::State& s) { runStages<double>(s, DspOld::ProcessingPath::scalar); }
void BM_AllPass40_TwoLane_Double(benchmark::State& s) { runStages<double>(s, DspOld::ProcessingPath::twoLane); }
void BM_AllPass40_Scalar_Float(benchmark::State& s) { runStages<float>(s, DspOld::ProcessingPath::scalar); }
void BM_AllPass40_TwoLane_Float(benchmark::State& s) { runStages<float>(s, DspOld::ProcessingPath::twoLane); }
} // namespace

BENCHMARK(BM_AllPass40_Scalar_Double);
BENCHMARK(BM_AllPass40_TwoLane_Double);
BENCHMARK(BM_AllPass40_Scalar_Float);
BENCHMARK(BM_AllPass40_TwoLane_Float);
// Each series benchmark runs once per listed block size, so the per-frame counter compares across
// sizes.
BENCHMARK(BM_Series_TwoLanePath_StageByStage)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Series_TwoLanePath_SkewedTwoLanes)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Series_TwoLanePath_SkewedFourLanes)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Series_ScalarPath_StageByStage)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Series_ScalarPath_SkewedTwoLanes)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Series_ScalarPath_SkewedFourLanes)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
