#pragma once
// The pass that runs steady stereo bands together, sample by sample: used by
// EqBandChain for runs of bands and by eqBand for a band processed on its
// own. Internal to the engine. [audio thread]
#include "eqBand.h"

#include <memory>
#include <mutex>
#include <vector>

// On x86-64 a four-lane pass (AVX, its own translation unit) takes over when
// the processor has it; the two-lane pass below is the fallback and the
// portable path.
#if defined(__x86_64__)
#define VZ_EQ_FOUR_LANE 1
#endif

namespace eqfused
{
// Whether run() takes the four-lane pass: true when the processor has AVX,
// unless the pass has been turned off. Lock-free. [any thread]
bool fourLaneActive() noexcept;
// Allows or forbids the four-lane pass (tests compare both passes); it is
// still only taken when the processor has AVX. [any thread]
void allowFourLane(bool allowed) noexcept;

// Left and right side by side: one SSE2 register per value, so both channels
// share each instruction. Element-wise IEEE arithmetic, the same operations
// in the same order as the plain Direct Form II step, so results are
// bit-identical to running each band on its own.
typedef double Stereo __attribute__((vector_size(16)));

// A chain runs up to this many bands together; a band has up to this many
// sections (a Butterworth design of the highest order).
constexpr int kMaxFusedBands = 16;
constexpr int kMaxSectionsPerBand = 8;

// One section's coefficients and history. h1 holds w[n-1] and h0 w[n-2]
// before an even sample; the roles swap on the odd one, so each sample writes
// one history value instead of shifting two.
struct FusedSection
{
  Stereo a1, a2, b0, b1, b2;
  Stereo h0, h1;
};

struct FusedBand
{
  eqBand::FusedView view;
  Stereo offset;
  Stereo gain;
  int firstSection;
  int numSections;
  bool applyGain;
};

#if VZ_EQ_FOUR_LANE
// One register of the four-lane pass, which keeps kFourLaneFields of them
// per pair of sections in FusedRun's own storage (EqFusedRunAvx.cpp).
struct alignas(32) FourLaneSlot
{
  double lanes[4];
};
constexpr int kFourLaneFields = 10;
#endif

// A run of steady bands, each locked by the caller until flushed. Its
// storage, the four-lane pass's included, is sized once for maxBands bands,
// so a block neither allocates nor keeps it on the audio thread's stack.
class FusedRun
{
public:
  // [reset thread] Allocates.
  explicit FusedRun(int maxBands)
      : mBands(size_t(maxBands)), mSections(size_t(maxBands * kMaxSectionsPerBand)), mLocks(size_t(maxBands))
  {
#if VZ_EQ_FOUR_LANE
    mFourLane.reset(new FourLaneSlot[size_t(maxBands * kMaxSectionsPerBand / 2 * kFourLaneFields)]);
#endif
  }

  bool full() const
  {
    return mNumBands == int(mBands.size());
  }
  bool empty() const
  {
    return mNumBands == 0;
  }

  void add(const eqBand::FusedView& v)
  {
    FusedBand& b = mBands[mNumBands++];
    b.view = v;
    b.offset = Stereo{*v.left.antiDenormal, *v.right.antiDenormal};
    b.gain = Stereo{v.outputGain, v.outputGain};
    b.applyGain = v.outputGain != 1.0;
    b.firstSection = mNumSections;
    b.numSections = v.left.numStages;
    mAllSingle = mAllSingle && b.numSections == 1;
    for (int k = 0; k < b.numSections; ++k)
    {
      const Dsp::Biquad& l = v.left.stages[k];
      const Dsp::Biquad& r = v.right.stages[k];
      FusedSection& s = mSections[mNumSections++];
      s.a1 = Stereo{l.a1(), r.a1()};
      s.a2 = Stereo{l.a2(), r.a2()};
      s.b0 = Stereo{l.b0(), r.b0()};
      s.b1 = Stereo{l.b1(), r.b1()};
      s.b2 = Stereo{l.b2(), r.b2()};
      s.h1 = Stereo{v.left.v1[k], v.right.v1[k]};
      s.h0 = Stereo{v.left.v2[k], v.right.v2[k]};
    }
  }

  // Sample by sample through every band of the run: the bands' recursions
  // overlap in the pipeline instead of each waiting on its own latency.
  void run(double* L, double* R, int n) noexcept
  {
    if (mNumSections == 1)
    {
      runOneSection(L, R, n);
      return;
    }
#if VZ_EQ_FOUR_LANE
    if (fourLaneActive())
    {
      runFourLane(L, R, n);
      return;
    }
#endif
    if (mAllSingle)
      runWith<true>(L, R, n);
    else
      runWith<false>(L, R, n);
  }

