/*
 * Converts analog layouts into digital ones, and digital layouts into cascade stages. The four
 * transforms read an analog LayoutBase and write a separate digital one. Low-pass and high-pass
 * map each root through a bilinear formula. Band-pass and band-stop solve one quadratic per root
 * and store its two roots at 2i and 2i + 1. setCascadeFromLayout sizes the cascade, then feeds it
 * pole by pole and zero by zero through addPoleToCascade and addZeroToCascade, which share one
 * `filled` counter per pass, and finally rescales the cascade at normalW.
 */
#include "DspOldLayout.h"

#include "DspOldConstants.h"

#include <algorithm>
#include <cmath>

namespace DspOld
{
namespace
{
// Band edges are kept inside (0, pi) by this margin so that tan and cot stay finite.
constexpr double kEdgeMargin = 1e-8;
// Roots whose imaginary part is below this are treated as real.
constexpr double kRealTolerance = 1e-6;

// A null list, or a negative count, reads as empty.
inline int32_t countOf(const Roots* r) { return (r && r->count > 0) ? r->count : 0; }

inline bool isInfinite(const Complex& s) { return std::isinf(s.real()) || std::isinf(s.imag()); }

// A null list or null storage never has room, even for zero roots, so a digital layout missing a
// list fails every transform.
inline bool hasRoom(const Roots* r, int32_t needed) { return r && r->values && needed <= r->capacity; }

// The two roots of A z^2 + B z + C with a guarded leading coefficient.
inline void quadraticRoots(Complex A, Complex B, Complex C, Complex& z1, Complex& z2)
{
  const double m = std::abs(A);
  // A NaN or near-zero leading coefficient becomes 1e-12 so the divisions stay finite; the root
  // that would lie at infinity then comes out very large. In band-pass this happens when a root s
  // equals k.
  if (std::isnan(m) || m < 1e-12)
    A = Complex(1e-12, 0.0);
  const Complex disc = std::sqrt(B * B - 4.0 * A * C);
  z1 = (-B + disc) / (2.0 * A);
  z2 = (-B - disc) / (2.0 * A);
}

struct BandEdges
{
  double wl;     // clamped lower edge
  double wu;     // clamped upper edge
  double a;      // cos of the centre, in the transform's form
  double k;      // cot of the half width
};

BandEdges bandEdges(const Spec& spec)
{
  // Edges in radians per sample around the centre. Example: centre 0.1 fs and normWidth 0.05 give
  // wl ≈ 0.471 and wu ≈ 0.785, so a ≈ 0.809 / 0.988 ≈ 0.819 and k = 1 / tan(0.157) ≈ 6.31.
  const double ww = kTwoPi * spec.normWidth;
  double wl = kTwoPi * spec.centerFrequency / spec.sampleRate - ww / 2.0;
  double wu = wl + ww;
  wl = std::max(wl, kEdgeMargin);
  wu = std::min(wu, kPi - kEdgeMargin);
  BandEdges e;
  e.wl = wl;
  e.wu = wu;
  // With s = 0 the band-pass quadratic reduces to z^2 - 2 a z + 1, whose roots a ± j sqrt(1 - a^2)
  // lie on the unit circle at cos w0 = a.
  e.a = std::cos((wu + wl) / 2.0) / std::cos((wu - wl) / 2.0);
  e.k = 1.0 / std::tan((wu - wl) / 2.0);
  return e;
}

// Bilinear map of one list, each root s to (1 + t s) / (1 - t s) (low-pass)
// or -(1 + s/t) / (1 - s/t) (high-pass); infinity to `atInfinity`.
template <typename Map> void mapRoots(const Roots& in, Roots& out, Map map, Complex atInfinity)
{
  const int32_t n = countOf(&in);
  for (int32_t i = 0; i < n; ++i)
    out.values[i] = isInfinite(in.values[i]) ? atInfinity : map(in.values[i]);
  out.count = n;
}

bool bothHaveRoom(const LayoutBase& digital, const LayoutBase& analog, int32_t factor)
{
  // The factor is 2 for the band transforms, whose quadratics double each list.
  return hasRoom(digital.poles, factor * countOf(analog.poles)) && hasRoom(digital.zeros, factor * countOf(analog.zeros));
}
} // namespace

void addPoleToCascade(Cascade& cascade, double a, double b, int& filled)
{
  const int32_t n = cascade.getNumStages();
  Cascade::Stage* stages = cascade.getStages();
  if (n <= 0 || !stages)
    return;
  // The updates keep the form 1 - a1 z^-1 - a2 z^-2: a pair p, p* gives a = 2 Re p and b = -|p|^2.
  // A real pole a multiplies in (1 - a z^-1).
  if (b == 0.0)
  {
    // Real pole: stage 0's denominator times (1 - a z^-1).
    Cascade::Coefficients& s0 = stages[0].target;
    const double a1 = s0.a1;
    s0.a1 = a1 + a;
    // If stage 0 starts with a1 = a2 = 0, poles 0.5 then 0.3 give first a1 = 0.5, a2 = 0, which
    // stays in place, then a1 = 0.8, a2 = -0.15, which moves out.
    s0.a2 = -a * a1;
    const int32_t s = n - 1 - filled;
    // A completed real pair takes the same slot the conjugate pairs fill, counted down from the
    // last stage. When that slot is stage 0 itself, or a pole is exactly 0, it stays in stage 0.
    if (s0.a2 != 0.0 && s > 0)
    {
      stages[s].target.a1 = s0.a1;
      stages[s].target.a2 = s0.a2;
      s0.a1 = 0.0;
      s0.a2 = 0.0;
      ++filled;
    }
    return;
  }
  const int32_t s = n - 1 - filled;
  if (s < 0)
    return;
  stages[s].target.a1 = a;
  stages[s].target.a2 = b;
  ++filled;
}

void addZeroToCascade(Cascade& cascade, double a, double b, double c, int& filled)
{
  const int32_t n = cascade.getNumStages();
  Cascade::Stage* stages = cascade.getStages();
  if (n <= 0 || !stages)
    return;
  if (c == 0.0)
  {
    // Real zero: stage 0's numerator times (a + b z^-1).
    Cascade::Coefficients& s0 = stages[0].target;
    const double b0 = s0.b0;
    const double b1 = s0.b1;
    // The product (b0 + b1 z^-1)(a + b z^-1). A moved pair leaves stage 0 with numerator 1.
    s0.b0 = a * b0;
    s0.b1 = b * b0 + a * b1;
    s0.b2 = b * b1;
    const int32_t s = n - 1 - filled;
    if (s0.b2 != 0.0 && s > 0)
    {
      stages[s].target.b0 = s0.b0;
      stages[s].target.b1 = s0.b1;
      stages[s].target.b2 = s0.b2;
      s0.b0 = 1.0;
      s0.b1 = 0.0;
      s0.b2 = 0.0;
      ++filled;
    }
    return;
  }
  const int32_t s = n - 1 - filled;
  if (s < 0)
    return;
  stages[s].target.b0 = a;
  stages[s].target.b1 = b;
  stages[s].target.b2 = c;
  ++filled;
}

bool setCascadeFromLayout(const LayoutBase& layout, Cascade& cascade)
{
  const int32_t np = countOf(layout.poles);
  const int32_t nz = countOf(layout.zeros);
  // Each stage holds two roots, so 5 poles and 4 zeros need max(3, 2) = 3 stages.
  const int32_t stages = std::max((np + 1) / 2, (nz + 1) / 2);
  if (stages > cascade.getStageCapacity())
    return false;

  cascade.setNumStages(stages);
  cascade.setIdentity();

  int filled = 0;
  for (int32_t i = 0; i < np; ++i)
  {
    const Complex p = layout.poles->values[i];
    // Roots within 1e-6 of the real axis count as real. Of each complex pair only the upper member
    // is fed; the pair's coefficients imply its conjugate.
    if (std::fabs(p.imag()) < kRealTolerance)
      addPoleToCascade(cascade, p.real(), 0.0, filled);
    else if (p.imag() > 0.0)
      addPoleToCascade(cascade, 2.0 * p.real(), -std::norm(p), filled);
  }

  // The count restarts, so zero pairs fill stages from the last one down independently of the
  // poles. A stage's numerator and denominator are matched only by listing order.
  filled = 0;
  for (int32_t i = 0; i < nz; ++i)
  {
    const Complex z = layout.zeros->values[i];
    if (std::fabs(z.imag()) < kRealTolerance)
      addZeroToCascade(cascade, -z.real(), 1.0, 0.0, filled);
    else if (z.imag() > 0.0)
      addZeroToCascade(cascade, std::norm(z), -2.0 * z.real(), 1.0, filled);
  }

  // A low-pass layout with normalW 0 and normalGain 1 makes h the DC response, and scaling by 1 /
  // |h| gives unity gain at DC.
  const Complex h = cascade.response(layout.normalW);
  cascade.scale(layout.normalGain / std::abs(h));
  return true;
}

bool lowPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog)
{
  if (!bothHaveRoom(digital, analog, 1))
    return false;
  // Cutoff 1 kHz at 48 kHz gives t ≈ 0.0655. With t = 1 (cutoff fs / 4) the analog pole s = -1
  // maps to z = 0.
  const double t = std::tan(kPi * spec.cutoffFrequency / spec.sampleRate);
  auto map = [t](Complex s) { return (1.0 + t * s) / (1.0 - t * s); };
  if (analog.poles)
    mapRoots(*analog.poles, *digital.poles, map, Complex(-1.0, 0.0));
  if (analog.zeros)
    mapRoots(*analog.zeros, *digital.zeros, map, Complex(-1.0, 0.0));
  digital.normalW = analog.normalW;
  digital.normalGain = analog.normalGain;
  return true;
}

