// Compact dumps: keys in byte order, floats widened (0.1f -> 0.10000000149011612), non-finite -> null, text
// kept as UTF-8; invalid UTF-8 fails without throwing. The room geometry document's keys and the constant
// spkMinWall 1.0. Headphone list pieces: 33000 bytes -> 16384, 16384, 232; exactly 32768 -> two; 32769 ->
// three, the last of one byte; empty -> none. The headphone and speaker lists carry every row, "selected" and
// (for headphones) "default".
#include "DataDocuments.h"
#include "HeadphoneTable.h"
#include "SpeakerTable.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(DataDocuments, CompactDumpRules)
{
  std::string text;
  nlohmann::json doc = {{"b", 0.1f}, {"a", -std::numeric_limits<double>::infinity()}, {"c", "Ünïcode"}};
  doc["b"] = static_cast<double>(0.1f);
  ASSERT_TRUE(vzdoc::DumpCompact(doc, text));
  EXPECT_EQ(text, "{\"a\":null,\"b\":0.10000000149011612,\"c\":\"Ünïcode\"}");
  nlohmann::json bad = {{"name", std::string("\xff\xfe")}};
  EXPECT_FALSE(vzdoc::DumpCompact(bad, text));
  EXPECT_TRUE(text.empty());
}

TEST(DataDocuments, RoomGeometry)
{
  vzdoc::RoomGeometry g{500, 600, 83, 240.0, 24.89, 74.89, 300.0, 164.94};
  std::string text;
  ASSERT_TRUE(vzdoc::DumpCompact(vzdoc::MakeRoomGeometry(g), text));
  EXPECT_EQ(
      text,
      "{\"lenght\":600,\"lstDstWall\":164.94,\"lstMaxWall\":300.0,\"lstMinWall\":74.89,\"spkDstSide\":83,"
      "\"spkDstWall\":24.89,\"spkMaxWall\":240.0,\"spkMinWall\":1.0,\"width\":500}");
}

TEST(DataDocuments, Pieces)
{
  struct Case
  {
    size_t total;
    std::vector<size_t> lengths;
  } cases[] = {
      {33000, {16384, 16384, 232}}, {32768, {16384, 16384}}, {32769, {16384, 16384, 1}}, {0, {}}, {5, {5}}};
  for (const Case& c : cases)
  {
    const auto pieces = vzdoc::SplitIntoPieces(c.total, 16384);
    ASSERT_EQ(pieces.size(), c.lengths.size()) << c.total;
    size_t offset = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
      EXPECT_EQ(pieces[i].first, offset);
      EXPECT_EQ(pieces[i].second, c.lengths[i]);
      offset += pieces[i].second;
    }
  }
}

TEST(DataDocuments, ModelLists)
{
  const auto list = vzdoc::MakeHeadphoneList(gHeadphoneModels, "None Flat", "Sennheiser HD 600");
  EXPECT_EQ(list["models"].size(), size_t(gHeadphoneModels.Size()));
  EXPECT_EQ(list["selected"], "None Flat");
  EXPECT_EQ(list["default"], "Sennheiser HD 600");
  const auto& first = list["models"][0];
  EXPECT_EQ(first["filters"].size(), 10u);
  for (const char* key : {"enabled", "freq", "gain", "q", "type"})
    EXPECT_TRUE(first["filters"][0].contains(key)) << key;
  EXPECT_FALSE(vzdoc::MakeHeadphoneList(gHeadphoneModels, "x", "y", false).contains("default"));

  const auto speakers = vzdoc::MakeSpeakerList("Yamaha NS10");
  ASSERT_EQ(speakers["models"].size(), gSpeakerModels.size());
  EXPECT_EQ(speakers["models"][19]["model"], "NS10");
  EXPECT_EQ(speakers["selected"], "Yamaha NS10");
}
