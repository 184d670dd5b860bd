/*
 * Runs interleaved blocks in place through the stages of the shared Cascade. Each public call
 * limits the stage count through activeStages. runBlock then installs the denormal guard and picks
 * a kernel. A two-lane kernel is called once per stage over the whole block, with that stage's
 * channel 0 and channel 1 records. A scalar kernel walks frame by frame and channel by channel
 * through every stage. Pair hides whether the two lanes are an SSE2 register or two plain doubles.
 * Only df2Pair reads and advances the running set; every other kernel filters with the target set.
 */
#include "DspOldCascadeFilter.h"

#include "DspOldCpuFeatures.h"
#include "DspOldDenormal.h"

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DSPOLD_SSE2 1
#else
#define DSPOLD_SSE2 0
#endif

namespace DspOld
{
namespace
{
using Coefficients = Cascade::Coefficients;
using Stage = Cascade::Stage;
using History = CascadeFilter::History;

// Offsets that keep the recursions out of subnormal numbers when the input
// falls silent: 1e-18 rides on every two-lane stage input, 1e-25 on the
// Direct Form II state (and on the two-lane Direct Form I output).
constexpr double kInputOffset = 1e-18;
constexpr double kStateOffset = 1e-25;

// ---------------------------------------------------------------------------
// Two lanes of doubles: channel 0 in lane 0, channel 1 in lane 1.
#if DSPOLD_SSE2
struct Pair
{
  __m128d v;
};
inline Pair splat(double d) { return {_mm_set1_pd(d)}; }
// _mm_set_pd takes the high lane first, so the arguments are swapped to put lane0 in the low half.
inline Pair make(double lane0, double lane1) { return {_mm_set_pd(lane1, lane0)}; }
inline Pair operator+(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
inline Pair operator*(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline double lane0(Pair p) { return _mm_cvtsd_f64(p.v); }
inline double lane1(Pair p) { return _mm_cvtsd_f64(_mm_unpackhi_pd(p.v, p.v)); }
inline Pair load(const double* p) { return {_mm_loadu_pd(p)}; }
inline Pair load(const float* p)
{
  // Reads exactly 64 bits, the two floats of one frame, and widens them to two doubles; a wider
  // load could read past the block's end.
  return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
}
inline void store(double* p, Pair x) { _mm_storeu_pd(p, x.v); }
// Narrows both lanes to floats and writes only the low 64 bits, so the samples after this frame
// are left untouched.
inline void store(float* p, Pair x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(x.v))); }
#else
struct Pair
{
  double l0;
  double l1;
};
inline Pair splat(double d) { return {d, d}; }
inline Pair make(double lane0, double lane1) { return {lane0, lane1}; }
inline Pair operator+(Pair a, Pair b) { return {a.l0 + b.l0, a.l1 + b.l1}; }
inline Pair operator*(Pair a, Pair b) { return {a.l0 * b.l0, a.l1 * b.l1}; }
inline double lane0(Pair p) { return p.l0; }
inline double lane1(Pair p) { return p.l1; }
template <typename T> inline Pair load(const T* p) { return {static_cast<double>(p[0]), static_cast<double>(p[1])}; }
template <typename T> inline void store(T* p, Pair x)
{
  p[0] = static_cast<T>(x.l0);
  p[1] = static_cast<T>(x.l1);
}
#endif

struct PairCoefficients
{
  Pair a1, a2, b0, b1, b2;
};

inline PairCoefficients splat(const Coefficients& c)
{
  return {splat(c.a1), splat(c.a2), splat(c.b0), splat(c.b1), splat(c.b2)};
}

inline bool sameSet(const Coefficients& a, const Coefficients& b)
{
  // NaN compares unequal, so a NaN set keeps gliding rather than freezing.
  return a.a1 == b.a1 && a.a2 == b.a2 && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2;
}

// Direct Form II, one stage, two lanes. w = (x + 1e-18) + (a1 w1 + a2 w2) + 1e-25.
template <typename T> struct Df2PairState
{
  Pair w1, w2;
  const Pair inOffset = splat(kInputOffset);
  const Pair stateOffset = splat(kStateOffset);

  inline void tick(T* p, const PairCoefficients& k)
  {
    const Pair x = load(p);
    const Pair w = ((x + inOffset) + (k.a1 * w1 + k.a2 * w2)) + stateOffset;
    const Pair y = (k.b0 * w + k.b1 * w1) + k.b2 * w2;
    store(p, y);
    // The state shifts only after the output, because y needs the old w1 and w2.
    w2 = w1;
    w1 = w;
  }
};

template <typename T>
void df2Pair(uint64_t frames, T* samples, ptrdiff_t stride, Stage& stage, History& ch0, History& ch1) noexcept
{
  // Returning here also avoids 1 / 0 in the glide step and leaves the running set unchanged.
  if (frames == 0)
    return;
  Df2PairState<T> st;
  // Lane 0 takes channel 0; v[0] is w[n-1] and v[1] is w[n-2] of each channel's record.
  st.w1 = make(ch0.v[0], ch1.v[0]);
  st.w2 = make(ch0.v[1], ch1.v[1]);

  Coefficients& run = stage.running;
  const Coefficients& target = stage.target;
  T* p = samples;
  if (sameSet(run, target))
  {
    const PairCoefficients k = splat(target);
    for (uint64_t i = 0; i < frames; ++i, p += stride)
      st.tick(p, k);
  }
  else
  {
    // Linear glide from the running set: frame i uses running + (i + 1) * inc,
    // and the last frame lands exactly on the target set.
    const double r = 1.0 / static_cast<double>(frames);
    // Example: running b0 = 0, target b0 = 1, frames = 4 gives inc = 0.25. Frames 0 to 2 then use
    // 0.25, 0.5 and 0.75, and the final frame uses the target 1 itself rather than the summed
    // increments, which may carry rounding.
    const PairCoefficients inc = splat(Coefficients{(target.a1 - run.a1) * r, (target.a2 - run.a2) * r,
                                                    (target.b0 - run.b0) * r, (target.b1 - run.b1) * r,
                                                    (target.b2 - run.b2) * r});
    PairCoefficients k = splat(run);
    for (uint64_t i = 0; i + 1 < frames; ++i, p += stride)
    {
      k.a1 = k.a1 + inc.a1;
      k.a2 = k.a2 + inc.a2;
      k.b0 = k.b0 + inc.b0;
      k.b1 = k.b1 + inc.b1;
      k.b2 = k.b2 + inc.b2;
      st.tick(p, k);
    }
    // Once running equals target, the next block takes the no-glide branch. With frames = 1 the
    // loop is skipped and the single frame uses the target at once.
    run = target;
    st.tick(p, splat(target));
  }

  ch0.v[0] = lane0(st.w1);
  ch0.v[1] = lane0(st.w2);
  ch1.v[0] = lane1(st.w1);
  ch1.v[1] = lane1(st.w2);
}

// Direct Form I, one stage, two lanes, target set.
template <typename T>
void df1Pair(uint64_t frames, T* samples, ptrdiff_t stride, const Stage& stage, History& ch0, History& ch1) noexcept
{
  if (frames == 0)
    return;
  Pair x1 = make(ch0.v[0], ch1.v[0]);
  Pair x2 = make(ch0.v[1], ch1.v[1]);
  Pair y1 = make(ch0.v[2], ch1.v[2]);
  Pair y2 = make(ch0.v[3], ch1.v[3]);
  const PairCoefficients k = splat(stage.target);
  const Pair offset = splat(kStateOffset);

  T* p = samples;
  for (uint64_t i = 0; i < frames; ++i, p += stride)
  {
    const Pair x = load(p);
    // The offset is added to the output itself, so it also enters the y1 and y2 feedback. The sum
    // order is fixed, so each lane is computed the same way on every frame.
    const Pair y = ((((k.b0 * x + k.b1 * x1) + k.b2 * x2) + k.a1 * y1) + k.a2 * y2) + offset;
    store(p, y);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }

  ch0.v[0] = lane0(x1);
  ch0.v[1] = lane0(x2);
  ch0.v[2] = lane0(y1);
  ch0.v[3] = lane0(y2);
  ch1.v[0] = lane1(x1);
  ch1.v[1] = lane1(x2);
  ch1.v[2] = lane1(y1);
  ch1.v[3] = lane1(y2);
}

// Direct Form II, scalar: frame by frame, channel by channel, through every
// stage with its target set.
template <typename T>
void df2Scalar(uint64_t frames, T* samples, ptrdiff_t stride, int32_t channels, int32_t stages, const Stage* stageArray,
               History* history) noexcept
{
  T* frame = samples;
  for (uint64_t i = 0; i < frames; ++i, frame += stride)
  {
    for (int32_t c = 0; c < channels; ++c)
    {
      // x flows through the stages in order: the output of stage s is the input of stage s + 1,
      // and only the last stage's output is stored.
      double x = static_cast<double>(frame[c]);
      for (int32_t s = 0; s < stages; ++s)
      {
        const Coefficients& k = stageArray[s].target;
        // Stage-major index: with 2 channels, stage 1 of channel 0 is record 2.
        History& h = history[s * channels + c];
        const double w1 = h.v[0];
        const double w2 = h.v[1];
        // The scalar path adds only the state offset, not the input offset of the two-lane path,
        // so its results can differ in the lowest bits.
        const double w = x + k.a1 * w1 + k.a2 * w2 + kStateOffset;
        x = k.b0 * w + k.b1 * w1 + k.b2 * w2;
        h.v[1] = w1;
        h.v[0] = w;
      }
      frame[c] = static_cast<T>(x);
    }
  }
}

// Direct Form I, scalar, no offset.
template <typename T>
void df1Scalar(uint64_t frames, T* samples, ptrdiff_t stride, int32_t channels, int32_t stages, const Stage* stageArray,
               History* history) noexcept
{
  T* frame = samples;
  for (uint64_t i = 0; i < frames; ++i, frame += stride)
  {
    for (int32_t c = 0; c < channels; ++c)
    {
      double x = static_cast<double>(frame[c]);
      for (int32_t s = 0; s < stages; ++s)
      {
        const Coefficients& k = stageArray[s].target;
        History& h = history[s * channels + c];
        // Unlike df1Pair, no offset is added here.
        const double y = k.b0 * x + k.b1 * h.v[0] + k.b2 * h.v[1] + k.a1 * h.v[2] + k.a2 * h.v[3];
        h.v[1] = h.v[0];
        h.v[0] = x;
        h.v[3] = h.v[2];
        h.v[2] = y;
        x = y;
      }
      frame[c] = static_cast<T>(x);
    }
  }
}
} // namespace

// Returns the smallest of the stage count, the history stages and the capacity, and never less
// than 0. It returns 0 when either array is missing, so runBlock then returns without touching the
// samples.
int32_t CascadeFilter::activeStages() const
{
  if (!m_stages || !m_history)
    return 0;
  int32_t n = m_stageCount;
  if (n > m_historyStages)
    n = m_historyStages;
  if (n > m_stageCapacity)
    n = m_stageCapacity;
  return n < 0 ? 0 : n;
}

void CascadeFilter::reset()
{
  if (!m_history)
    return;
  // Clears the records of every history stage, including stages beyond the current stage count.
  for (int32_t i = 0; i < m_numChannels * m_historyStages; ++i)
    m_history[i] = History{{0.0, 0.0, 0.0, 0.0}};
}

namespace
{
// One block under the denormal guard: the two-lane kernel stage by stage
// when the two-lane path applies, otherwise the scalar kernel frame by frame.
template <typename T, class PairKernel, class ScalarKernel>
void runBlock(uint64_t frames, T* samples, int32_t step, int32_t channels, int32_t stages, Stage* stageArray,
              History* history, PairKernel pairKernel, ScalarKernel scalarKernel) noexcept
{
  // This check comes before the guard, so empty or stageless calls do not change the
  // floating-point mode.
  if (frames == 0 || stages <= 0 || channels <= 0)
    return;
  ScopedFlushDenormals guard;
  // Example: 2 channels with step = 1 puts frames 3 samples apart, leaving every third sample
  // untouched.
  const ptrdiff_t stride = static_cast<ptrdiff_t>(channels) + step;
  if (usesTwoLanePath(channels))
  {
    // Stage by stage: stage s filters the whole block before stage s + 1 starts. Records 2s and 2s
    // + 1 are channel 0 and channel 1 of stage s.
    for (int32_t s = 0; s < stages; ++s)
      pairKernel(frames, samples, stride, stageArray[s], history[2 * s], history[2 * s + 1]);
  }
  else
  {
    scalarKernel(frames, samples, stride, channels, stages, stageArray, history);
  }
}
} // namespace

void CascadeFilter::processBlock(uint64_t frames, double* samples, int32_t step) noexcept
{
  runBlock(frames, samples, step, m_numChannels, activeStages(), m_stages, m_history, &df2Pair<double>,
           &df2Scalar<double>);
}

void CascadeFilter::processBlock(uint64_t frames, float* samples, int32_t step) noexcept
{
  runBlock(frames, samples, step, m_numChannels, activeStages(), m_stages, m_history, &df2Pair<float>,
           &df2Scalar<float>);
}

void CascadeFilter::processBlockFormI(uint64_t frames, double* samples, int32_t step) noexcept
{
  runBlock(frames, samples, step, m_numChannels, activeStages(), m_stages, m_history, &df1Pair<double>,
           &df1Scalar<double>);
}

void CascadeFilter::processBlockFormI(uint64_t frames, float* samples, int32_t step) noexcept
{
  runBlock(frames, samples, step, m_numChannels, activeStages(), m_stages, m_history, &df1Pair<float>,
           &df1Scalar<float>);
}

void processStagePairFormI(uint64_t frames, float* samples, const Cascade::Stage& stage, CascadeFilter::History* pair,
                           int32_t step) noexcept
{
  // Frames are 2 + step samples apart; channel 0 uses pair[0].
  df1Pair(frames, samples, 2 + static_cast<ptrdiff_t>(step), stage, pair[0], pair[1]);
}

void processStagePairFormI(uint64_t frames, double* samples, const Cascade::Stage& stage, CascadeFilter::History* pair,
                           int32_t step) noexcept
{
  df1Pair(frames, samples, 2 + static_cast<ptrdiff_t>(step), stage, pair[0], pair[1]);
}

void processStagePair(uint64_t frames, float* samples, Cascade::Stage& stage, CascadeFilter::History* pair) noexcept
{
  // Channel 0 of the samples uses pair[1] and channel 1 uses pair[0], the reverse of
  // processStagePairFormI.
  df2Pair(frames, samples, 2, stage, pair[1], pair[0]);
}

void processStagePair(uint64_t frames, double* samples, Cascade::Stage& stage, CascadeFilter::History* pair) noexcept
{
  df2Pair(frames, samples, 2, stage, pair[1], pair[0]);
}
} // namespace DspOld
