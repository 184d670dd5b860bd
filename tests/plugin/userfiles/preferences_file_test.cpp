// Reading: the type rules of "dark" and the two texts, each error giving the whole default record; 127-byte
// cuts. Reading with no file gives the default record and creates nothing; the first write creates the
// settings folder, owner-only, with its missing parents. Writing:
// the exact compact bytes with sorted keys; invalid UTF-8 and an unwritable folder leave the old file whole.
// The default room preset the page may set: empty or a safe stem.
// Two instances: the last writer's whole record stands.
// No folder from the platform (empty text): nothing is read or written at the file-system root.
#include "PreferencesFile.h"
#include "SandboxFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
Preferences Make(int dark, const char* room, const char* headphone)
{
  Preferences p;
  p.dark = dark;
  SetPreferencesText(p.defaultRoomPreset, room);
  SetPreferencesText(p.defaultHeadphone, headphone);
  return p;
}

void ExpectPrefs(const Preferences& p, int dark, const std::string& room, const std::string& headphone,
                 const std::string& context)
{
  EXPECT_EQ(p.dark, dark) << context;
  EXPECT_EQ(std::string(p.defaultRoomPreset), room) << context;
  EXPECT_EQ(std::string(p.defaultHeadphone), headphone) << context;
}
} // namespace

TEST(PreferencesFile, RecordIsPlainAndDefaultsToZero)
{
  static_assert(sizeof(Preferences) == 260, "the record is one int and two 128-byte texts");
  ExpectPrefs(Preferences{}, 0, "", "", "default");
}

TEST(PreferencesFile, ReadTypeRules)
{
  const std::string long200(200, 'r');
  struct Case
  {
    std::string text;
    int dark;
    std::string room;
    std::string headphone;
  };
  const Case cases[] = {
      {R"({"dark":1})", 1, "", ""},
      {R"({"dark":2.9})", 2, "", ""},
      {R"({"dark":-2.9})", -2, "", ""},
      {R"({"dark":true})", 1, "", ""},
      {R"({"dark":false,"defaultRoomPreset":"Big","defaultHeadphone":"A B"})", 0, "Big", "A B"},
      {R"({"dark":7,"other":[1,2]})", 7, "", ""}, // other keys ignored, odd modes kept
      {R"({"dark":"2"})", 0, "", ""},
      {R"({"defaultHeadphone":"A B"})", 0, "", ""},       // no "dark": default, headphone not taken
      {R"({"dark":2,"defaultRoomPreset":5})", 0, "", ""}, // wrong type: whole record back to default
      {R"({"dark":2,"defaultHeadphone":null})", 0, "", ""},
      {R"({"dark":null})", 0, "", ""},
      {R"({"dark":1e300})", 0, "", ""}, // no 32-bit value: treated as wrongly typed
      {R"({"dark":3000000000})", 0, "", ""},
      {R"([1,2])", 0, "", ""},
      {"null", 0, "", ""},
      {"", 0, "", ""},
      {R"({"dark":1} x)", 0, "", ""},       // strict: nothing after the value
      {R"({"dark":1 /* c */})", 0, "", ""}, // no comments
      {R"({"dark":2,"defaultRoomPreset":")" + long200 + R"("})", 2, long200.substr(0, 127), ""},
  };
  for (const Case& c : cases)
    ExpectPrefs(ParsePreferences(c.text), c.dark, c.room, c.headphone, c.text);
}

TEST(PreferencesFile, MissingFileGivesDefaultsAndTheFirstWriteCreatesAnOwnerOnlyFolder)
{
  vztest::SandboxFolder box;
  const std::string folder = box / "data/VirizuZividiz2"; // parent missing too, as on a fresh Linux account
  ExpectPrefs(ReadPreferencesFile(folder), 0, "", "", "no file");
  EXPECT_FALSE(vztest::Exists(box / "data")) << "reading makes no folder";
  Preferences prefs;
  prefs.dark = 1;
  ASSERT_TRUE(WritePreferencesFile(folder, prefs));
  ExpectPrefs(ReadPreferencesFile(folder), 1, "", "", "written");
#if !defined(_WIN32) // POSIX file modes
  EXPECT_EQ(vztest::ModeOf(folder), 0700u);
  EXPECT_EQ(vztest::ModeOf(box / "data") & 0022u, 0u) << "no folder is group or world writable";
#endif
}

