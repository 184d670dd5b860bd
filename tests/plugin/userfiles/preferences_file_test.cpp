// Reading: the type rules of "dark" and the two texts, each error giving the whole default record; 127-byte
// cuts. Reading with no file gives the default record and creates nothing; the first write creates the
// settings folder, owner-only, with its missing parents. Writing:
// the exact compact bytes with sorted keys; invalid UTF-8 and an unwritable folder leave the old file whole.
// The default room preset the page may set: empty or a safe stem.
// Two instances: the last writer's whole record stands; a change of one preference made to the file as it is
// now keeps what the other stored.
// No folder from the platform (empty text): nothing is read or written at the file-system root.
// A file that is there but holds no preferences or cannot be read: the reason in a user's words (a parse
// error's line and column are the parser's own), the file named; a write over it first keeps its text beside
// it
// ("preferences.json.unreadable", then ".2" when an earlier copy holds another text), and writes nothing when
// the text cannot be kept; a good, empty or missing file is not copied.
#include "PreferencesFile.h"
#include "SandboxFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#if !defined(_WIN32)
#include "FileKinds.h"
#endif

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

// One change of one preference, made to the file as it is now: what another instance stored there stands.
// With no file, or one that holds no preferences, the change is made to the caller's own copy (the damaged
// text kept beside it first, as every write keeps it).
TEST(PreferencesFile, AChangeKeepsWhatTheFileHolds)
{
  vztest::SandboxFolder box;
  const std::string file = box.path() + "/preferences.json";
  const Preferences own = Make(2, "Mine", "My Phones");
  const auto lightMode = [](Preferences& p) { p.dark = 1; };
  Preferences result;

  // No file: the own copy, changed.
  ASSERT_TRUE(UpdatePreferencesFile(box.path(), own, lightMode, result));
  ExpectPrefs(result, 1, "Mine", "My Phones", "no file");
  ExpectPrefs(ReadPreferencesFile(box.path()), 1, "Mine", "My Phones", "no file, written");

  // Another instance stored its defaults: they stand, and so does the mode it left.
  ASSERT_TRUE(WritePreferencesFile(box.path(), Make(0, "A room", "Sennheiser HD 600")));
  ASSERT_TRUE(UpdatePreferencesFile(box.path(), own, lightMode, result));
  ExpectPrefs(result, 1, "A room", "Sennheiser HD 600", "the file's record, changed");
  EXPECT_EQ(vztest::ReadText(file),
            R"({"dark":1,"defaultHeadphone":"Sennheiser HD 600","defaultRoomPreset":"A room"})");
  ASSERT_TRUE(UpdatePreferencesFile(
      box.path(), own, [](Preferences& p) { SetPreferencesText(p.defaultHeadphone, ""); }, result));
  ExpectPrefs(ReadPreferencesFile(box.path()), 1, "A room", "", "one text cleared");

  // A file that holds no preferences: the own copy, changed; the damaged text kept beside it.
  ASSERT_TRUE(vztest::WriteText(file, "{\"dark\":"));
  std::string kept;
  ASSERT_TRUE(UpdatePreferencesFile(box.path(), own, lightMode, result, &kept));
  ExpectPrefs(result, 1, "Mine", "My Phones", "damaged file");
  EXPECT_EQ(kept, file + ".unreadable");
  EXPECT_EQ(vztest::ReadText(kept), "{\"dark\":");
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

TEST(PreferencesFile, ADamagedTextSaysWhy)
{
  const struct
  {
    std::string text;
    std::string reason; // empty: the text holds preferences
  } cases[] = {
      {R"({"dark":2,"defaultHeadphone":"A B"})", ""},
      {R"({"dark":2,"defaultHeadphone":"A B",})", "not JSON: syntax error at line 1, column 36"},
      {"{\n  \"dark\": 2\n", "not JSON: syntax error at line 3, column 1"}, // the closing brace missing
      {"", "it is empty"},
      {R"({"dark":"2"})", "\"dark\" is not a number"},
      {R"({"dark":null})", "\"dark\" is not a number"},
      {R"({"dark":3000000000})", "\"dark\" is out of range"},
      {R"({"defaultHeadphone":"A B"})", "\"dark\" is missing"},
      {R"({"dark":2,"defaultRoomPreset":5})", "\"defaultRoomPreset\" is not a string"},
      {R"({"dark":2,"defaultHeadphone":null})", "\"defaultHeadphone\" is not a string"},
      {R"([1,2])", "it is not a JSON object"},
      {"null", "it is not a JSON object"},
  };
  for (const auto& c : cases)
  {
    std::string reason = "left alone";
    const Preferences prefs = ParsePreferences(c.text, &reason);
    EXPECT_EQ(reason, c.reason) << c.text;
    if (!c.reason.empty())
      ExpectPrefs(prefs, 0, "", "", c.text); // the default record, whatever was read before the error
  }
}

// The line and column a parse error names are the ones the JSON parser
// itself gives in its message, lines and columns from 1.
TEST(PreferencesFile, ParseErrorPositionsAreTheParsersOwn)
{
  const std::string texts[] = {
      R"({"dark":1,})",                           // a trailing comma
      R"({"dark":1)",                             // the end comes early
      "{\n  \"dark\": 1,\n}",                     // on the third line
      "{\n  \"dark\": 1,\n  \"x\": ]\n}",         // in the middle of a line
      "{\"dark\":1}\n\nx",                        // after the value
      "\n\n",                                     // white space only
      "{\"dark\":tru}",                           // a broken literal
      "{\"defaultHeadphone\":\"A\xC3\x9C B\",,}", // columns in bytes
  };
  const std::regex position("line ([0-9]+), column ([0-9]+)");
  for (const std::string& text : texts)
  {
    std::string parserSays;
    try
    {
      const nlohmann::json parsed = nlohmann::json::parse(text);
      ADD_FAILURE() << "parses: " << parsed.dump();
      continue;
    }
    catch (const nlohmann::json::parse_error& e)
    {
      std::smatch m;
      const std::string what = e.what();
      ASSERT_TRUE(std::regex_search(what, m, position)) << what;
      parserSays = "not JSON: syntax error at line " + m[1].str() + ", column " + m[2].str();
    }
    std::string reason;
    ParsePreferences(text, &reason);
    EXPECT_EQ(reason, parserSays) << text;
  }
}

TEST(PreferencesFile, ReadingNamesAFileThatHoldsNoPreferences)
{
  vztest::SandboxFolder box;
  const std::string path = box / "preferences.json";
  UserFileProblem problem{"left", "alone"};
  ExpectPrefs(ReadPreferencesFile(box.path(), &problem), 0, "", "", "no file");
  EXPECT_EQ(problem.path, "") << "no file yet is no problem";
  EXPECT_EQ(problem.reason, "");

  ASSERT_TRUE(vztest::WriteText(path, R"({"dark":2,"defaultHeadphone":"A B",})"));
  ExpectPrefs(ReadPreferencesFile(box.path(), &problem), 0, "", "", "damaged");
  EXPECT_EQ(problem.path, path);
  EXPECT_EQ(problem.reason, "not JSON: syntax error at line 1, column 36");

  ASSERT_TRUE(vztest::WriteText(path, R"({"dark":2})"));
  ExpectPrefs(ReadPreferencesFile(box.path(), &problem), 2, "", "", "good again");
  EXPECT_EQ(problem.path, "");

  ASSERT_TRUE(vztest::RemoveFile(path));
  ASSERT_TRUE(vztest::MakeFolder(path));
  ReadPreferencesFile(box.path(), &problem);
  EXPECT_EQ(problem.path, path);
  EXPECT_EQ(problem.reason, "it is a folder");
#if !defined(_WIN32)
  ASSERT_EQ(rmdir(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ReadPreferencesFile(box.path(), &problem);
  EXPECT_EQ(problem.path, path);
  EXPECT_EQ(problem.reason, "it is not a regular file");
#endif
}

namespace
{
// The regular files of a folder by name, with their texts (its lock file
// left out).
std::map<std::string, std::string> FilesIn(const std::string& folder)
{
  std::map<std::string, std::string> files;
  for (const std::string& name : vztest::ListFolder(folder))
    if (!vztest::IsLockFile(name))
      files[name] = vztest::ReadText(folder + "/" + name);
  return files;
}
} // namespace

// A write over a preferences.json that holds no preferences keeps the text
// beside it first: the user's hand edit with one typo is never lost.
TEST(PreferencesFile, AWriteKeepsTheTextOfAFileThatHoldsNoPreferences)
{
  const std::string damaged = R"({"dark":2,"defaultHeadphone":"Sennheiser HD 600",})";
  const std::string typed = R"({"dark":"2"})"; // JSON, but not preferences
  const std::string other = R"({"dark":1,,})";
  const std::string good = R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})";
  const std::string written = R"({"dark":0,"defaultHeadphone":"None Flat","defaultRoomPreset":""})";
  using Files = std::map<std::string, std::string>;
  const struct
  {
    const char* what;
    Files before;
    Files after; // preferences.json aside
    std::string kept;
  } cases[] = {
      {"no file", {}, {}, ""},
      {"a good file", {{"preferences.json", good}}, {}, ""},
      {"an empty file", {{"preferences.json", ""}}, {}, ""},
      {"a damaged file",
       {{"preferences.json", damaged}},
       {{"preferences.json.unreadable", damaged}},
       "preferences.json.unreadable"},
      {"JSON that is not preferences",
       {{"preferences.json", typed}},
       {{"preferences.json.unreadable", typed}},
       "preferences.json.unreadable"},
      {"an earlier copy of another text",
       {{"preferences.json", damaged}, {"preferences.json.unreadable", other}},
       {{"preferences.json.unreadable", other}, {"preferences.json.unreadable.2", damaged}},
       "preferences.json.unreadable.2"},
      {"an earlier copy of this text",
       {{"preferences.json", damaged}, {"preferences.json.unreadable", damaged}},
       {{"preferences.json.unreadable", damaged}},
       "preferences.json.unreadable"},
      {"the second copy holds this text",
       {{"preferences.json", damaged},
        {"preferences.json.unreadable", other},
        {"preferences.json.unreadable.2", damaged}},
       {{"preferences.json.unreadable", other}, {"preferences.json.unreadable.2", damaged}},
       "preferences.json.unreadable.2"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    vztest::SandboxFolder box;
    for (const auto& [name, text] : c.before)
      ASSERT_TRUE(vztest::WriteText(box / name, text));
    Preferences prefs;
    SetPreferencesText(prefs.defaultHeadphone, "None Flat");
    std::string kept = "left alone";
    ASSERT_TRUE(WritePreferencesFile(box.path(), prefs, &kept));
    EXPECT_EQ(kept, c.kept.empty() ? "" : box / c.kept);
    Files expected = c.after;
    expected["preferences.json"] = written;
    EXPECT_EQ(FilesIn(box.path()), expected);
    // The next write finds good preferences: nothing more is copied.
    ASSERT_TRUE(WritePreferencesFile(box.path(), prefs, &kept));
    EXPECT_EQ(kept, "");
    EXPECT_EQ(FilesIn(box.path()), expected);
  }
}

// When the text cannot be kept, nothing is written: the damaged file stays.
TEST(PreferencesFile, ATextThatCannotBeKeptIsNotReplaced)
{
  const std::string damaged = R"({"dark":2,})";
  {
    SCOPED_TRACE("all 99 names hold other texts");
    vztest::SandboxFolder box;
    ASSERT_TRUE(vztest::WriteText(box / "preferences.json", damaged));
    for (int k = 1; k <= kMaxUnreadablePreferencesCopies; ++k)
      ASSERT_TRUE(vztest::WriteText(
          box / ("preferences.json.unreadable" + (k == 1 ? std::string() : "." + std::to_string(k))),
          "{" + std::to_string(k)));
    const auto before = vztest::SnapshotTree(box.path());
    std::string kept;
    errno = 0;
    EXPECT_FALSE(WritePreferencesFile(box.path(), Preferences{}, &kept));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
  }
#if !defined(_WIN32)
  {
    SCOPED_TRACE("the copy's name is a link into a folder that does not exist");
    vztest::SandboxFolder box;
    ASSERT_TRUE(vztest::WriteText(box / "preferences.json", damaged));
    ASSERT_EQ(symlink("missing/copy", (box / "preferences.json.unreadable").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(WritePreferencesFile(box.path(), Preferences{}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(vztest::ReadText(box / "preferences.json"), damaged);
    EXPECT_FALSE(vztest::Exists(box / "missing"));
  }
#endif
}

#if !defined(_WIN32) // POSIX permissions
// A preferences.json its user may not read: named with the system's reason,
// and never replaced, as its text could not be kept. The reader is this
// process with a write-only file of its own, or, when the tests run as the
// superuser (who may read every file), a child running as the user nobody
// with the superuser's file that only the group nobody may write (written in
// place by the write rule, were it not refused).
TEST(PreferencesFile, AFileItsUserMayNotReadIsNamedAndNotReplaced)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  const std::string path = box / "preferences.json";
  ASSERT_TRUE(vztest::WriteText(path, R"({"dark":2})"));
  if (root)
  {
    ASSERT_EQ(chmod(box.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(path.c_str(), 0, vztest::kNobodyGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0020), 0);
  }
  else
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  const auto attempt = [&]() -> int
  {
    UserFileProblem problem;
    ReadPreferencesFile(box.path(), &problem);
    if (problem.path != path || problem.reason != "Permission denied")
      return 1;
    if (WritePreferencesFile(box.path(), Preferences{}) || errno != EACCES)
      return 2;
    return 0;
  };
  EXPECT_EQ(vztest::AsUnprivilegedUser(attempt), 0)
      << "1: not named, 2: replaced, 3: could not become nobody";
  chmod(path.c_str(), 0600);
  EXPECT_EQ(vztest::ReadText(path), R"({"dark":2})");
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "no copy, no temporary file";
}
#endif
