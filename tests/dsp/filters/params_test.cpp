// Filter parameters:
// - the standard descriptors (slugs, names, ranges, defaults) and their mappings
// - display texts, clamp
// - defaultParams, findParamIndex (highest position), setParamById, copyMatchingParams
// - getParamInfo out of range throws "invalid usage of ParamInfo"; setParam
//   and getParam out of range touch nothing
#include "Dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Dsp;

// Each expected value matches a mapping from the control range 0..1 to the descriptor's range.
// Frequency is geometric, 10 * (22040 / 10)^x, so 0.5 lands on the geometric mean sqrt(10 *
// 22040). Q is 2^(-4 + 8x), so 0 gives 0.0625, 0.5 gives 1 and 1 gives 16. Gain is linear, -24 +
// 48x, so 0.25 gives -12 and 12 maps back to 0.75. Order gives whole numbers.
TEST(ParamInfo, Mappings)
{
  const ParamInfo f = makeParamInfo(ParamId::Frequency);
  EXPECT_NEAR(f.toNativeValue(0), 10, 1e-9);
  EXPECT_NEAR(f.toNativeValue(1), 22040, 1e-7);
  EXPECT_NEAR(f.toNativeValue(0.5), std::sqrt(10.0 * 22040.0), 1e-9);
  // A round trip through both mappings must return the control value to within 1e-12.
  EXPECT_NEAR(f.toControlValue(f.toNativeValue(0.3)), 0.3, 1e-12);

  const ParamInfo q = makeParamInfo(ParamId::Q);
  EXPECT_DOUBLE_EQ(q.toNativeValue(0), 0.0625);
  EXPECT_DOUBLE_EQ(q.toNativeValue(0.5), 1);
  EXPECT_DOUBLE_EQ(q.toNativeValue(1), 16);
  EXPECT_DOUBLE_EQ(q.toControlValue(1), 0.5);

  const ParamInfo o = makeParamInfo(ParamId::Order);
  EXPECT_EQ(o.toNativeValue(0.5), 5);
  EXPECT_EQ(o.toNativeValue(0.4), 4);

  const ParamInfo g = makeParamInfo(ParamId::Gain);
  EXPECT_DOUBLE_EQ(g.toNativeValue(0.25), -12);
  EXPECT_DOUBLE_EQ(g.toControlValue(12), 0.75);
  // clamp works on native values: Q clamps to 16 and 0.0625, not to its stored -4..4 limits.
  EXPECT_DOUBLE_EQ(g.clamp(100), 24);
  EXPECT_DOUBLE_EQ(q.clamp(100), 16);
  EXPECT_DOUBLE_EQ(q.clamp(0.01), 0.0625);
}

// The ranges here are the stored descriptor fields. For Q and bandwidth in octaves they are the
// exponents -4..4, not native values. Slugs are not unique: both bandwidths use "BW", and the zero
// distance and zero angle reuse the pole slugs "Pd" and "Pa".
TEST(ParamInfo, DescriptorTable)
{
  struct Row
  {
    ParamId id;
    const char* slug;
    const char* name;
    double lo, hi, def;
  };
  const Row rows[] = {
      {ParamId::SampleRate, "Fs", "Sample Rate", 11025, 192000, 44100},
      {ParamId::Frequency, "Fc", "Cutoff Frequency", 10, 22040, 2000},
      {ParamId::Q, "Q", "Resonance", -4, 4, 1},
      {ParamId::BandwidthOctaves, "BW", "Bandwidth (Octaves)", -4, 4, 1},
      {ParamId::BandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 500},
      {ParamId::Gain, "Gain", "Gain", -24, 24, -6},
      {ParamId::Slope, "Slope", "Slope", -2, 2, 1},
      {ParamId::Order, "Order", "Order", 1, 8, 1},
      {ParamId::RippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01},
      {ParamId::StopbandDb, "Stop", "Stopband dB", 3, 60, 48},
      {ParamId::TransitionWidth, "W", "Transition Width", -16, 4, 0},
      {ParamId::PoleDistance, "Pd", "Pole Distance", 0, 1, 0.5},
      {ParamId::PoleAngle, "Pa", "Pole Angle", 0, kPi, kPiHalf},
      {ParamId::ZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5},
      {ParamId::ZeroAngle, "Pa", "Zero Angle", 0, kPi, kPiHalf},
      {ParamId::PoleReal, "A1", "Pole Real", -1, 1, 0.25},
      {ParamId::ZeroReal, "B1", "Zero Real", -1, 1, -0.25},
  };
  for (const Row& r : rows)
  {
    const ParamInfo p = makeParamInfo(r.id);
    EXPECT_EQ(p.id, r.id);
    EXPECT_STREQ(p.slug, r.slug);
    EXPECT_STREQ(p.name, r.name);
    EXPECT_EQ(p.minValue, r.lo);
    EXPECT_EQ(p.maxValue, r.hi);
    EXPECT_EQ(p.defaultValue, r.def);
  }
  // FrequencyName::Center changes only the display name of the frequency descriptor.
  EXPECT_STREQ(makeParamInfo(ParamId::Frequency, FrequencyName::Center).name, "Center Frequency");
}

