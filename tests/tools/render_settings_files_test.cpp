// The files of the settings folder the renderer reads, when one is there but cannot be read:
// - each is named in one warning with the reason (a custom headphone, preferences.json, the default room
//   preset), and the plug-in's own console line for it does not repeat it; a damaged profile is missing from
//   --list-headphones and the warning says why;
// - a preference saved by a page message keeps the user's text of a damaged preferences.json beside the new
//   file, and says so; the next run reads the new file and warns no more;
// - --room-preset of a preset whose file cannot be read is an error (exit 1), one line naming the file and
//   why, before any audio is written: the output and the settings folder stay byte for byte;
// - --headphone of a custom profile whose file cannot be read says so (exit 1), not "unknown headphone";
// - a room preset's speaker is matched as --speaker matches (any letter case); one that is not here, through
//   --room-preset (the preset's name in any letter case too, the warning naming it by its own), a page
//   message 11 or the default preset, leaves the speaker as it was and is named in one warning saying which
//   speaker that is;
// - --state-in of a state without "params" that names a headphone not here (no such profile, or a custom
//   profile whose file cannot be read) is the same error (exit 1), one line naming the headphone and why,
//   before anything is written: the output and the settings folder stay byte for byte (also for a name of a
//   megabyte, cut in the line); with --headphone, which replaces that headphone, the render plays; a state
//   of more than 16 MiB is refused by its count, before its text is read;
// - a default headphone of the preferences that is not here (a typo, a custom profile deleted or whose file
//   cannot be read) is named in one warning after the warnings of the files read before it, and no headphone
//   profile plays; "None Flat" and a headphone that is here say nothing;
// - a custom headphone file of more than ten filters is named in one warning, and its first ten play; two
//   files that hold one profile are named in one warning, which says which one is played;
// - a page message whose save cannot finish on a full disk (a small disk of the test's own) changes nothing
//   in the settings folder and says why: a custom headphone written in place keeps its old bytes, and a
//   settings folder or RoomPresets made for the save is removed again.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "IPluginBase.h"
#include "ParamIndex.h"
#include "RenderCliFixture.h"
#include "SmallDisk.h"
#include "UserFileNames.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class RenderSettingsFiles : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    WriteAudio("in.wav", Clip(48000, 2, 480, vzrender::SampleFormat::kPcm16, 0.5));
    fs::create_directories(Settings("RoomPresets"));
  }
  std::string Settings(const std::string& rel = "") const
  {
    return Path("settings") + (rel.empty() ? "" : "/" + rel);
  }
  // Every file and folder below the scratch folder (or `root`), with the
  // files' bytes.
  std::map<std::string, std::string> Tree(const std::string& root = std::string()) const
  {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root.empty() ? mDir : root))
      tree[e.path().string()] =
          e.is_directory() ? std::string("folder") : "file " + ReadFile(e.path().string());
    return tree;
  }
};

const std::string kDamagedProfile = "{\n    \"model\": \"Junk\",\n    \"preamp\": -3\n"; // no closing brace
const std::string kDamagedPrefs = R"({"dark":2,"defaultHeadphone":"None Flat",})";       // one trailing comma
} // namespace

