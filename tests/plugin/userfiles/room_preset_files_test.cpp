// Saving: exact file bytes (four-space indent, sorted keys, no final newline); every name is stored under its
// reversible stem and reads back as itself; files named before the encoding still list, load and delete; ""
// saves Untitled; RoomPresets is created owner-only; an existing file is replaced. Loading: key type rules
// (numbers, choices cut toward zero or from booleans); a wrongly typed key refuses the whole file; missing
// file, non-JSON and non-object are told apart; names no preset can have are refused. Applying: the six keys
// reach the sink in the fixed order, absent keys not at all. Listing names: ".json" byte for byte, longer
// than five bytes, decoded stems or safe stems of old. Deleting: the name's own file inside RoomPresets only.
// The load's diagnostic line carries a name with ESC and a newline escaped, on one line, and nothing goes to
// stderr. A preset file that is there but cannot be read, does not parse or holds no object is named with the
// reason (the one it is read from, of the encoded and the old name); no file is no problem; reading alone
// prints nothing. The encoded file of another name ("a%3Ab.json" of "a:b", "Mix%20.json" of "Mix "), also
// under another spelling ("a%3ab"), is never saved over, deleted, loaded or checked as the old file of the
// name it spells.
#include "RoomPresetFiles.h"
#include "SandboxFolder.h"
#include "UserFileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
RoomPresetSettings Sample()
{
  RoomPresetSettings s;
  s.ambiencePercent = 50.0;
  s.listenerPositionPercent = 40.0;
  s.roomSize = 1.0;
  s.simType = 0.0;
  s.speakerDistPercent = 10.0;
  s.speakerModel = "None Flat";
  return s;
}

class RecordingSink : public RoomPresetSink
{
public:
  std::vector<std::string> calls;
  void ApplySpeakerModel(const std::string& name) override { calls.push_back("speaker " + name); }
  void ApplyListenerPosition(double v) override { calls.push_back("listener " + std::to_string(v)); }
  void ApplySpeakerDistance(double v) override { calls.push_back("speakerDist " + std::to_string(v)); }
  void ApplyRoomSize(int v) override { calls.push_back("roomSize " + std::to_string(v)); }
  void ApplySimulationType(int v) override { calls.push_back("simType " + std::to_string(v)); }
  void ApplyAmbience(double v) override { calls.push_back("ambience " + std::to_string(v)); }
};
} // namespace

TEST(RoomPresetFiles, SavedFileBytes)
{
  vztest::SandboxFolder box;
  RoomPresetSettings s = Sample();
  s.roomSize = 2.7; // cut toward zero
  s.simType = 1.0;
  s.ambiencePercent = 33.5;
  const RoomPresetSaveResult r = SaveRoomPresetFile(box.path(), "Studio", s);
  ASSERT_TRUE(r.nameAccepted);
  ASSERT_TRUE(r.written);
  EXPECT_EQ(r.name, "Studio");
  EXPECT_EQ(vztest::ReadText(box / "RoomPresets/Studio.json"), "{\n"
                                                               "    \"ambience\": 33.5,\n"
                                                               "    \"listenerPosition\": 40.0,\n"
                                                               "    \"roomSize\": 2,\n"
                                                               "    \"simType\": 1,\n"
                                                               "    \"speakerDist\": 10.0,\n"
                                                               "    \"speakerModel\": \"None Flat\"\n"
                                                               "}");
#if !defined(_WIN32) // POSIX file modes
  EXPECT_EQ(vztest::ModeOf(box / "RoomPresets"), 0700u);
#endif
}

