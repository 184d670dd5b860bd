// Parameter block: 8 bytes per parameter, little-endian; a short chunk gives -1 with the complete values.
// Exactly one recall notification per read, also after a shortage or a negative start.
// Stored values go through Constrain (2.6 -> 3, -0.5 -> 0 for a stepped 0..10 parameter).
// Identity: version number and text, API names, build info text.
// Range and group operations: unconstrained defaults, random values in range and on the grid, copies.
// Preset slots: recall of an empty slot names it "user preset N"; StoreCurrentAsPresets fills free slots.
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace iplug;
using vztest::TestPlugin;

namespace
{
int CountRecalls(const TestPlugin& p)
{
  int n = 0;
  for (const auto& c : p.calls)
    if (c.what == "changedFrom" && c.index == 0 && c.source == kFromRecall)
      ++n;
  return n;
}
} // namespace

TEST(PluginBase, ParameterBlock)
{
  TestPlugin p(59);
  for (int i = 0; i < 59; ++i)
    p.GetParam(i)->SetupDouble("p", 0, -100, 100, 0.001);
  for (int i = 0; i < 59; ++i)
    p.GetParam(i)->Set(i * 1.5 - 20);
  StateChunk chunk;
  ASSERT_TRUE(p.WriteState(chunk));
  ASSERT_EQ(chunk.GetSize(), 472);
  double first;
  std::memcpy(&first, chunk.Get(), 8); // little-endian host
  EXPECT_EQ(first, -20.0);

  for (int i = 0; i < 59; ++i)
    p.GetParam(i)->Set(0);
  p.calls.clear();
  EXPECT_EQ(p.ReadState(chunk, 0), 472);
  EXPECT_EQ(p.GetParam(58)->Value(), 58 * 1.5 - 20);
  EXPECT_EQ(CountRecalls(p), 1);

  for (int i = 0; i < 59; ++i)
    p.GetParam(i)->Set(0);
  chunk.SetSize(471);
  p.calls.clear();
  EXPECT_EQ(p.ReadState(chunk, 0), -1);
  EXPECT_EQ(p.GetParam(57)->Value(), 57 * 1.5 - 20);
  EXPECT_EQ(p.GetParam(58)->Value(), 0.0);
  EXPECT_EQ(CountRecalls(p), 1);

  p.calls.clear();
  EXPECT_EQ(p.ReadParamValues(chunk, -5), -5);
  EXPECT_EQ(CountRecalls(p), 1);

  // An offset start position reads from there.
  StateChunk offset;
  offset.Append("abcd", 4);
  p.WriteState(offset);
  EXPECT_EQ(p.ReadState(offset, 4), 476);
}

TEST(PluginBase, StoredValuesAreConstrained)
{
  TestPlugin p(2);
  p.GetParam(0)->SetupDouble("s", 0, 0, 10, 1, "", kFlagStepped);
  StateChunk chunk;
  const double values[2] = {2.6, 0};
  chunk.Append(values, 16);
  p.ReadState(chunk, 0);
  EXPECT_EQ(p.GetParam(0)->Value(), 3.0);
  const double negative[2] = {-0.5, 0};
  StateChunk c2;
  c2.Append(negative, 16);
  p.ReadState(c2, 0);
  EXPECT_EQ(p.GetParam(0)->Value(), 0.0);
}

TEST(PluginBase, Identity)
{
  TestPlugin p(vztest::MakeTestConfig(0), kAPIAAX);
  EXPECT_EQ(p.VersionNumber(), 0x00020005);
  EXPECT_EQ(p.VersionNumber(true), 20005);
  GrowString text;
  p.VersionText(text);
  EXPECT_STREQ(text.Get(), "v2.0.5");
  EXPECT_STREQ(p.ApiName(), "AAX");
  EXPECT_EQ(p.GetUniqueID(), iplug::FourCC("zE8Z"));

  TestPlugin v(vztest::MakeTestConfig(0), kAPIVST3);
  v.BuildInfoText(text, "Dec 12 2026", "12:34:56");
  EXPECT_STREQ(text.Get(), "v2.0.5 VST3 (x86-64), built on Dec 12 2026 at 12:34 ");

  TestPlugin odd(vztest::MakeTestConfig(0), static_cast<PluginApiKind>(9));
  EXPECT_STREQ(odd.ApiName(), "");
  TestPlugin neg(vztest::MakeTestConfig(0), static_cast<PluginApiKind>(-1));
  EXPECT_STREQ(neg.ApiName(), "");
}

TEST(PluginBase, RangeAndGroupOperations)
{
  TestPlugin p(6);
  p.SetUpParamRange(0, 2, 1, "Band %d", 5.0, 0, 10, 0.5, "dB", kFlagStepped, "Left");
  EXPECT_STREQ(p.GetParam(0)->GetParamName(), "Band 1");
  EXPECT_STREQ(p.GetParam(2)->GetParamName(), "Band 3");
  p.DuplicateParamRange(0, 2, 3, "Band", "Right band", "Right");
  EXPECT_STREQ(p.GetParam(4)->GetParamName(), "Right band 2");
  EXPECT_STREQ(p.GetParam(4)->GetGroup(), "Right");

  p.GetParam(0)->Set(1.5);
  p.GetParam(1)->Set(2.5);
  p.GetParam(2)->Set(3.5);
  p.CopyParamValuesByGroup("Left", "Right");
  EXPECT_EQ(p.GetParam(5)->Value(), 3.5);
  p.CopyParamValuesByGroup("Left", "Nowhere"); // no partners: nothing happens

  // A default outside the range is stored unchanged.
  p.GetParam(0)->SetupDouble("x", 20.0, 0, 10, 1);
  p.DefaultParamValues(0, 0);
  EXPECT_EQ(p.GetParam(0)->Value(), 20.0);

  std::srand(7);
  for (int round = 0; round < 200; ++round)
  {
    p.RandomiseParamValues("Left");
    for (int i = 1; i <= 2; ++i)
    {
      const double v = p.GetParam(i)->Value();
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 10.0);
      ASSERT_EQ(std::fmod(v, 0.5), 0.0) << v;
    }
  }
  int visited = 0;
  p.VisitParamGroup("Right", [&](int, IParam&) { ++visited; });
  EXPECT_EQ(visited, 3);
}

TEST(PluginBase, PresetSlots)
{
  TestPlugin p(vztest::MakeTestConfig(2, 3));
  p.GetParam(0)->SetupDouble("a", 0.5, 0, 1, 0.01);
  EXPECT_EQ(p.NPresets(), 3);
  EXPECT_STREQ(p.GetPresetName(0), "empty");
  EXPECT_FALSE(p.RecallPreset(3));

  EXPECT_TRUE(p.RecallPreset(1));
  EXPECT_STREQ(p.GetPresetName(1), "user preset 1");
  EXPECT_EQ(p.GetCurrentPresetIdx(), 1);
  EXPECT_TRUE(p.RecallPreset(2));
  EXPECT_STREQ(p.GetPresetName(2), "user preset 2");

  p.GetParam(0)->Set(0.9);
  EXPECT_TRUE(p.RecallPreset(1)); // restores the stored 0.5
  EXPECT_EQ(p.GetParam(0)->Value(), 0.5);

  p.StoreCurrentAsPresets("Mine", 2); // only slot 0 is free
  EXPECT_STREQ(p.GetPresetName(0), "Mine");
}
