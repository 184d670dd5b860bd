// The four-lane fused pass: two sections share one AVX register, each with
// its left and right channel. Built with -mavx (and without FMA, which would
// change the rounding); taken only when the processor has AVX. Nothing here
// may be inline code shared with other translation units, which could then
// end up running AVX instructions on a processor without them.
//
// The run's sections are split into a first and a second half: section p of
// the first half sits in the low lanes of register p, section p of the
// second half in its high lanes. In step t the low lanes take sample t while
// the high lanes take sample t - kLag, whose first-half output was kept from
// kLag steps before, so the value leaving register p feeds register p+1 as
// it is, and a step need not wait for the end of the one before. The first
// kLag samples through the first half and the last kLag through the second
// half are the block's edges, done two lanes at a time; with an odd count of
// sections the last one runs two lanes wide after the second half.
//
// Every section sees its samples in order with the arithmetic of the
// two-lane pass: the anti-denormal offset of a section that does not start a
// band is +0 on every sample (x - 0 is x), and the gain of a section that
// does not end a band with a gain is 1 (x * 1 is x). A band's own offset
// alternates between two slots, the second holding its negation. Results are
// therefore bit-identical to the two-lane pass, history and offsets included.
#include "EqFusedRun.h"

#if VZ_EQ_FOUR_LANE
#ifndef __AVX__
#error "EqFusedRunAvx.cpp needs -mavx"
#endif