#if !defined(_WIN32) // POSIX file modes
TEST(PreferencesFile, ExistingFolderModeIsNotWidened)
{
  vztest::SandboxFolder box;
  const std::string folder = box / "VirizuZividiz2";
  ASSERT_EQ(mkdir(folder.c_str(), 0500), 0);
  ReadPreferencesFile(folder);
  WritePreferencesFile(folder, Preferences{});
  EXPECT_EQ(vztest::ModeOf(folder), 0500u);
  chmod(folder.c_str(), 0700);
}
#endif

TEST(PreferencesFile, WritesExactCompactBytes)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(WritePreferencesFile(box.path(), Preferences{}));
  EXPECT_EQ(vztest::ReadText(box / "preferences.json"),
            R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":""})");

  ASSERT_TRUE(WritePreferencesFile(box.path(), Make(2, "Room \xC3\x9C", "Brand \"Q\" Model")));
  EXPECT_EQ(
      vztest::ReadText(box / "preferences.json"),
      "{\"dark\":2,\"defaultHeadphone\":\"Brand \\\"Q\\\" Model\",\"defaultRoomPreset\":\"Room \xC3\x9C\"}");
  ExpectPrefs(ReadPreferencesFile(box.path()), 2, "Room \xC3\x9C", "Brand \"Q\" Model", "round trip");
}

TEST(PreferencesFile, FailedWriteKeepsOldFile)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(WritePreferencesFile(box.path(), Make(1, "Keep", "Me Too")));
  const std::string before = vztest::ReadText(box / "preferences.json");

  Preferences bad = Make(2, "", "");
  std::memcpy(bad.defaultRoomPreset,
              "\xDC"
              "bung",
              5); // ISO 8859-1, not UTF-8
  EXPECT_FALSE(WritePreferencesFile(box.path(), bad));
  EXPECT_EQ(vztest::ReadText(box / "preferences.json"), before);

#if !defined(_WIN32) // POSIX file modes
  // A folder that cannot be written: the old file stays, no temporary is left.
  ASSERT_EQ(chmod(box.path().c_str(), 0500), 0);
  if (access(box.path().c_str(), W_OK) != 0) // root may write anyway
  {
    EXPECT_FALSE(WritePreferencesFile(box.path(), Make(0, "", "")));
    EXPECT_EQ(vztest::ReadText(box / "preferences.json"), before);
  }
  chmod(box.path().c_str(), 0700);
#endif
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "only preferences.json, no temporary file";
}

TEST(PreferencesFile, TextCutsAt127BytesAndNeverSplitsACharacter)
{
  Preferences p;
  SetPreferencesText(p.defaultHeadphone, std::string(200, 'h'));
  EXPECT_EQ(std::string(p.defaultHeadphone), std::string(127, 'h'));
  SetPreferencesText(p.defaultHeadphone, std::string(126, 'h') + "\xC3\x9C");
  EXPECT_EQ(std::string(p.defaultHeadphone), std::string(126, 'h'));
  // A long non-ASCII name still writes after the cut.
  vztest::SandboxFolder box;
  EXPECT_TRUE(WritePreferencesFile(box.path(), p));
}

TEST(PreferencesFile, LastWriterWins)
{
  vztest::SandboxFolder box;
  Preferences first = ReadPreferencesFile(box.path());
  Preferences second = ReadPreferencesFile(box.path());
  SetPreferencesText(first.defaultHeadphone, "New Phones");
  ASSERT_TRUE(WritePreferencesFile(box.path(), first));
  second.dark = 2;
  ASSERT_TRUE(WritePreferencesFile(box.path(), second));
  ExpectPrefs(ReadPreferencesFile(box.path()), 2, "", "", "second instance's older headphone stands");
}

TEST(PreferencesFile, AcceptableDefaultRoomPreset)
{
  EXPECT_TRUE(IsAcceptableDefaultRoomPreset(""));
  EXPECT_TRUE(IsAcceptableDefaultRoomPreset("Studio"));
  EXPECT_TRUE(IsAcceptableDefaultRoomPreset("Mix: Big"));
  EXPECT_TRUE(IsAcceptableDefaultRoomPreset("../x")); // a name like any other, stored encoded
  EXPECT_FALSE(IsAcceptableDefaultRoomPreset("\xDC"));
  EXPECT_FALSE(IsAcceptableDefaultRoomPreset(std::string(128, 'x')));
}

TEST(PreferencesFile, EmptyFolderTouchesNothing)
{
  ExpectPrefs(ReadPreferencesFile(""), 0, "", "", "empty folder");
  EXPECT_FALSE(WritePreferencesFile("", Make(1, "x", "y")));
}
