// Setup operations: types, ranges (max >= min + step), display precision, texts cut to 31 bytes.
// Constrain: stepping ties go away from zero, clamp after snap, SetNormalized constrains twice.
// Shapes: linear, power curve (display codes) and exponential (1e-8 floor) map both ways.
// Non-finite values (NaN, +-Inf, 1e300) become the default or clamp, and display without int overflow.
// A normalized value outside 0..1 converts as the end it lies beyond, NaN as the bottom, in every shape.
// FormatValue: negated/sign flags, -0, precision 0 truncation, display texts; TextToValue; GetUnitLabel.
// SetupFromParam name search/replace and SetupPitch note names.
// WriteJSON fragments parse as JSON, also under a comma-decimal locale.
#include "CommaLocale.h"
#include "IParam.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace iplug;

namespace
{
std::string Format(const IParam& p, double v, bool normalized = false, bool texts = true)
{
  GrowString s;
  p.FormatValue(v, normalized, s, texts);
  return s.Get();
}
} // namespace

TEST(IParam, DefaultsOfANewParameter)
{
  IParam p;
  EXPECT_EQ(p.Type(), kTypeNone);
  EXPECT_EQ(p.Unit(), kUnitCustom);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.ShapeKind(), 0);
  EXPECT_STREQ(p.GetParamName(), "");
  EXPECT_EQ(p.DisplayTextCount(), 0);
}

TEST(IParam, SetupTable)
{
  IParam b, i, e, g, pc, f;
  b.SetupBool("Enable", true, "", 0, "grp", "Off", "On");
  EXPECT_EQ(b.Type(), kTypeBool);
  EXPECT_TRUE(b.GetStepped());
  EXPECT_EQ(b.Value(), 1.0);
  EXPECT_EQ(b.DisplayTextCount(), 2);
  EXPECT_STREQ(b.DisplayTextForValue(1.0), "On");

  i.SetupInt("Count", 3, -2, 7, "x", kFlagCannotAutomate);
  EXPECT_EQ(i.Type(), kTypeInt);
  EXPECT_EQ(i.GetFlags(), kFlagCannotAutomate | kFlagStepped);
  EXPECT_FALSE(i.GetCanAutomate());

  e.SetupEnum("Mode", 1, 3, "", 0, "", "A", "B", "C");
  EXPECT_EQ(e.Type(), kTypeEnum);
  EXPECT_EQ(e.GetMax(), 2.0);
  EXPECT_STREQ(e.DisplayTextAt(2), "C");
  IParam noTexts;
  noTexts.SetupEnum("Mode", 0, 4);
  EXPECT_EQ(noTexts.DisplayTextCount(), 0);

  g.SetupGain("Gain", 0.0, -12.0, 12.0, 0.1);
  EXPECT_EQ(g.Type(), kTypeDouble);
  EXPECT_EQ(g.Unit(), kUnitDB);
  EXPECT_STREQ(g.GetLabel(), "dB");
  EXPECT_FALSE(g.GetStepped());

  pc.SetupPercent("Amount", 50, 0, 100);
  EXPECT_EQ(pc.Unit(), kUnitPercent);
  EXPECT_EQ(pc.GetStep(), 1.0);
  EXPECT_STREQ(pc.GetLabel(), "%");

  f.SetupFrequency("Freq", 1000, 20, 20000, 1);
  EXPECT_EQ(f.ShapeKind(), 2);
  EXPECT_STREQ(f.GetLabel(), "Hz");

  // A later setup keeps the first type.
  IParam twice;
  twice.SetupBool("B");
  twice.SetupGain("G");
  EXPECT_EQ(twice.Type(), kTypeBool);

  // max is at least min + step.
  IParam z;
  z.SetupDouble("z", 0, 0, 0, 1);
  EXPECT_EQ(z.GetMax(), 1.0);
}

TEST(IParam, DisplayPrecisionFromStep)
{
  const std::pair<double, int> cases[] = {{0.01, 2},  {0.25, 2}, {0.5, 1}, {1, 0},     {1e-7, 6},
                                          {0.001, 3}, {0.1, 1},  {2, 0},   {0.125, 3}, {0.00001, 5}};
  for (auto c : cases)
  {
    IParam p;
    p.SetupDouble("p", 0, 0, 10, c.first);
    EXPECT_EQ(p.GetDisplayPrecision(), c.second) << "step " << c.first;
  }
}

