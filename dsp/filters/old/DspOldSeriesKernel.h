#pragma once
// The stage-skewed schedule of CascadeFilter::processSeries for one vector
// width, included by DspOldSeries.cpp (two lanes) and DspOldSeriesAvx.cpp
// (four lanes, built with -mavx). Everything here has internal linkage and
// calls nothing inline from elsewhere, so the four-lane translation unit can
// never lend its instructions to the rest of the program.
//
// Stages run in series, so stage s waits for stage s-1 on every frame and a
// block through S stages costs S times the latency of one stage. Skewed, in
// step t stage s works on frame t - s: it takes the value stage s-1 produced
// in step t-1, and no stage of a step waits for another. The stages of one
// step then share vector registers (two lanes per stage: left and right) and
// fill the pipeline. Every stage still filters the same samples in the same
// order with the same operations, so samples and histories come out
// bit-identical to running the stages one after the other.
//
// One pass takes K registers of G stages each (K * G stages, K <= 4, so that
// histories, outputs and the new frame stay in registers while the
// coefficients are read from memory). Stage s = g * K + p sits in group g of
// register p. The output of register p feeds register p+1 in the next step
// unchanged; register 0 takes the new frame in group 0 and, in group 1, what
// register K-1 put out in its group 0 K steps earlier (kept in a short ring):
// a group starts K - 1 + K frames behind the one below it, so register 0
// never waits for the register K-1 of the step before, and the chain through
// the registers does not close on itself. The last stage is the top group of
// register K-1. A longer series runs in several passes over the block.
//
// The first and the last steps of a block, in which some stage is before or
// past its frames, run with a mask: such a stage keeps its history.
#include "DspOldSeries.h"

namespace DspOld
{
namespace
{
// Offsets of the two forms (DspOldCascadeFilter.cpp): 1e-18 on every
// two-lane stage input, 1e-25 on every Direct Form II state.
constexpr double kSkewInputOffset = 1e-18;
constexpr double kSkewStateOffset = 1e-25;

template <class Traits, bool TwoLaneForm, int K> void runSkewedPass(const SeriesBlock& b) noexcept
{
  using V = typename Traits::V;
  using Half = typename Traits::Half; // one stereo frame
  constexpr int G = Traits::kGroups;
  static_assert(G == 1 || G == 2, "one or two groups per register");
  constexpr int kRing = K;             // steps between register K-1's group 0 and register 0's group 1
  constexpr int kSpan = K - 1 + kRing; // frames between the groups of one register
  constexpr int kLast = (G - 1) * kSpan + K - 1; // frames the last stage lags behind the first
  const int64_t n = static_cast<int64_t>(b.frames);

  V a1[K], a2[K], b0[K], b1[K], b2[K], lag[K];
  V w1[K], w2[K], y[K]; // w[n-1], w[n-2], the last output
#pragma GCC unroll 4
  for (int p = 0; p < K; ++p)
    for (int g = 0; g < G; ++g)
    {
      const int s = g * K + p;
      const Cascade::Coefficients& k = *b.coefficients[s];
      for (int c = 0; c < 2; ++c)
      {
        const int i = 2 * g + c;
        const CascadeFilter::History& h = c == 0 ? *b.left[s] : *b.right[s];
        a1[p][i] = k.a1;
        a2[p][i] = k.a2;
        b0[p][i] = k.b0;
        b1[p][i] = k.b1;
        b2[p][i] = k.b2;
        w1[p][i] = h.v[0];
        w2[p][i] = h.v[1];
        y[p][i] = 0.0;
        lag[p][i] = static_cast<double>(p + g * kSpan); // stage s works on frame t - lag
      }
    }
  Half ring[kRing]; // register K-1's group 0 output of the last kRing steps
  for (Half& h : ring)
    h = Traits::zeroHalf();
  int ringAt = 0;

  const V inOffset = Traits::splat(kSkewInputOffset);
  const V stateOffset = Traits::splat(kSkewStateOffset);
  double* samples = b.samples;

  // One step of every register, the last first, so that each takes its
  // predecessor's output of the step before.
  auto step = [&](Half frame, bool masked, V first, V last)
  {
    const V x0 = Traits::join(frame, ring[ringAt]);
#pragma GCC unroll 4
    for (int p = K - 1; p >= 0; --p)
    {
      const V x = p > 0 ? y[p - 1] : x0;
      V w;
      if (TwoLaneForm)
        w = ((x + inOffset) + (a1[p] * w1[p] + a2[p] * w2[p])) + stateOffset;
      else
        w = ((x + a1[p] * w1[p]) + a2[p] * w2[p]) + stateOffset;
      y[p] = (b0[p] * w + b1[p] * w1[p]) + b2[p] * w2[p];
      if (masked)
      {
        const typename Traits::Mask active = Traits::activeMask(lag[p], first, last);
        w2[p] = Traits::select(active, w1[p], w2[p]);
        w1[p] = Traits::select(active, w, w1[p]);
      }
      else
      {
        w2[p] = w1[p];
        w1[p] = w;
      }
    }
    ring[ringAt] = Traits::bottom(y[K - 1]);
    ringAt = ringAt + 1 == kRing ? 0 : ringAt + 1;
  };

  // A stage with lag d is active in step t while t - n < d <= t.
  auto edge = [&](int64_t t)
  {
    const Half frame = t < n ? Traits::load(samples + 2 * t) : Traits::zeroHalf();
    step(frame, true, Traits::splat(static_cast<double>(t - n)), Traits::splat(static_cast<double>(t)));
    const int64_t out = t - kLast;
    if (out >= 0 && out < n)
      Traits::store(samples + 2 * out, Traits::top(y[K - 1]));
  };

  const int64_t steps = n + kLast;
  int64_t t = 0;
  for (; t < kLast && t < steps; ++t)
    edge(t);
  const V none = Traits::splat(0.0);
  for (; t < n; ++t)
  {
    step(Traits::load(samples + 2 * t), false, none, none);
    Traits::store(samples + 2 * (t - kLast), Traits::top(y[K - 1]));
  }
  for (; t < steps; ++t)
    edge(t);

#pragma GCC unroll 4
  for (int p = 0; p < K; ++p)
    for (int g = 0; g < G; ++g)
    {
      const int s = g * K + p;
      CascadeFilter::History& left = *b.left[s];
      CascadeFilter::History& right = *b.right[s];
      left.v[0] = w1[p][2 * g];
      left.v[1] = w2[p][2 * g];
      right.v[0] = w1[p][2 * g + 1];
      right.v[1] = w2[p][2 * g + 1];
    }
}

// A pass of b.count stages, a multiple of the traits' group count up to
// 4 * G: the smallest register count that holds them.
template <class Traits, bool TwoLaneForm> void runSkewed(const SeriesBlock& b) noexcept
{
  switch (b.count / Traits::kGroups)
  {
  case 1:
    runSkewedPass<Traits, TwoLaneForm, 1>(b);
    break;
  case 2:
    runSkewedPass<Traits, TwoLaneForm, 2>(b);
    break;
  case 3:
    runSkewedPass<Traits, TwoLaneForm, 3>(b);
    break;
  case 4:
    runSkewedPass<Traits, TwoLaneForm, 4>(b);
    break;
  default:
    break;
  }
}
} // namespace
} // namespace DspOld
