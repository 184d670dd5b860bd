// Speaker table and the life of the model records:
// - 20 speaker rows in table order with every value as listed (filters neither sorted nor merged)
// - speaker lookups by index and by full name ("None Flat" is no row); a user's text by its exact name first,
//   else in any letter case when that names one row
// - copies of both records own their texts and survive their source; assignment, self-assignment
// - a default headphone record is three empty texts, 0 dB and the default (switched-off) points
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Mirrors an EqPoint without its enabled flag, because every expected speaker filter must be
// enabled and the test checks that flag separately.
struct ExpectedPoint
{
  int32_t type;
  int32_t freq;
  float gain;
  float q;
};

// One expected table row. The 12 points written for each row must fit kSpeakerFilterCount, or the
// initializer fails to compile; any slots beyond the listed points would be zero-initialized.
struct ExpectedSpeaker
{
  const char* brand;
  const char* model;
  float preamp;
  ExpectedPoint points[kSpeakerFilterCount];
};

// Built once, on the first call, as a function-local static and returned by reference. Position i
// must match gSpeakerModels[i], because RowsAsListed compares the two tables index by index.
const std::vector<ExpectedSpeaker>& ExpectedSpeakers()
{
  // clang-format off
  static const std::vector<ExpectedSpeaker> rows = {
    {"Adam", "A7X", -1.83f,
     {{0, 38, -17.8f, 0.97f},
      {1, 36, -9.5f, 1.14f},
      {1, 59, -2.9f, 1.8f},
      {1, 94, 4.8f, 1.9f},
      {1, 164, 1.1f, 1.89f},
      {1, 245, -1.7f, 3.34f},
      {1, 516, -1.4f, 3.48f},
      {1, 1041, -3.2f, 6.0f},
      {1, 1281, 2.1f, 4.6f},
      {1, 3484, -2.1f, 1.65f},
      {1, 10000, 1.8f, 1.49f},
      {2, 5274, -0.4f, 0.68f}}},
    {"Adam", "T5V", -2.21f,
     {{0, 39, -20.0f, 0.7f},
      {1, 20, -7.1f, 5.94f},
      {1, 24, 3.4f, 5.76f},
      {1, 24, -19.9f, 2.97f},
      {1, 29, -9.5f, 3.37f},
      {1, 35, -2.8f, 4.63f},
      {1, 55, 6.2f, 1.03f},
      {1, 85, 1.1f, 1.14f},
      {1, 1263, -0.8f, 3.73f},
      {1, 3291, -2.8f, 2.73f},
      {1, 7006, 1.8f, 1.61f},
      {2, 9232, -2.1f, 0.7f}}},
    {"Amazon", "Echo 4gen", -0.92f,
     {{0, 39, -11.4f, 0.89f},
      {1, 22, -4.7f, 5.6f},
      {1, 27, -3.5f, 3.62f},
      {1, 41, -8.2f, 5.17f},
      {1, 44, 4.1f, 4.67f},
      {1, 105, -3.8f, 5.31f},
      {1, 166, 8.5f, 1.81f},
      {1, 222, 3.2f, 5.79f},
      {1, 2012, -3.5f, 5.31f},
      {1, 4523, -4.5f, 1.36f},
      {1, 6590, 3.4f, 3.53f},
      {2, 8681, -9.9f, 0.57f}}},
    {"Amazon", "Echo Dot 4gen", -2.01f,
     {{0, 44, -20.0f, 0.69f},
      {0, 57, -20.0f, 0.69f},
      {1, 48, -18.0f, 1.89f},
      {1, 49, 3.2f, 6.0f},
      {1, 87, -7.4f, 1.97f},
      {1, 127, -11.7f, 2.37f},
      {1, 144, 9.0f, 2.18f},
      {1, 242, 4.5f, 0.99f},
      {1, 1050, 2.1f, 0.81f},
      {1, 3636, -3.0f, 2.74f},
      {1, 6180, 3.2f, 2.45f},
      {2, 5592, -3.6f, 0.75f}}},
    {"Amazon", "Echo Studio", -0.67f,
     {{0, 41, -10.0f, 0.86f},
      {1, 21, -4.4f, 5.98f},
      {1, 39, -7.5f, 3.13f},
      {1, 48, -4.3f, 4.97f},
      {1, 61, 6.9f, 2.64f},
      {1, 72, 3.5f, 6.0f},
      {1, 104, -6.8f, 1.68f},
      {1, 154, 1.9f, 4.23f},
      {1, 164, 4.8f, 2.06f},
      {1, 1155, 3.0f, 1.29f},
      {1, 2522, 3.2f, 3.79f},
      {2, 4000, -4.6f, 0.2f}}},
    {"Amphion", "ONE18", -2.07f,
     {{0, 30, -14.1f, 1.64f},
      {0, 61, -6.6f, 0.92f},
      {1, 20, 0.9f, 2.84f},
      {1, 31, 5.8f, 3.41f},
      {1, 329, 0.6f, 2.66f},
      {1, 531, 1.8f, 3.51f},
      {1, 602, 2.1f, 3.64f},
      {1, 801, -2.2f, 3.23f},
      {1, 2494, -2.4f, 4.27f},
      {1, 4374, -1.6f, 6.0f},
      {1, 5000, 1.0f, 1.0f},
      {1, 8566, -1.5f, 4.29f}}},
    {"Apple", "Homepod 2nd generation", -0.59f,
     {{0, 40, -8.1f, 1.14f},
      {1, 55, 3.9f, 4.88f},
      {1, 63, -2.2f, 5.95f},
      {1, 81, -4.4f, 5.93f},
      {1, 106, 2.5f, 6.0f},
      {1, 151, 3.1f, 5.97f},
      {1, 534, -1.4f, 3.56f},
      {1, 688, -3.0f, 4.82f},
      {1, 1639, 3.4f, 5.68f},
      {1, 1961, -1.7f, 6.0f},
      {1, 3299, -4.9f, 4.07f},
      {1, 9796, -1.4f, 2.0f}}},
    {"Apple", "Homepod Mini", -0.57f,
     {{0, 57, -12.9f, 0.72f},
      {1, 36, -2.7f, 2.27f},
      {1, 54, -8.1f, 2.48f},
      {1, 69, 5.3f, 3.69f},
      {1, 112, -7.2f, 3.54f},
      {1, 166, 6.5f, 1.79f},
      {1, 412, 3.7f, 3.14f},
      {1, 1338, 3.4f, 2.37f},
      {1, 1902, -2.7f, 5.59f},
      {1, 3542, -3.5f, 2.2f},
      {1, 6015, 3.1f, 2.76f},
      {2, 5000, -6.1f, 0.75f}}},
    {"Apple", "iPhone14 pro", -10.78f,
     {{0, 38, -7.5f, 0.64f},
      {0, 38, -20.0f, 0.63f},
      {1, 54, 3.8f, 1.5f},
      {1, 93, -7.1f, 2.07f},
      {1, 217, 8.6f, 1.43f},
      {1, 458, -20.0f, 0.98f},
      {1, 897, -8.1f, 2.38f},
      {1, 1473, 5.1f, 2.08f},
      {1, 2494, 13.5f, 0.96f},
      {1, 3677, -3.4f, 3.0f},
      {1, 6928, 2.8f, 3.43f},
      {1, 8468, 10.5f, 1.57f}}},
    {"Atc", "SCM25", -2.1f,
     {{0, 37, -18.8f, 0.7f},
      {1, 57, 9.2f, 0.75f},
      {1, 418, 1.6f, 2.03f},
      {1, 436, -0.1f, 4.44f},
      {1, 802, -1.6f, 2.39f},
      {1, 853, 0.5f, 3.38f},
      {1, 1810, -1.0f, 5.61f},
      {1, 1867, -1.7f, 0.46f},
      {1, 3573, 1.2f, 5.17f},
      {1, 4148, 1.2f, 4.84f},
      {1, 4793, -3.5f, 5.98f},
      {2, 6300, 3.1f, 0.66f}}},
    {"Avantone", "Pro mixcube", -3.06f,
     {{0, 45, -20.0f, 0.7f},
      {0, 45, -20.0f, 0.7f},
      {1, 23, -8.1f, 3.04f},
      {1, 48, -5.3f, 0.8f},
      {1, 362, 4.4f, 1.05f},
      {1, 925, 2.5f, 2.76f},
      {1, 1817, 13.7f, 0.61f},
      {1, 4018, -4.6f, 1.72f},
      {1, 5827, 3.8f, 4.96f},
      {1, 8123, 7.8f, 0.93f},
      {2, 20, -6.4f, 0.7f},
      {2, 4392, -3.1f, 0.4f}}},
    {"Bowers & Wilkins", "B801", -1.69f,
     {{1, 34, -2.0f, 1.73f},
      {1, 65, 2.8f, 1.58f},
      {1, 97, 1.0f, 2.26f},
      {1, 135, -0.8f, 4.29f},
      {1, 177, -2.4f, 1.6f},
      {1, 217, -1.0f, 3.03f},
      {1, 288, 1.4f, 1.77f},
      {1, 714, 1.7f, 3.25f},
      {1, 2610, -1.1f, 1.76f},
      {1, 3836, 0.9f, 4.78f},
      {1, 6214, -1.3f, 5.99f},
      {1, 10000, 2.0f, 1.08f}}},
    {"Dynaudio", "BM15A", -1.58f,
     {{0, 37, -2.7f, 0.77f},
      {0, 39, -8.0f, 0.67f},
      {1, 20, -10.8f, 5.87f},
      {1, 23, -2.9f, 5.98f},
      {1, 40, 3.8f, 1.53f},
      {1, 104, -1.2f, 1.14f},
      {1, 208, 0.8f, 1.91f},
      {1, 464, 1.3f, 4.02f},
      {1, 3095, -3.5f, 2.84f},
      {1, 4539, 3.2f, 2.72f},
      {1, 13296, 0.3f, 1.0f},
      {2, 2803, -0.2f, 0.7f}}},
    {"Genelec", "1031A", -1.5f,
     {{0, 35, -8.2f, 2.05f},
      {0, 44, -18.0f, 1.16f},
      {1, 20, -4.2f, 5.63f},
      {1, 23, 0.7f, 1.49f},
      {1, 30, 6.3f, 2.94f},
      {1, 83, -1.3f, 3.92f},
      {1, 264, -0.5f, 3.1f},
      {1, 385, -2.8f, 2.27f},
      {1, 746, 1.2f, 3.49f},
      {1, 1615, -1.4f, 1.07f},
      {1, 2093, 1.1f, 3.51f},
      {1, 7250, 1.1f, 0.91f}}},
    {"Genelec", "8030C", -1.0f,
     {{0, 50, -18.0f, 0.7f},
      {1, 50, 5.1f, 1.42f},
      {1, 66, 2.2f, 1.18f},
      {1, 225, 1.0f, 4.29f},
      {1, 276, -0.5f, 2.09f},
      {1, 585, -0.3f, 5.55f},
      {1, 764, 0.2f, 5.35f},
      {1, 1027, -0.3f, 2.83f},
      {1, 1468, 0.2f, 5.03f},
      {1, 2889, 0.7f, 2.98f},
      {1, 3553, -0.2f, 5.0f},
      {2, 6633, -0.3f, 0.72f}}},
    {"Genelec", "8351B", -0.88f,
     {{0, 27, -9.2f, 0.7f},
      {0, 29, -12.3f, 0.7f},
      {0, 31, -20.0f, 0.7f},
      {1, 35, 8.9f, 2.08f},
      {1, 37, 2.6f, 2.27f},
      {1, 91, -0.8f, 2.97f},
      {1, 316, 0.4f, 1.41f},
      {1, 1200, 0.8f, 2.54f},
      {1, 2299, -1.6f, 5.99f},
      {1, 8953, 1.4f, 1.52f},
      {1, 9150, -0.3f, 2.73f},
      {2, 10000, -3.4f, 0.61f}}},
    {"JBL", "Flip 4", -0.12f,
     {{0, 63, -11.8f, 0.56f},
      {1, 22, 3.2f, 5.57f},
      {1, 25, -2.3f, 2.33f},
      {1, 53, -7.9f, 1.91f},
      {1, 75, 4.7f, 3.41f},
      {1, 87, -5.3f, 2.61f},
      {1, 122, -4.9f, 6.0f},
      {1, 142, 3.3f, 3.89f},
      {1, 213, 4.8f, 1.48f},
      {1, 1069, 2.4f, 3.04f},
      {1, 3054, -3.0f, 5.97f},
      {1, 13138, -7.2f, 0.77f}}},
    {"Neumann", "KH310", -0.7f,
     {{0, 32, -20.0f, 0.7f},
      {1, 36, 4.2f, 3.16f},
      {1, 45, 1.8f, 2.18f},
      {1, 49, 1.8f, 2.14f},
      {1, 391, 0.1f, 2.55f},
      {1, 445, 0.2f, 2.68f},
      {1, 1349, 0.8f, 4.3f},
      {1, 1473, -0.4f, 5.37f},
      {1, 2870, 0.5f, 2.03f},
      {1, 3811, -0.5f, 6.0f},
      {1, 4405, 0.9f, 4.4f},
      {2, 10000, -1.9f, 0.4f}}},
    {"Yamaha", "HS8", -1.82f,
     {{0, 40, -10.8f, 0.76f},
      {1, 21, -5.7f, 5.77f},
      {1, 25, -2.2f, 6.0f},
      {1, 39, -3.3f, 4.43f},
      {1, 63, -1.9f, 1.6f},
      {1, 145, -1.6f, 2.95f},
      {1, 219, 2.5f, 2.95f},
      {1, 324, -1.6f, 4.2f},
      {1, 440, 2.8f, 4.18f},
      {1, 2381, -2.6f, 3.67f},
      {1, 9510, 1.1f, 2.22f},
      {2, 13731, -1.1f, 0.88f}}},
    {"Yamaha", "NS10", -1.98f,
     {{0, 40, -20.0f, 1.14f},
      {0, 76, -8.3f, 0.6f},
      {1, 61, -1.9f, 3.62f},
      {1, 288, 1.5f, 1.03f},
      {1, 462, -1.3f, 3.0f},
      {1, 812, 2.5f, 0.83f},
      {1, 1728, 7.5f, 1.19f},
      {1, 1986, -2.4f, 1.76f},
      {1, 4853, 2.3f, 4.45f},
      {1, 5061, 1.4f, 5.02f},
      {1, 10000, 4.1f, 0.92f},
      {2, 20, -3.0f, 0.21f}}},
  };
  // clang-format on
  return rows;
}

