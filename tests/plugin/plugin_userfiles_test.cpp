// Construction: a default preset with a wrongly typed value, or a hostile name, constructs fine and applies
// nothing. Construction: preferences and custom profiles in the settings folder are read (default headphone
// pending, profile listed). Room preset load through the page (tag 11): keys applied in order, values stepped
// and clamped, geometry consistent, data set sent. Room preset save (tag 10) writes the file of the name as
// typed ("Mix Room.json" beside "Mix Room", each listed and loaded by its name),
// selects the name and the scan delivers the list on an idle tick. Delete (tag 12): only a listed name's file
// is removed; a hostile name touches nothing; the list is sent either way. Preferences: tag 14 (safe names
// only, empty clears), tag 15 (models, "None Flat", empty clears), tag 999 {"dark":"2"} vs {"dark":2}. Tag
// -99 sizes: floats cut, limits clamped, values outside 32 bits ignored. Tag 9: a profile saved twice keeps
// its index, its file has a safe name, a picture that is no PNG data URL is dropped. Tags 103/105: an index
// outside the table is ignored. Odd payloads: names that are not UTF-8 or not safe save and select nothing; a
// NUL ends the text; a default headphone of 127 bytes is stored whole, one of 128 or 197 is refused (never
// stored cut); unknown tags are answered true. Idle: with the page open the curve and picture go once more at
// the next tick, then only after a change. Headphone list: pieces of at most 16384 bytes, joined equal to the
// list, then "DONE"; the cache follows table changes.
// Room preset load (tag 11) of a file that is JSON but no object: not selected (the list keeps the preset in
// force), and the alert says why. "Mix%3A Big", which spells the file of "Mix: Big", is saved (tag 10) and
// deleted (tag 12) beside it, leaving it as it is.
// A profile file's frequency, gain and Q are held to the band parameters' own ranges.
// Construction names each user file it cannot read in one console line with the reason (a custom headphone,
// the default room preset, preferences.json), and each custom headphone file it does not play whole (more
// than ten filters, or one of two files of one profile); a preference message (tags 14, 15, 999) over a
// preferences.json that holds no preferences keeps its text beside it as preferences.json.unreadable and says
// so. A settings file past 16 MiB (a custom headphone that is a link to a sparse file of 3 GiB,
// preferences.json, the default room preset) is named with its length in one console line and never read;
// a preference message saves nothing over it and its alert gives that rule, and loading such a preset (tag
// 11) names it.
// What construction could not apply reaches the page in one alert (tag 6, answers 0) after its first ready
// message, a line each in the order read: a custom headphone file not read or not played whole,
// preferences.json not read, a default room preset that is gone or names a speaker that is not here, a
// default headphone not here (a typo, a custom profile deleted); a second ready message or a page opened
// again is told nothing more, and "None Flat" or a headphone that is here tells nothing. Two instances on one
// settings folder: what one saves (a preset, the default preset and headphone) reaches the other's page at
// its next idle tick; what another process saves, once the page asks for the list; a damaged preferences.json
// then keeps the preferences in force.
// A restored state names no room preset: the default preset loaded at the start is no longer selected in the
// lists the page gets (editor open during the restore, or opened after it), also for a state taken in part, and
// loading that preset then selects it; a chunk refused as not this plug-in's keeps the selection.
// A profile saved (tag 9) while older files hold it: its answer takes effect, its note names the file played
// from now on and the others, and the next instance plays the saved profile and says which file it plays.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "ConsoleLine.h"
#include "CustomHeadphoneFiles.h"
#include "DataDocuments.h"
#include "DataFolder.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "UserFileIO.h"
#include "UserFileNames.h"
#include "SpeakerTable.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <ostream>

using vztest::PostTagged;
using vztest::SentWithTag;

namespace
{
class PluginUserFiles : public ::testing::Test
{
protected:
  void SetUp() override { iplug::SetPluginDataFolderOverride(box.path()); }
  void TearDown() override { iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder()); }

  std::unique_ptr<VirizuZividiz2> Make()
  {
    auto plug = vztest::MakePlugin();
    vztest::OpenPage(*plug);
    return plug;
  }
  std::string Preset(const std::string& name) const
  {
    std::string stem;
    EXPECT_TRUE(EncodeFileStem(name, stem)) << name;
    return box / ("RoomPresets/" + stem + ".json");
  }
  void WritePreset(const std::string& name, const std::string& text)
  {
    vztest::MakeFolder(box / "RoomPresets");
    ASSERT_TRUE(vztest::WriteText(Preset(name), text));
  }

  vztest::SandboxFolder box;
};

nlohmann::json LastDocument(VirizuZividiz2& plug, int tag)
{
  const auto calls = SentWithTag(plug, tag);
  if (calls.empty())
    return nullptr;
  return nlohmann::json::parse(calls.back().Text(), nullptr, false);
}

// The plug-in's console lines while it lives, those about user files only
// (the framework's page traces left out).
class UserFileLines
{
public:
  UserFileLines() { iplug::SetConsoleSink(&Line, this); }
  ~UserFileLines() { iplug::SetConsoleSink(nullptr, nullptr); }
  UserFileLines(const UserFileLines&) = delete;
  UserFileLines& operator=(const UserFileLines&) = delete;
  std::vector<std::string> Take()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::move(mLines);
  }

private:
  static void Line(void* context, const char* text, size_t length)
  {
    auto& self = *static_cast<UserFileLines*>(context);
    const std::string line(text, length);
    std::lock_guard<std::mutex> lock(self.mMutex);
    for (const char* start :
         {"Could not read ", "Kept ", "Loading Room Preset: ", "Read only part of ", "Two files hold "})
      if (line.rfind(start, 0) == 0)
        self.mLines.push_back(line);
  }
  std::mutex mMutex;
  std::vector<std::string> mLines;
};

// `text` with each `from` in it replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Asks for the list (tag 13) and pumps idle ticks until the list sent names
// exactly `names`, in any order (the folder's), each once (a scan started
// earlier may deliver an older list first).
bool WaitForList(VirizuZividiz2& plug, std::vector<std::string> names)
{
  std::sort(names.begin(), names.end());
  for (int attempt = 0; attempt < 200; ++attempt)
  {
    plug.WebView().ClearRecords();
    PostTagged(plug, kRoomPresetsList, "");
    if (!vztest::PumpUntilSent(plug, kRoomPresetsList))
      return false;
    std::vector<std::string> listed;
    const nlohmann::json presets = LastDocument(plug, kRoomPresetsList)["presets"];
    for (const nlohmann::json& name : presets)
      listed.push_back(name.is_string() ? name.get<std::string>() : name.dump());
    std::sort(listed.begin(), listed.end());
    if (listed == names)
      return true;
  }
  return false;
}
} // namespace

TEST_F(PluginUserFiles, BadDefaultPresetConstructs)
{
  for (const std::string& prefs : {std::string(R"({"dark":0,"defaultRoomPreset":"Bad"})"),
                                   std::string(R"({"dark":0,"defaultRoomPreset":"../../etc/x"})")})
  {
    WritePreset("Bad", R"({"ambience": "50", "roomSize": 2})");
    ASSERT_TRUE(vztest::WriteText(box / "preferences.json", prefs));
    std::unique_ptr<VirizuZividiz2> plug;
    ASSERT_NO_THROW(plug.reset(MakePluginInstance()));
    EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 0.0);       // nothing of the file applied
    EXPECT_DOUBLE_EQ(plug->GetParam(kRoomAmbience)->Value(), 100.0); // default kept
    // A path in the name is part of the name: no file of that name. A preset
    // that could not be loaded is not selected either.
    EXPECT_EQ(plug->SelectedRoomPreset(), "");
  }
}