TEST(RoomPresetFiles, SaveNameRules)
{
  vztest::SandboxFolder box;
  // Every name a user can type is stored under its reversible stem and reads
  // back as itself; names that differ never share a file.
  struct Case
  {
    std::string name;
    std::string file;
  };
  const Case cases[] = {
      {"Rock/Pop\\Live", "Rock%2FPop%5CLive.json"},
      {"Rock_Pop_Live", "Rock_Pop_Live.json"},
      {"Mix: Big", "Mix%3A Big.json"},
      {"CON", "%43ON.json"},
      {"nul.json", "%6Eul.json.json"},
      {"50% wet", "50%25 wet.json"},
      {" lead. ", "%20lead.%20.json"},
      {"..", "%2E%2E.json"},
      {"Salle \xC3\xA0 manger", "Salle \xC3\xA0 manger.json"},
      {"a?*\"<>|", "a%3F%2A%22%3C%3E%7C.json"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const RoomPresetSaveResult r = SaveRoomPresetFile(box.path(), c.name, Sample());
    EXPECT_TRUE(r.nameAccepted);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.name, c.name);
    EXPECT_TRUE(vztest::Exists(box / ("RoomPresets/" + c.file)));
    std::string listed;
    EXPECT_TRUE(RoomPresetNameFromEntry(c.file, listed));
    EXPECT_EQ(listed, c.name);
    RoomPresetValues v;
    EXPECT_EQ(LoadRoomPresetFile(box.path(), c.name, v), RoomPresetLoadStatus::kLoaded);
  }
  EXPECT_EQ(vztest::SnapshotTree(box / "RoomPresets").size(), std::size(cases));

  RoomPresetSaveResult r = SaveRoomPresetFile(box.path(), "", Sample());
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.name, "Untitled");
  EXPECT_TRUE(vztest::Exists(box / "RoomPresets/Untitled.json"));

  // Longer than the preferences can name as default, or not UTF-8: refused,
  // nothing written.
  for (const std::string& name : {std::string(kMaxPresetNameBytes + 1, 'x'), std::string("\xDC")})
  {
    r = SaveRoomPresetFile(box.path(), name, Sample());
    EXPECT_FALSE(r.nameAccepted);
    EXPECT_FALSE(r.written);
  }
  EXPECT_TRUE(SaveRoomPresetFile(box.path(), std::string(kMaxPresetNameBytes, ':'), Sample()).written ==
              false)
      << "a stem past the file-name limit is refused";
  EXPECT_TRUE(SaveRoomPresetFile(box.path(), std::string(kMaxPresetNameBytes, 'x'), Sample()).written);
  EXPECT_EQ(vztest::SnapshotTree(box / "RoomPresets").size(), std::size(cases) + 2);
}

// Files written before names were encoded: a name holding "%" or an edge
// space was its own stem. They still list, load and delete; saving the same
// name again moves it to its encoded file, so it is listed once.
TEST(RoomPresetFiles, FilesWrittenBeforeTheEncoding)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  vztest::WriteText(box / "RoomPresets/50% wet.json", R"({"roomSize":1})");
  vztest::WriteText(box / "RoomPresets/Rock_Pop.json", R"({"roomSize":2})");
  std::string name;
  EXPECT_TRUE(RoomPresetNameFromEntry("50% wet.json", name));
  EXPECT_EQ(name, "50% wet");
  RoomPresetValues v;
  ASSERT_EQ(LoadRoomPresetFile(box.path(), "50% wet", v), RoomPresetLoadStatus::kLoaded);
  EXPECT_EQ(v.roomSize.value_or(-1), 1);
  ASSERT_EQ(LoadRoomPresetFile(box.path(), "Rock_Pop", v), RoomPresetLoadStatus::kLoaded);
  EXPECT_EQ(v.roomSize.value_or(-1), 2);

  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "50% wet", Sample()).written);
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/50% wet.json"));
  EXPECT_TRUE(vztest::Exists(box / "RoomPresets/50%25 wet.json"));
  EXPECT_TRUE(vztest::Exists(box / "RoomPresets/Rock_Pop.json")) << "another name's file stays";

  vztest::WriteText(box / "RoomPresets/x y .json", "{}");
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "x y "), RoomPresetDeleteStatus::kRemoved);
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/x y .json"));

  // A name of old too long to encode (all "%"): listed, loaded and deleted
  // through its old file.
  const std::string percents(100, '%');
  vztest::WriteText(box / ("RoomPresets/" + percents + ".json"), R"({"roomSize":2})");
  ASSERT_TRUE(RoomPresetNameFromEntry(percents + ".json", name));
  EXPECT_EQ(name, percents);
  EXPECT_TRUE(IsRoomPresetName(percents));
  ASSERT_EQ(LoadRoomPresetFile(box.path(), percents, v), RoomPresetLoadStatus::kLoaded);
  EXPECT_EQ(v.roomSize.value_or(-1), 2);
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), percents), RoomPresetDeleteStatus::kRemoved);
}

