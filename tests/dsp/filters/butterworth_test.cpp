// Butterworth designs:
// - low/high pass orders 1-8 match scipy butter (1e-6 dB above -100 dB)
// - band pass orders 1-8 match scipy butter bandpass (1e-5 dB), unity at normalW
// - band stop orders 1-8 match scipy butter bandstop (1e-5 dB), unity at normalW
//   (Nyquist below a quarter of the rate, 0 Hz above)
// - low and high shelves follow |H|^2 = (G + W^2n) / (1/G + W^2n) on the prewarped axis
// - band shelf: flat at 0 dB, gainDb at its (raised) centre, unity at the far end
// - prototypes: pole positions, caching; getPoleZeros comes from the layout
// - orders are truncated, and clamped to 1..8 (NaN, 0, 12) without leaving storage
// - a band shelf wider than twice its centre stays finite
// - copies of designs and filters own their storage (no pointer into the original)
#include "Dsp.h"
#include "GoldenFile.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Dsp;
namespace BW = Dsp::Butterworth::Design;

namespace
{
double MagDb(const complex_t& h)
{
  return 20 * std::log10(std::abs(h));
}

// Band designs (pass or stop) of the golden cases against scipy's magnitudes,
// 1e-5 dB above -100 dB; each has one section per order, two poles per order
// and unity at its normalW. Stops at the first point off; counts the points
// compared.
template <class Design>
void CompareBands(const nlohmann::json& cases, const std::vector<double>& grid, int& compared)
{
  for (const auto& c : cases)
  {
    const int order = c["order"];
    const double fs = c["fs"], center = c["center"], width = c["width"];
    SCOPED_TRACE("order " + std::to_string(order) + " centre " + std::to_string(center));
    Design d;
    d.setup(order, fs, center, width);
    EXPECT_EQ(d.getNumStages(), order);
    EXPECT_EQ(d.digitalLayout().getNumPoles(), 2 * order);
    for (size_t i = 0; i < grid.size(); ++i)
    {
      const double want = c["db"][i];
      if (want < -100)
        continue;
      ASSERT_NEAR(MagDb(d.response(grid[i] / fs)), want, 1e-5) << "at " << grid[i] << " Hz";
      ++compared;
    }
    const double nw = d.digitalLayout().normalW;
    EXPECT_NEAR(std::abs(d.response(nw / kTwoPi)), 1.0, 1e-12);
  }
}
} // namespace

