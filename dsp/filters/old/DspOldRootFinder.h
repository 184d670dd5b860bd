#pragma once
// Polynomial roots by Laguerre's method with deflation, and the Bessel
// prototype built on it.
#include "DspOldLayout.h"

#include <cstdint>

namespace DspOld
{
// Roots of sum(m_coefficients[i] x^i), i = 0 ... degree, complex
// coefficients, constant term first. Used as a virtual base; the storage
// comes from RootFinderSpace.
class RootFinder
{
public:
  int32_t getMaxDegree() const { return m_maxDegree; }
  Complex* coefficients() { return m_coefficients; }
  const Complex* coefficients() const { return m_coefficients; }

  // Finds the `degree` roots and writes them, with their count, to `roots`:
  // each root from x = 0 by Laguerre steps on the deflated polynomial, a
  // root whose imaginary part is within 2e-14 of its real part made real;
  // `polish` refines each against the undeflated polynomial, `sort` orders
  // them by ascending real part. Returns false, writing nothing, when the
  // degree is negative or exceeds the storage (getMaxDegree, roots.capacity);
  // returns false with count 0 when a root does not converge in 80 steps.
  bool solve(int degree, Roots& roots, bool polish, bool sort);

  // sum(m_coefficients[i] x^i) for i = 0 ... degree (clamped to the storage).
  Complex eval(int degree, Complex x) const;

  // One Laguerre search for a root of the degree-m polynomial a[0 ... m]
  // from x: true with the root in x, false after 80 steps without one.
  static bool laguerre(const Complex* a, int m, Complex& x);

protected:
  RootFinder() = default;
  RootFinder(const RootFinder&) = default;
  RootFinder& operator=(const RootFinder&) = default;
  ~RootFinder() = default;

  int32_t m_maxDegree = 0;
  Complex* m_coefficients = nullptr;
  Complex* m_work = nullptr;
};

// Inline storage for polynomials of degree up to MaxDegree, zeroed.
template <int MaxDegree> class RootFinderSpace : public virtual RootFinder
{
  static_assert(MaxDegree >= 1, "degree at least 1");

public:
  RootFinderSpace()
  {
    for (int i = 0; i <= MaxDegree; ++i)
      m_coefficientSpace[i] = m_workSpace[i] = Complex(0.0, 0.0);
    attach();
  }
  RootFinderSpace(const RootFinderSpace& other) : RootFinder(other)
  {
    for (int i = 0; i <= MaxDegree; ++i)
    {
      m_coefficientSpace[i] = other.m_coefficientSpace[i];
      m_workSpace[i] = other.m_workSpace[i];
    }
    attach();
  }
  RootFinderSpace& operator=(const RootFinderSpace& other)
  {
    for (int i = 0; i <= MaxDegree; ++i)
    {
      m_coefficientSpace[i] = other.m_coefficientSpace[i];
      m_workSpace[i] = other.m_workSpace[i];
    }
    attach();
    return *this;
  }

private:
  void attach()
  {
    m_maxDegree = MaxDegree;
    m_coefficients = m_coefficientSpace;
    m_work = m_workSpace;
  }

  Complex m_coefficientSpace[MaxDegree + 1];
  Complex m_workSpace[MaxDegree + 1];
};

// x (x - 1) ... 1, and 1 for x <= 0: for whole numbers 0 ... 170.
double factorial(double x);

// Bessel low-pass prototype of order n: the roots of the reverse Bessel
// polynomial scaled by 1 / sqrt((2n - 1) ln 2), n zeros at infinity,
// normalW 0, normalGain 1. Orders 0 ... 25; false, writing nothing, beyond
// them or without room for n roots, and false when the root search fails.
bool besselPrototype(LayoutBase& layout, int n);
} // namespace DspOld