TEST_F(RenderSettingsFiles, EachFileThatCannotBeReadIsNamedOnce)
{
  WriteFile(Settings("Custom Junk.headphone"), kDamagedProfile);
  WriteFile(Settings("RoomPresets/Broken.json"), R"({"ambience": 30, "roomSize": "2"})");
  WriteFile(Settings("preferences.json"), R"({"dark":2,"defaultRoomPreset":"Broken"})");
  const std::string headphoneWarning =
      "vz2-render: warning: cannot read the custom headphone file '" + Settings("Custom Junk.headphone") +
      "': not JSON: syntax error at line 4, column 1; its profile is left out\n";
  ASSERT_EQ(Run({"--tail", "0", Path("in.wav"), Path("out.wav")}), 0) << mErr.str();
  EXPECT_EQ(mErr.str(), headphoneWarning +
                            "vz2-render: warning: cannot read the default room preset 'Broken' "
                            "from its file '" +
                            Settings("RoomPresets/Broken.json") +
                            "': \"roomSize\" is not a number; the room starts without it\n"
                            "Loading Room Preset: Broken\n");

  // The list lacks the profile, and the warning says why.
  ASSERT_EQ(Run({"--list-headphones"}), 0);
  EXPECT_EQ(mOut.str().find("Junk"), std::string::npos);
  EXPECT_EQ(mErr.str().find(headphoneWarning), 0u) << mErr.str();

  // Damaged preferences: the defaults, named; a preference the page saves
  // keeps the user's text beside the new file.
  WriteFile(Settings("preferences.json"), kDamagedPrefs);
  ASSERT_EQ(Run({"--tail", "0", "--page-message", "999:{\"dark\":\"1\"}", Path("in.wav"), Path("out.wav")}),
            0);
  EXPECT_EQ(mErr.str(),
            headphoneWarning + "vz2-render: warning: cannot read the preferences file '" +
                Settings("preferences.json") +
                "': not JSON: syntax error at line 1, column 42; the plug-in starts with the default "
                "preferences\n"
                "Kept the text of " +
                Settings("preferences.json") + ", which could not be read, as " +
                Settings("preferences.json.unreadable") + "\n");
  EXPECT_EQ(ReadFile(Settings("preferences.json")),
            R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})");
  EXPECT_EQ(ReadFile(Settings("preferences.json.unreadable")), kDamagedPrefs);

  // Under --quiet the warnings stay; the next run reads the new file.
  ASSERT_EQ(Run({"--quiet", "--tail", "0", Path("in.wav"), Path("out.wav")}), 0);
  EXPECT_EQ(mErr.str(), headphoneWarning);
}

TEST_F(RenderSettingsFiles, ARoomPresetThatCannotBeReadIsAnError)
{
  const struct
  {
    const char* what;
    const char* text; // null: a folder
    const char* reason;
  } cases[] = {
      {"the closing brace missing", "{\n    \"ambience\": 50.0,\n    \"roomSize\": 2\n",
       "not JSON: syntax error at line 4, column 1"},
      {"a value of the wrong type", R"({"roomSize": 2, "ambience": "50"})", "\"ambience\" is not a number"},
      {"no object", "[2]", "it is not a JSON object"},
      {"empty", "", "it is empty"},
      {"a folder", nullptr, "it is a folder"},
  };
  WriteFile(Path("out.wav"), "the user's earlier file");
  for (const bool quiet : {false, true})
    for (const auto& c : cases)
    {
      SCOPED_TRACE(std::string(c.what) + (quiet ? ", --quiet" : ""));
      const std::string preset = Settings("RoomPresets/Big.json");
      fs::remove_all(preset);
      if (c.text)
        WriteFile(preset, c.text);
      else
        fs::create_directory(preset);
      const auto before = Tree();
      std::vector<std::string> args = {"--room-preset", "Big",          "--tail", "0",
                                       Path("in.wav"),  Path("out.wav")};
      if (quiet)
        args.insert(args.begin(), "--quiet");
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(mErr.str(), "vz2-render: error: cannot read the room preset 'Big' from its file '" + preset +
                                "': " + c.reason + "\n");
      EXPECT_EQ(mOut.str(), "");
      EXPECT_TRUE(Tree() == before) << "the output and the settings folder as they were";
    }

  // A preset that does not exist stays a usage error; one that reads renders.
  EXPECT_EQ(Run({"--room-preset", "Nope", "--tail", "0", Path("in.wav"), Path("out.wav")}), 2);
  fs::remove_all(Settings("RoomPresets/Big.json"));
  WriteFile(Settings("RoomPresets/Big.json"), R"({"roomSize": 2})");
  EXPECT_EQ(Run({"--quiet", "--room-preset", "Big", "--tail", "0", Path("in.wav"), Path("out.wav")}), 0)
      << mErr.str();
}

