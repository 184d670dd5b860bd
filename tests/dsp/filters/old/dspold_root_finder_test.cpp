// RootFinder::solve against numpy.roots within 1e-10, real and complex coefficients, degrees 1 to 20.
// Polishing keeps the roots (refined); sorting orders them by ascending real part; a real root comes
// back with an imaginary part of exactly 0.
// The degree limits: a negative degree, or one above the storage or the roots' capacity, returns false
// and writes nothing (not even the count); eval at 0 is the constant term.
// factorial(0) = 1, factorial(5) = 120. K(k) against scipy.special.ellipk, K(1/1.5) = 1.8096675.
// Bessel poles for n = 1 and 3; the elliptic example n = 4, 1 dB, roll-off 0.5 (and its 39.518 dB);
// odd elliptic orders end with the real pole and the zero (0, 1e30).
#include "DspOldGoldenReader.h"

#include "DspOld.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using dspold_golden::Complex;

std::vector<Complex> toVector(const DspOld::Roots& r) { return std::vector<Complex>(r.values, r.values + r.count); }

TEST(DspOldRootFinder, MatchesNumpyRoots)
{
  std::ifstream in(dspold_golden::path("roots.txt"));
  ASSERT_TRUE(in.good());
  std::string text;
  int checked = 0;
  while (std::getline(in, text))
  {
    std::istringstream pl(text);
    std::string tag;
    pl >> tag;
    const auto coefficients = dspold_golden::readComplexList(pl); // count = degree + 1 values
    std::getline(in, text);
    std::istringstream rl(text);
    rl >> tag;
    const auto expected = dspold_golden::readComplexList(rl);
    const int degree = static_cast<int>(expected.size());

    DspOld::RootFinderSpace<100> finder;
    for (int i = 0; i <= degree; ++i)
      finder.coefficients()[i] = coefficients[i];
    Complex storage[32];
    DspOld::Roots roots{storage, 0, 32};

    ASSERT_TRUE(finder.solve(degree, roots, false, false)) << degree;
    ASSERT_EQ(roots.count, degree);
    const auto plain = toVector(roots);
    EXPECT_LT(dspold_golden::multisetDistance(expected, plain), 1e-10) << "degree " << degree;

    ASSERT_TRUE(finder.solve(degree, roots, true, true)) << degree;
    const auto polished = toVector(roots);
    EXPECT_LT(dspold_golden::multisetDistance(expected, polished), 1e-10) << "degree " << degree;
    for (int i = 1; i < degree; ++i)
      EXPECT_LE(polished[i - 1].real(), polished[i].real());
    for (const Complex& r : polished)
    {
      // Residual relative to the size of the terms summed.
      double scale = 0.0;
      for (int i = 0; i <= degree; ++i)
        scale += std::abs(coefficients[i]) * std::pow(std::abs(r), i);
      EXPECT_LT(std::abs(finder.eval(degree, r)), 1e-12 * scale) << "degree " << degree;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 22);
}

TEST(DspOldRootFinder, RealRootsAndLimits)
{
  // (x - 2)(x + 3)(x - 0.5) = x^3 + 0.5 x^2 - 6.5 x + 3
  DspOld::RootFinderSpace<100> finder;
  finder.coefficients()[0] = 3.0;
  finder.coefficients()[1] = -6.5;
  finder.coefficients()[2] = 0.5;
  finder.coefficients()[3] = 1.0;
  Complex storage[3];
  DspOld::Roots roots{storage, 0, 3};
  ASSERT_TRUE(finder.solve(3, roots, true, true));
  EXPECT_NEAR(storage[0].real(), -3.0, 1e-14);
  EXPECT_NEAR(storage[1].real(), 0.5, 1e-14);
  EXPECT_NEAR(storage[2].real(), 2.0, 1e-14);
  for (const Complex& r : storage)
    EXPECT_EQ(r.imag(), 0.0);

  EXPECT_EQ(finder.eval(3, Complex(0.0, 0.0)), Complex(3.0, 0.0));
  EXPECT_NEAR(std::abs(finder.eval(3, Complex(2.0, 0.0))), 0.0, 1e-13);

  // Degree 0: no roots. Negative degrees and degrees beyond the storage write nothing.
  roots.count = 7;
  ASSERT_TRUE(finder.solve(0, roots, false, false));
  EXPECT_EQ(roots.count, 0);
  roots.count = 3;
  storage[0] = Complex(42.0, 0.0);
  EXPECT_FALSE(finder.solve(-1, roots, false, false));
  EXPECT_EQ(roots.count, 3); // refused, not stored as the count
  EXPECT_FALSE(finder.solve(4, roots, false, false)); // the roots hold 3
  DspOld::RootFinderSpace<4> small;
  Complex big[8];
  DspOld::Roots many{big, 0, 8};
  EXPECT_FALSE(small.solve(5, many, false, false));
  EXPECT_EQ(roots.count, 3);
  EXPECT_EQ(storage[0], Complex(42.0, 0.0));
  EXPECT_EQ(many.count, 0);
  EXPECT_EQ(small.getMaxDegree(), 4);
}

TEST(DspOldRootFinder, FactorialAndEllipticIntegral)
{
  EXPECT_EQ(DspOld::factorial(0.0), 1.0);
  EXPECT_EQ(DspOld::factorial(1.0), 1.0);
  EXPECT_EQ(DspOld::factorial(5.0), 120.0);
  EXPECT_EQ(DspOld::factorial(10.0), 3628800.0);
  EXPECT_EQ(DspOld::factorial(-2.5), 1.0); // terminates on any argument

  EXPECT_NEAR(DspOld::ellipticK(1.0 / 1.5), 1.8096675, 5e-8);
  std::ifstream in(dspold_golden::path("ellipk.txt"));
  ASSERT_TRUE(in.good());
  double k, K;
  int checked = 0;
  while (in >> k >> K)
  {
    EXPECT_NEAR(DspOld::ellipticK(k), K, 1e-13 * K) << k;
    ++checked;
  }
  EXPECT_EQ(checked, 10);
  // sn at a quarter period is 1, and sn(u, 0) = sin(u pi/2).
  EXPECT_NEAR(DspOld::ellipticSn(Complex(1.0, 0.0), 0.7).real(), 1.0, 1e-14);
  EXPECT_NEAR(DspOld::ellipticSn(Complex(0.3, 0.0), 0.0).real(), std::sin(0.3 * 3.141592653589793 / 2), 1e-15);
}

TEST(DspOldRootFinder, BesselAndEllipticExamples)
{
  DspOld::LayoutSpace<8> layout;
  ASSERT_TRUE(DspOld::besselPrototype(layout, 1));
  ASSERT_EQ(layout.poles->count, 1);
  EXPECT_NEAR(layout.poles->values[0].real(), -1.0 / std::sqrt(0.6931471805599453), 1e-14);
  EXPECT_NEAR(layout.poles->values[0].real(), -1.20112, 5e-6);
  EXPECT_TRUE(std::isinf(layout.zeros->values[0].real()));

  ASSERT_TRUE(DspOld::besselPrototype(layout, 3));
  const std::vector<Complex> bessel3 = {{-1.24738, 0.0}, {-0.98778, 0.94238}, {-0.98778, -0.94238}};
  EXPECT_LT(dspold_golden::multisetDistance(bessel3, toVector(*layout.poles)), 1e-5);
  EXPECT_EQ(layout.normalW, 0.0);
  EXPECT_EQ(layout.normalGain, 1.0);

  DspOld::Spec spec;
  spec.order = 4;
  spec.passbandRippleDb = 1.0;
  spec.rollOff = 0.5;
  ASSERT_TRUE(DspOld::ellipticPrototype(layout, spec));
  const std::vector<Complex> zeros = {{0, 3.4784}, {0, -3.4784}, {0, 1.5923}, {0, -1.5923}};
  const std::vector<Complex> poles = {{-0.10441, 0.99394}, {-0.10441, -0.99394}, {-0.36499, 0.48069}, {-0.36499, -0.48069}};
  EXPECT_LT(dspold_golden::multisetDistance(zeros, toVector(*layout.zeros)), 1e-4);
  EXPECT_LT(dspold_golden::multisetDistance(poles, toVector(*layout.poles)), 1e-5);
  // Order of the lists: zero pairs (+, -) with the outer one first; upper poles, then conjugates.
  EXPECT_NEAR(layout.zeros->values[0].imag(), 3.4784, 1e-4);
  EXPECT_NEAR(layout.zeros->values[1].imag(), -3.4784, 1e-4);
  EXPECT_GT(layout.poles->values[0].imag(), 0.0);
  EXPECT_GT(layout.poles->values[1].imag(), 0.0);
  EXPECT_EQ(layout.poles->values[2], std::conj(layout.poles->values[0]));
  EXPECT_EQ(layout.poles->values[3], std::conj(layout.poles->values[1]));
  EXPECT_NEAR(layout.normalGain, std::pow(10.0, -1.0 / 20.0), 1e-15);
  EXPECT_NEAR(DspOld::ellipticStopBandDb(spec), 39.518, 1e-3);

  // Its response: 0 to 1 dB of ripple up to 1 rad/s, at least 38 dB down from 1.5 rad/s.
  auto gainDb = [&](double w) {
    Complex h(layout.normalGain, 0.0);
    for (int i = 0; i < 4; ++i)
      h *= (Complex(0.0, w) - layout.zeros->values[i]) / (Complex(0.0, w) - layout.poles->values[i]);
    // Normalise so that the gain at DC is normalGain.
    Complex h0(1.0, 0.0);
    for (int i = 0; i < 4; ++i)
      h0 *= layout.zeros->values[i] / layout.poles->values[i];
    return 20.0 * std::log10(std::abs(h) / std::abs(h0));
  };
  for (double w = 0.0; w <= 1.0; w += 0.01)
  {
    EXPECT_LE(gainDb(w), 1e-9);
    EXPECT_GE(gainDb(w), -1.0 - 1e-9);
  }
  for (double w = 1.5; w < 100.0; w *= 1.05)
    EXPECT_LE(gainDb(w), -38.0);

  spec.order = 5;
  ASSERT_TRUE(DspOld::ellipticPrototype(layout, spec));
  EXPECT_EQ(layout.zeros->values[4], Complex(0.0, 1e30));
  EXPECT_EQ(layout.poles->values[4].imag(), 0.0);
  EXPECT_LT(layout.poles->values[4].real(), 0.0);
  EXPECT_EQ(layout.normalGain, 1.0);

  // Invalid roll-off: nothing written.
  spec.rollOff = 0.0;
  layout.poles->count = 0;
  EXPECT_FALSE(DspOld::ellipticPrototype(layout, spec));
  EXPECT_EQ(layout.poles->count, 0);
}
} // namespace
