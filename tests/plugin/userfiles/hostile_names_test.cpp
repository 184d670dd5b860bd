// Hostile names through every entry point that joins a name to a path (save, load and delete of a room
// preset, writing a custom headphone file, the preferences texts): nothing outside the settings folder
// changes, another preset is not deleted, and every file made inside is a safe stem in its expected place.
#include "CustomHeadphoneFiles.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SandboxFolder.h"
#include "UserFileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

TEST(HostileNames, NothingOutsideTheSettingsFolderChanges)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "outside"));
  vztest::WriteText(box / "outside/victim.json", "victim preset");
  vztest::WriteText(box / "outside/victim.headphone", "victim profile");
  vztest::WriteText(box / "outside/x.json", "x");
  vztest::WriteText(box / "x.json", "x at the top");
  ASSERT_TRUE(vztest::MakeFolder(box / "home"));
  const std::string settings = box / "home/VirizuZividiz2";
  ASSERT_TRUE(vztest::MakeFolder(settings));
  ASSERT_TRUE(vztest::MakeFolder(settings + "/RoomPresets"));
  vztest::WriteText(settings + "/RoomPresets/keep.json", R"({"roomSize":1})");
  vztest::WriteText(box / "home/x.json", "x beside the settings");

  struct stat passwdBefore
  {
  };
  const bool havePasswd = stat("/etc/passwd", &passwdBefore) == 0;
  const auto outsideBefore = vztest::SnapshotTree(box.path(), "home/VirizuZividiz2");

  const std::vector<std::string> hostile = {
      "../x",
      "..\\x",
      "/etc/passwd",
      "a\0b"s,
      "CON",
      "a:b",
      std::string(300, 'n'),
      "\xDC"
      "bung",
      "..",
      ".",
      "",
      "../../x",
      "../../outside/victim",
      "..\\..\\outside\\victim",
      box / "outside/victim",
      "RoomPresets/../../x",
      "keep/../../x",
      "nul.json",
      "line\nbreak",
      "\x1b[31mred",
  };

  for (const std::string& name : hostile)
  {
    SCOPED_TRACE(testing::PrintToString(name));
    RoomPresetSettings preset;
    preset.speakerModel = "None Flat";
    const RoomPresetSaveResult saved = SaveRoomPresetFile(settings, name, preset);
    if (saved.nameAccepted)
    {
      EXPECT_EQ(saved.name, name.empty() ? "Untitled" : name) << "saved under its own name";
    }

    RoomPresetValues values;
    LoadRoomPresetFile(settings, name, values);
    // Deleting removes at most the name's own file (the one just saved).
    DeleteRoomPresetFile(settings, name);

    const nlohmann::json profile = {{"model", name.find('\xDC') == std::string::npos ? name : "x"},
                                    {"preamp", 0}};
    if (IsValidUtf8(name))
      WriteCustomHeadphoneFile(settings, profile);

    Preferences prefs;
    SetPreferencesText(prefs.defaultRoomPreset, name);
    SetPreferencesText(prefs.defaultHeadphone, name);
    WritePreferencesFile(settings, prefs);
  }

  EXPECT_EQ(vztest::SnapshotTree(box.path(), "home/VirizuZividiz2"), outsideBefore);
  EXPECT_TRUE(vztest::Exists(settings + "/RoomPresets/keep.json"));
  if (havePasswd)
  {
    struct stat passwdAfter
    {
    };
    ASSERT_EQ(stat("/etc/passwd", &passwdAfter), 0);
    EXPECT_EQ(passwdAfter.st_size, passwdBefore.st_size);
    EXPECT_EQ(passwdAfter.st_mtime, passwdBefore.st_mtime);
  }

  // Inside: only preferences.json, RoomPresets/<safe stem>.json and
  // <safe stem>.headphone, no temporary files.
  for (const auto& [rel, what] : vztest::SnapshotTree(settings))
  {
    SCOPED_TRACE(rel);
    if (rel == "preferences.json" || rel == "RoomPresets")
      continue;
    std::string name;
    if (rel.rfind("RoomPresets/", 0) == 0)
    {
      EXPECT_TRUE(RoomPresetNameFromEntry(rel.substr(12), name));
      EXPECT_TRUE(IsSafeFileStem(rel.substr(12, rel.size() - 12 - 5)));
      EXPECT_EQ(what.rfind("file", 0), 0u);
    }
    else
    {
      ASSERT_TRUE(IsCustomHeadphoneFileName(rel));
      EXPECT_TRUE(IsSafeFileStem(rel.substr(0, rel.size() - 10)));
      EXPECT_TRUE(DecodeFileStem(rel.substr(0, rel.size() - 10), name));
    }
  }
}
