// The 59 parameters: unique names in index order, band names 0..9, types, ranges, defaults, steps, labels,
// units and display texts as tabled. "Eq Q" runs on a square law (0.5 -> 2.075, default at 0.33753); stepped
// parameters snap, the others keep fractions. The configuration handed to the framework: names, codes,
// version, one preset, "2-2", editor 800x600 within 266..2400 x 200..1800.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "PluginTestHelpers.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using vztest::MakePlugin;

namespace
{
// One expected parameter: `stepped` is what GetStepped must report and `texts` how many display
// texts it carries (0 for plain numbers, 2 for the switches).
struct Row
{
  int index;
  const char* name;
  iplug::ParamType type;
  double def, min, max, step;
  const char* label;
  iplug::ParamUnit unit;
  bool stepped;
  int texts;
};
} // namespace

TEST(PluginParams, EveryRowOfTheTable)
{
  auto plug = MakePlugin();
  // The count is checked first, so the loop below reads only indexes 0 to 58.
  ASSERT_EQ(plug->NParams(), 59);

  // A set drops repeated names, so a size of 59 shows that no two parameters share a name.
  std::set<std::string> names;
  for (int i = 0; i < 59; ++i)
    names.insert(plug->GetParam(i)->GetParamName());
  EXPECT_EQ(names.size(), 59u);

  using namespace iplug;
  // The table checks every field of band 0, the first and last field of band 9 (45 and 49) and
  // each global parameter from 50 to 58, so each band takes five consecutive indexes.
  const Row rows[] = {
      {0, "Eq On/Off 0", kTypeBool, 0, 0, 1, 1, "", kUnitCustom, true, 2},
      {1, "Eq Shape 0", kTypeEnum, 4, 0, 14, 1, "", kUnitCustom, true, 15},
      {2, "Eq Freq 0", kTypeInt, 1000, 20, 20000, 1, "Hz", kUnitCustom, true, 0},
      {3, "Eq Gain 0", kTypeDouble, 0, -20, 20, 0.1, "dB", kUnitCustom, false, 0},
      {4, "Eq Q 0", kTypeDouble, 1, 0.1, 8, 0.1, "", kUnitCustom, false, 0},
      {45, "Eq On/Off 9", kTypeBool, 0, 0, 1, 1, "", kUnitCustom, true, 2},
      {49, "Eq Q 9", kTypeDouble, 1, 0.1, 8, 0.1, "", kUnitCustom, false, 0},
      {50, "Enable headphone correction", kTypeBool, 1, 0, 1, 1, "", kUnitCustom, true, 2},
      {51, "Headphone gain", kTypeDouble, 0, -20, 20, 0.1, "dB", kUnitDB, false, 0},
      {52, "Enable room simulation", kTypeBool, 1, 0, 1, 1, "", kUnitCustom, true, 2},
      {53, "Room simulation type", kTypeEnum, 0, 0, 1, 1, "", kUnitCustom, true, 2},
      {54, "Room ambience", kTypeDouble, 100, 0, 100, 1, "%", kUnitPercent, false, 0},
      {55, "Speaker distance from wall", kTypeDouble, 10, 0, 100, 1, "%", kUnitPercent, false, 0},
      {56, "Listener position", kTypeDouble, 40, 0, 100, 1, "%", kUnitPercent, false, 0},
      {57, "Headphone correction amount", kTypeDouble, 100, 0, 100, 1, "%", kUnitPercent, false, 0},
      {58, "Room Size", kTypeEnum, 0, 0, 2, 1, "", kUnitCustom, true, 3},
  };
  for (const Row& r : rows)
  {
    SCOPED_TRACE(r.name);
    const IParam* p = plug->GetParam(r.index);
    EXPECT_STREQ(p->GetParamName(), r.name);
    EXPECT_EQ(p->Type(), r.type);
    EXPECT_DOUBLE_EQ(p->GetDefault(), r.def);
    // A fresh instance holds its defaults, so the current value must equal the default.
    EXPECT_DOUBLE_EQ(p->Value(), r.def);
    EXPECT_DOUBLE_EQ(p->GetMin(), r.min);
    EXPECT_DOUBLE_EQ(p->GetMax(), r.max);
    EXPECT_DOUBLE_EQ(p->GetStep(), r.step);
    EXPECT_STREQ(p->GetLabel(), r.label);
    // No parameter belongs to a group.
    EXPECT_STREQ(p->GetGroup(), "");
    EXPECT_EQ(p->Unit(), r.unit);
    EXPECT_EQ(p->GetStepped(), r.stepped);
    EXPECT_TRUE(p->GetCanAutomate());
    EXPECT_EQ(p->DisplayTextCount(), r.texts);
  }
  // Gain names cover every band, so a band numbered out of order shows up here even though the
  // table skips bands 1 to 8.
  for (int b = 0; b < 10; ++b)
    EXPECT_EQ(plug->GetParam(EqParamIndex(b, kEqGain))->GetParamName(), "Eq Gain " + std::to_string(b));

  const IParam* shape = plug->GetParam(EqParamIndex(3, kEqShape));
  // The texts are compared exactly, including the trailing full stop of "HS Reso.".
  EXPECT_STREQ(shape->DisplayTextForValue(6), "LS Reso");
  EXPECT_STREQ(shape->DisplayTextForValue(8), "HS Reso.");
  EXPECT_STREQ(shape->DisplayTextForValue(14), "Tilt");
  EXPECT_STREQ(plug->GetParam(kRoomSize)->DisplayTextForValue(1), "Medium");
  EXPECT_STREQ(plug->GetParam(kRoomSimulationType)->DisplayTextForValue(1), "Advanced");
  EXPECT_STREQ(plug->GetParam(kEnableRoomSimulation)->DisplayTextForValue(0), "off");
}