// A room preset's speaker is matched as --speaker matches: exactly, else in
// any letter case. One that is not here (a typo) leaves the speaker as it
// was, through --room-preset, a page message 11 or the default preset of the
// preferences, and one warning, also under --quiet, names it and what plays.
TEST_F(RenderSettingsFiles, ARoomPresetsSpeakerIsMatchedAsSpeakerIsOrNamed)
{
  const std::string notHere = "names the speaker 'Yamaha NS1O', which is not here (see --list-speakers); ";
  const struct
  {
    const char* what;
    std::string speakerModel;      // of the preset "P"
    std::vector<std::string> args; // how it is loaded
    std::string warnings;
    const char* played; // the state's speaker, null for none
  } cases[] = {
      {"--room-preset, in another letter case", "yamaha ns10", {"--room-preset", "P"}, "", "Yamaha NS10"},
      {"--room-preset, a typo",
       "Yamaha NS1O",
       {"--room-preset", "P"},
       "vz2-render: warning: the room preset 'P' " + notHere + "the speaker was left as it was: none\n",
       nullptr},
      {"--room-preset, the preset's name in another letter case, a typo",
       "Yamaha NS1O",
       {"--room-preset", "p"},
       "vz2-render: warning: the room preset 'P' " + notHere + "the speaker was left as it was: none\n",
       nullptr},
      {"--room-preset, a typo, then --speaker",
       "Yamaha NS1O",
       {"--room-preset", "P", "--speaker", "Adam A7X"},
       "vz2-render: warning: the room preset 'P' " + notHere + "the speaker was left as it was: none\n",
       "Adam A7X"},
      {"a page message after --speaker, a typo",
       "Yamaha NS1O",
       {"--speaker", "genelec 8030c", "--page-message", "11:P"},
       "vz2-render: warning: --page-message 11:P loaded a room preset that " + notHere +
           "the speaker was left as it was: 'Genelec 8030C'\n",
       "Genelec 8030C"},
      {"a page message, in another letter case",
       "GENELEC 8030C",
       {"--page-message", "11:P"},
       "",
       "Genelec 8030C"},
      {"the default preset, a typo",
       "Yamaha NS1O",
       {},
       "vz2-render: warning: the default room preset 'P' of the preferences " + notHere +
           "the plug-in starts with its other settings and no speaker\n",
       nullptr},
      {"the default preset, in another letter case", "yamaha NS10", {}, "", "Yamaha NS10"},
      {"no speaker, as a save writes it when none was chosen", "", {"--room-preset", "P"}, "", nullptr},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    fs::remove_all(Settings());
    fs::create_directories(Settings("RoomPresets"));
    WriteFile(Settings("RoomPresets/P.json"),
              nlohmann::json({{"ambience", 20.0}, {"speakerModel", c.speakerModel}}).dump());
    if (c.args.empty())
      WriteFile(Settings("preferences.json"), R"({"dark":0,"defaultRoomPreset":"P"})");
    std::vector<std::string> args = {"--quiet", "--tail", "0", "--state-out", Path("run.state")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), c.warnings);
    const nlohmann::json state = StateDocument(Path("run.state"));
    EXPECT_EQ(state.value("speakers", std::string()), c.played ? c.played : "");
    EXPECT_EQ(state["params"][kRoomAmbience]["value"], 20.0) << "the preset's other settings are loaded";
  }
}

