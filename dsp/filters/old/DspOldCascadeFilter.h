#pragma once
// DspOld::CascadeFilter: the processing half of a toolkit filter. It runs
// interleaved blocks in place through the stages of the shared Cascade, in
// Direct Form II (`processBlock`) or Direct Form I (`processBlockFormI`), for
// 64-bit and 32-bit samples.
//
// Two paths:
// - scalar, any channel count, frame by frame, filtering with each stage's
//   target set;
// - two-lane, two channels only, taken when the processor reports SSE3 (or
//   when forced, DspOldCpuFeatures.h), stage by stage over the whole block.
//   In Direct Form II a coefficient change glides in linearly across the
//   next block: the first frame uses the running set plus one increment, the
//   last frame the target set exactly.
//
// Buffers: the sample of channel c in frame i lies at i * (channels + step) + c;
// the `step` samples between frames are left untouched. All arithmetic is in
// doubles; 32-bit samples are converted on load and rounded on store.
//
// No call allocates, locks or throws. One object is processed by one thread
// at a time, and no set-up of the same object may run meanwhile.
#include "DspOldCascade.h"

#include <cstdint>

namespace DspOld
{
class CascadeFilter : public virtual Cascade
{
public:
  // Per channel and stage. Direct Form I: x[n-1], x[n-2], y[n-1], y[n-2].
  // Direct Form II: w[n-1], w[n-2] in the first two slots.
  struct History
  {
    double v[4];
  };

  int32_t getNumChannels() const { return m_numChannels; }

  // Zeroes every history record. [audio thread, between blocks]
  void reset();

  // Direct Form II. [audio thread]
  void processBlock(uint64_t frames, double* samples, int32_t step = 0) noexcept;
  void processBlock(uint64_t frames, float* samples, int32_t step = 0) noexcept;

  // Direct Form I, always with the target sets. [audio thread]
  void processBlockFormI(uint64_t frames, double* samples, int32_t step = 0) noexcept;
  void processBlockFormI(uint64_t frames, float* samples, int32_t step = 0) noexcept;

  // One interleaved stereo block (frames 2 samples apart, in place) through
  // `count` filters in series: samples and histories come out bit-identical
  // to
  //   for (i = 0; i < count; ++i) filters[i]->processBlock(frames, samples);
  // on whichever path processBlock takes. From 32 frames on, when every
  // filter has two channels, their stages number at most 48 and, on the
  // two-lane path, none of them is gliding, the stages run skewed: stage s
  // works on frame t - s in step t, so the stages of a step do not wait for
  // each other and share vector registers (DspOldSeriesKernel.h). Otherwise
  // filter after filter. No allocation. [audio thread]
  static void processSeries(CascadeFilter* const* filters, int32_t count, uint64_t frames,
                            double* samples) noexcept;

  // History record of one channel and stage (for tests and inspection).
  const History& getHistory(int32_t channel, int32_t stage) const
  {
    return m_history[stage * m_numChannels + channel];
  }

protected:
  CascadeFilter() = default;
  // The history storage belongs to the derived object, which re-attaches it.
  CascadeFilter(const CascadeFilter& other) : Cascade(other), m_numChannels(other.m_numChannels) {}
  CascadeFilter& operator=(const CascadeFilter& other)
  {
    m_numChannels = other.m_numChannels;
    return *this;
  }
  ~CascadeFilter() = default;

  void attachHistory(History* records, int32_t channels, int32_t stages)
  {
    m_numChannels = channels;
    m_history = records;
    m_historyStages = stages;
  }

  int32_t m_numChannels = 0;
  History* m_history = nullptr; // stage-major: record of (channel c, stage s) at s * channels + c

private:
  // Stages run by a block: the stages in use, never more than the history
  // records cover.
  int32_t activeStages() const;

  int32_t m_historyStages = 0;
};

// How CascadeFilter::processSeries schedules its stages.
enum class SeriesSchedule : int
{
  automatic = 0,    // skewed on blocks long enough to repay the edges; four lanes where the processor has AVX
  stageByStage = 1, // filter after filter, as processBlock runs them: the reference
  skewedTwoLanes = 2,  // skewed, two lanes per register, at every block length
  skewedFourLanes = 3, // skewed, four lanes where the processor has AVX (else two), at every block length
};

// Test and benchmark override of the schedule; `automatic` by default. Set it
// while no series is processing. [any thread]
void setSeriesScheduleOverride(SeriesSchedule schedule) noexcept;
SeriesSchedule getSeriesScheduleOverride() noexcept;

// History for Channels channels of up to MaxStages stages, held inline and
// zeroed at construction.
template <int Channels, int MaxStages> class CascadeFilterSpace : public CascadeFilter
{
  static_assert(Channels >= 1 && MaxStages >= 1, "at least one channel and one stage");

public:
  CascadeFilterSpace()
  {
    attach();
    reset();
  }
  CascadeFilterSpace(const CascadeFilterSpace& other) : Cascade(other), CascadeFilter(other)
  {
    for (int i = 0; i < Channels * MaxStages; ++i)
      m_records[i] = other.m_records[i];
    attach();
  }
  CascadeFilterSpace& operator=(const CascadeFilterSpace& other)
  {
    for (int i = 0; i < Channels * MaxStages; ++i)
      m_records[i] = other.m_records[i];
    attach();
    return *this;
  }

private:
  void attach() { attachHistory(m_records, Channels, MaxStages); }

  History m_records[Channels * MaxStages];
};

// History of N channels for one stage (N = 1 or 2).
template <int N> class BiquadFilter : public CascadeFilterSpace<N, 1>
{
};

// One-stage, two-channel kernels of the two-lane paths, with no caller in the
// product. Each computes exactly what the two-lane path of its form computes
// for one stage; frames = 0 changes nothing.
//
// Direct Form I, target set; `pair` holds channel 0's record, then channel 1's;
// frames are 2 + step samples apart.
void processStagePairFormI(uint64_t frames, float* samples, const Cascade::Stage& stage,
                           CascadeFilter::History* pair, int32_t step) noexcept;
void processStagePairFormI(uint64_t frames, double* samples, const Cascade::Stage& stage,
                           CascadeFilter::History* pair, int32_t step) noexcept;
// Direct Form II with the glide of the running set; `pair` holds channel 1's
// record, then channel 0's; frames are 2 samples apart.
void processStagePair(uint64_t frames, float* samples, Cascade::Stage& stage, CascadeFilter::History* pair) noexcept;
void processStagePair(uint64_t frames, double* samples, Cascade::Stage& stage, CascadeFilter::History* pair) noexcept;
} // namespace DspOld

namespace DspOld
{
// A general cascade of up to MaxStages stages for Channels channels, with
// both halves held inline: the container for designs of several stages
// (setCascadeFromLayout) and for tests. The stage count starts at MaxStages,
// every stage at the pass-through set.
template <int MaxStages, int Channels>
class StageCascade : public CascadeSpace<MaxStages>, public CascadeFilterSpace<Channels, MaxStages>
{
};
} // namespace DspOld
