// The four-lane skewed kernel of CascadeFilter::processSeries: two stages per
// AVX register, each with its left and right channel. Built with -mavx (and
// without FMA, which would change the rounding); called only when the
// processor has AVX.
#include "DspOldSeries.h"

#if DSPOLD_SERIES_FOUR_LANES
#ifndef __AVX__
#error "DspOldSeriesAvx.cpp needs -mavx"
#endif
#include <immintrin.h>

namespace DspOld
{
namespace
{
typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

struct FourLanes
{
  using V = Lanes4;
  using Half = Lanes2;
  using Mask = Lanes4; // all-ones lanes from the comparison, as AVX keeps them
  static constexpr int kGroups = 2;

  static V splat(double d) { return V{d, d, d, d}; }
  static Half load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Half h) { _mm_storeu_pd(p, h); }
  static Half zeroHalf() { return Half{0.0, 0.0}; }
  // The new frame in the low group, `carried` in the high one.
  static V join(Half frame, Half carried)
  {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(frame), carried, 1);
  }
  static Half top(V v) { return _mm256_extractf128_pd(v, 1); }
  static Half bottom(V v) { return _mm256_castpd256_pd128(v); }
  static Mask activeMask(V stage, V first, V last)
  {
    return _mm256_and_pd(_mm256_cmp_pd(stage, first, _CMP_GT_OQ), _mm256_cmp_pd(stage, last, _CMP_LE_OQ));
  }
  static V select(Mask m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
};
} // namespace
} // namespace DspOld

#include "DspOldSeriesKernel.h"

namespace DspOld
{
void runSeriesFourLanes(const SeriesBlock& block, bool twoLaneForm) noexcept
{
  if (twoLaneForm)
    runSkewed<FourLanes, true>(block);
  else
    runSkewed<FourLanes, false>(block);
}
} // namespace DspOld
#endif