// A file that is the encoding of another name is that name's, never the file
// of before the encoding of the name it spells: "a%3Ab.json" is the file of
// "a:b", "Mix%20.json" that of "Mix ". Saving, deleting, loading or checking
// "a%3Ab" or "Mix%20" leaves them as they are and reads nothing of them; so
// does "a%3ab", another spelling that a file system ignoring case takes for
// "a%3Ab.json".
TEST(RoomPresetFiles, AnotherNamesFileIsNeverTakenForAnEarlierOne)
{
  enum class Op
  {
    kSave,
    kDelete,
    kLoad,
    kExists,
  };
  const struct
  {
    const char* name;
    const char* saved; // the file a save writes
  } names[] = {{"a%3Ab", "a%253Ab.json"}, {"Mix%20", "Mix%2520.json"}, {"a%3ab", "a%253ab.json"}};
  for (const auto& n : names)
    for (const Op op : {Op::kSave, Op::kDelete, Op::kLoad, Op::kExists})
    {
      SCOPED_TRACE(std::string(n.name) + ", operation " + std::to_string(static_cast<int>(op)));
      vztest::SandboxFolder box;
      ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
      ASSERT_TRUE(vztest::WriteText(box / "RoomPresets/a%3Ab.json", R"({"roomSize":2})"));
      ASSERT_TRUE(vztest::WriteText(box / "RoomPresets/Mix%20.json", "{")); // damaged: its own name's concern
      const auto before = vztest::SnapshotTree(box / "RoomPresets");
      RoomPresetValues v;
      UserFileProblem problem{"left", "alone"};
      switch (op)
      {
      case Op::kSave:
        ASSERT_TRUE(SaveRoomPresetFile(box.path(), n.name, Sample()).written);
        break;
      case Op::kDelete:
        EXPECT_EQ(DeleteRoomPresetFile(box.path(), n.name), RoomPresetDeleteStatus::kMissing);
        break;
      case Op::kLoad:
        EXPECT_EQ(ReadRoomPresetFile(box.path(), n.name, v, &problem), RoomPresetLoadStatus::kMissing);
        EXPECT_EQ(problem.path, "");
        break;
      case Op::kExists:
        EXPECT_FALSE(RoomPresetFileExists(box.path(), n.name, &problem));
        EXPECT_EQ(problem.path, "");
        break;
      }
      auto after = vztest::SnapshotTree(box / "RoomPresets");
      EXPECT_EQ(after.erase(n.saved), op == Op::kSave ? 1u : 0u);
      EXPECT_EQ(after, before);
    }
}

TEST(RoomPresetFiles, SaveReplacesExistingFile)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "P", Sample()).written);
  RoomPresetSettings s = Sample();
  s.speakerModel = "Other Speaker";
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "P", s).written);
  RoomPresetValues v;
  ASSERT_EQ(LoadRoomPresetFile(box.path(), "P", v), RoomPresetLoadStatus::kLoaded);
  EXPECT_EQ(v.speakerModel.value_or(""), "Other Speaker");
  EXPECT_EQ(vztest::SnapshotTree(box / "RoomPresets").size(), 1u) << "no temporary file left behind";
}