TEST(IParam, ConstrainAndStepping)
{
  IParam p;
  p.SetupDouble("p", 0, -10, 10, 1, "", kFlagStepped);
  EXPECT_EQ(p.Constrain(2.5), 3.0);
  EXPECT_EQ(p.Constrain(-2.5), -3.0);
  EXPECT_EQ(p.Constrain(2.49), 2.0);
  EXPECT_EQ(p.Constrain(11.0), 10.0);

  // min 0.5, max 2.5, step 1: SetNormalized(-0.1) snaps, clamps, snaps again.
  IParam q;
  q.SetupDouble("q", 1, 0.5, 2.5, 1, "", kFlagStepped);
  q.SetNormalized(-0.1);
  EXPECT_EQ(q.Value(), 1.0);
  q.Set(0.3);
  EXPECT_EQ(q.Value(), 0.5);

  // Unstepped parameters only clamp.
  IParam u;
  u.SetupDouble("u", 0, 0, 1, 0.25);
  u.Set(0.3);
  EXPECT_EQ(u.Value(), 0.3);
}

TEST(IParam, NonFiniteValues)
{
  IParam p;
  p.SetupDouble("p", 2.0, -10, 10, 1, "", kFlagStepped);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case
  {
    double in, stored;
  };
  const Case cases[] = {{nan, 2.0}, {inf, 10.0}, {-inf, -10.0}, {1e300, 10.0}, {-1e300, -10.0}};
  for (const Case& c : cases)
  {
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.stored) << c.in;
    p.SetNormalized(c.in);
    EXPECT_TRUE(std::isfinite(p.Value())) << c.in;
    const double n = p.NormalizeValue(c.in);
    EXPECT_TRUE(n >= 0.0 && n <= 1.0) << c.in;
  }

  // A tiny step makes value / step overflow: the value still clamps.
  IParam tiny;
  tiny.SetupDouble("t", 0, -1, 1, 1e-300, "", kFlagStepped);
  tiny.Set(1e300);
  EXPECT_EQ(tiny.Value(), 1.0);

  // Display of values beyond int range or not finite, at precision 0.
  IParam w;
  w.SetupDouble("w", 0, -1e308, 1e308, 1);
  EXPECT_EQ(Format(w, 1e300).size(), 32u); // printed, cut at 32, not converted to int
  EXPECT_EQ(Format(w, 3e9), "3000000000");
  EXPECT_EQ(Format(w, nan), "nan");
  EXPECT_EQ(Format(w, -inf), "-inf");

  // A zero-width range (step 0) never yields a NaN normalized value.
  IParam flat;
  flat.SetupDouble("f", 1, 1, 1, 0);
  EXPECT_EQ(flat.GetNormalized(), 0.0);
}

// What a host's normalized value converts to and shows as: outside 0..1
// the end it lies beyond, NaN the bottom end (never the default, which is
// a value of its own inside the range), through every shape.
TEST(IParam, NormalizedValuesOutsideTheRangeConvertAsItsEnds)
{
  IParam linear, pow2, exp, stepped, list;
  linear.SetupDouble("l", 2.0, -10, 10, 0.5);
  pow2.SetupDouble("p", 50, 0, 100, 0.01, "", 0, "", IParam::ShapePowCurve(2.0));
  exp.SetupFrequency("f", 1000, 20, 20000, 0.1);
  stepped.SetupInt("s", 4, 1, 16);
  list.SetupEnumFromList("e", 1, {"Small", "Medium", "Large"});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const IParam* p : {&linear, &pow2, &exp, &stepped, &list})
  {
    SCOPED_TRACE(p->GetParamName());
    const double bottom = p->FromNormalized(0.0), top = p->FromNormalized(1.0);
    ASSERT_EQ(bottom, p->GetMin());
    ASSERT_NEAR(top, p->GetMax(), 1e-9 * p->GetMax());
    const std::pair<double, double> cases[] = {{nan, bottom}, {-inf, bottom}, {-0.5, bottom},
                                               {1.5, top},    {inf, top},     {1e300, top}};
    for (const auto& c : cases)
    {
      EXPECT_EQ(p->FromNormalized(c.first), c.second) << c.first;
      EXPECT_EQ(Format(*p, c.first, true), Format(*p, c.second)) << c.first;
    }
  }
  EXPECT_EQ(Format(list, nan, true), "Small");
}