TEST_F(PluginUserFiles, ConstructionReadsPreferencesAndProfiles)
{
  const std::string profile =
      R"({"brand":"UfTest","model":"Ctor One","preamp":-2.5,"image":"<img onerror=x>","filters":[{"enabled":true,"type":1,"freq":2000,"gain":3,"q":1.5}]})";
  ASSERT_TRUE(vztest::WriteText(box / "Ctor One.headphone", profile));
  ASSERT_TRUE(
      vztest::WriteText(box / "preferences.json", R"({"dark":2,"defaultHeadphone":"UfTest Ctor One"})"));
  auto plug = Make();
  const int index = gHeadphoneModels.FindByFullName("UfTest Ctor One");
  ASSERT_GE(index, 0);
  EXPECT_EQ(plug->PrefsCopy().dark, 2);
  plug->Prepare(44100.0, 256); // the first reset applies the default headphone
  EXPECT_EQ(plug->SelectedHeadphone(), "UfTest Ctor One");
  EXPECT_NEAR(plug->GetParam(kHeadphoneGain)->Value(), -2.5, 1e-6);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(0, kEqFreq))->Value(), 2000.0);
  EXPECT_EQ(plug->HeadphoneImage(), ""); // the file's picture is no PNG data URL
}

// Each user file the constructor cannot read is named in one console line
// with the reason, and nothing of it is taken.
TEST_F(PluginUserFiles, ConstructionNamesEachFileItCannotRead)
{
  ASSERT_TRUE(
      vztest::WriteText(box / "Custom Junk.headphone", "{\n    \"model\": \"Junk\",\n    \"preamp\": -3\n"));
  WritePreset("Broken", R"({"ambience": 30, "roomSize": "2"})");
  ASSERT_TRUE(vztest::WriteText(box / "preferences.json", R"({"dark":2,"defaultRoomPreset":"Broken"})"));
  UserFileLines lines;
  auto plug = vztest::MakePlugin();
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                              "Could not read " + box / "Custom Junk.headphone" +
                                  ": not JSON: syntax error at line 4, column 1",
                              "Loading Room Preset: Broken",
                              "Could not read " + Preset("Broken") + ": \"roomSize\" is not a number",
                          }));
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Custom Junk"), -1);
  EXPECT_EQ(plug->PrefsCopy().dark, 2) << "the preferences themselves were read";
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomAmbience)->Value(), 100.0) << "nothing of the preset applied";
}

// What the plug-in could not apply as it started reaches the page in one
// alert (tag 6, answering no message of its own) after its first ready
// message: one line each, in the order the files were read, each once. A
// second ready message, or the page opened again, tells nothing more; a
// start that applied everything tells nothing.
TEST_F(PluginUserFiles, ThePageIsToldOnceWhatTheStartCouldNotApply)
{
  nlohmann::json eleven = nlohmann::json::array();
  for (int i = 1; i <= 11; ++i)
    eleven.push_back({{"enabled", true}, {"type", 1}, {"freq", 100 * i}, {"gain", -2}, {"q", 1}});
  // In the lines, "@" stands for the settings folder.
  const struct
  {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // name in the settings folder, text
    std::vector<std::string> lines;                         // none: no alert
  } cases[] = {
      {"a default headphone whose custom profile was deleted",
       {{"preferences.json", R"({"dark":0,"defaultHeadphone":"UfStart Deleted"})"}},
       {"The default headphone \"UfStart Deleted\" could not be chosen: there is no headphone of "
        "this name."}},
      {"preferences with a trailing comma",
       {{"preferences.json", R"({"dark":2,"defaultHeadphone":"None Flat",})"}},
       {"The preferences file \"@/preferences.json\" cannot be read (not JSON: syntax error at line 1, "
        "column 42); the plug-in starts with the default preferences."}},
      {"a custom profile of eleven filters",
       {{"UfStart Eleven.headphone",
         nlohmann::json{{"brand", "UfStart"}, {"model", "Eleven"}, {"preamp", -1}, {"filters", eleven}}
             .dump()}},
       {"The custom headphone file \"@/UfStart Eleven.headphone\" is played in part: it holds 11 filters; "
        "only the first ten are played."}},
      {"two files of one profile",
       {{"one.headphone", R"({"brand":"UfStart","model":"Same","preamp":-1})"},
        {"two.headphone", R"({"brand":"UfStart","model":"Same","preamp":-2})"}},
       {"The custom headphone files \"@/one.headphone\" and \"@/two.headphone\" both hold the profile "
        "\"UfStart Same\"; \"@/two.headphone\" is played, \"@/one.headphone\" is left out."}},
      {"no default headphone", {{"preferences.json", R"({"dark":0,"defaultHeadphone":"None Flat"})"}}, {}},
      {"a default room preset naming a speaker that is not here",
       {{"RoomPresets/Typo.json", R"({"ambience":20,"speakerModel":"Yamaha NS1O"})"},
        {"preferences.json", R"({"dark":0,"defaultRoomPreset":"Typo"})"}},
       {"The default room preset \"Typo\" names the speaker \"Yamaha NS1O\", which is not here: the plug-in "
        "started with its other settings and no speaker."}},
      {"a default room preset naming its speaker in another letter case",
       {{"RoomPresets/Cased.json", R"({"ambience":20,"speakerModel":"YAMAHA NS10"})"},
        {"preferences.json", R"({"dark":0,"defaultRoomPreset":"Cased"})"}},
       {}},
      {"a default headphone that is here",
       {{"preferences.json", R"({"dark":0,"defaultHeadphone":"Sennheiser HD 600"})"}},
       {}},
      {"a profile with a trailing comma, a default room preset that is gone, a default headphone with a typo",
       {{"UfStart Comma.headphone", R"({"brand":"UfStart","model":"Comma","preamp":-1,})"},
        {"preferences.json",
         R"({"dark":0,"defaultHeadphone":"Sennheiser HD 6OO","defaultRoomPreset":"Vanished"})"}},
       {"The custom headphone file \"@/UfStart Comma.headphone\" cannot be read (not JSON: syntax error at "
        "line 1, column 48); its profile is left out.",
        "The default room preset \"Vanished\" could not be loaded: it has no file in \"@/RoomPresets\".",
        "The default headphone \"Sennheiser HD 6OO\" could not be chosen: there is no headphone of this "
        "name."}},
  };
  // The page's answers (tag 6) since the records were cleared. Only they
  // are decoded: the other calls carry the headphone list's 2 MB each time.
  const auto answers = [](VirizuZividiz2& plug)
  {
    const std::string answer = "SAMFD(" + std::to_string(kMessageAnswer) + ",";
    std::vector<nlohmann::json> docs;
    iplug::PageCall call;
    for (const std::string& script : plug.WebView().EvaluatedScripts())
      if (script.compare(0, answer.size(), answer) == 0 && iplug::DecodePageCall(script, call))
        docs.push_back(nlohmann::json::parse(call.Text(), nullptr, false));
    return docs;
  };
  // Each instance goes before its settings folder does.
  std::vector<std::unique_ptr<vztest::SandboxFolder>> folders;
  std::unique_ptr<VirizuZividiz2> plug;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const vztest::SandboxFolder& folder = *folders.emplace_back(std::make_unique<vztest::SandboxFolder>());
    iplug::SetPluginDataFolderOverride(folder.path());
    for (const auto& file : c.files)
    {
      if (file.first.find('/') != std::string::npos)
        vztest::MakeFolder(folder / file.first.substr(0, file.first.find('/')));
      ASSERT_TRUE(vztest::WriteText(folder / file.first, file.second));
    }
    // The alert is made as the instance starts, before any set-up; the page
    // then says it is ready (the data sets of its load are left out here).
    plug.reset(MakePluginInstance());
    plug->OpenEditor();
    PostTagged(*plug, kUIReady, "");
    std::string alert;
    for (const std::string& line : c.lines)
      alert += (alert.empty() ? "" : "\n") + line;
    alert = ReplaceAll(alert, "@", folder.path());
    std::vector<nlohmann::json> expected;
    if (!alert.empty())
      expected.push_back({{"alert", alert}, {"answers", 0}});
    EXPECT_EQ(answers(*plug), expected);
  }
  // Told once (the last case told three things): not on the next ready
  // message, nor to a page opened again.
  plug->WebView().ClearRecords();
  PostTagged(*plug, kUIReady, "");
  plug->CloseEditor();
  vztest::OpenPage(*plug);
  PostTagged(*plug, kUIReady, "");
  EXPECT_EQ(answers(*plug), std::vector<nlohmann::json>{});
}

