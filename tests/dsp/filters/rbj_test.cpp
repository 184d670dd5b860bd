// RBJ designs:
// - exact designs (low/high/band pass, band stop, all pass) equal the cookbook
//   coefficients and scipy's freqz responses
// - the exact high shelf equals the cookbook formula in the usual convention
// - band pass 1 equals the cookbook band pass (0 dB peak) with its numerator
//   scaled by the bandwidth, so its peak gain at the centre is the bandwidth
// - approximated shelves and bell equal an independent port of the
//   approximation (parabolic sine, bit-level square root)
// - invariants: 0 dB is the identity; low shelf at DC and high shelf at
//   Nyquist carry 10^(g/20); all pass is flat; band shelf at 0 Hz is flat
// - fastSin and fastSqrt values; names, kinds and parameter lists
#include "Dsp.h"
#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Dsp;
using namespace Dsp::RBJ;

namespace
{
// Only a[1] and a[2] of the golden denominator are compared; a[0] is not checked here.
void ExpectSection(const Biquad& s, const nlohmann::json& c, double tol)
{
  EXPECT_NEAR(s.b0(), c["b"][0].get<double>(), tol);
  EXPECT_NEAR(s.b1(), c["b"][1].get<double>(), tol);
  EXPECT_NEAR(s.b2(), c["b"][2].get<double>(), tol);
  EXPECT_NEAR(s.a1(), c["a"][1].get<double>(), tol);
  EXPECT_NEAR(s.a2(), c["a"][2].get<double>(), tol);
}

// The grid holds frequencies in Hz. Dividing by fs gives the normalised frequency that response
// takes, where 0.5 is Nyquist. The tolerance tol * (1 + |want|) is absolute near zero and relative
// for large responses. ASSERT ends the helper at the first mismatch.
void ExpectResponse(const Biquad& s, const nlohmann::json& grid, const nlohmann::json& c, double fs,
                    double tol)
{
  for (size_t i = 0; i < grid.size(); ++i)
  {
    const complex_t h = s.response(grid[i].get<double>() / fs);
    const complex_t want(c["re"][i].get<double>(), c["im"][i].get<double>());
    ASSERT_NEAR(std::abs(h - want), 0, tol * (1 + std::abs(want))) << "at " << grid[i];
  }
}
} // namespace

TEST(RBJ, ExactDesignsMatchCookbookAndFreqz)
{
  const auto g = vztest::LoadGolden("rbj_exact.json");
  int n = 0;
  for (const auto& c : g["designs"])
  {
    // The stored value p is used as Q or as bandwidth, depending on the design.
    const std::string type = c["type"];
    const double fs = c["fs"], f = c["f"], p = c["p"];
    SCOPED_TRACE(type + " fs " + std::to_string(fs) + " f " + std::to_string(f) + " p " + std::to_string(p));
    RBJbase s;
    // Any type that none of the first four names match is treated as an all pass.
    if (type == "lowpass")
      s.setupLowPass(fs, f, p);
    else if (type == "highpass")
      s.setupHighPass(fs, f, p);
    else if (type == "bandpass")
      s.setupBandPass2(fs, f, p);
    else if (type == "bandstop")
      s.setupBandStop(fs, f, p);
    else
      s.setupAllPass(fs, f, p);
    ExpectSection(s, c, 1e-12);
    ExpectResponse(s, g["grid"], c, fs, 1e-9);
    ++n;
  }
  // Requiring more than 100 entries makes an empty or truncated golden file fail.
  EXPECT_GT(n, 100);
}

TEST(RBJ, ExactHighShelfFollowsCookbook)
{
  const auto g = vztest::LoadGolden("rbj_exact.json");
  for (const auto& c : g["highShelfExact"])
  {
    RBJbase s;
    const double fs = c["fs"];
    s.setupHighShelfExact(fs, c["f"], c["gain"], c["slope"]);
    ExpectSection(s, c, 1e-12);
    ExpectResponse(s, g["grid"], c, fs, 1e-9);
  }
}