TEST(ParamInfo, DisplayTexts)
{
  // Hertz texts truncate, so 44100.9 shows as 44100.
  EXPECT_EQ(makeParamInfo(ParamId::SampleRate).toString(44100.9), "44100 Hz");
  EXPECT_EQ(makeParamInfo(ParamId::Frequency).toString(2000), "2000 Hz");
  EXPECT_EQ(makeParamInfo(ParamId::Q).toString(0.7071), "0.707");
  EXPECT_EQ(makeParamInfo(ParamId::Q).toString(1), "1.000");
  EXPECT_EQ(makeParamInfo(ParamId::Order).toString(4.7), "4");
  const ParamInfo g = makeParamInfo(ParamId::Gain);
  // The gain texts keep fewer decimals as the magnitude grows: three for 0.5 and 0.01, two for 6,
  // and one for 12 and 48.
  EXPECT_EQ(g.toString(-0.5), "-0.500 dB");
  EXPECT_EQ(g.toString(-6), "-6.00 dB");
  EXPECT_EQ(g.toString(12), "12.0 dB");
  EXPECT_EQ(g.toString(0.01), "0.010 dB");
  EXPECT_EQ(makeParamInfo(ParamId::StopbandDb).toString(48), "48.0 dB");
  // Values no int can hold still give a text, not undefined behaviour.
  EXPECT_FALSE(makeParamInfo(ParamId::Frequency).toString(1e300).empty());
  // NaN is shown as 0 Hz.
  EXPECT_EQ(makeParamInfo(ParamId::Frequency).toString(std::nan("")), "0 Hz");
}

TEST(Filter, ParameterRecordOperations)
{
  // The record has 8 slots, and a low pass uses only 3 of them (sample rate, frequency, Q). Slots
  // past a design's parameters default to 0.
  FilterDesign<RBJ::Design::LowPass> lp;
  ParamValues d = lp.defaultParams();
  EXPECT_EQ(d[0], 44100);
  EXPECT_EQ(d[1], 2000);
  EXPECT_EQ(d[2], 1);
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(d[i], 0);

  FilterDesign<RBJ::Design::LowShelf> ls;
  d = ls.defaultParams();
  EXPECT_EQ(d[2], -6);
  EXPECT_EQ(d[3], 1);

  FilterDesign<RBJ::Design::HighPass> hp;
  FilterDesign<RBJ::Design::BandShelf> bs;
  // findParamIndex gives -1 for an id the design lacks.
  EXPECT_EQ(hp.findParamIndex(ParamId::Gain), -1);
  EXPECT_EQ(bs.findParamIndex(ParamId::Gain), 2);

  hp.setParams(hp.defaultParams());
  const double a1 = hp.getDesign().a1();
  // Setting an id the design lacks changes nothing: slot 2 keeps Q = 1 and the coefficients stay
  // the same.
  hp.setParamById(ParamId::Gain, 5);
  EXPECT_EQ(hp.getParam(2), 1);
  EXPECT_EQ(hp.getDesign().a1(), a1);
  // A present id is stored, and the coefficients are redesigned from it.
  hp.setParamById(ParamId::Frequency, 500);
  EXPECT_EQ(hp.getParam(1), 500);
  EXPECT_NE(hp.getDesign().a1(), a1);

  // copyMatchingParams: sample rate and frequency copied, others defaulted,
  // values clamped to the receiving descriptor's range.
  lp.setParams(lp.defaultParams());
  lp.setParam(0, 48000);
  lp.setParam(1, 700);
  // Q is set to 100, far above its clamp of 16, to show where clamping happens.
  lp.setParam(2, 100);
  // The low shelf's slot 2 is Gain, not Q, so that slot takes its default of -6 instead of the
  // copied 100.
  ls.copyMatchingParams(&lp);
  EXPECT_EQ(ls.getParam(0), 48000);
  EXPECT_EQ(ls.getParam(1), 700);
  EXPECT_EQ(ls.getParam(2), -6);
  EXPECT_EQ(ls.getParam(3), 1);
  FilterDesign<RBJ::Design::AllPass> ap;
  // The all pass has Q in slot 2, so the copied 100 is clamped to 16.
  ap.copyMatchingParams(&lp);
  EXPECT_EQ(ap.getParam(2), 16);
}

TEST(Filter, PositionsOutOfRange)
{
  FilterDesign<RBJ::Design::LowPass> lp;
  lp.setParams(lp.defaultParams());
  try
  {
    // Position 3 is one past the low pass's three parameters.
    lp.getParamInfo(3);
    FAIL() << "expected a throw";
  }
  catch (const std::logic_error& e)
  {
    EXPECT_STREQ(e.what(), "invalid usage of ParamInfo");
  }
  EXPECT_THROW(lp.getParamInfo(-1), std::logic_error);
  const ParamValues before = lp.getParams();
  lp.setParam(3, 9);   // beyond the design's parameters
  lp.setParam(100, 9); // beyond the record
  lp.setParam(-1, 9);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(lp.getParam(i), before[i]);
  // Reading an out-of-range position gives 0.
  EXPECT_EQ(lp.getParam(100), 0);
  EXPECT_EQ(lp.getParam(-5), 0);
}
