#pragma once
// Internal to CascadeFilter::processSeries: one pass of a block through a
// few single stages in series, as the skewed kernels take it
// (DspOldSeriesKernel.h).
#include "DspOldCascadeFilter.h"

#include <cstdint>

namespace DspOld
{
struct SeriesBlock
{
  int count;       // stages of the pass: 1 ... 4 on two lanes, 2, 4, 6 or 8 on four
  uint64_t frames; // interleaved stereo frames, 2 samples apart
  double* samples;
  const Cascade::Coefficients* const* coefficients; // count of each below
  CascadeFilter::History* const* left;              // channel 0's record of each stage
  CascadeFilter::History* const* right;
};

// The kernels: two lanes (SSE2, or whatever the compiler makes of a 16-byte
// vector) and four (AVX, x86-64 only; call it only when the processor has
// AVX). twoLaneForm: the two-lane path's arithmetic, else the scalar path's.
void runSeriesTwoLanes(const SeriesBlock& block, bool twoLaneForm) noexcept;
#if defined(__x86_64__)
#define DSPOLD_SERIES_FOUR_LANES 1
void runSeriesFourLanes(const SeriesBlock& block, bool twoLaneForm) noexcept;
#else
#define DSPOLD_SERIES_FOUR_LANES 0
#endif
} // namespace DspOld