TEST(RBJ, BandPass1IsCookbookBandPassScaledByBandwidth)
{
  const auto g = vztest::LoadGolden("rbj_bandpass1.json");
  int n = 0;
  for (const auto& c : g["designs"])
  {
    const double fs = c["fs"], f = c["f"], bw = c["p"];
    SCOPED_TRACE("fs " + std::to_string(fs) + " f " + std::to_string(f) + " bw " + std::to_string(bw));
    RBJbase s;
    s.setupBandPass1(fs, f, bw);
    ExpectSection(s, c, 1e-12);
    ExpectResponse(s, g["grid"], c, fs, 1e-9);
    // At the centre frequency the magnitude equals the bandwidth argument, to within a relative
    // 1e-12.
    EXPECT_NEAR(std::abs(s.response(f / fs)), bw, 1e-12 * bw);
    ++n;
  }
  EXPECT_EQ(n, 27);
}

TEST(RBJ, ApproximatedShelvesMatchIndependentPort)
{
  const auto g = vztest::LoadGolden("rbj_approx.json");
  // The generator seed is printed with each failure, so the golden data can be traced to the run
  // that made it.
  SCOPED_TRACE("generator seed " + std::to_string(g["seed"].get<long>()));
  for (const auto& c : g["designs"])
  {
    const std::string type = c["type"];
    const double fs = c["fs"], f = c["f"], gain = c["gain"], p = c["p"];
    SCOPED_TRACE(type);
    RBJbase s;
    if (type == "lowshelf")
      s.setupLowShelf(fs, f, gain, p);
    else if (type == "highshelf")
      s.setupHighShelf(fs, f, gain, p);
    else
      s.setupBandShelf(fs, f, gain, p);
    // a0 is compared separately, with a tolerance relative to its size.
    EXPECT_NEAR(s.getA0(), c["a0"].get<double>(), 1e-12 * std::fabs(c["a0"].get<double>()));
    ExpectSection(s, c, 1e-11);
    ExpectResponse(s, g["grid"], c, fs, 1e-9);
  }
}

TEST(RBJ, ShelfInvariants)
{
  std::mt19937 rng(4242);
  SCOPED_TRACE("seed 4242");
  // Frequencies are drawn log-uniformly from 20 Hz to 20 kHz, and the sample rate alternates
  // between 96000 and 44100.
  std::uniform_real_distribution<double> logf(std::log(20.0), std::log(20000.0));
  std::uniform_real_distribution<double> gains(-24, 24);
  std::uniform_real_distribution<double> widths(0.1, 3);
  for (int i = 0; i < 200; ++i)
  {
    const double fs = i % 2 ? 44100 : 96000;
    const double f = std::exp(logf(rng));
    const double p = widths(rng);
    const double gain = gains(rng);
    RBJbase s;
    // 0 dB: numerator equals denominator, response exactly 1.
    for (int k = 0; k < 3; ++k)
    {
      if (k == 0)
        s.setupLowShelf(fs, f, 0, p);
      else if (k == 1)
        s.setupHighShelf(fs, f, 0, p);
      else
        s.setupBandShelf(fs, f, 0, p);
      // At 0 dB these are exact equalities, not near ones: the numerator must equal the
      // denominator bit for bit, so the response is exactly 1.
      EXPECT_EQ(s.b0(), 1.0);
      EXPECT_EQ(s.b1(), s.a1());
      EXPECT_EQ(s.b2(), s.a2());
      EXPECT_EQ(std::abs(s.response(0.1234)), 1.0);
    }
    const double want = std::pow(10.0, gain / 20);
    s.setupLowShelf(fs, f, gain, p);
    // response(0) is DC and response(0.5) is Nyquist, where each shelf carries its full gain
    // 10^(gain/20).
    EXPECT_NEAR(std::abs(s.response(0)), want, 1e-9 * want);
    s.setupHighShelf(fs, f, gain, p);
    EXPECT_NEAR(std::abs(s.response(0.5)), want, 1e-9 * want);
    s.setupAllPass(fs, f, p);
    EXPECT_NEAR(std::abs(s.response(0.0317)), 1.0, 1e-12);
  }
  RBJbase s;
  // A band shelf at 0 Hz must leave the response exactly flat, even with 12 dB of gain.
  s.setupBandShelf(48000, 0, 12, 1);
  EXPECT_EQ(std::abs(s.response(0.2)), 1.0);
  s.setupLowShelf(48000, 200, 6, 1);
  // Here 10^(6/20) = 1.99526..., the DC gain of a 6 dB low shelf.
  EXPECT_NEAR(std::abs(s.response(0)), 1.9952623149688795, 1e-9);
}

