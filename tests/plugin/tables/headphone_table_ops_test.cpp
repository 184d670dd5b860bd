// Growing and changing the headphone table at run time:
// - the first appended row gets index 333; built-in indices never move
// - indices from outside are checked: negative, at and past the end are refused without a change
// - the entry rule replaces the first row with the same brand and model in place, else appends
// - a custom profile with a built-in name takes over that row at its index
// - every change advances the revision
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
HeadphoneModel Custom(const std::string& model, float preamp)
{
  HeadphoneModel m;
  m.brand = "Custom";
  m.model = model;
  m.preamp = preamp;
  for (size_t k = 0; k < m.filters.size(); ++k)
    m.filters[k] = EqPoint{true, kEqPointPeak, 1000 + static_cast<int32_t>(k), preamp, 1.0f};
  return m;
}
} // namespace

TEST(HeadphoneTableOps, AppendCheckReplace)
{
  ASSERT_EQ(gHeadphoneModels.Size(), kBuiltInHeadphoneCount);
  const uint64_t rev0 = gHeadphoneModels.Revision();

  EXPECT_EQ(gHeadphoneModels.Append(Custom("First", 1.0f)), 333);
  EXPECT_EQ(gHeadphoneModels.Size(), 334);
  EXPECT_GT(gHeadphoneModels.Revision(), rev0);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Custom First"), 333);

  // Indices from outside.
  HeadphoneModel out = Custom("untouched", 7.0f);
  float preamp = 42.0f;
  HeadphoneFilters filters{};
  for (int bad : {-1, -2, 334, 335, INT_MAX, INT_MIN})
  {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(gHeadphoneModels.IsValidIndex(bad));
    EXPECT_FALSE(gHeadphoneModels.Get(bad, out));
    EXPECT_FALSE(gHeadphoneModels.GetCorrection(bad, preamp, filters));
    EXPECT_FALSE(gHeadphoneModels.Assign(bad, Custom("x", 0.0f)));
  }
  EXPECT_EQ(out.model, "untouched");
  EXPECT_EQ(preamp, 42.0f);
  EXPECT_EQ(gHeadphoneModels.Size(), 334);

  ASSERT_TRUE(gHeadphoneModels.GetCorrection(297, preamp, filters));
  EXPECT_EQ(preamp, -12.27f);
  EXPECT_EQ(filters[9].type, kEqPointHighShelf);
  std::string brand, model;
  ASSERT_TRUE(gHeadphoneModels.GetName(333, brand, model));
  EXPECT_EQ(brand + " " + model, "Custom First");

  // Entry rule: same brand and model replaces in place.
  EXPECT_EQ(gHeadphoneModels.AddOrReplace(Custom("First", -2.0f)), 333);
  EXPECT_EQ(gHeadphoneModels.Size(), 334);
  ASSERT_TRUE(gHeadphoneModels.Get(333, out));
  EXPECT_EQ(out.preamp, -2.0f);
  EXPECT_EQ(gHeadphoneModels.AddOrReplace(Custom("Second", 3.0f)), 334);
  EXPECT_EQ(gHeadphoneModels.Size(), 335);

  // A built-in name is taken over at its index; the table keeps its size.
  HeadphoneModel replacement = Custom("HD 600", 0.5f);
  replacement.brand = "Sennheiser";
  const int hd600 = gHeadphoneModels.FindByFullName("Sennheiser HD 600");
  ASSERT_GE(hd600, 0);
  EXPECT_EQ(gHeadphoneModels.AddOrReplace(replacement), hd600);
  EXPECT_EQ(gHeadphoneModels.Size(), 335);
  ASSERT_TRUE(gHeadphoneModels.Get(hd600, out));
  EXPECT_EQ(out.preamp, 0.5f);
  EXPECT_TRUE(out.image.empty());

  // Plain overwrite by index.
  EXPECT_TRUE(gHeadphoneModels.Assign(334, Custom("Third", 9.0f)));
  ASSERT_TRUE(gHeadphoneModels.Get(334, out));
  EXPECT_EQ(out.model, "Third");

  // Walk in index order.
  int seen = 0;
  gHeadphoneModels.ForEach(
      [&](int index, const HeadphoneModel& row)
      {
        EXPECT_EQ(index, seen);
        if (index == 0)
        {
          EXPECT_EQ(row.model, "Quad Driver");
        }
        ++seen;
      });
  EXPECT_EQ(seen, 335);
  EXPECT_EQ(gHeadphoneModels.Snapshot().size(), 335u);
}