TEST(PluginParams, ShapesAndStepping)
{
  auto plug = MakePlugin();
  iplug::IParam* q = plug->GetParam(EqParamIndex(0, kEqQ));
  // The square law maps a normalized n to 0.1 + 7.9 * n * n, so 0.5 gives 0.1 + 7.9 * 0.25 =
  // 2.075.
  EXPECT_NEAR(q->FromNormalized(0.5), 2.075, 1e-12);
  EXPECT_NEAR(q->FromNormalized(0.0), 0.1, 1e-12);
  EXPECT_NEAR(q->FromNormalized(1.0), 8.0, 1e-12);
  // The default Q of 1 sits at sqrt(0.9 / 7.9) = 0.33753, not at the linear 0.1139.
  EXPECT_NEAR(q->GetNormalized(), 0.33753, 1e-5);
  EXPECT_EQ(q->ShapeKind(), 1);

  struct Case
  {
    int index;
    double in, out;
  } cases[] = {{EqParamIndex(0, kEqGain), 2.37, 2.37},
               {kRoomAmbience, 41.5, 41.5},
               {kHeadphoneGain, -3.33, -3.33},
               {EqParamIndex(0, kEqShape), 6.4, 6.0},
               {EqParamIndex(0, kEqFreq), 999.6, 1000.0},
               {kRoomSize, 7.0, 2.0},
               {kRoomSimulationType, 0.7, 1.0}};
  // Stepped parameters round to their step and are clamped to their range: 6.4 becomes 6, 999.6
  // becomes 1000, 7 becomes 2 (the largest "Room Size") and 0.7 becomes 1. Unstepped ones keep
  // values finer than their 0.1 step, such as 2.37 and -3.33.
  for (const Case& c : cases)
  {
    plug->GetParam(c.index)->Set(c.in);
    EXPECT_DOUBLE_EQ(plug->GetParam(c.index)->Value(), c.out) << c.index;
  }
}

TEST(PluginParams, Configuration)
{
  auto plug = MakePlugin();
  EXPECT_STREQ(plug->GetPluginName(), "VirizuZividiz2");
  EXPECT_STREQ(plug->GetProductName(), "VirizuZividiz2");
  EXPECT_STREQ(plug->GetMfrName(), "Razoda");
  EXPECT_EQ(plug->GetUniqueID(), iplug::FourCC("zE8Z"));
  EXPECT_EQ(plug->GetMfrID(), iplug::FourCC("ZeVe"));
  EXPECT_EQ(plug->VersionNumber(), 0x20005);
  EXPECT_EQ(plug->NPresets(), 1);
  EXPECT_TRUE(plug->DoesStateChunks());
  EXPECT_TRUE(plug->HasUI());
  EXPECT_FALSE(plug->GetHostResizeEnabled());
  // The editor opens at 800 x 600, and the bounds below allow sizes from a third of that up to
  // three times it, in both directions.
  EXPECT_EQ(plug->GetEditorWidth(), 800);
  EXPECT_EQ(plug->GetEditorHeight(), 600);
  EXPECT_EQ(plug->GetMinWidth(), 266);
  EXPECT_EQ(plug->GetMaxWidth(), 2400);
  EXPECT_EQ(plug->GetMinHeight(), 200);
  EXPECT_EQ(plug->GetMaxHeight(), 1800);
  // There is a single stereo layout, stereo in and stereo out, with no latency reported to the
  // host.
  EXPECT_EQ(plug->NIOConfigs(), 1);
  EXPECT_EQ(plug->NInChannels(), 2);
  EXPECT_EQ(plug->NOutChannels(), 2);
  EXPECT_EQ(plug->GetLatency(), 0);
  EXPECT_EQ(plug->GetPlugType(), 0);
  EXPECT_FALSE(plug->DoesMidiIn());
}