TEST(IParam, Shapes)
{
  IParam lin;
  lin.SetupDouble("l", 0, 0, 4, 0.001);
  EXPECT_DOUBLE_EQ(lin.ToValue(0.5), 2.0);
  EXPECT_DOUBLE_EQ(lin.ToNormalized(3.0), 0.75);

  IParam pow2;
  pow2.SetupDouble("p", 0, 0, 100, 0.01, "", 0, "", IParam::ShapePowCurve(2.0));
  EXPECT_DOUBLE_EQ(pow2.ToValue(0.5), 25.0);
  EXPECT_DOUBLE_EQ(pow2.ToNormalized(25.0), 0.5);
  EXPECT_EQ(pow2.ShapeKind(), 1);
  EXPECT_EQ(pow2.ShapeExponent(), 2.0);
  pow2.SetNormalized(-0.5); // below the curve: lands on its bottom, not NaN
  EXPECT_EQ(pow2.Value(), 0.0);

  const std::pair<double, int> codes[] = {{2.0, 4}, {0.5, 3}, {1.0, 0}, {3.0, 6}, {0.3, 5}, {0.7, 0}};
  for (auto c : codes)
    EXPECT_EQ(IParam::ShapePowCurve(c.first).DisplayTypeCode(), c.second) << c.first;

  IParam ex;
  ex.SetupDouble("e", 100, 0, 1000, 0.001, "", 0, "", IParam::ShapeExp());
  EXPECT_NEAR(ex.ToValue(0.0), 1e-8, 1e-20);
  EXPECT_NEAR(ex.ToValue(1.0), 1000.0, 1e-9);
  IParam ex2;
  ex2.SetupFrequency("f", 1000, 20, 20000, 0.1);
  EXPECT_NEAR(ex2.ToValue(0.5), std::sqrt(20.0 * 20000.0), 1e-9);
  EXPECT_NEAR(ex2.ToNormalized(std::sqrt(20.0 * 20000.0)), 0.5, 1e-12);
  EXPECT_EQ(ex2.GetShape().DisplayTypeCode(), kDisplayLog);
}

TEST(IParam, FormatValue)
{
  IParam neg;
  neg.SetupDouble("n", 0, -10, 10, 0.01, "", kFlagNegateDisplay);
  EXPECT_EQ(Format(neg, -0.0), "0.00");
  EXPECT_EQ(Format(neg, 1.5), "-1.50");

  IParam sign;
  sign.SetupDouble("s", 0, -10, 10, 0.1, "", kFlagSignDisplay);
  EXPECT_EQ(Format(sign, 0.0), "0.0");
  EXPECT_EQ(Format(sign, 2.0), "+2.0");
  EXPECT_EQ(Format(sign, -2.0), "-2.0");

  IParam whole;
  whole.SetupDouble("w", 0, -10, 10, 1, "", kFlagSignDisplay);
  EXPECT_EQ(Format(whole, 2.9), "2");
  EXPECT_EQ(Format(whole, -2.9), "-2");

  IParam en;
  en.SetupEnum("e", 0, 3, "", 0, "", "Low", "", "High");
  EXPECT_EQ(Format(en, 0), "Low");
  EXPECT_EQ(Format(en, 1), "1"); // empty display text falls back to the number
  EXPECT_EQ(Format(en, 2, false, false), "2");
  EXPECT_EQ(Format(en, 1.0, true), "High"); // normalized 1 is item 2

  IParam fn;
  fn.SetupDouble("f", 0, 0, 1, 0.01, "", 0, "", IParam::ShapeLinear(), kUnitCustom,
                 [](double v, GrowString& out) { out.PrintF(32, "<%.1f>", v); });
  EXPECT_EQ(Format(fn, 0.25), "<0.2>");
}