TEST(Butterworth, LowAndHighPassMatchScipy)
{
  const auto g = vztest::LoadGolden("butterworth.json");
  const std::vector<double> grid = g["grid"];
  int compared = 0;
  for (const auto& c : g["lowhigh"])
  {
    const std::string type = c["type"];
    const int order = c["order"];
    const double fs = c["fs"], fc = c["fc"];
    SCOPED_TRACE(type + " order " + std::to_string(order) + " fc " + std::to_string(fc));
    BW::LowPass<8> lp;
    BW::HighPass<8> hp;
    lp.setup(order, fs, fc);
    hp.setup(order, fs, fc);
    EXPECT_EQ(lp.getNumStages(), (order + 1) / 2);
    for (size_t i = 0; i < grid.size(); ++i)
    {
      const double want = c["db"][i];
      if (want < -100)
        continue;
      const double got = MagDb(type == "lowpass" ? lp.response(grid[i] / fs) : hp.response(grid[i] / fs));
      ASSERT_NEAR(got, want, 1e-6) << "at " << grid[i] << " Hz";
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST(Butterworth, BandPassMatchesScipy)
{
  const auto g = vztest::LoadGolden("butterworth.json");
  int compared = 0;
  CompareBands<BW::BandPass<8>>(g["bandpass"], g["grid"], compared);
  EXPECT_GT(compared, 1500);
}

TEST(Butterworth, BandStopMatchesScipy)
{
  const auto g = vztest::LoadGolden("butterworth_bandstop.json");
  int compared = 0;
  CompareBands<BW::BandStop<8>>(g["bandstop"], g["grid"], compared);
  EXPECT_GT(compared, 2500);
  // Normalised at Nyquist for a centre below a quarter of the rate, else at 0 Hz.
  for (const auto& c : g["bandstop"])
  {
    const double fs = c["fs"], center = c["center"];
    BW::BandStop<8> bs;
    bs.setup(c["order"], fs, center, c["width"]);
    EXPECT_EQ(bs.digitalLayout().normalW, center / fs < 0.25 ? kPi : 0.0) << center;
  }
}

TEST(Butterworth, ShelvesFollowClosedForm)
{
  const double fs = 48000;
  for (int order = 1; order <= 8; ++order)
    for (double fc : {50.0, 1000.0, 15000.0})
      for (double gainDb : {-18.0, -3.0, 6.0, 24.0})
      {
        BW::LowShelf<8> ls;
        BW::HighShelf<8> hs;
        ls.setup(order, fs, fc, gainDb);
        hs.setup(order, fs, fc, gainDb);
        const double G = std::pow(10.0, gainDb / 20);
        for (double f = 10; f < 23990; f *= 1.17)
        {
          const double t = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
          const double wl = std::pow(t, 2 * order);
          const double wh = std::pow(1 / t, 2 * order);
          const double wantL = std::sqrt((G + wl) / (1 / G + wl));
          const double wantH = std::sqrt((G + wh) / (1 / G + wh));
          ASSERT_NEAR(std::abs(ls.response(f / fs)), wantL, 1e-9 * wantL) << order << " " << fc << " " << f;
          ASSERT_NEAR(std::abs(hs.response(f / fs)), wantH, 1e-9 * wantH) << order << " " << fc << " " << f;
        }
      }
}

TEST(Butterworth, BandShelfInvariants)
{
  const double fs = 44100;
  for (int order = 1; order <= 8; ++order)
    for (double fc : {100.0, 1000.0, 6000.0, 12000.0})
    {
      BW::BandShelf<8> flat;
      flat.setup(order, fs, fc, fc, 0);
      for (double f = 20; f < 22000; f *= 1.5)
        ASSERT_NEAR(std::abs(flat.response(f / fs)), 1.0, 1e-12);

      BW::BandShelf<8> b;
      b.setup(order, fs, fc, fc, 9);
      // The band transform's centre on the prewarped scale, from the raised centre.
      const double c = fc / fs, w = fc / fs;
      const double craised = c / std::sqrt(1 - (w / (2 * c)) * (w / (2 * c)));
      double wc = kTwoPi * craised - kTwoPi * w / 2, wc2 = wc + kTwoPi * w;
      wc = std::max(wc, 1e-8);
      wc2 = std::min(wc2, 3.141592643589793);
      const double centre = 2 * std::atan(std::sqrt(std::tan(wc / 2) * std::tan(wc2 / 2)));
      EXPECT_NEAR(MagDb(b.response(centre / kTwoPi)), 9.0, 1e-9);
      const double farEnd = c < 0.25 ? 0.5 : 0.0;
      EXPECT_NEAR(std::abs(b.response(farEnd)), 1.0, 1e-12);
    }
}

TEST(Butterworth, Prototypes)
{
  PoleZeroPair pairs[4];
  Butterworth::AnalogLowPass a;
  a.setStorage(LayoutStorage{8, pairs});
  a.design(1);
  ASSERT_EQ(a.getNumPoles(), 1);
  EXPECT_EQ(a[0].poles.first, complex_t(-1, 0));
  EXPECT_TRUE(isInfinity(a[0].zeros.first));
  a.design(2);
  ASSERT_EQ(a.getNumPoles(), 2);
  EXPECT_NEAR(std::abs(a[0].poles.first - std::polar(1.0, 3 * kPi / 4)), 0, 1e-15);
  EXPECT_NEAR(std::abs(a[0].poles.second - std::polar(1.0, -3 * kPi / 4)), 0, 1e-15);
  EXPECT_TRUE(isInfinity(a[0].zeros.second));
  EXPECT_TRUE(std::signbit(a[0].zeros.second.imag()));
  a.design(3);
  ASSERT_EQ(a.getNumPoles(), 3);
  EXPECT_NEAR(std::abs(a[0].poles.first - std::polar(1.0, 2 * kPi / 3)), 0, 1e-15);
  EXPECT_EQ(a[1].poles.first, complex_t(-1, 0));
  // Same order again: untouched, even after the layout was changed meanwhile.
  a.reset();
  a.design(3);
  EXPECT_EQ(a.getNumPoles(), 0);

  BW::LowPass<8> lp;
  lp.setup(3, 44100, 1000);
  const auto pz = lp.getPoleZeros();
  ASSERT_EQ(pz.size(), 2u);
  EXPECT_NE(pz[0].poles.first.imag(), 0);
  EXPECT_EQ(pz[1].poles.second, complex_t(0, 0));
  EXPECT_EQ(pz[1].zeros.second, complex_t(0, 0));

  lp.setup(2, 44100, 1000);
  EXPECT_NEAR(std::abs(lp.response(0)), 1, 1e-12);
  EXPECT_NEAR(MagDb(lp.response(1000 / 44100.0)), -3.0103, 1e-4);
  BW::HighPass<8> hp;
  hp.setup(3, 44100, 1000);
  EXPECT_NEAR(std::abs(hp.response(0.5)), 1, 1e-12);
  BW::BandPass<8> bp;
  bp.setup(7, 44100, 1000, 400);
  EXPECT_EQ(bp.digitalLayout().getNumPoles(), 14);
  EXPECT_EQ(bp.getNumStages(), 7);
  BW::BandPass<8> low;
  low.setup(2, 44100, 100, 300);
  EXPECT_NEAR(BandPassTransform(100 / 44100.0, 300 / 44100.0,
                                const_cast<PoleZeroLayout&>(low.digitalLayout()), low.analogPrototype())
                  .lowerEdge(),
              1e-8, 0);
}

TEST(Butterworth, OrdersFromParametersAreTruncatedAndClamped)
{
  FilterDesign<BW::LowPass<8>> f;
  ParamValues v = f.defaultParams();
  v[2] = 1000;
  struct Case
  {
    double order;
    int stages;
  };
  for (const Case c : {Case{2.9, 1}, Case{3, 2}, Case{8, 4}, Case{12, 4}, Case{0, 1}, Case{-5, 1},
                       Case{std::nan(""), 1}, Case{1e300, 4}})
  {
    v[1] = c.order;
    f.setParams(v);
    EXPECT_EQ(f.getDesign().getNumStages(), c.stages) << c.order;
  }
  // A band shelf wider than twice its centre stays finite.
  BW::BandShelf<8> wide;
  wide.setup(4, 48000, 50, 500, 6);
  for (double f : {10.0, 50.0, 1000.0, 20000.0})
    EXPECT_TRUE(std::isfinite(std::abs(wide.response(f / 48000))));
  wide.setup(4, 48000, 0, 500, 6);
  EXPECT_TRUE(std::isfinite(std::abs(wide.response(0.1))));

  // A small-capacity design never goes beyond its storage.
  BW::BandShelf<2> small;
  small.setup(8, 48000, 1000, 1000, 6);
  EXPECT_EQ(small.getNumStages(), 2);
}

TEST(Butterworth, CopiesOwnTheirStorage)
{
  auto original = std::make_unique<SmoothedFilterDesign<BW::BandShelf<8>>>(100);
  ParamValues v;
  v[0] = 48000;
  v[1] = 4;
  v[2] = 1000;
  v[3] = 1000;
  v[4] = 6;
  original->setParams(v);
  SmoothedFilterDesign<BW::BandShelf<8>> copy(*original);
  const complex_t before = original->response(0.02);
  original.reset(); // the copy must not point into the freed object

  EXPECT_EQ(copy.getDesign().cascade().stages(), copy.getDesign().stages());
  EXPECT_EQ(copy.response(0.02), before);
  v[4] = -6;
  copy.setParams(v);
  std::vector<double> buf(512, 0.0);
  buf[0] = 1;
  double* ch[1] = {buf.data()};
  copy.process(512, ch);
  EXPECT_TRUE(vztest::CheckRender(buf.data(), buf.size()).clean());

  BW::LowPass<8> a, b;
  a.setup(5, 44100, 300);
  b = a;
  EXPECT_EQ(b.cascade().stages(), b.stages());
  EXPECT_EQ(b.response(0.01), a.response(0.01));
  EXPECT_EQ(b.getPoleZeros().size(), 3u);
}

TEST(Butterworth, DescriptiveAnswers)
{
  FilterDesign<BW::LowPass<8>> lp;
  FilterDesign<BW::HighPass<8>> hp;
  FilterDesign<BW::BandPass<8>> bp;
  FilterDesign<BW::LowShelf<8>> ls;
  FilterDesign<BW::HighShelf<8>> hs;
  FilterDesign<BW::BandShelf<8>> bs;
  FilterDesign<BW::BandStop<8>> bst;
  EXPECT_EQ(lp.getName(), "Butterworth Low Pass");
  EXPECT_EQ(hp.getName(), "Butterworth High Pass");
  EXPECT_EQ(bp.getName(), "Butterworth Band Pass");
  EXPECT_EQ(ls.getName(), "Butterworth Low Shelf");
  EXPECT_EQ(hs.getName(), "Butterworth High Shelf");
  EXPECT_EQ(bs.getName(), "Butterworth Band Shelf");
  EXPECT_EQ(bst.getName(), "Butterworth Band Stop");
  EXPECT_EQ(bst.getKind(), ResponseKind::BandStop);
  EXPECT_EQ(bst.getNumParams(), 4);
  EXPECT_EQ(bst.findParamIndex(ParamId::BandwidthHz), 3);
  EXPECT_EQ(bp.getKind(), ResponseKind::HighPass);
  EXPECT_EQ(bs.getKind(), ResponseKind::BandShelf);
  EXPECT_EQ(lp.getNumParams(), 3);
  EXPECT_EQ(bp.getNumParams(), 4);
  EXPECT_EQ(bs.getNumParams(), 5);
  EXPECT_EQ(bs.findParamIndex(ParamId::Order), 1);
  EXPECT_EQ(bs.findParamIndex(ParamId::Gain), 4);
  EXPECT_EQ(bs.findParamIndex(ParamId::BandwidthHz), 3);
  EXPECT_EQ(hs.findParamIndex(ParamId::Gain), 3);
  EXPECT_STREQ(bp.getParamInfo(2).name, "Center Frequency");
  EXPECT_EQ(lp.getParamInfo(1).maxValue, 8);
  EXPECT_THROW(bs.getParamInfo(5), std::logic_error);
}