  template <bool Single> void runWith(double* L, double* R, int n) noexcept
  {
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
      const Stereo x = step<false, Single>(Stereo{L[i], R[i]});
      L[i] = x[0];
      R[i] = x[1];
      const Stereo y = step<true, Single>(Stereo{L[i + 1], R[i + 1]});
      L[i + 1] = y[0];
      R[i + 1] = y[1];
    }
    if (i < n)
    {
      const Stereo x = step<false, Single>(Stereo{L[i], R[i]});
      L[i] = x[0];
      R[i] = x[1];
      for (int k = 0; k < mNumSections; ++k) // newest back into h1
      {
        const Stereo t = mSections[k].h0;
        mSections[k].h0 = mSections[k].h1;
        mSections[k].h1 = t;
      }
    }
  }

  // One band of one section (an RBJ band on its own), its state held in
  // locals: the four-lane call in run() lets the run's own memory escape, and
  // its fields would then be reloaded after every store to the output.
  void runOneSection(double* L, double* R, int n) noexcept
  {
    FusedBand& band = mBands[0];
    FusedSection q = mSections[0];
    Stereo offset = band.offset;
    for (int i = 0; i < n; ++i)
    {
      const Stereo v1 = q.h1;
      const Stereo v2 = q.h0;
      Stereo w = Stereo{L[i], R[i]} - q.a1 * v1 - q.a2 * v2;
      w = w - offset;
      Stereo x = (q.b0 * w + q.b1 * v1) + q.b2 * v2;
      q.h0 = v1;
      q.h1 = w;
      offset = -offset;
      if (band.applyGain)
        x = x * band.gain;
      L[i] = x[0];
      R[i] = x[1];
    }
    mSections[0] = q;
    band.offset = offset;
  }

  // Writes the state back into the bands' filters and unlocks them.
  void finish() noexcept
  {
    for (int b = 0; b < mNumBands; ++b)
    {
      FusedBand& band = mBands[b];
      *band.view.left.antiDenormal = band.offset[0];
      *band.view.right.antiDenormal = band.offset[1];
      for (int k = 0; k < band.numSections; ++k)
      {
        const FusedSection& s = mSections[band.firstSection + k];
        band.view.left.v1[k] = s.h1[0];
        band.view.left.v2[k] = s.h0[0];
        band.view.right.v1[k] = s.h1[1];
        band.view.right.v2[k] = s.h0[1];
      }
    }
    for (int b = 0; b < mNumLocks; ++b)
      mLocks[b]->unlock();
    mNumBands = mNumSections = mNumLocks = 0;
    mAllSingle = true;
  }

  void holdLock(std::mutex* m)
  {
    mLocks[mNumLocks++] = m;
  }

private:
#if VZ_EQ_FOUR_LANE
  // Two sections per AVX register, bit-identical to the two-lane pass
  // (EqFusedRunAvx.cpp). Needs at least two sections.
  void runFourLane(double* L, double* R, int n) noexcept;
#endif

  // One sample through every section; Odd selects which history slot holds
  // w[n-1]. The arithmetic is the plain Direct Form II step.
  // Single: every band of the run is one section (the RBJ shapes), so the
  // section loop and its branch disappear.
  template <bool Odd, bool Single> Stereo step(Stereo x) noexcept
  {
    for (int b = 0; b < mNumBands; ++b)
    {
      FusedBand& band = mBands[b];
      FusedSection* s = mSections.data() + (Single ? b : band.firstSection);
      const int numSections = Single ? 1 : band.numSections;
      for (int k = 0; k < numSections; ++k)
      {
        FusedSection& q = s[k];
        Stereo& older = Odd ? q.h1 : q.h0;
        const Stereo v1 = Odd ? q.h0 : q.h1;
        const Stereo v2 = older;
        Stereo w = x - q.a1 * v1 - q.a2 * v2;
        if (k == 0)
          w = w - band.offset;
        x = (q.b0 * w + q.b1 * v1) + q.b2 * v2;
        older = w;
      }
      band.offset = -band.offset;
      if (band.applyGain)
        x = x * band.gain;
    }
    return x;
  }

  std::vector<FusedBand> mBands;
  std::vector<FusedSection> mSections;
  std::vector<std::mutex*> mLocks;
#if VZ_EQ_FOUR_LANE
  std::unique_ptr<FourLaneSlot[]> mFourLane;
#endif
  int mNumBands = 0;
  int mNumSections = 0;
  int mNumLocks = 0;
  bool mAllSingle = true;
};
} // namespace eqfused
