// Sections, cascades and the Direct Form II recursion:
// - setCoefficients stores the values divided by a0; one- and two-pole setters
// - pole/zero state of a section, including a first-order one
// - a 5-pole layout gives 3 sections normalised to normalGain at normalW
// - a layout or cascade larger than its storage stays inside it
// - Direct Form II through a cascade equals scipy's sosfilt of (x - offset)
// - silence in gives the tiny alternating offset response, not exact zeros
// - reset keeps the offset's sign; float and double paths agree
#include "Dsp.h"
#include "GoldenFile.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Dsp;

TEST(Biquad, SettersStoreNormalisedCoefficients)
{
  Biquad b;
  b.setCoefficients(2, 1, 0.5, 4, 0, 0);
  EXPECT_EQ(b.getA0(), 2);
  EXPECT_EQ(b.a1(), 0.5);
  EXPECT_EQ(b.a2(), 0.25);
  EXPECT_EQ(b.b0(), 2);
  EXPECT_EQ(b.b1(), 0);
  EXPECT_EQ(b.b2(), 0);
  EXPECT_EQ(b.getB0(), 4);

  const double r = 0.9, th = 0.3;
  b.setTwoPole(std::polar(r, th), complex_t(-1, 0), std::polar(r, -th), complex_t(-1, 0));
  EXPECT_NEAR(b.a1(), -2 * r * std::cos(th), 1e-15);
  EXPECT_NEAR(b.a2(), r * r, 1e-15);
  EXPECT_EQ(b.b1(), 2);
  EXPECT_EQ(b.b2(), 1);

  b.setTwoPole(complex_t(0.5, 0), complex_t(1, 0), complex_t(-0.25, 0), complex_t(1, 0));
  EXPECT_EQ(b.a1(), -0.25);
  EXPECT_EQ(b.a2(), -0.125);

  // Response at DC is the ratio of the coefficient sums, purely real.
  b.setCoefficients(1, -0.3, 0.1, 0.5, 0.2, 0.1);
  const complex_t h = b.response(0);
  EXPECT_NEAR(h.real(), (0.5 + 0.2 + 0.1) / (1 - 0.3 + 0.1), 1e-15);
  EXPECT_EQ(h.imag(), 0);
}

TEST(Biquad, PoleZeroState)
{
  Biquad b;
  b.setOnePole(complex_t(0.5, 0), complex_t(-0.25, 0));
  BiquadPoleState s(b);
  EXPECT_EQ(s.poles.first, complex_t(0.5, 0));
  EXPECT_EQ(s.zeros.first, complex_t(-0.25, 0));
  EXPECT_EQ(s.poles.second, complex_t(0, 0));
  EXPECT_EQ(s.zeros.second, complex_t(0, 0));
  EXPECT_EQ(s.gain, 0.25);
  EXPECT_TRUE(s.isSinglePole());

  // Conjugate pair comes back with the negative imaginary part first.
  b.setTwoPole(std::polar(0.8, 0.5), complex_t(1, 0), std::polar(0.8, -0.5), complex_t(1, 0));
  BiquadPoleState s2(b);
  EXPECT_NEAR(std::abs(s2.poles.first - std::polar(0.8, -0.5)), 0, 1e-12);
  EXPECT_NEAR(std::abs(s2.poles.second - std::polar(0.8, 0.5)), 0, 1e-12);

  // And the pole/zero form rebuilds the same section.
  Biquad c;
  c.setPoleZeroForm(s2);
  EXPECT_NEAR(c.a1(), b.a1(), 1e-12);
  EXPECT_NEAR(c.a2(), b.a2(), 1e-12);
  EXPECT_NEAR(c.b1(), b.b1(), 1e-12);
}

TEST(Cascade, LayoutOfFivePolesIsNormalised)
{
  PoleZeroPair pairs[3];
  PoleZeroLayout layout(LayoutStorage{5, pairs});
  layout.addPoleZeroConjugatePairs(std::polar(0.7, 0.4), complex_t(-1, 0));
  layout.addPoleZeroConjugatePairs(std::polar(0.5, 1.2), complex_t(-1, 0));
  layout.add(complex_t(0.3, 0), complex_t(-1, 0));
  layout.normalW = 0.2;
  layout.normalGain = 2.5;
  Biquad stages[3];
  Cascade c;
  c.setCascadeStorage(CascadeStorage{3, stages});
  c.setLayout(layout);
  ASSERT_EQ(c.getNumStages(), 3);
  EXPECT_EQ(stages[2].a2(), 0);
  EXPECT_EQ(stages[1].b0(), 1);
  EXPECT_EQ(stages[2].b1(), 1); // first-order section keeps its numerator
  EXPECT_NEAR(std::abs(c.response(0.2 / kTwoPi)), 2.5, 1e-12);
  EXPECT_EQ(c.getPoleZeros().size(), 3u);
}