// A settings file past the size no file of the program's reaches is named
// with its length in one console line and never read, at construction and
// by a page message; a save never replaces it. A custom headphone is a
// symbolic link to a sparse file of 3 GiB.
TEST_F(PluginUserFiles, ASettingsFilePastItsLimitIsNamedAndNeverRead)
{
  const auto sized = [](const std::string& path, uint64_t bytes)
  {
    std::error_code ec;
    vztest::WriteText(path, "{");
    std::filesystem::resize_file(vztest::NativePath(path), bytes, ec);
    return !ec;
  };
  const auto tooLong = [](uint64_t bytes)
  {
    return ": it is " + std::to_string(bytes) +
           " bytes long; a settings file of more than 16 MiB is not read";
  };
  const uint64_t over = kMaxSettingsFileBytes + 1;
#if defined(_WIN32)
  const uint64_t huge = over;
  ASSERT_TRUE(sized(box / "Custom Huge.headphone", huge));
#else
  const uint64_t huge = uint64_t(3) << 30;
  ASSERT_TRUE(sized(box / "huge.bin", huge));
  ASSERT_EQ(symlink("huge.bin", (box / "Custom Huge.headphone").c_str()), 0);
#endif
  ASSERT_TRUE(sized(box / "preferences.json", over));
  {
    UserFileLines lines;
    auto plug = Make();
    EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                                "Could not read " + box / "Custom Huge.headphone" + tooLong(huge),
                                "Could not read " + box / "preferences.json" + tooLong(over),
                            }));
    EXPECT_EQ(gHeadphoneModels.FindByFullName("Custom Huge"), -1);
    // Its text cannot be kept beside it, so a preference is not saved over it.
    PostTagged(*plug, kUpdatePreferences, R"({"dark":"1"})");
    EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kNotSaved);
    EXPECT_EQ(std::filesystem::file_size(vztest::NativePath(box / "preferences.json")), over);
    // The page says the rule that keeps it, not the file size limit's words.
    EXPECT_EQ(VirizuZividiz2::PageAlertText(kUpdatePreferences, R"({"dark":"1"})",
                                            plug->LastPageMessageOutcome(), box.path()),
              "The colour mode could not be saved in the preferences: its file is " + std::to_string(over) +
                  " bytes long; a settings file of more than 16 MiB is not read, and no preference is saved "
                  "over it.");
  }

  ASSERT_TRUE(vztest::WriteText(box / "preferences.json", R"({"dark":0,"defaultRoomPreset":"Huge"})"));
  WritePreset("Huge", "{");
  ASSERT_TRUE(sized(Preset("Huge"), over));
  UserFileLines lines;
  auto plug = Make();
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                              "Could not read " + box / "Custom Huge.headphone" + tooLong(huge),
                              "Loading Room Preset: Huge",
                              "Could not read " + Preset("Huge") + tooLong(over),
                          }));
  PostTagged(*plug, kLoadRoomPreset, "Huge");
  EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kPresetNotRead);
  EXPECT_EQ(plug->LastPageMessageOutcome().problem.reason, tooLong(over).substr(2));
}

// A custom headphone file that is read but not played whole is named in one
// console line: one of eleven filters (its first ten play), and one of two
// files that hold one profile (of two named for neither, the last in name
// order plays).
TEST_F(PluginUserFiles, ConstructionNamesAProfilePlayedInPartOrLeftOut)
{
  nlohmann::json filters = nlohmann::json::array();
  for (int i = 1; i <= 11; ++i)
    filters.push_back({{"enabled", true}, {"type", 1}, {"freq", 100 * i}, {"gain", -2}, {"q", 1}});
  ASSERT_TRUE(vztest::WriteText(
      box / "UfPart Eleven.headphone",
      nlohmann::json{{"brand", "UfPart"}, {"model", "Eleven"}, {"preamp", -1}, {"filters", filters}}.dump()));
  ASSERT_TRUE(vztest::WriteText(box / "one.headphone", R"({"brand":"UfPart","model":"Same","preamp":-1})"));
  ASSERT_TRUE(vztest::WriteText(box / "two.headphone", R"({"brand":"UfPart","model":"Same","preamp":-2})"));
  const std::vector<std::string> expected = {
      "Read only part of " + box / "UfPart Eleven.headphone" +
          ": it holds 11 filters; only the first ten are played",
      "Two files hold the custom headphone \"UfPart Same\": " + box / "two.headphone" + " is played, " +
          box / "one.headphone" + " is left out"};
  UserFileLines lines;
  auto plug = vztest::MakePlugin();
  EXPECT_EQ(lines.Take(), expected);
  HeadphoneModel eleven;
  ASSERT_TRUE(gHeadphoneModels.Get(gHeadphoneModels.FindByFullName("UfPart Eleven"), eleven));
  EXPECT_EQ(eleven.filters[9].freq, 1000) << "the tenth filter";
}

// A preferences.json with one typo: read as the defaults and named; the first
// message that writes the preferences keeps the user's text beside the new
// file, and says where.
TEST_F(PluginUserFiles, APreferenceMessageKeepsTheTextOfDamagedPreferences)
{
  const std::string damaged = R"({"dark":2,"defaultHeadphone":"None Flat",})";
  const std::string prefsPath = box / "preferences.json";
  WritePreset("Studio A", "{}");
  const struct
  {
    int tag;
    const char* text;
    const char* written;
  } cases[] = {
      {kSetDefaultRoomPreset, "Studio A",
       R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Studio A"})"},
      {kSetDefaultHeadphone, "None Flat",
       R"({"dark":0,"defaultHeadphone":"None Flat","defaultRoomPreset":""})"},
      {kUpdatePreferences, R"({"dark":"1"})", R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE("tag " + std::to_string(c.tag));
    ASSERT_TRUE(vztest::WriteText(prefsPath, damaged));
    vztest::RemoveFile(prefsPath + ".unreadable");
    UserFileLines lines;
    auto plug = Make();
    EXPECT_EQ(plug->PrefsCopy().dark, 0);
    EXPECT_EQ(lines.Take(), std::vector<std::string>{"Could not read " + prefsPath +
                                                     ": not JSON: syntax error at line 1, column 42"});
    PostTagged(*plug, c.tag, c.text);
    EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kDone);
    EXPECT_EQ(vztest::ReadText(prefsPath), c.written);
    EXPECT_EQ(vztest::ReadText(prefsPath + ".unreadable"), damaged);
    EXPECT_EQ(lines.Take(),
              std::vector<std::string>{"Kept the text of " + prefsPath + ", which could not be read, as " +
                                       prefsPath + ".unreadable"});
    // The file holds preferences now: the next write copies nothing.
    PostTagged(*plug, c.tag, c.text);
    EXPECT_EQ(lines.Take(), std::vector<std::string>{});
    EXPECT_EQ(vztest::ReadText(prefsPath + ".unreadable"), damaged);
  }
}

// A profile file's frequency, gain and Q are held to the ranges of the band
// parameters they drive, read from the parameters themselves.
TEST_F(PluginUserFiles, ProfileFileValuesHeldToTheBandParameters)
{
  auto plug = vztest::MakePlugin();
  HeadphoneModel low, high;
  ASSERT_EQ(
      ParseCustomHeadphoneFile(R"({"model":"M","filters":[{"freq":-1000000,"gain":-1e6,"q":-1e6}]})", low),
      HeadphoneFileParse::kProfile);
  ASSERT_EQ(
      ParseCustomHeadphoneFile(R"({"model":"M","filters":[{"freq":1000000,"gain":1e6,"q":1e6}]})", high),
      HeadphoneFileParse::kProfile);
  const iplug::IParam& freq = *plug->GetParam(EqParamIndex(0, kEqFreq));
  const iplug::IParam& gain = *plug->GetParam(EqParamIndex(0, kEqGain));
  const iplug::IParam& q = *plug->GetParam(EqParamIndex(0, kEqQ));
  EXPECT_EQ(low.filters[0].freq, freq.GetMin());
  EXPECT_EQ(high.filters[0].freq, freq.GetMax());
  EXPECT_EQ(low.filters[0].gain, static_cast<float>(gain.GetMin()));
  EXPECT_EQ(high.filters[0].gain, static_cast<float>(gain.GetMax()));
  EXPECT_EQ(low.filters[0].q, static_cast<float>(q.GetMin()));
  EXPECT_EQ(high.filters[0].q, static_cast<float>(q.GetMax()));
}