// Copies the float's bytes into an integer so that checks compare exact bit patterns. For example,
// 0.0f and -0.0f compare equal as floats but give 0x00000000 and 0x80000000 here. memcpy reads the
// bytes without breaking aliasing rules, and sizeof b means four bytes are copied.
uint32_t Bits(float v)
{
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Builds a headphone record whose filter values differ at each index, so a copy can be checked at
// one chosen slot. The image is the 22-character prefix plus 300 'A's, 322 characters in all,
// which CopiesSurviveTheirSource checks.
HeadphoneModel MakeHeadphone(const std::string& brand, const std::string& model, float preamp)
{
  HeadphoneModel m;
  m.brand = brand;
  m.model = model;
  m.image = "data:image/png;base64," + std::string(300, 'A');
  m.preamp = preamp;
  // Filter k gets freq 100*(k+1) and gain 0.5*k. For k=9 that is 1000 Hz and 4.5 dB, the values
  // checked on filters[9], which needs at least 10 headphone filters.
  for (int k = 0; k < kHeadphoneFilterCount; ++k)
    m.filters[static_cast<size_t>(k)] =
        EqPoint{true, kEqPointPeak, 100 * (k + 1), 0.5f * static_cast<float>(k), 1.5f};
  return m;
}
} // namespace

