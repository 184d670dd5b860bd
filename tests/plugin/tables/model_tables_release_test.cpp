// Release of both tables at unload:
// - after release both tables hold no rows and no storage
// - a second release does nothing
// - reads of a released table refuse every index instead of touching freed rows
#include "ModelTables.h"

#include <gtest/gtest.h>

TEST(ModelTablesRelease, BothTablesEmptyAfterRelease)
{
  ASSERT_EQ(gHeadphoneModels.Size(), kBuiltInHeadphoneCount);
  ASSERT_EQ(gSpeakerModels.size(), 20u);
  gHeadphoneModels.Append(HeadphoneModel());

  // Unload order: speakers first, then headphones.
  FreeSpeakerModels();
  FreeHeadphoneModels();
  EXPECT_EQ(gSpeakerModels.size(), 0u);
  EXPECT_EQ(gSpeakerModels.capacity(), 0u);
  EXPECT_EQ(gHeadphoneModels.Size(), 0);
  EXPECT_EQ(gHeadphoneModels.Capacity(), 0u);

  FreeSpeakerModels();
  FreeHeadphoneModels();
  EXPECT_EQ(gSpeakerModels.capacity(), 0u);
  EXPECT_EQ(gHeadphoneModels.Capacity(), 0u);

  HeadphoneModel out;
  EXPECT_FALSE(gHeadphoneModels.Get(0, out));
  EXPECT_EQ(gHeadphoneModels.FindByFullName("1MORE Quad Driver"), -1);
  EXPECT_FALSE(IsValidSpeakerIndex(0));
  EXPECT_EQ(FindSpeakerByFullName("Adam A7X"), -1);
}