TEST_F(PluginUserFiles, LoadPresetAppliesInOrderAndClamps)
{
  const SpeakerModel& row = gSpeakerModels[3];
  const std::string speaker = row.brand + " " + row.model;
  WritePreset("Studio", nlohmann::json({{"ambience", 250.0},
                                        {"listenerPosition", 70.0},
                                        {"roomSize", 1.9},
                                        {"simType", true},
                                        {"speakerDist", -20.0},
                                        {"speakerModel", speaker}})
                            .dump(4));
  auto plug = Make();
  PostTagged(*plug, kLoadRoomPreset, "Studio");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Studio");
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomAmbience)->Value(), 100.0);          // clamped
  EXPECT_DOUBLE_EQ(plug->GetParam(kSpeakerDistanceFromWall)->Value(), 0.0); // clamped
  EXPECT_DOUBLE_EQ(plug->GetParam(kListenerPosition)->Value(), 70.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 1.0); // cut toward zero
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSimulationType)->Value(), 1.0);
  EXPECT_EQ(plug->SelectedSpeaker(), speaker);
  EXPECT_FLOAT_EQ(plug->PendingSpeakerCopy().preamp, row.preamp);

  // The room size came after both distances, so the positions are those of
  // the medium room (600 cm deep) with the final percentages.
  EXPECT_EQ(plug->SimpleRoom().roomDepth(), 600);
  double spkMax, spkDst, lstMin, lstMax, lstDst;
  plug->RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  EXPECT_DOUBLE_EQ(spkMax, 240.0);
  EXPECT_DOUBLE_EQ(spkDst, 1.0);
  EXPECT_DOUBLE_EQ(lstMin, 51.0);
  EXPECT_DOUBLE_EQ(lstMax, 300.0);
  EXPECT_DOUBLE_EQ(lstDst, 51.0 + (300.0 - 51.0) * 0.7);
  EXPECT_DOUBLE_EQ(plug->ParamValueCopy(kListenerPosition), 70.0);

  // The host hears nothing of it; the page gets the data set.
  EXPECT_EQ(plug->HostReports(), 0);
  EXPECT_EQ(SentWithTag(*plug, kPlugInfo).size(), 1u);
  EXPECT_EQ(SentWithTag(*plug, kSpeakersJson).size(), 1u);
  EXPECT_EQ(LastDocument(*plug, kSpeakersJson)["selected"], speaker);

  // Missing names, a path in a name, a name that is not UTF-8: nothing is
  // applied, the preset in force stays selected, and the page is told.
  vztest::WriteText(box / "Studio.json", R"({"roomSize":0})");
  plug->WebView().ClearRecords();
  PostTagged(*plug, kLoadRoomPreset, "Nowhere");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Studio");
  PostTagged(*plug, kLoadRoomPreset, "../Studio");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Studio");
  PostTagged(*plug, kLoadRoomPreset, "bad \xFF");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Studio");
  const auto told = SentWithTag(*plug, kMessageAnswer);
  ASSERT_EQ(told.size(), 3u);
  for (const auto& answer : told)
    EXPECT_FALSE(nlohmann::json::parse(answer.Text())["alert"].get<std::string>().empty()) << answer.Text();
  EXPECT_TRUE(SentWithTag(*plug, kPlugInfo).empty());
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 1.0) << "Studio.json beside RoomPresets is not read";

  // A file that is JSON but no object: the list the page gets keeps "Studio"
  // selected, and the alert says why "Bad" was not loaded.
  WritePreset("Bad", "[]");
  plug->WebView().ClearRecords();
  PostTagged(*plug, kLoadRoomPreset, "Bad");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Studio");
  ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
  EXPECT_EQ(LastDocument(*plug, kRoomPresetsList)["selected"], "Studio");
  EXPECT_EQ(LastDocument(*plug, kMessageAnswer),
            nlohmann::json({{"alert", "The preset \"Bad\" could not be loaded: \"" + Preset("Bad") +
                                          "\" holds no room preset (it is not a JSON object)."},
                            {"answers", kLoadRoomPreset}}));
  EXPECT_TRUE(SentWithTag(*plug, kPlugInfo).empty());
}

TEST_F(PluginUserFiles, SaveListAndDelete)
{
  auto plug = Make();
  vztest::HostSet(*plug, kRoomAmbience, 33.0);
  PostTagged(*plug, kSaveRoomPreset, "Mix Room");
  ASSERT_TRUE(vztest::Exists(Preset("Mix Room")));
  EXPECT_EQ(plug->SelectedRoomPreset(), "Mix Room");
  const std::string mixRoom = vztest::ReadText(Preset("Mix Room"));
  EXPECT_NE(mixRoom.find("\"ambience\": 33.0"), std::string::npos);
  ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
  ASSERT_TRUE(WaitForList(*plug, {"Mix Room"}));
  nlohmann::json list = LastDocument(*plug, kRoomPresetsList);
  EXPECT_EQ(list["selected"], "Mix Room");

  // A name typed with ".json" is a preset of its own ("Mix Room.json.json"):
  // "Mix Room" stays as it was, and both are listed and load by name.
  vztest::HostSet(*plug, kRoomAmbience, 44.0);
  PostTagged(*plug, kSaveRoomPreset, "Mix Room.json");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Mix Room.json");
  EXPECT_EQ(vztest::ReadText(Preset("Mix Room")), mixRoom);
  EXPECT_NE(vztest::ReadText(box / "RoomPresets/Mix Room.json.json").find("\"ambience\": 44.0"),
            std::string::npos);
  ASSERT_TRUE(WaitForList(*plug, {"Mix Room", "Mix Room.json"}));
  PostTagged(*plug, kLoadRoomPreset, "Mix Room");
  EXPECT_EQ(plug->GetParam(kRoomAmbience)->Value(), 33.0);
  PostTagged(*plug, kLoadRoomPreset, "Mix Room.json");
  EXPECT_EQ(plug->GetParam(kRoomAmbience)->Value(), 44.0);
  PostTagged(*plug, kDeleteRoomPreset, "Mix Room.json");
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/Mix Room.json.json"));

  // ".json" alone is passed on and saved under a name of its own.
  PostTagged(*plug, kSaveRoomPreset, ".json");
  EXPECT_TRUE(vztest::Exists(Preset(".json")));

  // Deleting: hostile and unlisted names remove nothing; a listed one goes.
  vztest::WriteText(box / "victim.json", "{}");
  const auto before = vztest::SnapshotTree(box.path());
  plug->WebView().ClearRecords();
  PostTagged(*plug, kDeleteRoomPreset, "../victim");
  EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
  ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList)); // the list comes all the same

  plug->WebView().ClearRecords();
  PostTagged(*plug, kDeleteRoomPreset, "Mix Room");
  EXPECT_FALSE(vztest::Exists(Preset("Mix Room")));
  ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
  EXPECT_TRUE(WaitForList(*plug, {".json"}));
}

namespace
{
// What a room preset sets, as the plug-in holds it.
struct RoomInForce
{
  double ambience;
  double listenerPosition;
  double roomSize;
  double simType;
  double speakerDist;
  std::string speaker;