TEST(SpeakerTable, RowsAsListed)
{
  // ASSERT stops the test if the size differs, so the loop below never indexes past either table.
  ASSERT_EQ(gSpeakerModels.size(), 20u);
  // Capacity equal to size means the table holds exactly its 20 rows with no spare storage
  // reserved.
  EXPECT_EQ(gSpeakerModels.capacity(), 20u);
  ASSERT_EQ(ExpectedSpeakers().size(), 20u);
  for (size_t i = 0; i < gSpeakerModels.size(); ++i)
  {
    // Every failure inside this scope is tagged with the row index, and the extra stream text
    // names the filter.
    SCOPED_TRACE("speaker " + std::to_string(i));
    const SpeakerModel& s = gSpeakerModels[i];
    const ExpectedSpeaker& e = ExpectedSpeakers()[i];
    EXPECT_EQ(s.brand, e.brand);
    EXPECT_EQ(s.model, e.model);
    // The preamp is compared bit for bit, so the stored literal must round to exactly the same
    // float as the expected one.
    EXPECT_EQ(Bits(s.preamp), Bits(e.preamp));
    for (int k = 0; k < kSpeakerFilterCount; ++k)
    {
      const EqPoint& p = s.filters[static_cast<size_t>(k)];
      // Every built-in speaker filter is switched on, unlike the default points of a headphone
      // record.
      EXPECT_TRUE(p.enabled) << "filter " << k;
      EXPECT_EQ(p.type, e.points[k].type) << "filter " << k;
      EXPECT_EQ(p.freq, e.points[k].freq) << "filter " << k;
      EXPECT_EQ(Bits(p.gain), Bits(e.points[k].gain)) << "filter " << k;
      EXPECT_EQ(Bits(p.q), Bits(e.points[k].q)) << "filter " << k;
    }
  }
  EXPECT_EQ(gSpeakerModels.front().FullName(), "Adam A7X");
  EXPECT_EQ(gSpeakerModels.back().FullName(), "Yamaha NS10");
  // Repeated and out-of-order filters stay as listed.
  const SpeakerModel& mixcube = gSpeakerModels[10];
  EXPECT_EQ(mixcube.filters[0].freq, mixcube.filters[1].freq);
  EXPECT_EQ(mixcube.filters[10].type, kEqPointHighShelf);
  EXPECT_EQ(mixcube.filters[10].freq, 20);
  // The Adam A7X lists its last filter at 5274 Hz after one at 10000 Hz, so the filters are not
  // sorted by frequency.
  EXPECT_LT(gSpeakerModels[0].filters[11].freq, gSpeakerModels[0].filters[10].freq);
}