TEST(RoomPresetFiles, SaveWithUnwritableSpeakerTextKeepsOldFile)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "P", Sample()).written);
  const std::string before = vztest::ReadText(box / "RoomPresets/P.json");
  RoomPresetSettings s = Sample();
  s.speakerModel = "\xDC"
                   "ber";
  const RoomPresetSaveResult r = SaveRoomPresetFile(box.path(), "P", s);
  EXPECT_TRUE(r.nameAccepted);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(vztest::ReadText(box / "RoomPresets/P.json"), before);
}

TEST(RoomPresetFiles, ParseTypeRules)
{
  struct Case
  {
    std::string text;
    RoomPresetParse result;
  };
  const Case cases[] = {
      {"{}", RoomPresetParse::kObject},
      {R"({"ambience":"50"})", RoomPresetParse::kUnparseable},
      {R"({"ambience":true})", RoomPresetParse::kUnparseable}, // percentages take numbers only
      {R"({"speakerModel":5})", RoomPresetParse::kUnparseable},
      {R"({"roomSize":"2"})", RoomPresetParse::kUnparseable},
      {R"({"roomSize":null})", RoomPresetParse::kUnparseable},
      {R"({"simType":1e12})", RoomPresetParse::kUnparseable},
      {R"({"roomSize":2,"ambience":[1]})", RoomPresetParse::kUnparseable},
      {"[1,2]", RoomPresetParse::kNotObject},
      {"3", RoomPresetParse::kNotObject},
      {"not json", RoomPresetParse::kUnparseable},
      {"", RoomPresetParse::kUnparseable},
  };
  for (const Case& c : cases)
  {
    RoomPresetValues v;
    v.roomSize = 9;
    EXPECT_EQ(ParseRoomPreset(c.text, v), c.result) << c.text;
    if (c.result != RoomPresetParse::kObject)
    {
      EXPECT_FALSE(v.roomSize.has_value()) << "nothing of a refused file is returned: " << c.text;
    }
  }

  RoomPresetValues v;
  ASSERT_EQ(ParseRoomPreset(R"({"simType":true,"roomSize":1.7,"listenerPosition":250,"other":"x"})", v),
            RoomPresetParse::kObject);
  EXPECT_EQ(v.simType.value_or(-1), 1);
  EXPECT_EQ(v.roomSize.value_or(-1), 1);
  EXPECT_DOUBLE_EQ(v.listenerPositionPercent.value_or(-1), 250.0); // the parameter's setter clamps it
  EXPECT_FALSE(v.ambiencePercent.has_value());
  EXPECT_FALSE(v.speakerModel.has_value());
}

TEST(RoomPresetFiles, ApplyOrderAndOnlyPresentKeys)
{
  RoomPresetValues all;
  ASSERT_EQ(ParseRoomPreset(R"({"ambience":60,"listenerPosition":45,"roomSize":2,"simType":1,)"
                            R"("speakerDist":20,"speakerModel":"Brand Mon"})",
                            all),
            RoomPresetParse::kObject);
  RecordingSink sink;
  ApplyRoomPreset(all, sink);
  const std::vector<std::string> expected = {
      "speaker Brand Mon", "listener 45.000000", "speakerDist 20.000000",
      "roomSize 2",        "simType 1",          "ambience 60.000000"};
  EXPECT_EQ(sink.calls, expected);

  RoomPresetValues onlySize;
  ASSERT_EQ(ParseRoomPreset(R"({"roomSize":2})", onlySize), RoomPresetParse::kObject);
  RecordingSink sink2;
  ApplyRoomPreset(onlySize, sink2);
  EXPECT_EQ(sink2.calls, std::vector<std::string>{"roomSize 2"});
}