  bool operator==(const RoomInForce& o) const
  {
    return ambience == o.ambience && listenerPosition == o.listenerPosition && roomSize == o.roomSize &&
           simType == o.simType && speakerDist == o.speakerDist && speaker == o.speaker;
  }
  friend std::ostream& operator<<(std::ostream& out, const RoomInForce& r)
  {
    return out << r.ambience << " % " << r.listenerPosition << " % size " << r.roomSize << " type " << r.simType
               << " " << r.speakerDist << " % " << r.speaker;
  }
};

RoomInForce RoomOf(VirizuZividiz2& plug)
{
  return RoomInForce{plug.GetParam(kRoomAmbience)->Value(),
                     plug.GetParam(kListenerPosition)->Value(),
                     plug.GetParam(kRoomSize)->Value(),
                     plug.GetParam(kRoomSimulationType)->Value(),
                     plug.GetParam(kSpeakerDistanceFromWall)->Value(),
                     plug.SelectedSpeaker()};
}

std::string PresetText(const RoomInForce& r)
{
  return nlohmann::json({{"ambience", r.ambience},
                         {"listenerPosition", r.listenerPosition},
                         {"roomSize", static_cast<int>(r.roomSize)},
                         {"simType", static_cast<int>(r.simType)},
                         {"speakerDist", r.speakerDist},
                         {"speakerModel", r.speaker}})
      .dump(4);
}
} // namespace

// The state leaves the room preset out, so a restored state names none: the
// default preset the instance loaded as it started is no longer selected,
// in the list the page gets during the restore (editor open) or at the next
// opening (editor closed), and choosing that preset then loads it. A chunk
// that is not this plug-in's state changes nothing, the selection neither.
TEST_F(PluginUserFiles, ARestoredStateNamesNoRoomPreset)
{
  const RoomInForce drySmall{20.0, 40.0, 0.0, 0.0, 25.0, "Genelec 8030C"};
  const RoomInForce bigHall{80.0, 70.0, 2.0, 1.0, 60.0, "Yamaha NS10"};
  WritePreset("Dry Small", PresetText(drySmall));
  WritePreset("Big Hall", PresetText(bigHall));
  ASSERT_TRUE(vztest::WriteText(box / "preferences.json",
                                R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Dry Small"})"));

  // The project: Big Hall plays when the host saves it.
  std::string project;
  {
    auto plug = Make();
    PostTagged(*plug, kLoadRoomPreset, "Big Hall");
    ASSERT_EQ(RoomOf(*plug), bigHall);
    iplug::StateChunk chunk;
    ASSERT_TRUE(plug->SaveState(chunk));
    project.assign(reinterpret_cast<const char*>(chunk.Bytes()), static_cast<size_t>(chunk.GetSize()));
  }
  const struct
  {
    const char* what;
    bool editorOpen;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"the project, editor open", true, project, true},
      {"the project, editor closed", false, project, true},
      {"only parameters (taken in part)", true,
       vztest::FramedState(R"({"params":[{"name":"Room ambience","value":80.0}]})"), true},
      {"not this plug-in's state", true, vztest::FramedState("not json"), false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto plug = vztest::MakePlugin();
    ASSERT_EQ(plug->SelectedRoomPreset(), "Dry Small");
    ASSERT_EQ(RoomOf(*plug), drySmall);
    if (c.editorOpen)
    {
      vztest::OpenPage(*plug);
      ASSERT_TRUE(WaitForList(*plug, {"Big Hall", "Dry Small"}));
      EXPECT_EQ(LastDocument(*plug, kRoomPresetsList)["selected"], "Dry Small");
      plug->WebView().ClearRecords();
    }
    const int read = plug->LoadState(c.bytes.data(), static_cast<int>(c.bytes.size()));
    if (!c.taken)
    {
      EXPECT_EQ(read, -1);
      EXPECT_EQ(plug->SelectedRoomPreset(), "Dry Small");
      EXPECT_EQ(RoomOf(*plug), drySmall);
      continue;
    }
    EXPECT_EQ(read, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(plug->GetParam(kRoomAmbience)->Value(), 80.0);
    if (c.bytes == project)
    {
      EXPECT_EQ(RoomOf(*plug), bigHall);
    }
    EXPECT_EQ(plug->SelectedRoomPreset(), "");
    if (c.editorOpen)
      ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
    else
    {
      vztest::OpenPage(*plug);
      ASSERT_TRUE(WaitForList(*plug, {"Big Hall", "Dry Small"}));
    }
    for (const auto& list : SentWithTag(*plug, kRoomPresetsList))
    {
      const nlohmann::json doc = nlohmann::json::parse(list.Text());
      EXPECT_EQ(doc["selected"], "") << list.Text();
      EXPECT_EQ(doc["default"], "Dry Small") << list.Text();
    }

    // Choosing the preset the page showed before the restore loads it.
    plug->WebView().ClearRecords();
    PostTagged(*plug, kLoadRoomPreset, "Dry Small");
    EXPECT_EQ(plug->SelectedRoomPreset(), "Dry Small");
    EXPECT_EQ(RoomOf(*plug), drySmall);
    ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
    EXPECT_EQ(LastDocument(*plug, kRoomPresetsList)["selected"], "Dry Small");
  }
}

TEST_F(PluginUserFiles, PreferenceMessages)
{
  auto plug = Make();
  const std::string prefsPath = box / "preferences.json";

  // Only a preset there is can be the default.
  PostTagged(*plug, kSetDefaultRoomPreset, "Studio A");
  EXPECT_FALSE(vztest::Exists(prefsPath));
  WritePreset("Studio A", "{}");
  PostTagged(*plug, kSetDefaultRoomPreset, "Studio A");
  EXPECT_EQ(vztest::ReadText(prefsPath),
            R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Studio A"})");
  for (const std::string& hostile : {std::string("a\xff"), std::string(300, 'a')})
  {
    PostTagged(*plug, kSetDefaultRoomPreset, hostile);
    EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "Studio A");
  }
  PostTagged(*plug, kSetDefaultRoomPreset, "");
  EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "");

  HeadphoneModel first;
  ASSERT_TRUE(gHeadphoneModels.Get(0, first));
  const std::string firstName = first.brand + " " + first.model;
  plug->WebView().ClearRecords();
  PostTagged(*plug, kSetDefaultHeadphone, firstName);
  EXPECT_EQ(plug->PrefsCopy().defaultHeadphone, firstName);
  EXPECT_EQ(SentWithTag(*plug, kHeadphonesJson).size(), 1u);
  PostTagged(*plug, kSetDefaultHeadphone, "No Such Model");
  EXPECT_EQ(plug->PrefsCopy().defaultHeadphone, firstName);
  PostTagged(*plug, kSetDefaultHeadphone, "None Flat");
  EXPECT_STREQ(plug->PrefsCopy().defaultHeadphone, "None Flat");
  PostTagged(*plug, kSetDefaultHeadphone, ""); // the page's "unset"
  EXPECT_STREQ(plug->PrefsCopy().defaultHeadphone, "");

  PostTagged(*plug, kUpdatePreferences, R"({"dark":2})");
  EXPECT_EQ(plug->PrefsCopy().dark, 0);
  PostTagged(*plug, kUpdatePreferences, R"({"dark":"2"})"); // 12 bytes: base64 without padding
  EXPECT_EQ(plug->PrefsCopy().dark, 2);
  EXPECT_EQ(vztest::ReadText(prefsPath), R"({"dark":2,"defaultHeadphone":"","defaultRoomPreset":""})");
  PostTagged(*plug, kUpdatePreferences, "not json");
  EXPECT_EQ(plug->PrefsCopy().dark, 2);

  // Another instance stores the light mode: the next change here keeps it,
  // and this page is given it.
  auto other = Make();
  PostTagged(*other, kUpdatePreferences, R"({"dark":"1"})");
  plug->WebView().ClearRecords();
  PostTagged(*plug, kSetDefaultHeadphone, "None Flat");
  EXPECT_EQ(vztest::ReadText(prefsPath),
            R"({"dark":1,"defaultHeadphone":"None Flat","defaultRoomPreset":""})");
  EXPECT_EQ(plug->PrefsCopy().dark, 1);
  ASSERT_EQ(SentWithTag(*plug, kPlugInfo).size(), 1u);
  EXPECT_EQ(LastDocument(*plug, kPlugInfo)["dark"], 1);
}