// A full name is brand, a space, then model, and a lookup returns that row's index. "Genelec
// 8030C" is row 14, B801 is row 11 and the Homepod 2nd generation is row 6; a brand alone matches
// nothing and gives -1.
TEST(SpeakerTable, Lookups)
{
  EXPECT_EQ(FindSpeakerByFullName("Genelec 8030C"), 14);
  EXPECT_EQ(FindSpeakerByFullName("Bowers & Wilkins B801"), 11);
  EXPECT_EQ(FindSpeakerByFullName("Apple Homepod 2nd generation"), 6);
  EXPECT_EQ(FindSpeakerByFullName("None Flat"), -1);
  EXPECT_EQ(FindSpeakerByFullName("Genelec"), -1);
  // Valid indices run from 0 to 19 inclusive. The checks cover -1, both ends, the first index past
  // the end and a large value.
  const int indices[] = {-1, 0, 19, 20, 1 << 30};
  const bool valid[] = {false, true, true, false, false};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(IsValidSpeakerIndex(indices[i]), valid[i]) << indices[i];
}

// A user's text (a room preset's speaker, --speaker): the first exact name,
// else the one name equal in any letter case; none when several are.
TEST(SpeakerTable, LookupOfAUsersText)
{
  // Each text with its expected row, or -1. "NS1O" has a letter O instead of a zero, the double
  // space breaks the match, and neither a brand alone nor an empty text names a row.
  const struct
  {
    const char* text;
    int row;
  } cases[] = {
      {"Yamaha NS10", 19},  {"yamaha ns10", 19}, {"YAMAHA NS10", 19}, {"Yamaha NS1O", -1},
      {"Yamaha  NS10", -1}, {"Yamaha", -1},      {"None Flat", -1},   {"", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindSpeakerByName(c.text), c.row) << c.text;

  // A table whose names differ in letter case alone: the exact one, the
  // first of two exact ones, and none for a text that matches two only
  // without case. The built-in table goes back whole (the swap keeps its
  // storage).
  const auto row = [](const char* brand, const char* model)
  {
    // Only the names matter for these lookups, so the filters keep their default values.
    SpeakerModel s;
    s.brand = brand;
    s.model = model;
    return s;
  };
  // Rows 0 and 2 are both exactly "Ab One", row 1 is "AB one" and row 3 is "Cd Two". Rows 0 to 2
  // are equal when letter case is ignored.
  std::vector<SpeakerModel> cased = {row("Ab", "One"), row("AB", "one"), row("Ab", "One"), row("Cd", "Two")};
  // swap exchanges the vectors' contents, so the lookups below see the test rows. The results are
  // stored and checked only after the swap back, so no assertion sits between the two swaps.
  gSpeakerModels.swap(cased);
  // Only row 1 matches exactly, and an exact match wins even though rows 0 and 2 match without
  // case.
  const int exact = FindSpeakerByName("AB one");
  // Rows 0 and 2 both match exactly, and the first one, 0, is returned.
  const int firstExact = FindSpeakerByName("Ab One");
  // No row matches exactly and three rows match without case, so no single row is named.
  const int twoWithoutCase = FindSpeakerByName("ab one");
  // Only row 3 matches without case, so it is returned.
  const int oneWithoutCase = FindSpeakerByName("CD TWO");
  gSpeakerModels.swap(cased);
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(firstExact, 0);
  EXPECT_EQ(twoWithoutCase, -1);
  EXPECT_EQ(oneWithoutCase, 3);
  // A size of 20 shows the built-in table was swapped back in.
  EXPECT_EQ(gSpeakerModels.size(), 20u);
}

TEST(ModelRecords, CopiesSurviveTheirSource)
{
  HeadphoneModel copy;
  {
    // The source lives on the heap so that reset can destroy it while the copy-constructed and
    // copy-assigned records still exist.
    auto source = std::make_unique<HeadphoneModel>(MakeHeadphone("Brand", "Model X", -3.5f));
    HeadphoneModel constructed(*source);
    copy = *source;
    // From here on only the copies are read, so their texts must be their own storage and not
    // views into the freed source.
    source.reset();
    EXPECT_EQ(constructed.FullName(), "Brand Model X");
  }
  EXPECT_EQ(copy.brand, "Brand");
  EXPECT_EQ(copy.model, "Model X");
  // 22 prefix characters plus 300 'A's gives 322.
  EXPECT_EQ(copy.image.size(), 322u);
  EXPECT_EQ(copy.preamp, -3.5f);
  EXPECT_EQ(copy.filters[9].freq, 1000);
  EXPECT_EQ(copy.filters[9].gain, 4.5f);

  // A copy out of the table is independent of the row.
  HeadphoneModel row;
  // Get fills the record passed in and reports success. Changing that copy and fetching row 145
  // again shows the stored row is untouched; it still has model "Stellia" and a first gain of
  // -3.1.
  ASSERT_TRUE(gHeadphoneModels.Get(145, row));
  row.model = "changed";
  row.filters[0].gain = 99.0f;
  HeadphoneModel again;
  ASSERT_TRUE(gHeadphoneModels.Get(145, again));
  EXPECT_EQ(again.model, "Stellia");
  EXPECT_EQ(again.filters[0].gain, -3.1f);

  // Row 13 is the Genelec 1031A, whose last filter is at 7250 Hz and whose preamp is -1.5.
  std::unique_ptr<SpeakerModel> speakerSource = std::make_unique<SpeakerModel>(gSpeakerModels[13]);
  SpeakerModel speakerCopy(*speakerSource);
  SpeakerModel speakerAssigned;
  speakerAssigned = *speakerSource;
  speakerSource.reset();
  EXPECT_EQ(speakerCopy.FullName(), "Genelec 1031A");
  EXPECT_EQ(speakerAssigned.FullName(), "Genelec 1031A");
  EXPECT_EQ(speakerCopy.filters[11].freq, 7250);
  EXPECT_EQ(speakerAssigned.preamp, -1.5f);
}

// The record keeps every field when assigned from itself, for both the headphone and the speaker
// type.
TEST(ModelRecords, SelfAssignmentChangesNothing)
{
  HeadphoneModel m = MakeHeadphone("B", "M", 1.25f);
  const HeadphoneModel before = m;
  HeadphoneModel& alias = m;
  // The reference names the same object, so this assignment has the same source and target.
  m = alias;
  EXPECT_EQ(m.brand, before.brand);
  EXPECT_EQ(m.model, before.model);
  EXPECT_EQ(m.image, before.image);
  EXPECT_EQ(m.preamp, before.preamp);
  for (size_t k = 0; k < m.filters.size(); ++k)
  {
    EXPECT_EQ(m.filters[k].freq, before.filters[k].freq);
    EXPECT_EQ(m.filters[k].gain, before.filters[k].gain);
  }

  SpeakerModel s = gSpeakerModels[0];
  SpeakerModel& sAlias = s;
  s = sAlias;
  EXPECT_EQ(s.FullName(), "Adam A7X");
}

TEST(ModelRecords, DefaultHeadphoneRecord)
{
  // A const default object shows that default construction alone sets these values.
  const HeadphoneModel m;
  EXPECT_TRUE(m.brand.empty());
  EXPECT_TRUE(m.model.empty());
  EXPECT_TRUE(m.image.empty());
  EXPECT_EQ(m.preamp, 0.0f);
  for (const EqPoint& p : m.filters)
  {
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.type, kEqPointLowShelf);
    // Each default point is switched off: a low shelf at 1000 Hz with 0 dB gain and a q of 1.
    EXPECT_EQ(p.freq, 1000);
    EXPECT_EQ(p.gain, 0.0f);
    EXPECT_EQ(p.q, 1.0f);
  }
  // The record layout the stored forms rely on.
  static_assert(sizeof(EqPoint) == 20, "EqPoint: bool, int32, int32, float, float");
  // With 4-byte alignment the bool sits at 0, three padding bytes follow, then type at 4, freq at
  // 8, gain at 12 and q at 16, for 20 bytes in all.
  static_assert(offsetof(EqPoint, type) == 4 && offsetof(EqPoint, q) == 16, "EqPoint field order");
  // The stored type codes are fixed at 0, 1 and 2. The table rows above use these numbers
  // directly.
  EXPECT_EQ(kEqPointLowShelf, 0);
  EXPECT_EQ(kEqPointPeak, 1);
  EXPECT_EQ(kEqPointHighShelf, 2);
}