TEST(IParam, TextToValueAndUnitLabel)
{
  IParam en;
  en.SetupEnum("e", 0, 3, "lbl", 0, "", "A", "B", "C");
  EXPECT_EQ(en.TextToValue("B"), 1.0);
  EXPECT_EQ(en.TextToValue("Z"), 0.0);
  EXPECT_EQ(en.TextToValue("2"), 0.0);

  IParam g;
  g.SetupDouble("g", 0, -10, 10, 0.5, "dB", kFlagNegateDisplay | kFlagStepped);
  EXPECT_EQ(g.TextToValue("2.3"), -2.5);
  EXPECT_EQ(g.TextToValue("abc"), 0.0);
  EXPECT_EQ(g.TextToValue("1e999"), -10.0);
  EXPECT_EQ(g.TextToValue("nan"), 0.0); // NaN reads as the default
  EXPECT_STREQ(g.GetUnitLabel(), "dB");

  IParam lab;
  lab.SetupDouble("l", 1.7, 0, 5, 0.1, "units");
  lab.AddDisplayText(1.0, "one");
  EXPECT_STREQ(lab.GetUnitLabel(), ""); // 1.7 truncates to 1, which has a text
  lab.Set(2.2);
  EXPECT_STREQ(lab.GetUnitLabel(), "units");
  double v = 0;
  EXPECT_TRUE(lab.ValueForDisplayText("one", &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(lab.ValueForDisplayText("two", &v));
}

TEST(IParam, LongTextsAreCut)
{
  IParam p;
  const std::string longName(100, 'n');
  p.SetupDouble(longName.c_str(), 0, 0, 1, 0.1, std::string(50, 'l').c_str(), 0,
                std::string(40, 'g').c_str());
  EXPECT_EQ(std::string(p.GetParamName()), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.GetLabel()), std::string(31, 'l'));
  EXPECT_EQ(std::string(p.GetGroup()), std::string(31, 'g'));
  p.AddDisplayText(0.5, std::string(64, 't').c_str());
  EXPECT_EQ(std::string(p.DisplayTextAt(0)), std::string(31, 't'));

  // A multi-byte character straddling the cut is left out whole.
  const std::string umlauts = std::string(30, 'a') + "\xC3\xBC\xC3\xBC";
  p.SetupDouble(umlauts.c_str(), 0, 0, 1, 0.1);
  EXPECT_EQ(std::string(p.GetParamName()), std::string(30, 'a'));
}

TEST(IParam, SetupFromParamAndPitch)
{
  IParam src;
  src.SetupEnum("Gain L", 1, 2, "lbl", kFlagCannotAutomate, "Left", "Off", "On");
  IParam dst;
  dst.SetupFromParam(src, "L", "R", "Right");
  EXPECT_STREQ(dst.GetParamName(), "Gain R");
  EXPECT_STREQ(dst.GetGroup(), "Right");
  EXPECT_EQ(dst.Type(), kTypeEnum);
  EXPECT_EQ(dst.DisplayTextCount(), 2);
  EXPECT_STREQ(dst.DisplayTextAt(1), "On");
  EXPECT_EQ(dst.GetFlags(), src.GetFlags());

  IParam same;
  same.SetupFromParam(src, "X", "R", nullptr);
  EXPECT_STREQ(same.GetParamName(), "Gain L");
  EXPECT_STREQ(same.GetGroup(), "Left");

  IParam removed;
  removed.SetupFromParam(src, " L", "", nullptr);
  EXPECT_STREQ(removed.GetParamName(), "Gain");

  IParam pitch;
  pitch.SetupPitch("Note", 0, 59, 61, 0, "", true);
  EXPECT_EQ(pitch.GetMax(), 2.0);
  EXPECT_STREQ(pitch.DisplayTextAt(0), "B 3");
  EXPECT_STREQ(pitch.DisplayTextAt(1), "C 4");
  EXPECT_STREQ(pitch.DisplayTextAt(2), "C#4");
  IParam pitch3;
  pitch3.SetupPitch("Note", 0, 60, 60, 0, "", false);
  EXPECT_STREQ(pitch3.DisplayTextAt(0), "C 3");
}

TEST(IParam, WriteJsonFragments)
{
  IParam p;
  p.SetupDouble("Gain", 0.5, 0, 1, 0.01, "dB", 0, "", IParam::ShapePowCurve(2.0));
  GrowString s;
  p.WriteJSON(s, 7);
  EXPECT_STREQ(s.Get(),
               "{\"id\":7, \"name\":\"Gain\", \"type\":\"float\", \"min\":0.000000, \"max\":1.000000, "
               "\"default\":0.500000, \"step\":0.010000, \"rate\":\"control\",\"displayType\":4,"
               "\"label\":\"dB\"}");
  EXPECT_TRUE(nlohmann::json::accept(s.Get()));

  IParam none;
  GrowString t;
  none.WriteJSON(t, 0);
  EXPECT_EQ(std::string(t.Get()).find("\"type\""), std::string::npos);
  EXPECT_TRUE(nlohmann::json::accept(t.Get()));

  // Quotes and backslashes in names still make a valid document.
  IParam odd;
  odd.SetupDouble("a\"b\\c", 0, 0, 1, 0.1, "\x01");
  GrowString u;
  odd.WriteJSON(u, 1);
  nlohmann::json j = nlohmann::json::parse(u.Get());
  EXPECT_EQ(j["name"], "a\"b\\c");

  // Non-finite setup values are written as 0, never as "inf".
  IParam inf;
  inf.SetupDouble("i", 0, -std::numeric_limits<double>::infinity(), 1, 0.1);
  GrowString v;
  inf.WriteJSON(v, 2);
  EXPECT_TRUE(nlohmann::json::accept(v.Get()));
}

TEST(IParam, JsonAndFormattingUnderCommaLocale)
{
  vztest::ScopedCommaLocale commaLocale;
  VZ_REQUIRE_COMMA_LOCALE(commaLocale);

  IParam p;
  p.SetupGain("Gain", -1.5, -12, 12, 0.1);
  GrowString s;
  p.WriteJSON(s, 0);
  nlohmann::json j = nlohmann::json::parse(s.Get());
  EXPECT_EQ(j["default"].get<double>(), -1.5);
  EXPECT_EQ(Format(p, -1.5), "-1.5");
  EXPECT_NEAR(p.TextToValue("2.5"), 2.5, 1e-12);
  EXPECT_NEAR(p.TextToValue("2,5"), 2.0, 1e-12); // a comma ends the number, as in the C locale
}