bool highPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog)
{
  if (!bothHaveRoom(digital, analog, 1))
    return false;
  const double t = std::tan(kPi * spec.cutoffFrequency / spec.sampleRate);
  auto map = [t](Complex s) { return -(1.0 + s / t) / (1.0 - s / t); };
  if (analog.poles)
    mapRoots(*analog.poles, *digital.poles, map, Complex(1.0, 0.0));
  if (analog.zeros)
    mapRoots(*analog.zeros, *digital.zeros, map, Complex(1.0, 0.0));
  // High-pass maps infinite roots to +1 (DC) and mirrors the reference: a low-pass prototype's 0
  // becomes pi.
  digital.normalW = kPi - analog.normalW;
  digital.normalGain = analog.normalGain;
  return true;
}

namespace
{
void bandPassRoots(const Roots& in, Roots& out, const BandEdges& e)
{
  const int32_t n = countOf(&in);
  for (int32_t i = 0; i < n; ++i)
  {
    const Complex s = in.values[i];
    // Otherwise the roots of (k - s) z^2 - 2 a k z + (k + s) = 0. A root at infinity yields -1 and
    // +1, blocking Nyquist and DC.
    if (isInfinite(s))
    {
      out.values[2 * i] = Complex(-1.0, 0.0);
      out.values[2 * i + 1] = Complex(1.0, 0.0);
      continue;
    }
    quadraticRoots(e.k - s, Complex(-2.0 * e.a * e.k, 0.0), e.k + s, out.values[2 * i], out.values[2 * i + 1]);
  }
  out.count = 2 * n;
}

void bandStopRoots(const Roots& in, Roots& out, const BandEdges& e)
{
  const int32_t n = countOf(&in);
  // Infinite analog roots land on e^(±j w0), the notch. s = 0 gives z = ±1, so DC and Nyquist
  // pass.
  const double w0 = std::acos(e.a);
  for (int32_t i = 0; i < n; ++i)
  {
    const Complex s = in.values[i];
    if (isInfinite(s))
    {
      out.values[2 * i] = std::polar(1.0, w0);
      out.values[2 * i + 1] = std::polar(1.0, -w0);
      continue;
    }
    const Complex ks = e.k * s;
    quadraticRoots(ks - 1.0, -2.0 * e.a * ks, ks + 1.0, out.values[2 * i], out.values[2 * i + 1]);
  }
  out.count = 2 * n;
}
} // namespace