// What the page of an instance shows of the settings folder after another
// instance changed it: the preset names, the default preset (the room star)
// and the default headphone (the headphone star). Another instance of the
// process: taken in at the next idle tick. Another process: when the page
// asks (tag 13, sent as its preset list or its headphone chooser opens); the
// idle tick reads nothing then. A preferences.json that cannot be read keeps
// the preferences in force.
TEST_F(PluginUserFiles, AnotherInstancesSavesShowWhenTheFolderIsReadAgain)
{
  // One idle tick, then every scan let finish and one more tick, which
  // sends the list a scan published.
  const auto settle = [](VirizuZividiz2& plug)
  {
    plug.PumpIdle();
    plug.PresetScanner().WaitUntilDone();
    plug.PumpIdle();
  };
  // The default of the headphone list last sent, or null when none was.
  const auto headphoneDefault = [](VirizuZividiz2& plug)
  {
    std::string joined;
    for (const auto& piece : SentWithTag(plug, kHeadphonesJsonChunk))
      joined.append(piece.bytes.begin(), piece.bytes.end());
    return joined.empty() ? nlohmann::json() : nlohmann::json::parse(joined)["default"];
  };
  const auto presets = [](VirizuZividiz2& plug)
  {
    nlohmann::json list = LastDocument(plug, kRoomPresetsList);
    if (list.is_object())
      std::sort(list["presets"].begin(), list["presets"].end());
    return list;
  };
  auto a = Make();
  auto b = Make();
  settle(*a);
  settle(*b);

  // Another instance of this process: the next idle tick.
  PostTagged(*a, kSaveRoomPreset, "Shared");
  PostTagged(*a, kSetDefaultRoomPreset, "Shared");
  PostTagged(*a, kSetDefaultHeadphone, "Sennheiser HD 600");
  b->WebView().ClearRecords();
  settle(*b);
  EXPECT_EQ(headphoneDefault(*b), "Sennheiser HD 600");
  EXPECT_EQ(presets(*b), nlohmann::json({{"default", "Shared"}, {"presets", {"Shared"}}, {"selected", ""}}));

  // Another process: nothing at the idle tick, all of it once the page asks.
  ASSERT_TRUE(vztest::WriteText(box / "RoomPresets/Elsewhere.json", "{}"));
  ASSERT_TRUE(
      vztest::WriteText(box / "preferences.json",
                        R"({"dark":1,"defaultHeadphone":"None Flat","defaultRoomPreset":"Elsewhere"})"));
  b->WebView().ClearRecords();
  settle(*b);
  EXPECT_TRUE(b->WebView().EvaluatedScripts().empty());
  PostTagged(*b, kRoomPresetsList, "");
  settle(*b);
  EXPECT_EQ(headphoneDefault(*b), "None Flat");
  EXPECT_EQ(LastDocument(*b, kPlugInfo)["dark"], 1);
  EXPECT_EQ(
      presets(*b),
      nlohmann::json({{"default", "Elsewhere"}, {"presets", {"Elsewhere", "Shared"}}, {"selected", ""}}));

  // preferences.json cut short: the preferences in force stay.
  ASSERT_TRUE(vztest::WriteText(box / "preferences.json", R"({"dark":2,"defaultHeadphone":)"));
  b->WebView().ClearRecords();
  PostTagged(*b, kRoomPresetsList, "");
  settle(*b);
  EXPECT_EQ(b->PrefsCopy().dark, 1);
  EXPECT_STREQ(b->PrefsCopy().defaultHeadphone, "None Flat");
  EXPECT_EQ(headphoneDefault(*b), nullptr);
  EXPECT_EQ(presets(*b)["default"], "Elsewhere");
}

TEST_F(PluginUserFiles, ResizeMessage)
{
  auto plug = Make();
  struct Case
  {
    const char* text;
    int w, h;
  } cases[] = {{R"({"x":1000.7,"y":750.2})", 1000, 750},
               {R"({"x":5,"y":5})", 266, 200},
               {R"({"x":true,"y":99999})", 266, 1800},
               {R"({"x":1e12,"y":700})", 266, 1800}, // outside 32 bits: ignored
               {R"({"x":"800","y":600})", 266, 1800},
               {"[]", 266, 1800}};
  for (const Case& c : cases)
  {
    PostTagged(*plug, kResizeEditor, c.text);
    EXPECT_EQ(plug->GetEditorWidth(), c.w) << c.text;
    EXPECT_EQ(plug->GetEditorHeight(), c.h) << c.text;
  }
}

TEST_F(PluginUserFiles, CustomHeadphoneKeepsIndex)
{
  auto plug = Make();
  const int sizeBefore = gHeadphoneModels.Size();
  const std::string doc =
      R"J({"model":"My/Cans","preamp":-1,"image":"javascript:alert(1)","filters":[{"enabled":true,"type":1,"freq":100,"gain":4,"q":0.7}]})J";
  PostTagged(*plug, kSaveCustomHeadphone, doc);
  const int index = gHeadphoneModels.FindByFullName("Custom My/Cans");
  ASSERT_EQ(index, sizeBefore);
  EXPECT_EQ(plug->SelectedHeadphone(), "Custom My/Cans");
  EXPECT_EQ(plug->HeadphoneImage(), "");
  ASSERT_TRUE(vztest::Exists(box / "Custom My%2FCans.headphone"));
  EXPECT_EQ(nlohmann::json::parse(vztest::ReadText(box / "Custom My%2FCans.headphone"))["image"], "");
  const auto done = SentWithTag(*plug, kHeadphonesJson);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back().Text(), "DONE");

  PostTagged(*plug, kSaveCustomHeadphone, R"({"model":"My/Cans","preamp":-4})");
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Custom My/Cans"), index);
  EXPECT_EQ(gHeadphoneModels.Size(), sizeBefore + 1);
  EXPECT_NEAR(plug->GetParam(kHeadphoneGain)->Value(), -4.0, 1e-6);

  // Without "preamp": nothing but the answer that says so.
  plug->WebView().ClearRecords();
  PostTagged(*plug, kSaveCustomHeadphone, R"({"model":"Other"})");
  EXPECT_EQ(gHeadphoneModels.Size(), sizeBefore + 1);
  EXPECT_EQ(plug->WebView().EvaluatedScripts().size(), 1u);
  ASSERT_EQ(SentWithTag(*plug, kMessageAnswer).size(), 1u);
}

// Names the page can send that are legal on the user's system: saved under
// their reversible file name, listed, selected, loaded and deleted as they
// are. A preset whose file exists is deleted whether or not the folder was
// listed since it appeared. A save that fails changes neither the selection
// nor the list.
TEST_F(PluginUserFiles, RoomPresetNamesAsTyped)
{
  auto plug = Make();
  vztest::HostSet(*plug, kRoomSize, 2);
  PostTagged(*plug, kSaveRoomPreset, "Mix: Big");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Mix: Big");
  ASSERT_TRUE(vztest::Exists(box / "RoomPresets/Mix%3A Big.json"));
  ASSERT_TRUE(WaitForList(*plug, {"Mix: Big"}));
  EXPECT_EQ(LastDocument(*plug, kRoomPresetsList)["selected"], "Mix: Big");
  vztest::HostSet(*plug, kRoomSize, 0);
  PostTagged(*plug, kLoadRoomPreset, "Mix: Big");
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 2.0);
  PostTagged(*plug, kSetDefaultRoomPreset, "Mix: Big");
  EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "Mix: Big");

  // "Mix%3A Big" spells the file of "Mix: Big": a preset of its own, saved
  // and deleted beside it.
  const std::string mixBig = vztest::ReadText(box / "RoomPresets/Mix%3A Big.json");
  PostTagged(*plug, kSaveRoomPreset, "Mix%3A Big");
  EXPECT_EQ(vztest::ReadText(box / "RoomPresets/Mix%3A Big.json"), mixBig);
  ASSERT_TRUE(WaitForList(*plug, {"Mix: Big", "Mix%3A Big"}));
  for (const auto result :
       {VirizuZividiz2::PageMessageResult::kDone, VirizuZividiz2::PageMessageResult::kNoSuchPreset})
  {
    PostTagged(*plug, kDeleteRoomPreset, "Mix%3A Big");
    EXPECT_EQ(plug->LastPageMessageOutcome().result, result);
  }
  EXPECT_EQ(vztest::ReadText(box / "RoomPresets/Mix%3A Big.json"), mixBig);
  ASSERT_TRUE(WaitForList(*plug, {"Mix: Big"}));

  // Save then delete at once, before any scan could list it.
  PostTagged(*plug, kSaveRoomPreset, "A");
  PostTagged(*plug, kDeleteRoomPreset, "A");
  EXPECT_FALSE(vztest::Exists(Preset("A")));
  // A file another instance wrote after this one's last listing.
  WritePreset("B", "{}");
  PostTagged(*plug, kDeleteRoomPreset, "B");
  EXPECT_FALSE(vztest::Exists(Preset("B")));
  PostTagged(*plug, kDeleteRoomPreset, "Mix: Big");
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/Mix%3A Big.json"));
  ASSERT_TRUE(WaitForList(*plug, {}));

  // The file cannot be written (a folder holds its name): nothing changes.
  PostTagged(*plug, kSaveRoomPreset, "Kept");
  ASSERT_TRUE(WaitForList(*plug, {"Kept"}));
  ASSERT_TRUE(vztest::MakeFolder(Preset("Blocked")));
  plug->WebView().ClearRecords();
  PostTagged(*plug, kSaveRoomPreset, "Blocked");
  EXPECT_EQ(plug->SelectedRoomPreset(), "Kept");
  EXPECT_TRUE(SentWithTag(*plug, kRoomPresetsList).empty()) << "no list refresh for a failed save";
}

