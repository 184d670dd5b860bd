// The four-lane mode loop of the simple room network: modes 2v and 2v+1 share
// AVX register v (left and right of the first in the low half, of the second
// in the high half; the high half of register 3 is spare). Built with -mavx
// (and without FMA, which would change the rounding); called only when the
// processor has AVX. Nothing here is inline code shared with another
// translation unit, which could then run AVX instructions on a processor
// without them.
#include "SimpleRoomModes.h"

#if VZ_SIMPLE_ROOM_FOUR_LANES
#ifndef __AVX__
#error "SimpleRoomNetworkAvx.cpp needs -mavx"
#endif
#include <immintrin.h>

namespace simpleroom
{
namespace
{
typedef double Quad __attribute__((vector_size(32)));
typedef double Pair __attribute__((vector_size(16)));
constexpr int kQuads = (kModes + 1) / 2;

struct QuadFilter
{
  Quad b0, b1, a1, x1, y1;

  // TapFilter::step on every lane.
  Quad step(Quad x, Quad offset)
  {
    const Quad xo = x + offset;
    const Quad y = (b0 * xo + b1 * x1) + a1 * y1;
    x1 = xo;
    y1 = y;
    return y;
  }
};

// Lane l of register v: mode 2v + l / 2, channel l % 2.
inline bool spare(int v, int lane)
{
  return 2 * v + lane / 2 >= kModes;
}

template <bool LowPass, bool HighPass> void run(double* samples, int32_t frames, ModeRun& r) noexcept
{
  const double* read[kQuads][4];
  double* write[kQuads][4];
  QuadFilter lowPass[kQuads];
  QuadFilter highPass[kQuads];
  Quad history[kQuads];
  for (int v = 0; v < kQuads; ++v)
    for (int lane = 0; lane < 4; ++lane)
    {
      const int mode = 2 * v + lane / 2;
      const int c = lane % 2;
      const bool none = spare(v, lane);
      const LineFilter lp = none ? LineFilter{0.0, 0.0, 0.0, 0.0, 0.0} : r.lowPass[c][mode];
      const LineFilter hp = none ? LineFilter{0.0, 0.0, 0.0, 0.0, 0.0} : r.highPass[c][mode];
      read[v][lane] = none ? nullptr : r.read[c][mode];
      write[v][lane] = none ? nullptr : r.write[c][mode];
      lowPass[v].b0[lane] = lp.b0;
      lowPass[v].b1[lane] = lp.b1;
      lowPass[v].a1[lane] = lp.a1;
      lowPass[v].x1[lane] = lp.x1;
      lowPass[v].y1[lane] = lp.y1;
      highPass[v].b0[lane] = hp.b0;
      highPass[v].b1[lane] = hp.b1;
      highPass[v].a1[lane] = hp.a1;
      highPass[v].x1[lane] = hp.x1;
      highPass[v].y1[lane] = hp.y1;
      history[v][lane] = none ? 0.0 : r.history[c][mode];
    }

  const double feedbackGain = r.feedbackGain;
  const Quad decay{r.decay, r.decay, r.decay, r.decay};
  const Quad offset{r.antiDenormal, r.antiDenormal, r.antiDenormal, r.antiDenormal};
  const Pair seven{7.0, 7.0};
  constexpr int last = kQuads - 1; // the register with the spare half
  for (int32_t t = 0; t < frames; ++t)
  {
    const Pair xp = _mm_loadu_pd(samples + 2 * t);
    const Quad x = _mm256_insertf128_pd(_mm256_castpd128_pd256(xp), xp, 1);
    Quad decayed[kQuads];
    double sum = 0.0;
#pragma GCC unroll 4
    for (int v = 0; v < kQuads; ++v)
    {
      decayed[v] = history[v] * decay;
      sum += decayed[v][0] + decayed[v][1];
      if (v < last)
        sum += decayed[v][2] + decayed[v][3];
    }
    const double fb = sum * feedbackGain;
    const Quad feedback{fb, fb, fb, fb};

    Pair out{0.0, 0.0};
#pragma GCC unroll 4
    for (int v = 0; v < kQuads; ++v)
    {
      Quad y;
      if (v < last)
        y = Quad{read[v][0][t], read[v][1][t], read[v][2][t], read[v][3][t]};
      else
        y = Quad{read[v][0][t], read[v][1][t], 0.0, 0.0};
      const Quad in = feedback + (x - decayed[v]);
      write[v][0][t] = in[0];
      write[v][1][t] = in[1];
      if (v < last)
      {
        write[v][2][t] = in[2];
        write[v][3][t] = in[3];
      }
      if (LowPass)
        y = lowPass[v].step(y, offset);
      if (HighPass)
        y = highPass[v].step(y, offset);
      history[v] = y;
      out = out + _mm256_castpd256_pd128(y);
      if (v < last)
        out = out + _mm256_extractf128_pd(y, 1);
    }
    _mm_storeu_pd(samples + 2 * t, out / seven);
  }

  for (int v = 0; v < kQuads; ++v)
    for (int lane = 0; lane < 4; ++lane)
    {
      if (spare(v, lane))
        continue;
      const int mode = 2 * v + lane / 2;
      const int c = lane % 2;
      r.lowPass[c][mode].x1 = lowPass[v].x1[lane];
      r.lowPass[c][mode].y1 = lowPass[v].y1[lane];
      r.highPass[c][mode].x1 = highPass[v].x1[lane];
      r.highPass[c][mode].y1 = highPass[v].y1[lane];
      r.history[c][mode] = history[v][lane];
    }
}
} // namespace

void runModesFourLanes(double* samples, int32_t frames, ModeRun& r) noexcept
{
  if (r.lowPassOn && r.highPassOn)
    run<true, true>(samples, frames, r);
  else if (r.lowPassOn)
    run<true, false>(samples, frames, r);
  else if (r.highPassOn)
    run<false, true>(samples, frames, r);
  else
    run<false, false>(samples, frames, r);
}
} // namespace simpleroom
#endif