bool bandPassTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog)
{
  if (!bothHaveRoom(digital, analog, 2))
    return false;
  const BandEdges e = bandEdges(spec);
  if (analog.poles)
    bandPassRoots(*analog.poles, *digital.poles, e);
  if (analog.zeros)
    bandPassRoots(*analog.zeros, *digital.zeros, e);
  // A prototype referenced at 0 is referenced at 2 atan of the geometric mean of the prewarped
  // edges. Any other is referenced at pi when the centre is below fs / 4, else at 0.
  if (analog.normalW == 0.0)
    digital.normalW = 2.0 * std::atan(std::sqrt(std::tan(e.wu / 2.0) * std::tan(e.wl / 2.0)));
  else
    digital.normalW = (spec.centerFrequency / spec.sampleRate < 0.25) ? kPi : 0.0;
  digital.normalGain = analog.normalGain;
  return true;
}

bool bandStopTransform(const Spec& spec, LayoutBase& digital, const LayoutBase& analog)
{
  if (!bothHaveRoom(digital, analog, 2))
    return false;
  const BandEdges e = bandEdges(spec);
  if (analog.poles)
    bandStopRoots(*analog.poles, *digital.poles, e);
  if (analog.zeros)
    bandStopRoots(*analog.zeros, *digital.zeros, e);
  digital.normalW = (spec.centerFrequency / spec.sampleRate < 0.25) ? kPi : 0.0;
  digital.normalGain = analog.normalGain;
  return true;
}

bool fillNotchZeros(double wl, double wu, int n, LayoutBase& layout)
{
  if (n < 0 || !hasRoom(layout.zeros, 2 * n))
    return false;
  // Example: wl 0.471 and wu 0.785 give a ≈ 0.819 and w0 ≈ 0.611, below the arithmetic centre
  // 0.628. Poles and the layout's reference stay as they were.
  const double a = std::cos((wu + wl) / 2.0) / std::cos((wu - wl) / 2.0);
  const double w0 = std::acos(a);
  for (int i = 0; i < n; ++i)
  {
    layout.zeros->values[2 * i] = std::polar(1.0, w0);
    layout.zeros->values[2 * i + 1] = std::polar(1.0, -w0);
  }
  layout.zeros->count = 2 * n;
  return true;
}
} // namespace DspOld