TEST_F(RenderSettingsFiles, AHeadphoneWhoseFileCannotBeReadSaysSo)
{
  std::string stem;
  ASSERT_TRUE(EncodeFileStem("Mix A/B", stem)); // "Mix A%2FB"
  const struct
  {
    std::string file;
    std::string asked;
  } cases[] = {
      {"Custom Junk.headphone", "Custom Junk"},
      {"Custom Junk.headphone", "custom JUNK"},
      {stem + ".headphone", "Mix A/B"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.asked);
    fs::remove_all(Settings());
    fs::create_directories(Settings());
    WriteFile(Settings(c.file), kDamagedProfile);
    EXPECT_EQ(Run({"--quiet", "--headphone", c.asked, "--tail", "0", Path("in.wav"), Path("out.wav")}), 1);
    EXPECT_EQ(mErr.str(), "vz2-render: warning: cannot read the custom headphone file '" + Settings(c.file) +
                              "': not JSON: syntax error at line 4, column 1; its profile is left out\n"
                              "vz2-render: error: cannot read the custom headphone '" +
                              c.asked + "' from its file '" + Settings(c.file) +
                              "': not JSON: syntax error at line 4, column 1\n");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
  // A name no file would carry is still unknown, with the closest names.
  EXPECT_EQ(
      Run({"--quiet", "--headphone", "Custom Junkyard", "--tail", "0", Path("in.wav"), Path("out.wav")}), 2);
  EXPECT_NE(mErr.str().find("vz2-render: error: unknown headphone 'Custom Junkyard'; closest: "),
            std::string::npos)
      << mErr.str();
}

// A default headphone of the preferences that is not here (a typo, a custom
// profile deleted, or one whose file cannot be read) is named in one warning,
// after those of the files read before it, also under --quiet, and the render
// plays no headphone profile; "None Flat" and a headphone that is here say
// nothing.
TEST_F(RenderSettingsFiles, ADefaultHeadphoneThatIsNotHereIsNamed)
{
  const auto notHere = [](const std::string& name)
  {
    return "vz2-render: warning: the default headphone '" + name +
           "' of the preferences is not here (see --list-headphones); the plug-in starts with no headphone "
           "profile\n";
  };
  const struct
  {
    const char* what;
    std::string prefs;
    std::string profileFile, profile; // a custom headphone file and its text, if any
    std::string warnings;
    std::string played; // the state's headphone
  } cases[] = {
      {"a typo", R"({"dark":0,"defaultHeadphone":"Sennheiser HD 6OO"})", "", "", notHere("Sennheiser HD 6OO"),
       "None Flat"},
      {"a custom profile deleted", R"({"dark":0,"defaultHeadphone":"Custom Deleted Cans"})", "", "",
       notHere("Custom Deleted Cans"), "None Flat"},
      {"a custom profile whose file cannot be read, beside a default room preset that is gone",
       R"({"dark":0,"defaultHeadphone":"Custom Junk","defaultRoomPreset":"Vanished"})",
       "Custom Junk.headphone", kDamagedProfile,
       "vz2-render: warning: cannot read the custom headphone file '" + Settings("Custom Junk.headphone") +
           "': not JSON: syntax error at line 4, column 1; its profile is left out\n"
           "vz2-render: warning: the default room preset 'Vanished' of the preferences is not in '" +
           Settings("RoomPresets") + "'; the room keeps its settings\n" + notHere("Custom Junk"),
       "None Flat"},
      {"\"None Flat\"", R"({"dark":0,"defaultHeadphone":"None Flat"})", "", "", "", "None Flat"},
      {"a custom profile that is here", R"({"dark":0,"defaultHeadphone":"Custom Here Cans"})",
       "Custom Here Cans.headphone", R"({"model":"Here Cans","preamp":-1})", "", "Custom Here Cans"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    fs::remove_all(Settings());
    fs::create_directories(Settings("RoomPresets"));
    WriteFile(Settings("preferences.json"), c.prefs);
    if (!c.profileFile.empty())
      WriteFile(Settings(c.profileFile), c.profile);
    ASSERT_EQ(
        Run({"--quiet", "--tail", "0", "--state-out", Path("run.state"), Path("in.wav"), Path("out.wav")}),
        0);
    EXPECT_EQ(mErr.str(), c.warnings);
    EXPECT_EQ(StateDocument(Path("run.state"))["headphones"], c.played);
  }
}

// A state without "params" plays the headphone it names; one that is not
// here would play the bands the plug-in had while the summary named it, so
// it is refused before the render, as --headphone of that name is.
TEST_F(RenderSettingsFiles, AStateNamingAHeadphoneNotHereIsAnError)
{
  const std::string state = Path("bare.state");
  // The state's text around the name: a state of `bytes` bytes names one
  // of `bytes` - 36.
  const auto nameFor = [](size_t bytes) { return std::string(bytes - 36, 'A'); };
  constexpr size_t kMaxState = iplug::IPluginBase::kMaxStateChunkBytes;
  const struct
  {
    const char* what;
    std::string headphone;
    bool damagedFile;         // its custom headphone file is there, damaged
    std::string starts, ends; // the error line
  } cases[] = {
      {"no profile of that name", "Custom Studio Cans", false,
       "vz2-render: error: the state file '" + state +
           "' has no \"params\" and names the headphone 'Custom Studio Cans', which is not here; closest: ",
       " (see --list-headphones)\n"},
      {"a custom profile whose file cannot be read", "Custom Junk", true,
       "vz2-render: error: cannot read the custom headphone 'Custom Junk' from its file '" +
           Settings("Custom Junk.headphone") + "': not JSON: syntax error at line 4, column 1\n",
       ""},
      // Longer than any headphone's name: cut in the line, and not compared
      // whole with every name.
      {"a name of a megabyte", nameFor(1 << 20), false,
       "vz2-render: error: the state file '" + state + "' has no \"params\" and names the headphone '" +
           std::string(200, 'A') + "...', which is not here; closest: ",
       " (see --list-headphones)\n"},
      // The largest state a host hands over and one byte: refused before its
      // text is read.
      {"a state of 16 MiB and a byte", nameFor(kMaxState + 1), false,
       "vz2-render: error: the state file '" + state +
           "' gives its state as 16777217 bytes long; a state of more than 16 MiB (16777216 bytes) is not "
           "read\n",
       ""},
  };
  WriteFile(Path("out.wav"), "the user's earlier file");
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    fs::remove_all(Settings());
    fs::create_directories(Settings("RoomPresets"));
    if (c.damagedFile)
      WriteFile(Settings("Custom Junk.headphone"), kDamagedProfile);
    WriteStateFile(state, R"({"headphones":")" + c.headphone + R"(","headphonesImg":""})");
    const auto before = Tree();
    EXPECT_EQ(Run({"--tail", "0", "--state-in", state, "--state-out", Path("again.state"), Path("in.wav"),
                   Path("out.wav")}),
              1);
    const std::string err = mErr.str();
    // The damaged file's warning first, as in every run; then the one error.
    const size_t at = err.find("vz2-render: error: ");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at);
    EXPECT_EQ(line.compare(0, c.starts.size(), c.starts), 0) << line;
    EXPECT_TRUE(line.size() >= c.ends.size() &&
                line.compare(line.size() - c.ends.size(), c.ends.size(), c.ends) == 0)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(at == 0, !c.damagedFile) << err;
    EXPECT_EQ(mOut.str(), "");
    EXPECT_TRUE(Tree() == before) << "the output and the settings folder as they were";
  }
  // --headphone replaces the headphone the state names: the render plays it.
  fs::remove_all(Settings());
  fs::create_directories(Settings("RoomPresets"));
  WriteStateFile(state, R"({"headphones":"Custom Studio Cans","headphonesImg":""})");
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--state-in", state, "--headphone", "Sennheiser HD 600",
                 "--state-out", Path("again.state"), Path("in.wav"), Path("out.wav")}),
            0)
      << mErr.str();
  EXPECT_EQ(mErr.str(), "");
  EXPECT_EQ(StateDocument(Path("again.state"))["headphones"], "Sennheiser HD 600");
}