// A room preset's speaker: "None Flat" (or the empty name a save writes when
// none was ever chosen) chooses none; a name in any letter case chooses that
// speaker; a name that is not here (a typo) keeps the speaker and the page's
// answer says which it names and which stays. Each time the next block
// applies the pending speaker again, and the page's speaker list names the
// speaker that plays.
TEST_F(PluginUserFiles, PresetSpeakerChosenByNameOrSaid)
{
  auto plug = Make();
  std::vector<double> in(512, 0.0), outL, outR;
  const std::string typo = "The preset \"S\" names the speaker \"Yamaha NS1O\", which is not here: its other "
                           "settings are loaded, and ";
  const struct
  {
    std::string speakerModel;
    std::string plays;
    std::string alert;
  } cases[] = {
      {"None Flat", "None Flat", ""},
      {"Yamaha NS1O", "None Flat", typo + "still no speaker is chosen."},
      {"yamaha ns10", "Yamaha NS10", ""},
      {"Yamaha NS1O", "Yamaha NS10", typo + "\"Yamaha NS10\" stays the speaker."},
      {"", "None Flat", ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.speakerModel);
    vztest::RenderSignal(*plug, in, in, outL, outR); // takes what is pending
    WritePreset("S", nlohmann::json({{"speakerModel", c.speakerModel}, {"ambience", 20}}).dump());
    vztest::HostSet(*plug, kRoomAmbience, 70.0);
    plug->WebView().ClearRecords();
    PostTagged(*plug, kLoadRoomPreset, "S");
    EXPECT_EQ(plug->SelectedSpeaker(), c.plays);
    EXPECT_EQ(plug->GetParam(kRoomAmbience)->Value(), 20.0);
    EXPECT_EQ(LastDocument(*plug, kSpeakersJson)["selected"], c.plays);
    EXPECT_EQ(LastDocument(*plug, kMessageAnswer),
              nlohmann::json({{"alert", c.alert}, {"answers", kLoadRoomPreset}}));
    // Pending again: with the DSP mutex held elsewhere the block defers it.
    const int deferred = plug->DeferredSpeakerBlocks();
    {
      std::lock_guard<std::mutex> hold(plug->DspMutex());
      vztest::RenderSignal(*plug, in, in, outL, outR);
    }
    EXPECT_EQ(plug->DeferredSpeakerBlocks(), deferred + 1);
  }
}

// Custom headphone names as the user typed them: each gets a file of its
// own and comes back after a restart (a new instance reads the files). A
// profile whose file cannot be written is neither added nor selected.
TEST_F(PluginUserFiles, CustomHeadphoneNamesSurviveARestart)
{
  auto plug = Make();
  const std::vector<std::string> models = {"HD 600: mod", "A/B", "A_B", "q? * \" < > |"};
  for (size_t i = 0; i < models.size(); ++i)
  {
    const nlohmann::json doc = {{"brand", "UfNames"}, {"model", models[i]}, {"preamp", -1.0 - double(i)}};
    PostTagged(*plug, kSaveCustomHeadphone, doc.dump());
    EXPECT_EQ(plug->SelectedHeadphone(), "UfNames " + models[i]);
  }
  EXPECT_EQ(vztest::SnapshotTree(box.path()).count("UfNames A_B.headphone"), 1u);
  EXPECT_EQ(vztest::SnapshotTree(box.path()).count("UfNames A%2FB.headphone"), 1u);

  // A restart reads the files into a table of its own.
  HeadphoneTable restarted;
  LoadCustomHeadphoneFiles(box.path(), restarted);
  for (size_t i = 0; i < models.size(); ++i)
  {
    HeadphoneModel m;
    ASSERT_TRUE(restarted.Get(restarted.FindByFullName("UfNames " + models[i]), m)) << models[i];
    EXPECT_FLOAT_EQ(m.preamp, static_cast<float>(-1.0 - double(i))) << models[i];
  }

  auto again = Make();
  const int size = gHeadphoneModels.Size();
  const std::string selected = again->SelectedHeadphone();
  ASSERT_TRUE(vztest::MakeFolder(box / "UfNames Blocked.headphone"));
  again->WebView().ClearRecords();
  PostTagged(*again, kSaveCustomHeadphone, R"({"brand":"UfNames","model":"Blocked","preamp":0})");
  EXPECT_EQ(gHeadphoneModels.Size(), size);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("UfNames Blocked"), -1);
  EXPECT_EQ(again->SelectedHeadphone(), selected);
  // Only the answer, which names the folder in the way.
  EXPECT_EQ(again->WebView().EvaluatedScripts().size(), 1u);
  const auto told = SentWithTag(*again, kMessageAnswer);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].Text().find("UfNames Blocked.headphone"), std::string::npos) << told[0].Text();
}

// A profile saved while older files hold it (one named before, one after
// the file the save writes): the page's answer takes effect and its note
// names the file played and the others; the next instance plays the saved
// profile, and its console line says so.
TEST_F(PluginUserFiles, ASavedProfileIsPlayedOverOlderFilesOfIt)
{
  const std::string older = R"({"brand":"UfDup","model":"Dup","preamp":-7})";
  ASSERT_TRUE(vztest::WriteText(box / "UfDup Dup old.headphone", older));
  ASSERT_TRUE(vztest::WriteText(box / "UfDup Dup2.headphone", older));
  {
    auto plug = Make();
    plug->WebView().ClearRecords();
    PostTagged(*plug, kSaveCustomHeadphone, R"({"brand":"UfDup","model":"Dup","preamp":-3})");
    EXPECT_EQ(
        LastDocument(*plug, kMessageAnswer),
        (nlohmann::json{{"alert", ""},
                        {"answers", kSaveCustomHeadphone},
                        {"note", "The profile was saved in \"" + box / "UfDup Dup.headphone" +
                                     "\", which is played from now on; \"" + box / "UfDup Dup old.headphone" +
                                     "\" and \"" + box / "UfDup Dup2.headphone" +
                                     "\" also hold this profile and are left out."}}));
  }
  UserFileLines lines;
  auto next = Make();
  EXPECT_EQ(lines.Take(),
            (std::vector<std::string>{
                "Two files hold the custom headphone \"UfDup Dup\": " + box / "UfDup Dup.headphone" +
                    " is played, " + box / "UfDup Dup old.headphone" + " is left out",
                "Two files hold the custom headphone \"UfDup Dup\": " + box / "UfDup Dup.headphone" +
                    " is played, " + box / "UfDup Dup2.headphone" + " is left out",
            }));
  PostTagged(*next, kSelectHeadphone, std::to_string(gHeadphoneModels.FindByFullName("UfDup Dup")));
  EXPECT_EQ(next->SelectedHeadphone(), "UfDup Dup");
  EXPECT_DOUBLE_EQ(next->GetParam(kHeadphoneGain)->Value(), -3.0);
}

