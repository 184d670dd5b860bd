/*
 * Fills an analog layout with the n poles and n zeros of one closed-form prototype. Each function
 * first calls prepare, which checks the order and the room and sets both counts to n. It then
 * writes entry k of each list in one loop and ends by setting normalW and normalGain for
 * setCascadeFromLayout. Low-passes put their zeros at infinity or on the imaginary axis and take
 * their reference at DC. Shelves give every pole a finite zero and take their reference at pi.
 */
#include "DspOldPrototypes.h"

#include "DspOldConstants.h"

#include <cmath>
#include <limits>

namespace DspOld
{
namespace
{

bool prepare(LayoutBase& layout, int n)
{
  if (n < 0 || !layout.poles || !layout.zeros || !layout.poles->values || !layout.zeros->values ||
      n > layout.poles->capacity || n > layout.zeros->capacity)
    return false;
  // Counts are set only after every check passes, so a refusal leaves the layout as it was.
  layout.poles->count = n;
  layout.zeros->count = n;
  return true;
}

const Complex kInfinity(std::numeric_limits<double>::infinity(), 0.0);

inline Complex leftHalfPlane(Complex s) { return Complex(-std::fabs(s.real()), s.imag()); }
} // namespace

bool butterworthPrototype(LayoutBase& layout, int n)
{
  if (!prepare(layout, n))
    return false;
  for (int k = 0; k < n; ++k)
  {
    // Angles step by pi / n around the left half of the unit circle: n = 3 gives 120°, 180° and
    // 240°.
    const double theta = kPi / 2.0 + kPi * (2 * k + 1) / (2.0 * n);
    // Just inside the unit circle so that the real pole of an odd order
    // maps to a finite digital pole.
    layout.poles->values[k] = std::polar(0.9999999999999999, theta);
    layout.zeros->values[k] = kInfinity;
  }
  layout.normalW = 0.0;
  layout.normalGain = 1.0;
  return true;
}

bool butterworthShelfPrototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (!prepare(layout, n))
    return false;
  const double g = std::pow(10.0, spec.gainDb / 20.0);
  // The DC gain is (zeroRadius / poleRadius)^n = g, and equal root counts give gain 1 at infinity.
  // Example: gainDb 6 and n = 2 give g ≈ 1.995, zero radius ≈ 1.189 and pole radius ≈ 0.841.
  const double poleRadius = std::pow(g, -1.0 / (2.0 * n));
  const double zeroRadius = std::pow(g, 1.0 / (2.0 * n));
  for (int k = 0; k < n; ++k)
  {
    // phi lies within (-pi/2, pi/2), so negating e puts every root in the left half-plane.
    const double phi = kPi * (0.5 - (2 * k + 1) / (2.0 * n));
    const Complex e = std::polar(1.0, phi);
    layout.poles->values[k] = -poleRadius * e;
    layout.zeros->values[k] = -zeroRadius * e;
  }
  layout.normalW = kPi;
  layout.normalGain = 1.0;
  return true;
}

bool chebyshev1Prototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (!prepare(layout, n))
    return false;
  const double eps = std::sqrt(std::pow(10.0, spec.passbandRippleDb / 10.0) - 1.0);
  // Example: 1 dB ripple gives eps ≈ 0.509 and asinh(1/eps) ≈ 1.43. With n = 2 the poles lie on an
  // ellipse with semi-axes sinh(0.714) ≈ 0.776 and cosh(0.714) ≈ 1.27.
  const double u0 = std::asinh(1.0 / eps) / n;
  for (int k = 0; k < n; ++k)
  {
    const double theta = kPi * (2 * k + 1 - n) / (2.0 * n);
    layout.poles->values[k] = Complex(-std::sinh(u0) * std::cos(theta), std::cosh(u0) * std::sin(theta));
    layout.zeros->values[k] = kInfinity;
  }
  layout.normalW = 0.0;
  // An odd order passes DC at 0 dB, an even order at the bottom of its ripple.
  layout.normalGain = (n % 2 == 1) ? 1.0 : std::pow(10.0, -spec.passbandRippleDb / 20.0);
  return true;
}