// A file read but not played whole is named in one warning on stderr, also
// under --quiet, and the plug-in's own console line for it is not repeated:
// a profile of eleven filters (its first ten play, and it can be chosen),
// and two files that hold one profile (of two named for neither, the last in
// name order plays).
TEST_F(RenderSettingsFiles, AProfilePlayedInPartOrLeftOutIsNamed)
{
  std::string eleven = R"({"model":"Eleven","preamp":-1,"filters":[)";
  for (int i = 1; i <= 11; ++i)
    eleven += (i > 1 ? "," : "") + std::string(R"({"enabled":true,"type":1,"freq":)") +
              std::to_string(100 * i) + R"(,"gain":-2,"q":1})";
  WriteFile(Settings("Custom Eleven.headphone"), eleven + "]}");
  WriteFile(Settings("one.headphone"), R"({"brand":"Mine","model":"Same","preamp":-1})");
  WriteFile(Settings("two.headphone"), R"({"brand":"Mine","model":"Same","preamp":-2})");
  // The warnings come in the byte order of the files' names.
  const std::string warnings = "vz2-render: warning: the custom headphone file '" +
                               Settings("Custom Eleven.headphone") +
                               "' is played in part: it holds 11 filters; only the first ten are played\n"
                               "vz2-render: warning: the custom headphone files '" +
                               Settings("one.headphone") + "' and '" + Settings("two.headphone") +
                               "' both hold the profile 'Mine Same'; '" + Settings("two.headphone") +
                               "' is played, '" + Settings("one.headphone") + "' is left out\n";
  ASSERT_EQ(Run({"--tail", "0", Path("in.wav"), Path("out.wav")}), 0);
  EXPECT_EQ(mErr.str(), warnings);
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--headphone", "Custom Eleven", "--state-out", Path("run.state"),
                 Path("in.wav"), Path("out.wav")}),
            0);
  EXPECT_EQ(mErr.str(), warnings);
  const nlohmann::json state = StateDocument(Path("run.state"));
  EXPECT_EQ(state["headphones"], "Custom Eleven");
  EXPECT_EQ(ParamValue(state, "Eq On/Off 9"), 1.0) << "the tenth filter plays";
  EXPECT_EQ(ParamValue(state, "Eq Freq 9"), 1000.0);
  ASSERT_EQ(Run({"--list-headphones"}), 0);
  EXPECT_EQ(mOut.str().find("Mine Same"), mOut.str().rfind("Mine Same")) << "listed once";
}