TEST_F(PluginUserFiles, IndicesOutsideTablesIgnored)
{
  auto plug = Make();
  PostTagged(*plug, kSelectHeadphone, "0");
  const std::string selected = plug->SelectedHeadphone();
  PostTagged(*plug, kSelectHeadphone, std::to_string(gHeadphoneModels.Size()));
  PostTagged(*plug, kSelectHeadphone, "99999999999");
  EXPECT_EQ(plug->SelectedHeadphone(), selected);
  PostTagged(*plug, kSelectSpeaker, "2");
  const std::string speaker = plug->SelectedSpeaker();
  PostTagged(*plug, kSelectSpeaker, "20");
  PostTagged(*plug, kSelectSpeaker, "-7");
  EXPECT_EQ(plug->SelectedSpeaker(), speaker);
}

TEST_F(PluginUserFiles, HeadphoneListPieces)
{
  auto plug = Make();
  plug->SendHeadphonesJson();
  const auto pieces = SentWithTag(*plug, kHeadphonesJsonChunk);
  const auto done = SentWithTag(*plug, kHeadphonesJson);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Text(), "DONE");
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i)
  {
    if (i + 1 < pieces.size())
      EXPECT_EQ(pieces[i].bytes.size(), 16384u);
    else
      EXPECT_LE(pieces[i].bytes.size(), 16384u);
    joined.append(pieces[i].bytes.begin(), pieces[i].bytes.end());
  }
  std::string expected;
  ASSERT_TRUE(vzdoc::DumpCompact(vzdoc::MakeHeadphoneList(gHeadphoneModels, plug->SelectedHeadphone(),
                                                          plug->PrefsCopy().defaultHeadphone),
                                 expected));
  EXPECT_EQ(joined, expected);

  const auto split = vzdoc::SplitIntoPieces(33000, 16384);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[2].second, 232u);

  // A profile added elsewhere in the process rebuilds the cache.
  HeadphoneModel extra;
  extra.brand = "UfTest";
  extra.model = "Elsewhere";
  gHeadphoneModels.AddOrReplace(extra);
  plug->WebView().ClearRecords();
  plug->SendHeadphonesJson();
  joined.clear();
  for (const auto& p : SentWithTag(*plug, kHeadphonesJsonChunk))
    joined.append(p.bytes.begin(), p.bytes.end());
  EXPECT_NE(joined.find("Elsewhere"), std::string::npos);
}

TEST_F(PluginUserFiles, OddNamesAndCuts)
{
  auto plug = Make();
  // Names no preset can have (not UTF-8, longer than the preferences hold):
  // nothing saved, selection unchanged, nothing thrown.
  for (const std::string& name : {std::string("bad\xff"), std::string(128, 'n')})
  {
    PostTagged(*plug, kSaveRoomPreset, name);
    PostTagged(*plug, kLoadRoomPreset, name);
  }
  EXPECT_EQ(plug->SelectedRoomPreset(), "");
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets")); // nothing was saved
  // Control bytes and device names are names like others, stored encoded.
  for (const std::string& name : {std::string("a\x01"), std::string("CON")})
  {
    PostTagged(*plug, kSaveRoomPreset, name);
    EXPECT_EQ(plug->SelectedRoomPreset(), name);
    EXPECT_TRUE(vztest::Exists(Preset(name)));
  }
  // A NUL inside the payload ends the text; no data at all is the empty text.
  const char withNul[] = "Room\0junk";
  plug->HandleUIMessage(kSaveRoomPreset, 0, sizeof(withNul) - 1, withNul);
  EXPECT_EQ(plug->SelectedRoomPreset(), "Room");
  // No data: the empty text clears the default room preset.
  PostTagged(*plug, kSetDefaultRoomPreset, "Room");
  ASSERT_STREQ(plug->PrefsCopy().defaultRoomPreset, "Room");
  plug->HandleUIMessage(kSetDefaultRoomPreset, 0, 0, nullptr);
  EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "");
  EXPECT_EQ(vztest::ReadText(box / "preferences.json"),
            R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":""})");
  // A tag the plug-in does not know changes nothing and sends nothing.
  const auto filesBefore = vztest::SnapshotTree(box.path());
  const std::string selected = plug->SelectedRoomPreset();
  plug->WebView().ClearRecords();
  plug->HandleUIMessage(12345, 0, 3, "abc");
  EXPECT_TRUE(plug->WebView().EvaluatedScripts().empty());
  EXPECT_EQ(vztest::SnapshotTree(box.path()), filesBefore);
  EXPECT_EQ(plug->SelectedRoomPreset(), selected);

  // A default headphone of the 127 bytes the preferences keep is stored and
  // written whole; a longer one is refused, not stored cut (a cut name names
  // no headphone), and the page is told. Full names of "UfTest " and a model.
  for (const size_t bytes : {size_t(127), size_t(128), size_t(197)})
  {
    SCOPED_TRACE(bytes);
    const std::string model(bytes - 7, 'm');
    const std::string name = "UfTest " + model;
    PostTagged(*plug, kSaveCustomHeadphone, R"({"brand":"UfTest","model":")" + model + R"(","preamp":0})");
    const std::string before = plug->PrefsCopy().defaultHeadphone;
    const std::string written = vztest::ReadText(box / "preferences.json");
    plug->WebView().ClearRecords();
    PostTagged(*plug, kSetDefaultHeadphone, name);
    const auto told = SentWithTag(*plug, kMessageAnswer);
    ASSERT_EQ(told.size(), 1u);
    const std::string alert = nlohmann::json::parse(told[0].Text())["alert"];
    if (bytes <= 127)
    {
      EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kDone);
      EXPECT_EQ(plug->PrefsCopy().defaultHeadphone, name);
      EXPECT_EQ(vztest::ReadText(box / "preferences.json"),
                R"({"dark":0,"defaultHeadphone":")" + name + R"(","defaultRoomPreset":""})");
      EXPECT_EQ(alert, "");
    }
    else
    {
      EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kUnusableName);
      EXPECT_EQ(plug->PrefsCopy().defaultHeadphone, before);
      EXPECT_EQ(vztest::ReadText(box / "preferences.json"), written);
      EXPECT_NE(alert.find("at most 127 bytes"), std::string::npos) << alert;
    }
  }
}

TEST_F(PluginUserFiles, IdleResendsCurveOnce)
{
  auto plug = Make(); // the page opened: the counter stands at 512
  plug->PumpIdle();
  EXPECT_EQ(SentWithTag(*plug, kHeadphoneResponse).size(), 1u);
  EXPECT_EQ(SentWithTag(*plug, kHeadphoneImage).size(), 1u);
  plug->WebView().ClearRecords();
  plug->PumpIdle();
  EXPECT_TRUE(SentWithTag(*plug, kHeadphoneResponse).empty());
  vztest::HostSet(*plug, kHeadphoneCorrectionAmount, 50.0);
  plug->PumpIdle();
  EXPECT_EQ(SentWithTag(*plug, kHeadphoneResponse).size(), 1u);
  // So does a band the host moves, whichever of its parameters: the curve that goes is the new one.
  for (const int offset : {kEqOnOff, kEqFreq, kEqGain, kEqQ})
  {
    SCOPED_TRACE(offset);
    vztest::HostSet(*plug, EqParamIndex(0, kEqOnOff), 1.0);
    plug->PumpIdle();
    plug->WebView().ClearRecords();
    vztest::HostSet(*plug, EqParamIndex(0, offset),
                    offset == kEqOnOff  ? 0.0
                    : offset == kEqFreq ? 60.0
                                        : 4.0);
    plug->PumpIdle();
    const auto curves = SentWithTag(*plug, kHeadphoneResponse);
    ASSERT_EQ(curves.size(), 1u);
    nlohmann::json curve;
    EXPECT_EQ(nlohmann::json::parse(curves[0].Text()), plug->MakeHeadphoneResponse(curve));
    plug->WebView().ClearRecords();
    plug->PumpIdle();
    EXPECT_TRUE(SentWithTag(*plug, kHeadphoneResponse).empty());
  }
}