TEST(RoomPresetFiles, LoadStatuses)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  vztest::WriteText(box / "RoomPresets/bad.json", "{ not json");
  vztest::WriteText(box / "RoomPresets/typed.json", R"({"roomSize":2,"ambience":"50"})");
  vztest::WriteText(box / "RoomPresets/array.json", "[]");
  vztest::WriteText(box / "RoomPresets/ok.json", R"({"roomSize":2})");
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets/dir.json"));

  RoomPresetValues v;
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "ok", v), RoomPresetLoadStatus::kLoaded);
  EXPECT_EQ(v.roomSize.value_or(-1), 2);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "none", v), RoomPresetLoadStatus::kMissing);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "dir", v), RoomPresetLoadStatus::kMissing);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "bad", v), RoomPresetLoadStatus::kUnparseable);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "typed", v), RoomPresetLoadStatus::kUnparseable);
  EXPECT_FALSE(v.roomSize.has_value()) << "the well-typed key before the bad one is not applied either";
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "array", v), RoomPresetLoadStatus::kNotObject);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "ok.json", v), RoomPresetLoadStatus::kMissing)
      << "no suffix removed";
  // A path in a name is part of the name: only RoomPresets/<its stem>.json
  // is read.
  vztest::WriteText(box / "ok.json", R"({"roomSize":1})");
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "../RoomPresets/ok", v), RoomPresetLoadStatus::kMissing);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "../ok", v), RoomPresetLoadStatus::kMissing);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "\xDC", v), RoomPresetLoadStatus::kRejectedName);
  EXPECT_EQ(LoadRoomPresetFile(box.path(), "", v), RoomPresetLoadStatus::kRejectedName);
  EXPECT_EQ(LoadRoomPresetFile("", "ok", v), RoomPresetLoadStatus::kMissing);
}

TEST(RoomPresetFiles, AFileThatCannotBeReadIsNamed)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  const struct
  {
    const char* name;
    const char* file; // in RoomPresets; null: no file; "/": a folder
    const char* text;
    RoomPresetLoadStatus status;
    const char* reason; // null: no problem
  } cases[] = {
      {"ok", "ok.json", R"({"roomSize": 2})", RoomPresetLoadStatus::kLoaded, nullptr},
      {"none", nullptr, "", RoomPresetLoadStatus::kMissing, nullptr},
      {"brace", "brace.json", "{\n    \"ambience\": 50.0,\n    \"roomSize\": 2\n",
       RoomPresetLoadStatus::kUnparseable, "not JSON: syntax error at line 4, column 1"},
      {"typed", "typed.json", R"({"roomSize": 2, "ambience": "50"})", RoomPresetLoadStatus::kUnparseable,
       "\"ambience\" is not a number"},
      {"huge", "huge.json", R"({"roomSize": 1e300})", RoomPresetLoadStatus::kUnparseable,
       "\"roomSize\" is out of range"},
      {"speaker", "speaker.json", R"({"speakerModel": 5})", RoomPresetLoadStatus::kUnparseable,
       "\"speakerModel\" is not a string"},
      {"empty", "empty.json", "", RoomPresetLoadStatus::kUnparseable, "it is empty"},
      {"array", "array.json", "[]", RoomPresetLoadStatus::kNotObject, "it is not a JSON object"},
      {"dir", "dir.json", nullptr, RoomPresetLoadStatus::kMissing, "it is a folder"},
      {"Mix: Big", "Mix%3A Big.json", "{", RoomPresetLoadStatus::kUnparseable,
       "not JSON: syntax error at line 1, column 2"},
      {"50% Old", "50% Old.json", "{,}", RoomPresetLoadStatus::kUnparseable, // named before the encoding
       "not JSON: syntax error at line 1, column 2"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = c.file ? box / (std::string("RoomPresets/") + c.file) : std::string();
    if (c.file && c.text)
    {
      ASSERT_TRUE(vztest::WriteText(path, c.text));
    }
    else if (c.file)
    {
      ASSERT_TRUE(vztest::MakeFolder(path));
    }
    RoomPresetValues v;
    UserFileProblem problem{"left", "alone"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadRoomPresetFile(box.path(), c.name, v, &problem), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "reading alone prints nothing";
    EXPECT_EQ(problem.path, c.reason ? path : "");
    EXPECT_EQ(problem.reason, c.reason ? c.reason : "");
    // The plug-in's load finds the same.
    UserFileProblem loaded;
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadRoomPresetFile(box.path(), c.name, v, &loaded), c.status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.path, problem.path);
    EXPECT_EQ(loaded.reason, problem.reason);
  }
}