bool chebyshev1ShelfPrototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (!prepare(layout, n))
    return false;
  const double G = spec.gainDb;
  // r takes the sign opposite to G, with magnitude at most R. Whenever |G| <= R, -G - r is 0, so h
  // is exactly 1 and the d - 1 branch avoids the 0 / 0 of the general formula.
  double r = std::fmin(spec.passbandRippleDb, std::fabs(G));
  if (G > 0.0)
    r = -r;
  const double d = std::pow(10.0, -G / 20.0);
  const double h = std::pow(10.0, (-G - r) / 20.0);
  const double m = (h == 1.0) ? d - 1.0 : std::sqrt((d * d - h * h) / (h * h - 1.0));
  const double o = std::sqrt(1.0 + 1.0 / (m * m));
  const double t = std::log(std::pow(o * h + d / m, 1.0 / n));
  const double u = std::log(std::pow(o + 1.0 / m, 1.0 / n));
  for (int k = 0; k < n; ++k)
  {
    const double C = kPi * (2 * k + 1) / (2.0 * n);
    layout.poles->values[k] = Complex(-std::sinh(t) * std::sin(C), std::cosh(t) * std::cos(C));
    layout.zeros->values[k] = Complex(-std::sinh(u) * std::sin(C), std::cosh(u) * std::cos(C));
  }
  layout.normalW = kPi;
  layout.normalGain = 1.0;
  return true;
}

bool chebyshev2Prototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (!prepare(layout, n))
    return false;
  // Example: a 40 dB stop band gives 1/eps = sqrt(9999) ≈ 100.
  const double eps = 1.0 / std::sqrt(std::pow(10.0, spec.stopBandDb / 10.0) - 1.0);
  const double u0 = std::asinh(1.0 / eps) / n;
  for (int k = 0; k < n; ++k)
  {
    const double theta = kPi * (2 * k + 1 - n) / (2.0 * n);
    const Complex p(-std::sinh(u0) * std::cos(theta), std::cosh(u0) * std::sin(theta));
    // 1 / conj(p) equals p / |p|^2, so the real part stays negative and the inverted poles stay in
    // the left half-plane.
    layout.poles->values[k] = 1.0 / std::conj(p);
    // For odd n the middle zero's cosine is ~6e-17: a huge finite zero that
    // acts as one at infinity.
    layout.zeros->values[k] = Complex(0.0, 1.0 / std::cos(kPi * (4 * k + 3 - 2 * n) / (2.0 * n)));
  }
  layout.normalW = 0.0;
  layout.normalGain = 1.0;
  return true;
}

bool chebyshev2ShelfPrototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (!prepare(layout, n))
    return false;
  const double R = spec.passbandRippleDb;
  const double c = -spec.gainDb - R;
  // r takes the sign of c, with magnitude at most R. When r is 0, g is exactly 1 and the f - 1
  // branch avoids 0 / 0.
  double r = std::fmin(R, std::fabs(c));
  if (c < 0.0)
    r = -r;
  const double f = std::pow(10.0, c / 20.0);
  const double g = std::pow(10.0, r / 20.0);
  const double e = (g == 1.0) ? f - 1.0 : std::sqrt((f * f - g * g) / (g * g - 1.0));
  const double o = std::sqrt(e * e + 1.0);
  const double u = std::log(std::pow(e + g * o, 1.0 / n) / std::pow(f, 1.0 / n));
  const double v = std::log(std::pow(e + o, 1.0 / n));
  for (int k = 0; k < n; ++k)
  {
    const double C = kPi * (2 * k + 1) / (2.0 * n);
    // The plain reciprocals land in the right half-plane whenever u > 0
    // (every shelf that boosts, and most cuts): an unstable prototype.
    // Mirroring a root across the imaginary axis leaves |H(j w)| unchanged,
    // so poles and zeros are kept in the left half-plane (stable, minimum
    // phase) with the same magnitude response.
    layout.poles->values[k] = leftHalfPlane(1.0 / Complex(std::sinh(u) * std::sin(C), std::cosh(u) * std::cos(C)));
    layout.zeros->values[k] = leftHalfPlane(1.0 / Complex(std::sinh(v) * std::sin(C), std::cosh(v) * std::cos(C)));
  }
  layout.normalW = kPi;
  // The reference at pi is -R dB for an odd order and 0 dB for an even one.
  layout.normalGain = (n % 2 == 1) ? std::pow(10.0, -R / 20.0) : 1.0;
  return true;
}
} // namespace DspOld