namespace eqfused
{
namespace
{
typedef double Quad __attribute__((vector_size(32)));

enum Field
{
  kA1,
  kA2,
  kB0,
  kB1,
  kB2,
  kH0, // history slots as in FusedSection
  kH1,
  kOffset0, // the anti-denormal offset for the sample that reads h1 as w[n-1]
  kOffset1, // the offset for the next sample: 0 on both where none is applied
  kGain,    // the band's gain after its last section, 1 elsewhere
  kNumFields
};

template <class V> struct Stage
{
  V f[kNumFields];
};
using Pair = Stage<Quad>; // first-half section low, second-half section high
using Lone = Stage<Stereo>;
static_assert(kNumFields == kFourLaneFields && sizeof(Pair) == kFourLaneFields * sizeof(FourLaneSlot) &&
                  alignof(Pair) == alignof(FourLaneSlot),
              "FusedRun's four-lane storage holds the pairs");

// One sample through a section: Odd selects the slot holding w[n-1]; without
// Gain, no section of the run has one.
template <bool Odd, class V, bool Gain = true> inline V step(Stage<V>& q, V x)
{
  V& older = q.f[Odd ? kH1 : kH0];
  const V v1 = q.f[Odd ? kH0 : kH1];
  const V v2 = older;
  V w = x - q.f[kA1] * v1 - q.f[kA2] * v2;
  w = w - q.f[Odd ? kOffset1 : kOffset0];
  x = (q.f[kB0] * w + q.f[kB1] * v1) + q.f[kB2] * v2;
  older = w;
  return Gain ? x * q.f[kGain] : x;
}

template <class V> inline void swapFields(Stage<V>& q, Field a, Field b)
{
  const V t = q.f[a];
  q.f[a] = q.f[b];
  q.f[b] = t;
}

// After an odd count of steps: newest history back into h1, the offset due
// next back into offset0.
template <class V> inline void realign(Stage<V>& q)
{
  swapFields(q, kH0, kH1);
  swapFields(q, kOffset0, kOffset1);
}

// One sample through an aligned section, which stays aligned.
inline Stereo edgeStep(Lone& q, Stereo x)
{
  x = step<false>(q, x);
  realign(q);
  return x;
}

// Lanes 0-1 (half 0) or 2-3 (half 1) of a value.
inline Stereo lanes(const Quad& v, int half)
{
  Stereo s;
  __builtin_memcpy(&s, reinterpret_cast<const char*>(&v) + 16 * half, 16);
  return s;
}

inline void setLanes(Quad& v, int half, Stereo s)
{
  __builtin_memcpy(reinterpret_cast<char*>(&v) + 16 * half, &s, 16);
}

inline Lone getHalf(const Pair& p, int half)
{
  Lone s;
  for (int i = 0; i < kNumFields; ++i)
    s.f[i] = lanes(p.f[i], half);
  return s;
}

inline void putHalf(Pair& p, int half, const Lone& s)
{
  for (int i = 0; i < kNumFields; ++i)
    setLanes(p.f[i], half, s.f[i]);
}

// edgeStep on one half of a pair, in place.
inline Stereo edgeStep(Pair& q, int half, Stereo x)
{
  const Stereo v1 = lanes(q.f[kH1], half);
  const Stereo v2 = lanes(q.f[kH0], half);
  Stereo w = x - lanes(q.f[kA1], half) * v1 - lanes(q.f[kA2], half) * v2;
  const Stereo offset = lanes(q.f[kOffset0], half);
  w = w - offset;
  x = (lanes(q.f[kB0], half) * w + lanes(q.f[kB1], half) * v1) + lanes(q.f[kB2], half) * v2;
  setLanes(q.f[kH0], half, v1);
  setLanes(q.f[kH1], half, w);
  setLanes(q.f[kOffset0], half, lanes(q.f[kOffset1], half));
  setLanes(q.f[kOffset1], half, offset);
  return x * lanes(q.f[kGain], half);
}

// The second half runs kLag samples behind the first, so that a step does
// not wait for the first half's output of the step before: the steps
// overlap in the out-of-order window. Power of two.
constexpr int kLag = 4;

struct Lanes
{
  Pair* pairs;
  int numPairs;
  Lone* lone;
  Stereo* lag; // first-half outputs of the last kLag samples
  double* L;
  double* R;
};

// Step t: sample t through the first half, sample t - kLag through the
// second half and the lone section, out to t - kLag.
template <bool Odd, bool HasLone, bool Gain> inline void steadyStep(const Lanes& a, int t)
{
  Stereo& lag = a.lag[t & (kLag - 1)];
  Quad x = Quad{a.L[t], a.R[t], lag[0], lag[1]};
  for (int p = 0; p < a.numPairs; ++p)
    x = step<Odd, Quad, Gain>(a.pairs[p], x);
  lag = Stereo{x[0], x[1]};
  Stereo y = Stereo{x[2], x[3]};
  if (HasLone)
    y = step<Odd, Stereo, Gain>(*a.lone, y);
  a.L[t - kLag] = y[0];
  a.R[t - kLag] = y[1];
}

template <bool HasLone, bool Gain> inline void runSteady(const Lanes& a, int n)
{
  int t = kLag;
  for (; t + 1 < n; t += 2)
  {
    steadyStep<false, HasLone, Gain>(a, t);
    steadyStep<true, HasLone, Gain>(a, t + 1);
  }
  if (t < n)
  {
    steadyStep<false, HasLone, Gain>(a, t);
    for (int p = 0; p < a.numPairs; ++p)
      realign(a.pairs[p]);
    realign(*a.lone);
  }
}
} // namespace

void FusedRun::runFourLane(double* L, double* R, int n) noexcept
{
  if (n <= 0)
    return;
  const int numPairs = mNumSections / 2;
  const bool hasLone = mNumSections % 2 != 0;
  // Every field of every pair is written below before it is read.
  Pair* pairs = reinterpret_cast<Pair*>(mFourLane.get());
  Lone lone{}; // unused without an odd section
  bool anyGain = false;

  // Section s of the run: the low lanes of pair s, the high lanes of pair
  // s - numPairs, or the lone section.
  for (int b = 0; b < mNumBands; ++b)
  {
    const FusedBand& band = mBands[b];
    for (int k = 0; k < band.numSections; ++k)
    {
      const int s = band.firstSection + k;
      const FusedSection& q = mSections[s];
      Lone st;
      st.f[kA1] = q.a1;
      st.f[kA2] = q.a2;
      st.f[kB0] = q.b0;
      st.f[kB1] = q.b1;
      st.f[kB2] = q.b2;
      st.f[kH0] = q.h0;
      st.f[kH1] = q.h1;
      st.f[kOffset0] = k == 0 ? band.offset : Stereo{0.0, 0.0};
      st.f[kOffset1] = k == 0 ? -band.offset : Stereo{0.0, 0.0};
      st.f[kGain] = (k == band.numSections - 1 && band.applyGain) ? band.gain : Stereo{1.0, 1.0};
      anyGain = anyGain || band.applyGain;
      if (s < 2 * numPairs)
        putHalf(pairs[s % numPairs], s / numPairs, st);
      else
        lone = st;
    }
  }

  Stereo lag[kLag];
  const Lanes a{pairs, numPairs, &lone, lag, L, R};
  for (int t = 0; t < n && t < kLag; ++t) // ramp up: the first half alone
  {
    Stereo x = Stereo{L[t], R[t]};
    for (int p = 0; p < numPairs; ++p)
      x = edgeStep(pairs[p], 0, x);
    lag[t] = x;
  }
  if (hasLone)
    anyGain ? runSteady<true, true>(a, n) : runSteady<true, false>(a, n);
  else
    anyGain ? runSteady<false, true>(a, n) : runSteady<false, false>(a, n);
  for (int t = n > kLag ? n - kLag : 0; t < n; ++t) // ramp down: the second half alone
  {
    Stereo y = lag[t & (kLag - 1)];
    for (int p = 0; p < numPairs; ++p)
      y = edgeStep(pairs[p], 1, y);
    if (hasLone)
      y = edgeStep(lone, y);
    L[t] = y[0];
    R[t] = y[1];
  }

  for (int b = 0; b < mNumBands; ++b)
  {
    FusedBand& band = mBands[b];
    for (int k = 0; k < band.numSections; ++k)
    {
      const int s = band.firstSection + k;
      const Lone st = s < 2 * numPairs ? getHalf(pairs[s % numPairs], s / numPairs) : lone;
      mSections[s].h0 = st.f[kH0];
      mSections[s].h1 = st.f[kH1];
      if (k == 0)
        band.offset = st.f[kOffset0];
    }
  }
}
} // namespace eqfused
#endif
