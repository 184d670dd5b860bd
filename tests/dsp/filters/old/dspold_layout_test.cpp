// Analog prototypes against scipy: buttap, cheb1ap, cheb2ap, besselap (delay norm, scaled), ellipap.
// Complete designs (prototype, transform, cascade) against scipy butter/cheby1/cheby2 sos responses,
// low-pass, high-pass, band-pass and band-stop.
// The cascade builder: two stages with double zeros at -1 for an order-4 low-pass at fs/4, the real pole of
// an odd order in stage 0 (a2 = 0), stages filled from the last one down, gain fixed at normalW.
// Band-pass of order n: 2n poles, n zeros at -1 and n at +1, unit gain at the centre; band edges clamped;
// band-stop normalW pi below fs/4 and 0 from there.
// Shelf prototypes: gain at DC and at Nyquist, every digital pole inside the unit circle.
// Storage: a layout that needs more stages or roots than there is room for writes nothing and reports false.
#include "DspOldGoldenReader.h"
#include "RenderCheck.h"

#include "DspOld.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace
{
using dspold_golden::Complex;
constexpr double kPi = 3.141592653589793;

using Analog = DspOld::LayoutSpace<32>;
using Digital = DspOld::LayoutSpace<64>;
using Stages = DspOld::StageCascade<32, 2>;

std::vector<Complex> listOf(const DspOld::Roots& r, bool finiteOnly)
{
  std::vector<Complex> v;
  for (int i = 0; i < r.count; ++i)
    if (!finiteOnly || std::abs(r.values[i]) < 1e15)
      v.push_back(r.values[i]);
  return v;
}

TEST(DspOldLayout, PrototypesMatchScipy)
{
  std::ifstream in(dspold_golden::path("prototypes.txt"));
  ASSERT_TRUE(in.good());
  std::string text;
  int checked = 0;
  std::map<std::string, int> perKind;
  while (std::getline(in, text))
  {
    std::istringstream head(text);
    std::string tag, kind;
    int n = 0;
    double p1 = 0, p2 = 0;
    head >> tag >> kind >> n >> p1 >> p2;
    ASSERT_EQ(tag, "proto");
    std::getline(in, text);
    std::istringstream pl(text);
    pl >> tag;
    const auto poles = dspold_golden::readComplexList(pl);
    std::getline(in, text);
    std::istringstream zl(text);
    zl >> tag;
    const auto zeros = dspold_golden::readComplexList(zl);

    Analog layout;
    DspOld::Spec spec;
    spec.order = n;
    bool ok = false;
    double tolerance = 1e-12;
    if (kind == "butterworth")
      ok = DspOld::butterworthPrototype(layout, n);
    else if (kind == "chebyshev1")
    {
      spec.passbandRippleDb = p1;
      ok = DspOld::chebyshev1Prototype(layout, spec);
    }
    else if (kind == "chebyshev2")
    {
      spec.stopBandDb = p1;
      ok = DspOld::chebyshev2Prototype(layout, spec);
    }
    else if (kind == "bessel")
    {
      ok = DspOld::besselPrototype(layout, n);
      // Unpolished roots lose accuracy with the order; 25 is the highest
      // order the prototype accepts.
      tolerance = n <= 12 ? 1e-10 : n <= 20 ? 1e-5 : 2e-3;
    }
    else if (kind == "elliptic")
    {
      spec.passbandRippleDb = p1;
      spec.rollOff = p2;
      ok = DspOld::ellipticPrototype(layout, spec);
      tolerance = 1e-9;
    }
    ASSERT_TRUE(ok) << kind << " " << n;
    EXPECT_EQ(layout.poles->count, n);
    EXPECT_EQ(layout.zeros->count, n);
    EXPECT_LT(dspold_golden::multisetDistance(poles, listOf(*layout.poles, false)), tolerance) << kind << " " << n;
    EXPECT_LT(dspold_golden::multisetDistance(zeros, listOf(*layout.zeros, true)), tolerance) << kind << " " << n;
    ++checked;
    ++perKind[kind];
  }
  EXPECT_EQ(checked, 8 + 6 + 6 + 15 + 6);
  EXPECT_EQ(perKind.size(), 5u);
}

bool design(const std::string& kind, const std::string& btype, const DspOld::Spec& spec, Stages& stages)
{
  Analog analog;
  Digital digital;
  bool ok = false;
  if (kind == "butter")
    ok = DspOld::butterworthPrototype(analog, spec.order);
  else if (kind == "cheby1")
    ok = DspOld::chebyshev1Prototype(analog, spec);
  else if (kind == "cheby2")
    ok = DspOld::chebyshev2Prototype(analog, spec);
  if (!ok)
    return false;
  if (btype == "lowpass")
    ok = DspOld::lowPassTransform(spec, digital, analog);
  else if (btype == "highpass")
    ok = DspOld::highPassTransform(spec, digital, analog);
  else if (btype == "bandpass")
    ok = DspOld::bandPassTransform(spec, digital, analog);
  else
    ok = DspOld::bandStopTransform(spec, digital, analog);
  return ok && DspOld::setCascadeFromLayout(digital, stages);
}

TEST(DspOldLayout, DesignsMatchScipySos)
{
  std::ifstream in(dspold_golden::path("designs.txt"));
  ASSERT_TRUE(in.good());
  std::string text;
  int checked = 0;
  while (std::getline(in, text))
  {
    std::istringstream head(text);
    std::string tag, kind, btype;
    DspOld::Spec spec;
    head >> tag >> kind >> btype >> spec.order >> spec.sampleRate >> spec.cutoffFrequency >> spec.centerFrequency >>
        spec.normWidth >> spec.passbandRippleDb >> spec.stopBandDb;
    std::getline(in, text);
    std::istringstream rl(text);
    int count = 0;
    rl >> tag >> count;

    Stages stages;
    ASSERT_TRUE(design(kind, btype, spec, stages)) << kind << " " << btype << " " << spec.order;
    const int roots = (btype == "bandpass" || btype == "bandstop") ? 2 * spec.order : spec.order;
    EXPECT_EQ(stages.getNumStages(), (roots + 1) / 2);
    // The stages store a real zero r as (-r + z^-1) rather than (1 - r z^-1):
    // the same magnitude, and for each zero at +1 a polarity flip. Odd-order
    // high-passes and band-passes thus come out inverted; everything else
    // matches scipy's complex response.
    const bool inverted = (btype == "highpass" || btype == "bandpass") && spec.order % 2 == 1;
    const double sign = inverted ? -1.0 : 1.0;
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
    {
      double w, re, im;
      rl >> w >> re >> im;
      worst = std::max(worst, std::abs(stages.response(w) - sign * Complex(re, im)));
    }
    EXPECT_LT(worst, 1e-9) << kind << " " << btype << " order " << spec.order;

    // The design runs: a stable impulse response.
    std::vector<double> ir(2 * 4096, 0.0);
    ir[0] = ir[1] = 1.0;
    stages.processBlock(4096, ir.data());
    const auto stats = vztest::CheckRender(ir.data(), ir.size());
    EXPECT_TRUE(stats.clean());
    EXPECT_LT(std::fabs(ir[2 * 4095]), 1e-6) << kind << " " << btype << " order " << spec.order;
    ++checked;
  }
  EXPECT_EQ(checked, 3 * (12 + 8));
}

TEST(DspOldLayout, CascadeBuilderPlacesRootsAndGain)
{
  DspOld::Spec spec;
  spec.order = 4;
  spec.sampleRate = 48000.0;
  spec.cutoffFrequency = 12000.0;
  Analog analog;
  Digital digital;
  ASSERT_TRUE(DspOld::butterworthPrototype(analog, 4));
  ASSERT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
  Stages st;
  ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
  ASSERT_EQ(st.getNumStages(), 2);
  EXPECT_NEAR(std::abs(st.response(0.0)), 1.0, 1e-14);
  for (int s = 0; s < 2; ++s)
  {
    const auto& t = st.getStages()[s].target;
    // Double zero at -1: numerator proportional to 1 + 2 z^-1 + z^-2.
    EXPECT_NEAR(t.b1 / t.b0, 2.0, 1e-9);
    EXPECT_NEAR(t.b2 / t.b0, 1.0, 1e-9);
  }
  EXPECT_NEAR(std::abs(st.response(kPi)), 0.0, 1e-12);

  // Odd order: the real pole in stage 0 (a2 = 0), pairs from the last stage down.
  spec.order = 5;
  spec.cutoffFrequency = 3000.0;
  ASSERT_TRUE(DspOld::butterworthPrototype(analog, 5));
  ASSERT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
  ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
  ASSERT_EQ(st.getNumStages(), 3);
  EXPECT_EQ(st.getStages()[0].target.a2, 0.0);
  EXPECT_NE(st.getStages()[0].target.a1, 0.0);
  EXPECT_EQ(st.getStages()[0].target.b2, 0.0); // one real zero at -1: a first-order numerator
  // The first listed pair (k = 0, closest to the imaginary axis) fills the last stage.
  const Complex p0 = digital.poles->values[0];
  EXPECT_NEAR(st.getStages()[2].target.a1, 2.0 * p0.real(), 1e-15);
  EXPECT_NEAR(st.getStages()[2].target.a2, -std::norm(p0), 1e-15);

  // addPoleToCascade and addZeroToCascade never write past the stages in use.
  DspOld::StageCascade<2, 1> small;
  int filled = 0;
  for (int i = 0; i < 5; ++i)
    DspOld::addPoleToCascade(small, 0.5, -0.25, filled);
  EXPECT_EQ(filled, 2);
  filled = 0;
  for (int i = 0; i < 5; ++i)
    DspOld::addZeroToCascade(small, 1.0, 0.5, 1.0, filled);
  EXPECT_EQ(filled, 2);
}

TEST(DspOldLayout, BandTransforms)
{
  for (int n : {1, 2, 3, 4})
  {
    DspOld::Spec spec;
    spec.order = n;
    spec.sampleRate = 44100.0;
    spec.centerFrequency = 5000.0;
    spec.normWidth = 0.04;
    Analog analog;
    Digital digital;
    ASSERT_TRUE(DspOld::butterworthPrototype(analog, n));
    ASSERT_TRUE(DspOld::bandPassTransform(spec, digital, analog));
    EXPECT_EQ(digital.poles->count, 2 * n);
    ASSERT_EQ(digital.zeros->count, 2 * n);
    int minusOne = 0, plusOne = 0;
    for (int i = 0; i < 2 * n; ++i)
    {
      minusOne += digital.zeros->values[i] == Complex(-1.0, 0.0);
      plusOne += digital.zeros->values[i] == Complex(1.0, 0.0);
    }
    EXPECT_EQ(minusOne, n);
    EXPECT_EQ(plusOne, n);
    Stages st;
    ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
    EXPECT_NEAR(std::abs(st.response(digital.normalW)), 1.0, 1e-12);
    // The geometric centre lies between the edges.
    const double wl = 2.0 * kPi * 5000.0 / 44100.0 - kPi * 0.04;
    EXPECT_GT(digital.normalW, wl);
    EXPECT_LT(digital.normalW, wl + 2.0 * kPi * 0.04);
  }

  // Edges outside (1e-8, pi - 1e-8) are clamped: a band reaching below DC.
  DspOld::Spec low;
  low.order = 2;
  low.sampleRate = 48000.0;
  low.centerFrequency = 100.0;
  low.normWidth = 0.05;
  Analog analog;
  Digital digital;
  ASSERT_TRUE(DspOld::butterworthPrototype(analog, 2));
  ASSERT_TRUE(DspOld::bandPassTransform(low, digital, analog));
  for (int i = 0; i < digital.poles->count; ++i)
  {
    EXPECT_TRUE(std::isfinite(digital.poles->values[i].real()));
    EXPECT_LT(std::abs(digital.poles->values[i]), 1.0);
  }
  EXPECT_NEAR(digital.normalW, 2.0 * std::atan(std::sqrt(std::tan((2 * kPi * 0.05 + 2 * kPi * 100.0 / 48000.0 - kPi * 0.05) / 2.0) * std::tan(0.5e-8))), 1e-12);

  // Band-stop reference frequency: pi below a quarter of the rate, else 0.
  for (double centre : {3000.0, 11999.0, 12000.0, 18000.0})
  {
    DspOld::Spec bs;
    bs.order = 2;
    bs.sampleRate = 48000.0;
    bs.centerFrequency = centre;
    bs.normWidth = 0.02;
    ASSERT_TRUE(DspOld::bandStopTransform(bs, digital, analog));
    EXPECT_EQ(digital.normalW, centre / 48000.0 < 0.25 ? kPi : 0.0) << centre;
    Stages st;
    ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
    // The notch sits at the warped centre w0, cos w0 = cos((wu + wl)/2) / cos((wu - wl)/2).
    const double wl = 2.0 * kPi * centre / 48000.0 - kPi * 0.02, wu = wl + 2.0 * kPi * 0.02;
    const double w0 = std::acos(std::cos((wu + wl) / 2.0) / std::cos((wu - wl) / 2.0));
    EXPECT_NEAR(std::abs(st.response(w0)), 0.0, 1e-9) << centre;
    EXPECT_NEAR(std::abs(st.response(digital.normalW)), 1.0, 1e-12) << centre;
  }

  // fillNotchZeros: 2n zeros alternating e^(+j w0), e^(-j w0).
  ASSERT_TRUE(DspOld::fillNotchZeros(0.5, 0.7, 3, digital));
  ASSERT_EQ(digital.zeros->count, 6);
  const double a = std::cos(0.6) / std::cos(0.1);
  for (int i = 0; i < 6; ++i)
  {
    EXPECT_NEAR(std::abs(digital.zeros->values[i]), 1.0, 1e-15);
    EXPECT_NEAR(digital.zeros->values[i].real(), a, 1e-15);
    EXPECT_EQ(digital.zeros->values[i].imag() > 0.0, i % 2 == 0);
  }
}

double dbAt(const Stages& st, double w) { return 20.0 * std::log10(std::abs(st.response(w))); }

bool allPolesInside(const DspOld::LayoutBase& digital)
{
  for (int i = 0; i < digital.poles->count; ++i)
    if (!(std::abs(digital.poles->values[i]) < 1.0))
      return false;
  return true;
}

TEST(DspOldLayout, ShelfPrototypes)
{
  for (int n : {1, 2, 3, 4, 5})
    for (double gainDb : {-12.0, -6.0, 6.0, 12.0})
    {
      DspOld::Spec spec;
      spec.order = n;
      spec.sampleRate = 48000.0;
      spec.cutoffFrequency = 1000.0;
      spec.gainDb = gainDb;
      spec.passbandRippleDb = 0.5;
      Analog analog;
      Digital digital;
      Stages st;

      ASSERT_TRUE(DspOld::butterworthShelfPrototype(analog, spec));
      ASSERT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
      ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
      EXPECT_TRUE(allPolesInside(digital)) << "butterworth shelf " << n << " " << gainDb;
      EXPECT_NEAR(dbAt(st, 0.0), gainDb, 1e-9);
      EXPECT_NEAR(dbAt(st, kPi), 0.0, 1e-9);

      ASSERT_TRUE(DspOld::chebyshev1ShelfPrototype(analog, spec));
      ASSERT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
      ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
      EXPECT_TRUE(allPolesInside(digital)) << "chebyshev1 shelf " << n << " " << gainDb;
      EXPECT_NEAR(dbAt(st, kPi), 0.0, 1e-9);
      EXPECT_NEAR(dbAt(st, 0.0), gainDb, 0.5 + 1e-9); // within the ripple of the shelf gain

      ASSERT_TRUE(DspOld::chebyshev2ShelfPrototype(analog, spec));
      ASSERT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
      ASSERT_TRUE(DspOld::setCascadeFromLayout(digital, st));
      EXPECT_TRUE(allPolesInside(digital)) << "chebyshev2 shelf " << n << " " << gainDb;
      // Its shelf gain lands within two ripple terms of gainDb (even-order cuts give gainDb + 2R).
      EXPECT_NEAR(dbAt(st, 0.0), gainDb, 1.0 + 1e-9);
      EXPECT_NEAR(dbAt(st, kPi), n % 2 ? -0.5 : 0.0, 1e-9);

      // And it runs: a bounded impulse response.
      std::vector<double> ir(2 * 8192, 0.0);
      ir[0] = ir[1] = 1.0;
      st.processBlock(8192, ir.data());
      EXPECT_TRUE(vztest::CheckRender(ir.data(), ir.size()).clean());
      EXPECT_LT(std::fabs(ir[2 * 8191]), 1e-6) << n << " " << gainDb;
    }
}

TEST(DspOldLayout, NothingIsWrittenPastStorage)
{
  // A prototype larger than its layout.
  DspOld::LayoutSpace<4> tiny;
  EXPECT_FALSE(DspOld::butterworthPrototype(tiny, 5));
  EXPECT_EQ(tiny.poles->count, 0);
  DspOld::Spec spec;
  spec.order = 5;
  spec.passbandRippleDb = 1.0;
  spec.stopBandDb = 40.0;
  spec.rollOff = 0.5;
  EXPECT_FALSE(DspOld::chebyshev1Prototype(tiny, spec));
  EXPECT_FALSE(DspOld::chebyshev2Prototype(tiny, spec));
  EXPECT_FALSE(DspOld::ellipticPrototype(tiny, spec));
  EXPECT_FALSE(DspOld::besselPrototype(tiny, 5));
  // A Bessel order past what the root finder solves accurately fails
  // instead of giving wrong (and from about 80 unstable) poles.
  DspOld::LayoutSpace<128> roomy;
  EXPECT_TRUE(DspOld::besselPrototype(roomy, 25));
  EXPECT_FALSE(DspOld::besselPrototype(roomy, 26));
  EXPECT_FALSE(DspOld::besselPrototype(roomy, 100));
  EXPECT_FALSE(DspOld::butterworthShelfPrototype(tiny, spec));

  // A band transform that would double past the digital layout.
  Analog analog;
  ASSERT_TRUE(DspOld::butterworthPrototype(analog, 3));
  DspOld::LayoutSpace<5> digital;
  spec.sampleRate = 48000.0;
  spec.centerFrequency = 4000.0;
  spec.normWidth = 0.02;
  spec.cutoffFrequency = 1000.0;
  EXPECT_FALSE(DspOld::bandPassTransform(spec, digital, analog));
  EXPECT_FALSE(DspOld::bandStopTransform(spec, digital, analog));
  EXPECT_EQ(digital.poles->count, 0);
  EXPECT_TRUE(DspOld::lowPassTransform(spec, digital, analog));
  EXPECT_FALSE(DspOld::fillNotchZeros(0.1, 0.2, 3, digital));

  // A cascade with too few stages stays as it was.
  DspOld::StageCascade<1, 1> one;
  one.setCoefficients(0.1, 0.2, 0.3, 0.4, 0.5);
  EXPECT_FALSE(DspOld::setCascadeFromLayout(digital, one)); // 3 poles need 2 stages
  EXPECT_EQ(one.getNumStages(), 1);
  EXPECT_EQ(one.getStages()[0].target.a1, 0.1);
  EXPECT_EQ(one.getStages()[0].target.b2, 0.5);

  // Order 0: an empty layout and a cascade with no stages, response 1.
  ASSERT_TRUE(DspOld::butterworthPrototype(analog, 0));
  Digital d;
  ASSERT_TRUE(DspOld::lowPassTransform(spec, d, analog));
  Stages st;
  ASSERT_TRUE(DspOld::setCascadeFromLayout(d, st));
  EXPECT_EQ(st.getNumStages(), 0);
  EXPECT_EQ(st.response(1.0), Complex(1.0, 0.0));
}
} // namespace
