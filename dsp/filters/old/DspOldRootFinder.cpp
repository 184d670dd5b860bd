#include "DspOldRootFinder.h"

#include <cmath>
#include <limits>

namespace DspOld
{
namespace
{
constexpr int kMaxIterations = 80;
// Fractions of the step taken on every tenth iteration, to break limit cycles.
constexpr double kCycleBreak[9] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52
constexpr double kLn2 = 0.6931471805599453;
// Unpolished Laguerre roots of the reverse Bessel polynomial stay within 4e-4
// of the true poles up to order 24 and 1e-3 at 25, then fall apart (1.4 % at
// 26, 17 % at 30, poles in the right half plane from about 80). Higher orders
// fail the design instead of yielding a wrong or unstable filter.
constexpr int kMaxBesselOrder = 25;
} // namespace

bool RootFinder::laguerre(const Complex* a, int m, Complex& x)
{
  if (m < 1)
    return false;
  for (int iter = 1; iter <= kMaxIterations; ++iter)
  {
    // Horner: b = p(x), d = p'(x), f = p''(x) / 2, with a running bound of
    // the rounding error of b.
    Complex b = a[m];
    double err = std::abs(b);
    Complex d(0.0, 0.0);
    Complex f(0.0, 0.0);
    const double absX = std::abs(x);
    for (int j = m - 1; j >= 0; --j)
    {
      f = x * f + d;
      d = x * d + b;
      b = x * b + a[j];
      err = std::abs(b) + absX * err;
    }
    err *= kEpsilon;
    if (std::abs(b) <= err)
      return true;

    const Complex g = d / b;
    const Complex g2 = g * g;
    const Complex h = g2 - 2.0 * f / b;
    const Complex sq = std::sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g2));
    const Complex gPlus = g + sq;
    const Complex gMinus = g - sq;
    const double absPlus = std::abs(gPlus);
    const double absMinus = std::abs(gMinus);
    const Complex gp = absPlus < absMinus ? gMinus : gPlus;
    const double absGp = absPlus < absMinus ? absMinus : absPlus;
    const Complex dx = absGp > 0.0 ? static_cast<double>(m) / gp
                                   : (1.0 + absX) * Complex(std::cos(static_cast<double>(iter)),
                                                             std::sin(static_cast<double>(iter)));
    const Complex x1 = x - dx;
    if (x1 == x)
      return true;
    if (iter % 10 != 0)
      x = x1;
    else
      x = x - kCycleBreak[iter / 10] * dx;
  }
  return false;
}

bool RootFinder::solve(int degree, Roots& roots, bool polish, bool sort)
{
  if (degree < 0 || degree > m_maxDegree || !m_coefficients || !m_work)
    return false;
  if (degree > 0 && (!roots.values || degree > roots.capacity))
    return false;

  for (int j = 0; j <= degree; ++j)
    m_work[j] = m_coefficients[j];
  roots.count = degree;
  if (degree == 0)
    return true;

  for (int j = degree; j >= 1; --j)
  {
    Complex x(0.0, 0.0);
    if (!laguerre(m_work, j, x))
    {
      roots.count = 0;
      return false;
    }
    if (std::fabs(x.imag()) <= 2e-14 * std::fabs(x.real()))
      x = Complex(x.real(), 0.0);
    roots.values[j - 1] = x;
    // Deflate by synthetic division by (z - x).
    Complex b = m_work[j];
    for (int jj = j - 1; jj >= 0; --jj)
    {
      const Complex c = m_work[jj];
      m_work[jj] = b;
      b = x * b + c;
    }
  }

  if (polish)
  {
    for (int j = 0; j < degree; ++j)
    {
      // A failed polish keeps the deflated root.
      Complex x = roots.values[j];
      if (laguerre(m_coefficients, degree, x))
        roots.values[j] = x;
    }
  }

  if (sort && degree >= 2)
  {
    for (int j = 1; j < degree; ++j)
    {
      const Complex x = roots.values[j];
      int i = j - 1;
      while (i >= 0 && roots.values[i].real() > x.real())
      {
        roots.values[i + 1] = roots.values[i];
        --i;
      }
      roots.values[i + 1] = x;
    }
  }
  return true;
}

Complex RootFinder::eval(int degree, Complex x) const
{
  if (degree > m_maxDegree)
    degree = m_maxDegree;
  if (degree < 0 || !m_coefficients)
    return Complex(0.0, 0.0);
  if (x == Complex(0.0, 0.0))
    return m_coefficients[0];
  Complex y(0.0, 0.0);
  for (int i = 0; i <= degree; ++i)
    y += m_coefficients[i] * (i == 0 ? Complex(1.0, 0.0) : std::pow(x, static_cast<double>(i)));
  return y;
}

double factorial(double x)
{
  // Iterative, and 1 for x <= 0 rather than recursing without end on
  // arguments that never reach exactly 0.
  double r = 1.0;
  while (x > 0.0)
  {
    r *= x;
    x -= 1.0;
  }
  return r;
}

bool besselPrototype(LayoutBase& layout, int n)
{
  if (n < 0 || n > kMaxBesselOrder || !layout.poles || !layout.zeros || !layout.zeros->values ||
      n > layout.zeros->capacity)
    return false;
  RootFinderSpace<kMaxBesselOrder> finder;
  for (int i = 0; i <= n; ++i)
    finder.coefficients()[i] =
        Complex(factorial(2.0 * n - i) / (std::ldexp(1.0, n - i) * factorial(i) * factorial(n - i)), 0.0);

  Roots& poles = *layout.poles;
  if (!finder.solve(n, poles, false, false))
    return false;

  const double scale = n > 0 ? 1.0 / std::sqrt((2.0 * n - 1.0) * kLn2) : 1.0;
  for (int i = 0; i < n; ++i)
  {
    poles.values[i] *= scale;
    layout.zeros->values[i] = Complex(std::numeric_limits<double>::infinity(), 0.0);
  }
  layout.zeros->count = n;
  layout.normalW = 0.0;
  layout.normalGain = 1.0;
  return true;
}
} // namespace DspOld