// A page message whose save finds the disk full has no effect and says why;
// the settings folder stays byte for byte as it was.
TEST_F(RenderSettingsFiles, ASaveThatCannotFinishChangesNothing)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "only the superuser mounts a disk";
  const std::string disk = Path("disk");
  const std::string settings = disk + "/settings";
  const std::string profile =
      nlohmann::json{{"model", "Big"}, {"preamp", -3}, {"notes", std::string(6000, 'n')}}.dump();
  const struct
  {
    const char* what;
    std::function<void()> make;
    std::string message;
    std::string says;
  } cases[] = {
      {"a custom headphone with a second name",
       [&]
       {
         fs::create_directory(settings);
         WriteFile(settings + "/Custom Big.headphone", "{\n    \"model\": \"Big\",\n    \"preamp\": -1\n}");
         fs::create_hard_link(settings + "/Custom Big.headphone", disk + "/kept.headphone");
       },
       "9:" + profile, "the profile could not be saved in '" + settings + "': No space left on device"},
      {"preferences, the settings folder missing", [] {}, "999:{\"dark\":\"1\"}",
       "the preferences could not be saved in '" + settings + "': No space left on device"},
      {"a room preset, RoomPresets missing", [&] { fs::create_directory(settings); }, "10:Studio",
       "the room preset could not be saved in '" + settings + "/RoomPresets': No space left on device"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    fs::create_directory(disk);
    vztest::SmallDisk small(64 * 1024, disk);
    ASSERT_TRUE(small.Mounted());
    c.make();
    ASSERT_TRUE(small.Fill());
    const auto before = Tree(disk);
    mOut.str("");
    mErr.str("");
    EXPECT_EQ(vzrender::RunRenderer({"--settings-folder", settings, "--quiet", "--tail", "0",
                                     "--page-message", c.message, Path("in.wav"), Path("out.wav")},
                                    mOut, mErr),
              0);
    const std::string shown = c.message.size() > 200 ? c.message.substr(0, 200) + "..." : c.message;
    EXPECT_EQ(mErr.str(),
              "vz2-render: warning: --page-message " + shown + " had no effect: " + c.says + "\n");
    EXPECT_TRUE(Tree(disk) == before) << "the settings folder as it was";
  }
}