TEST(Cascade, OversizedLayoutStaysInsideStorage)
{
  // Storage for 3 poles; adding 6 keeps what fits and drops the rest.
  PoleZeroPair pairs[2 + 1]; // last one is a guard that must stay untouched
  pairs[2].poles.first = complex_t(42, 42);
  PoleZeroLayout layout(LayoutStorage{3, pairs});
  for (int i = 0; i < 3; ++i)
    layout.addPoleZeroConjugatePairs(complex_t(0.5, 0.1 * (i + 1)), complex_t(-1, 0));
  EXPECT_EQ(layout.getNumPoles(), 2);
  EXPECT_EQ(pairs[2].poles.first, complex_t(42, 42));

  // A cascade with room for one section given a 2-section layout.
  PoleZeroPair pairs2[2];
  PoleZeroLayout big(LayoutStorage{4, pairs2});
  big.addPoleZeroConjugatePairs(complex_t(0.5, 0.1), complex_t(-1, 0));
  big.addPoleZeroConjugatePairs(complex_t(0.5, 0.3), complex_t(-1, 0));
  big.normalW = 0;
  big.normalGain = 1;
  Biquad stages[2];
  stages[1].setCoefficients(7, 7, 7, 7, 7, 7);
  Cascade c;
  c.setCascadeStorage(CascadeStorage{1, stages});
  c.setLayout(big);
  EXPECT_EQ(c.getNumStages(), 1);
  EXPECT_EQ(stages[1].getA0(), 7);
}

namespace
{
std::vector<Biquad> SectionsFromSos(const nlohmann::json& sos)
{
  std::vector<Biquad> v;
  for (const auto& row : sos)
  {
    Biquad b;
    b.setCoefficients(row[3], row[4], row[5], row[0], row[1], row[2]);
    v.push_back(b);
  }
  return v;
}
} // namespace

TEST(DirectFormII, MatchesSosfiltWithOffset)
{
  const auto g = vztest::LoadGolden("df2.json");
  const std::vector<double> x = g["x"];
  for (const auto& f : g["filters"])
  {
    SCOPED_TRACE(f["name"].get<std::string>());
    const auto sections = SectionsFromSos(f["sos"]);
    const std::vector<double> want = f["y"];

    // Per-sample step.
    DirectFormII::State<8> s;
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      y[i] = DirectFormII::step(x[i], sections.data(), int(sections.size()), s);
    // Block path, in two uneven blocks.
    DirectFormII::State<8> sb;
    std::vector<double> yb = x;
    DirectFormII::processBlock(yb.data(), 117, sections.data(), int(sections.size()), sb);
    DirectFormII::processBlock(yb.data() + 117, int(x.size()) - 117, sections.data(), int(sections.size()),
                               sb);

    for (size_t i = 0; i < x.size(); ++i)
    {
      ASSERT_NEAR(y[i], want[i], 1e-12 * (1 + std::fabs(want[i]))) << i;
      ASSERT_EQ(yb[i], y[i]) << i; // same arithmetic, bit for bit
    }
    EXPECT_TRUE(vztest::CheckRender(y.data(), y.size()).clean());
  }
}

TEST(DirectFormII, SilenceGivesOffsetResponseAndResetKeepsSign)
{
  const auto g = vztest::LoadGolden("df2.json");
  const auto sections = SectionsFromSos(g["filters"][0]["sos"]);
  const std::vector<double> want = g["silenceButter5"];
  DirectFormII::State<8> s;
  for (size_t i = 0; i < want.size(); ++i)
  {
    const double y = DirectFormII::step(0.0, sections.data(), int(sections.size()), s);
    EXPECT_NEAR(y, want[i], 1e-20);
  }
  // 64 samples: the next offset is +1e-8 again; after 65 it is -1e-8.
  DirectFormII::step(0.0, sections.data(), int(sections.size()), s);
  s.reset();
  EXPECT_EQ(s.m_antiDenormal, -1e-8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(s.m_v1[i], 0.0);
}

TEST(DirectFormII, FloatPathMatchesDouble)
{
  FilterDesign<RBJ::Design::BandShelf, 2> fd;
  FilterDesign<RBJ::Design::BandShelf, 2> ff;
  ParamValues v;
  v[0] = 48000;
  v[1] = 1000;
  v[2] = 6;
  v[3] = 1;
  fd.setParams(v);
  ff.setParams(v);
  std::vector<double> d0(256), d1(256);
  std::vector<float> f0(256), f1(256);
  for (int i = 0; i < 256; ++i)
  {
    d0[i] = f0[i] = float(std::sin(0.1 * i));
    d1[i] = f1[i] = float(std::cos(0.05 * i));
  }
  double* dp[2] = {d0.data(), d1.data()};
  float* fp[2] = {f0.data(), f1.data()};
  fd.process(256, dp);
  ff.process(256, fp);
  for (int i = 0; i < 256; ++i)
  {
    EXPECT_NEAR(f0[i], d0[i], 1e-5);
    EXPECT_NEAR(f1[i], d1[i], 1e-5);
  }
  // Channels keep separate offsets and histories: the two outputs differ.
  EXPECT_NE(d0[10], d1[10]);
}