TEST(RoomPresetFiles, LoadPrintsNameEscaped)
{
  vztest::SandboxFolder box;
  RoomPresetValues v;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const RoomPresetLoadStatus status = LoadRoomPresetFile(box.path(), "a\x1B]0;owned\x07\nLoading x", v);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, RoomPresetLoadStatus::kMissing);
  EXPECT_EQ(out, "Loading Room Preset: a\\x1B]0;owned\\x07\\x0ALoading x\n");
  EXPECT_EQ(err, "");

  testing::internal::CaptureStdout();
  LoadRoomPresetFile(box.path(), "Studio A", v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading Room Preset: Studio A\n");
}

TEST(RoomPresetFiles, NamesFromEntries)
{
  struct Case
  {
    std::string entry;
    bool listed;
    std::string name;
  };
  const Case cases[] = {
      {"a.json", true, "a"},
      {"b.JSON", false, ""},
      {".json", false, ""},
      {"c.json.bak", false, ""},
      {"x.json.json", true, "x.json"},
      {"..json", false, ""},
      {"CON.json", false, ""},
      {"%43ON.json", true, "CON"},
      {"a:b.json", false, ""},
      {"a%3Ab.json", true, "a:b"},
      {"a%3ab.json", true, "a%3ab"}, // not the encoding's spelling: a name of its own
      {"%41.json", true, "%41"},     // "A" is never escaped: a name of its own
      {"\xDC.json", false, ""},
      {"%DC.json", false, ""}, // decodes to a name that is not UTF-8
      {".hidden.json", true, ".hidden"},
      {"%2Ehidden.json", true, ".hidden"},
      {"50% wet.json", true, "50% wet"},
      {std::string(kMaxPresetNameBytes, 'n') + ".json", true, std::string(kMaxPresetNameBytes, 'n')},
      {std::string(kMaxPresetNameBytes + 1, 'n') + ".json", false, ""},
  };
  for (const Case& c : cases)
  {
    std::string name;
    EXPECT_EQ(RoomPresetNameFromEntry(c.entry, name), c.listed) << c.entry;
    if (c.listed)
    {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST(RoomPresetFiles, DeleteByNameInsideTheFolder)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "keep", Sample()).written);
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "gone", Sample()).written);
  ASSERT_TRUE(SaveRoomPresetFile(box.path(), "Mix: Big", Sample()).written);
  vztest::WriteText(box / "keep.json", "beside RoomPresets");

  // A path in the name only ever names a file inside RoomPresets.
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "../keep"), RoomPresetDeleteStatus::kMissing);
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "../RoomPresets/keep"), RoomPresetDeleteStatus::kMissing);
  EXPECT_TRUE(vztest::Exists(box / "keep.json"));
  EXPECT_TRUE(vztest::Exists(box / "RoomPresets/keep.json"));
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), ""), RoomPresetDeleteStatus::kRejectedName);
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "ghost"), RoomPresetDeleteStatus::kMissing);
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "gone"), RoomPresetDeleteStatus::kRemoved);
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/gone.json"));
  EXPECT_EQ(DeleteRoomPresetFile(box.path(), "Mix: Big"), RoomPresetDeleteStatus::kRemoved);
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/Mix%3A Big.json"));
  EXPECT_TRUE(vztest::Exists(box / "RoomPresets/keep.json"));
}
