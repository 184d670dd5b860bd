#pragma once
// Pole/zero layouts of the DspOld toolkit and what turns them into stages:
// an analog prototype (DspOldPrototypes.h, DspOldRootFinder.h,
// DspOldElliptic.h) writes a layout in the s-plane normalised to 1 rad/s; a
// frequency transform maps it into the z-plane for a sample rate and
// frequency; setCascadeFromLayout turns the digital layout into
// second-order stages with the gain the layout asks for at its reference
// frequency.
//
// Design is not real-time work, but nothing here allocates either: every
// list lives in storage the caller provides, and no operation writes past
// the capacity it is given. An operation that would need more room writes
// nothing and returns false.
#include "DspOldCascade.h"

#include <complex>
#include <cstdint>

namespace DspOld
{
using Complex = std::complex<double>;

// Design parameters.
struct Spec
{
  int32_t order = 0;              // filter order n: number of prototype poles
  double sampleRate = 0.0;        // Hz
  double cutoffFrequency = 0.0;   // Hz: low-pass and high-pass transforms
  double passbandRippleDb = 0.0;  // Chebyshev I and elliptic ripple; ripple term R of both Chebyshev shelves
  double stopBandDb = 0.0;        // Chebyshev II stop-band attenuation
  double centerFrequency = 0.0;   // Hz: band-pass and band-stop transforms
  double normWidth = 0.0;         // band width as a fraction of the sample rate
  double gainDb = 0.0;            // shelf gain
  double rollOff = 0.0;           // elliptic transition: stop band from 1 + rollOff
};

// A list of roots in storage owned elsewhere. A root at infinity is
// (+inf, 0). `capacity` bounds every write.
struct Roots
{
  Complex* values = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// Poles and zeros, plus the angular frequency (0 ... pi, radians per sample
// for a digital layout) at which the filter's gain is fixed to normalGain.
// An analog layout lists both members of each conjugate pair.
struct LayoutBase
{
  Roots* poles = nullptr;
  Roots* zeros = nullptr;
  double normalW = 0.0;
  double normalGain = 1.0;
};

// A layout with inline room for MaxRoots poles and MaxRoots zeros.
template <int MaxRoots> class LayoutSpace : public virtual LayoutBase
{
  static_assert(MaxRoots >= 1, "room for at least one root");

public:
  LayoutSpace() { attach(); }
  LayoutSpace(const LayoutSpace& other) : LayoutBase(other)
  {
    copyFrom(other);
    attach();
  }
  LayoutSpace& operator=(const LayoutSpace& other)
  {
    copyFrom(other);
    normalW = other.normalW;
    normalGain = other.normalGain;
    attach();
    return *this;
  }

  Roots& poleRoots() { return m_poles; }
  Roots& zeroRoots() { return m_zeros; }

private:
  void attach()
  {
    m_poles.values = m_poleValues;
    m_poles.capacity = MaxRoots;
    m_zeros.values = m_zeroValues;
    m_zeros.capacity = MaxRoots;
    poles = &m_poles;
    zeros = &m_zeros;
  }
  void copyFrom(const LayoutSpace& other)
  {
    for (int i = 0; i < MaxRoots; ++i)
    {
      m_poleValues[i] = other.m_poleValues[i];
      m_zeroValues[i] = other.m_zeroValues[i];
    }
    m_poles.count = other.m_poles.count;
    m_zeros.count = other.m_zeros.count;
  }

  Complex m_poleValues[MaxRoots];
  Complex m_zeroValues[MaxRoots];
  Roots m_poles;
  Roots m_zeros;
};

// Builds the stages of a digital layout: stage count max((poles + 1) / 2,
// (zeros + 1) / 2); conjugate pairs fill stages from the last one down; real
// roots pair up in stage 0 and move down once paired; the numerators are
// written in reverse coefficient order (zeros at the reciprocals of the
// layout's, the same magnitude for zeros on the unit circle); finally stage
// 0 is scaled so that |H(normalW)| = normalGain. Returns false, leaving the
// cascade untouched, when the layout needs more stages than the cascade holds.
bool setCascadeFromLayout(const LayoutBase& layout, Cascade& cascade);

// One pole into the cascade as step 3 of setCascadeFromLayout does: a real
// pole a (b = 0), or the feedback pair a = 2 Re, b = -|p|^2 of a conjugate
// pair, which fills stage (count - 1 - filled). Writes nothing outside the
// stages in use.
void addPoleToCascade(Cascade& cascade, double a, double b, int& filled);
// One zero: a real zero as the factor a + b z^-1 (c = 0), or a pair's
// numerator (a, b, c).
void addZeroToCascade(Cascade& cascade, double a, double b, double c, int& filled);

// Frequency transforms from an analog layout to a digital one. The two
// layouts must be distinct. Low-pass and high-pass keep the root counts;
// band-pass and band-stop double them. False (digital layout untouched)
// when the digital lists lack the room.
bool lowPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog);
bool highPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog);
bool bandPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog);
bool bandStopTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog);

// Writes 2n notch zeros e^(+j w0), e^(-j w0), ... for band edges wl, wu
// (radians per sample), cos w0 = cos((wu + wl)/2) / cos((wu - wl)/2).
bool fillNotchZeros(double wl, double wu, int n, LayoutBase& layout);
} // namespace DspOld
