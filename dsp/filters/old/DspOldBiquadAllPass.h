#pragma once
// DspOld::BiquadAllPass<N>: an all-pass section for N interleaved channels
// (N = 1 or 2), the object users create. The design half (BiquadAp) and the
// processing half (BiquadFilter<N>) share one Cascade, so processBlock runs
// the stage that setupAllPass writes.
//
// After construction: one stage with the pass-through target set and a zero
// running set, zero history. On the two-lane path the first block after
// construction therefore glides in from silence; on the scalar path a set-up
// is heard from the first sample of the next block.
//
// Typical use (interleaved stereo, in place):
//   DspOld::BiquadAllPass<2> ap;
//   ap.setupAllPass(1000.0 / sampleRate, 0.5);   // [audio thread, between blocks]
//   ap.processBlock(frames, samples);            // [audio thread]
#include "DspOldBiquad.h"
#include "DspOldCascadeFilter.h"

namespace DspOld
{
template <int N> class BiquadAllPass : public BiquadAp, public BiquadFilter<N>
{
  static_assert(N == 1 || N == 2, "one or two channels");
};
} // namespace DspOld
