#include "DspOldElliptic.h"

#include "DspOldConstants.h"

#include <cmath>

namespace DspOld
{
namespace
{
constexpr int kMaxLanden = 50;

// Descending Landen sequence of the modulus k: v[i] = (v[i-1] / (1 + v'[i-1]))^2,
// v' the complementary modulus. It converges quadratically to 0; the
// sequence stops once a term no longer changes 1 + v.
int landen(double k, double* v)
{
  int n = 0;
  while (n < kMaxLanden && k > 1e-20)
  {
    const double kc = std::sqrt((1.0 - k) * (1.0 + k));
    k = (k / (1.0 + kc)) * (k / (1.0 + kc));
    v[n++] = k;
  }
  return n;
}

// Ascends the Landen sequence from the trigonometric limit: sn or cd of u K.
Complex ascend(Complex w, const double* v, int n)
{
  for (int i = n - 1; i >= 0; --i)
    w = (1.0 + v[i]) * w / (1.0 + v[i] * w * w);
  return w;
}

Complex ellipticCd(Complex u, double k)
{
  double v[kMaxLanden];
  const int n = landen(k, v);
  return ascend(std::cos(u * (kPi / 2.0)), v, n);
}

// Inverse of cd: u (in units of K) with cd(u K, k) = w.
Complex inverseCd(Complex w, double k)
{
  double v[kMaxLanden];
  const int n = landen(k, v);
  for (int i = 0; i < n; ++i)
  {
    const double previous = i == 0 ? k : v[i - 1];
    w = w / (1.0 + std::sqrt(1.0 - w * w * (previous * previous))) * (2.0 / (1.0 + v[i]));
  }
  return (2.0 / kPi) * std::acos(w);
}

Complex inverseSn(Complex w, double k) { return 1.0 - inverseCd(w, k); }

// Modulus of the ripple ratio for order n and selectivity k:
// k1 = k^n prod sn^4((2i - 1) K / n, k), i = 1 ... n/2.
double degreeModulus(int n, double k)
{
  double k1 = std::pow(k, n);
  for (int i = 1; i <= n / 2; ++i)
  {
    const double s = ellipticSn(Complex((2.0 * i - 1.0) / n, 0.0), k).real();
    k1 *= s * s * s * s;
  }
  return k1;
}
} // namespace

double ellipticK(double k)
{
  double v[kMaxLanden];
  const int n = landen(k, v);
  double K = kPi / 2.0;
  for (int i = 0; i < n; ++i)
    K *= 1.0 + v[i];
  return K;
}

Complex ellipticSn(Complex u, double k)
{
  double v[kMaxLanden];
  const int n = landen(k, v);
  return ascend(std::sin(u * (kPi / 2.0)), v, n);
}

double ellipticStopBandDb(const Spec& spec)
{
  const double eps2 = std::pow(10.0, spec.passbandRippleDb / 10.0) - 1.0;
  const double k1 = degreeModulus(spec.order, 1.0 / (1.0 + spec.rollOff));
  return 10.0 * std::log10(1.0 + eps2 / (k1 * k1));
}

bool ellipticPrototype(LayoutBase& layout, const Spec& spec)
{
  const int n = spec.order;
  if (n < 0 || !layout.poles || !layout.zeros || !layout.poles->values || !layout.zeros->values ||
      n > layout.poles->capacity || n > layout.zeros->capacity || !(spec.rollOff > 0.0) ||
      !(spec.passbandRippleDb > 0.0))
    return false;

  const double xi = 1.0 + spec.rollOff;
  const double k = 1.0 / xi;
  const double eps = std::sqrt(std::pow(10.0, spec.passbandRippleDb / 10.0) - 1.0);
  const int pairs = n / 2;
  const bool odd = (n % 2) == 1;

  Complex* zeros = layout.zeros->values;
  Complex* poles = layout.poles->values;

  // Zero frequencies: the stop-band edge over sn at the pass-band's
  // equiripple points.
  for (int i = 1; i <= pairs; ++i)
  {
    const double u = (2.0 * i - (odd ? 0.0 : 1.0)) / n;
    const double w = xi / ellipticSn(Complex(u, 0.0), k).real();
    zeros[2 * (i - 1)] = Complex(0.0, w);
    zeros[2 * (i - 1) + 1] = Complex(0.0, -w);
  }
  if (odd)
    zeros[n - 1] = Complex(0.0, 1e30);

  // Poles: j cd((u_i - j v0) K, k) with v0 from the ripple through the
  // degree equation's modulus.
  const double k1 = degreeModulus(n, k);
  const Complex v0 = Complex(0.0, -1.0) * inverseSn(Complex(0.0, 1.0 / eps), k1) / static_cast<double>(n);
  for (int i = 1; i <= pairs; ++i)
  {
    const double u = (2.0 * i - 1.0) / n;
    const Complex p = Complex(0.0, 1.0) * ellipticCd(Complex(u, 0.0) - Complex(0.0, 1.0) * v0, k);
    const Complex upper(-std::fabs(p.real()), std::fabs(p.imag()));
    poles[i - 1] = upper;
    poles[pairs + i - 1] = std::conj(upper);
  }
  if (odd)
  {
    const Complex p0 = Complex(0.0, 1.0) * ellipticSn(Complex(0.0, 1.0) * v0, k);
    poles[n - 1] = Complex(-std::fabs(p0.real()), 0.0);
  }

  layout.poles->count = n;
  layout.zeros->count = n;
  layout.normalW = 0.0;
  layout.normalGain = odd ? 1.0 : std::pow(10.0, -spec.passbandRippleDb / 20.0);
  return true;
}
} // namespace DspOld
