// CascadeFilter::processSeries: the choice between the stage-by-stage
// reference and the skewed kernels, and the two-lane kernel.
#include "DspOldSeries.h"

#include "DspOldCpuFeatures.h"
#include "DspOldDenormal.h"

#include <atomic>

namespace DspOld
{
namespace
{
// The two-lane kernel's vector: one stage, left and right. SSE2 on x86-64,
// NEON on 64-bit ARM; the compiler keeps the IEEE operations lane by lane.
typedef double Lanes2 __attribute__((vector_size(16)));

struct TwoLanes
{
  using V = Lanes2;
  using Half = Lanes2;
  using Mask = decltype(Lanes2{} < Lanes2{});
  static constexpr int kGroups = 1;

  static V splat(double d) { return V{d, d}; }
  static Half load(const double* p)
  {
    Half h;
    __builtin_memcpy(&h, p, sizeof h);
    return h;
  }
  static void store(double* p, Half h) { __builtin_memcpy(p, &h, sizeof h); }
  static Half zeroHalf() { return Half{0.0, 0.0}; }
  static V join(Half frame, Half) { return frame; }
  static Half top(V v) { return v; }
  static Half bottom(V v) { return v; }
  static Mask activeMask(V stage, V first, V last) { return (stage > first) & (stage <= last); }
  static V select(Mask m, V a, V b) { return (V)(((Mask)a & m) | ((Mask)b & ~m)); }
};
} // namespace
} // namespace DspOld

#include "DspOldSeriesKernel.h"

namespace DspOld
{
namespace
{
// Below this many frames the edges of a skewed block (S - 1 masked steps at
// each end) cost more than running the stages one after the other.
constexpr uint64_t kMinSkewedFrames = 32;

std::atomic<int> gSeriesSchedule{static_cast<int>(SeriesSchedule::automatic)};

bool settled(const Cascade::Stage& s)
{
  // NaN compares unequal, as in the two-lane glide test.
  const Cascade::Coefficients& a = s.running;
  const Cascade::Coefficients& b = s.target;
  return a.a1 == b.a1 && a.a2 == b.a2 && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2;
}
} // namespace

void runSeriesTwoLanes(const SeriesBlock& block, bool twoLaneForm) noexcept
{
  if (twoLaneForm)
    runSkewed<TwoLanes, true>(block);
  else
    runSkewed<TwoLanes, false>(block);
}

void setSeriesScheduleOverride(SeriesSchedule schedule) noexcept
{
  gSeriesSchedule.store(static_cast<int>(schedule), std::memory_order_relaxed);
}

SeriesSchedule getSeriesScheduleOverride() noexcept
{
  return static_cast<SeriesSchedule>(gSeriesSchedule.load(std::memory_order_relaxed));
}

void CascadeFilter::processSeries(CascadeFilter* const* filters, int32_t count, uint64_t frames,
                                  double* samples) noexcept
{
  if (!filters || count <= 0 || frames == 0)
    return;
  const SeriesSchedule schedule = getSeriesScheduleOverride();
  bool skewed = samples && schedule != SeriesSchedule::stageByStage &&
                (schedule != SeriesSchedule::automatic || frames >= kMinSkewedFrames);
  // The two-lane path filters with the running sets and glides them to the
  // targets; the scalar path filters with the targets.
  const bool twoLaneForm = usesTwoLanePath(2);

  constexpr int kMaxStages = 48;
  const Cascade::Coefficients* coefficients[kMaxStages];
  History* left[kMaxStages];
  History* right[kMaxStages];
  int total = 0;
  for (int32_t i = 0; skewed && i < count; ++i)
  {
    CascadeFilter* f = filters[i];
    if (!f)
      continue;
    const int32_t stages = f->activeStages();
    if (f->m_numChannels != 2 || total + stages > kMaxStages)
    {
      skewed = false;
      break;
    }
    for (int32_t s = 0; s < stages; ++s)
    {
      const Stage& stage = f->m_stages[s];
      if (twoLaneForm && !settled(stage))
      {
        skewed = false;
        break;
      }
      coefficients[total] = &stage.target;
      left[total] = &f->m_history[2 * s];
      right[total] = &f->m_history[2 * s + 1];
      ++total;
    }
  }

  if (!skewed || total == 0)
  {
    for (int32_t i = 0; i < count; ++i)
      if (filters[i])
        filters[i]->processBlock(frames, samples);
    return;
  }

  ScopedFlushDenormals guard;
#if DSPOLD_SERIES_FOUR_LANES
  const bool fourLanes = cpuHasAvx() && schedule != SeriesSchedule::skewedTwoLanes;
#else
  const bool fourLanes = false;
#endif
  // Passes of up to 4 stages on two lanes, of up to 8 (an even number) on
  // four, a last odd stage on two.
  for (int first = 0; first < total;)
  {
    const int evenLeft = (total - first) & ~1;
    const int stages =
        fourLanes && evenLeft > 0 ? (evenLeft < 8 ? evenLeft : 8) : (total - first < 4 ? total - first : 4);
    const SeriesBlock pass{stages, frames, samples, coefficients + first, left + first, right + first};
#if DSPOLD_SERIES_FOUR_LANES
    if (fourLanes && evenLeft > 0)
      runSeriesFourLanes(pass, twoLaneForm);
    else
#endif
      runSeriesTwoLanes(pass, twoLaneForm);
    first += stages;
  }
}
} // namespace DspOld