TEST(RBJ, ApproximationValues)
{
  EXPECT_NEAR(fastSin(kPiHalf), 0.9999999915, 1e-10);
  EXPECT_NEAR(fastSin(kPi), -1.9e-8, 0.1e-8);
  EXPECT_EQ(fastSqrt(4), 2);
  EXPECT_EQ(fastSqrt(1), 1);
  // The square root approximation is exact at 1 and 4 but not between them. It gives 1.5 for 2 and
  // 3.125 for 9.
  EXPECT_EQ(fastSqrt(2), 1.5);
  EXPECT_EQ(fastSqrt(9), 3.125);
  const double w0 = 1000 * kTwoPi / 48000;
  EXPECT_NEAR(fastSin(w0), 0.1597222, 1e-7);
  double sn = fastSin(w0);
  // Applying this extra step by hand takes 0.1597222 to 0.1295247.
  sn = sn + 0.225 * (sn * std::fabs(sn) - sn);
  EXPECT_NEAR(sn, 0.1295247, 1e-7);

  RBJbase s;
  // A cutoff at fs / 4 gives w0 = pi/2, so cos = 0 and sin = 1. With Q = 0.5, alpha = 1 and a0 = 1
  // + alpha = 2. After dividing by a0, a1 = 0, a2 = (1 - alpha) / 2 = 0, b0 = b2 = 0.25 and b1 =
  // 0.5.
  s.setupLowPass(48000, 12000, 0.5);
  EXPECT_NEAR(s.getA0(), 2, 1e-15);
  EXPECT_NEAR(s.a1(), 0, 1e-15);
  EXPECT_NEAR(s.a2(), 0, 1e-15);
  EXPECT_NEAR(s.b0(), 0.25, 1e-15);
  EXPECT_NEAR(s.b1(), 0.5, 1e-15);
  EXPECT_NEAR(s.b2(), 0.25, 1e-15);
}

TEST(RBJ, DescriptiveAnswers)
{
  struct Row
  {
    Filter* f;
    const char* name;
    ResponseKind kind;
    int params;
    ParamId third;
  };
  FilterDesign<Design::LowPass> lp;
  FilterDesign<Design::HighPass> hp;
  FilterDesign<Design::BandPass2> bp;
  FilterDesign<Design::BandStop> bst;
  FilterDesign<Design::LowShelf> ls;
  FilterDesign<Design::HighShelf> hs;
  FilterDesign<Design::BandShelf> bsh;
  FilterDesign<Design::AllPass> ap;
  const Row rows[] = {
      {&lp, "RBJ Low Pass", ResponseKind::LowPass, 3, ParamId::Q},
      {&hp, "RBJ High Pass", ResponseKind::HighPass, 3, ParamId::Q},
      {&bp, "RBJ Band Pass 2", ResponseKind::BandPass, 3, ParamId::BandwidthOctaves},
      {&bst, "RBJ Band Stop", ResponseKind::BandStop, 3, ParamId::BandwidthOctaves},
      {&ls, "RBJ Low Shelf", ResponseKind::LowShelf, 4, ParamId::Gain},
      {&hs, "RBJ High Shelf", ResponseKind::HighShelf, 4, ParamId::Gain},
      {&bsh, "RBJ Band Shelf", ResponseKind::BandShelf, 4, ParamId::Gain},
      {&ap, "RBJ All Pass", ResponseKind::AllPass, 3, ParamId::Q},
  };
  for (const Row& r : rows)
  {
    EXPECT_EQ(r.f->getName(), r.name);
    EXPECT_EQ(r.f->getKind(), r.kind);
    EXPECT_EQ(r.f->getNumParams(), r.params);
    // Every RBJ design starts with sample rate and frequency; only the third and fourth parameters
    // differ.
    EXPECT_EQ(r.f->getParamInfo(0).id, ParamId::SampleRate);
    EXPECT_EQ(r.f->getParamInfo(1).id, ParamId::Frequency);
    EXPECT_EQ(r.f->getParamInfo(2).id, r.third);
    r.f->setParams(r.f->defaultParams());
    // Each design yields one pole-zero set, because it is a single biquad stage.
    EXPECT_EQ(r.f->getPoleZeros().size(), 1u);
  }
  EXPECT_EQ(ls.getParamInfo(3).id, ParamId::Slope);
  EXPECT_EQ(bsh.getParamInfo(3).id, ParamId::BandwidthOctaves);
  // The band pass names its frequency parameter the centre frequency; the low pass keeps the
  // cutoff name.
  EXPECT_STREQ(bp.getParamInfo(1).name, "Center Frequency");
  EXPECT_STREQ(lp.getParamInfo(1).name, "Cutoff Frequency");
}
