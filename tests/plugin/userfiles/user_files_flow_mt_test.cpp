// The plug-in's calling pattern over the user files, with a stand-in for the plug-in class: construction with
// a default preset whose file is wrongly typed succeeds and applies nothing; save marks the list stale and
// the idle tick delivers the new list; a current list is sent from the caller's thread; delete removes only a
// listed preset and the next list lacks it; preferences are written from a copy taken under the DSP mutex,
// with the file I/O outside it.
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "RoomPresetScanner.h"
#include "SandboxFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class StandInPlugin : public RoomPresetSink
{
public:
  explicit StandInPlugin(std::string folder) : mSettingsFolder(std::move(folder))
  {
    mPrefs = ReadPreferencesFile(mSettingsFolder);
    if (mPrefs.defaultRoomPreset[0] != '\0')
      LoadRoomPreset(mPrefs.defaultRoomPreset);
  }
  ~StandInPlugin() override { mScanner.Stop(); }

  void LoadRoomPreset(const std::string& name)
  {
    RoomPresetValues values;
    const RoomPresetLoadStatus status = LoadRoomPresetFile(mSettingsFolder, name, values);
    if (status == RoomPresetLoadStatus::kRejectedName)
      return;
    mSelectedRoomPreset = name;
    if (status == RoomPresetLoadStatus::kLoaded)
      ApplyRoomPreset(values, *this);
    if (status == RoomPresetLoadStatus::kLoaded || status == RoomPresetLoadStatus::kNotObject)
      ++mDataSetsSent;
  }

  void SaveRoomPreset(const std::string& name)
  {
    RoomPresetSettings settings;
    settings.roomSize = mRoomSize;
    settings.speakerModel = "None Flat";
    const RoomPresetSaveResult result = SaveRoomPresetFile(mSettingsFolder, name, settings);
    if (result.nameAccepted)
      mSelectedRoomPreset = result.name;
    if (!result.written)
      return;
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      mScanner.MarkStaleLocked();
    }
    RefreshRoomPresets();
  }

  void DeleteRoomPreset(const std::string& name)
  {
    DeleteRoomPresetFile(mSettingsFolder, name);
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      mScanner.MarkStaleLocked();
    }
    RefreshRoomPresets();
  }

  void RefreshRoomPresets()
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    if (mScanner.RefreshLocked(RoomPresetsFolder(mSettingsFolder)) ==
        RoomPresetScanner::Refresh::kListCurrent)
      SendRoomPresetsList();
  }

  void SetDefaultRoomPreset(const std::string& name)
  {
    if (!IsAcceptableDefaultRoomPreset(name))
      return;
    Preferences copy;
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      SetPreferencesText(mPrefs.defaultRoomPreset, name);
      copy = mPrefs;
    }
    mWroteUnlocked = mDspMutex.try_lock();
    if (mWroteUnlocked)
      mDspMutex.unlock();
    WritePreferencesFile(mSettingsFolder, copy);
  }

  // The idle tick; returns once a list went out.
  void IdleUntilListSent()
  {
    const size_t before = mListsSent.size();
    while (mListsSent.size() == before)
    {
      if (mScanner.TakeScanDone())
      {
        std::lock_guard<std::mutex> lock(mDspMutex);
        SendRoomPresetsList();
      }
      else
        std::this_thread::yield();
    }
  }

  void SendRoomPresetsList() { mListsSent.push_back(mScanner.NamesLocked()); } // under mDspMutex

  void ApplySpeakerModel(const std::string&) override { ++mApplied; }
  void ApplyListenerPosition(double) override { ++mApplied; }
  void ApplySpeakerDistance(double) override { ++mApplied; }
  void ApplyRoomSize(int v) override
  {
    ++mApplied;
    mRoomSize = v;
  }
  void ApplySimulationType(int) override { ++mApplied; }
  void ApplyAmbience(double) override { ++mApplied; }

  std::string mSettingsFolder;
  std::string mSelectedRoomPreset;
  Preferences mPrefs;
  std::mutex mDspMutex;
  RoomPresetScanner mScanner{mDspMutex};
  std::vector<std::vector<std::string>> mListsSent;
  int mApplied = 0;
  int mDataSetsSent = 0;
  int mRoomSize = 0;
  bool mWroteUnlocked = false;
};
} // namespace

TEST(UserFilesFlow, ConstructionWithAWronglyTypedDefaultPreset)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  vztest::WriteText(box / "RoomPresets/Bad.json", R"({"roomSize":2,"ambience":"50"})");
  vztest::WriteText(box / "preferences.json", R"({"dark":1,"defaultRoomPreset":"Bad"})");
  StandInPlugin plugin(box.path());
  EXPECT_EQ(plugin.mPrefs.dark, 1);
  EXPECT_EQ(plugin.mSelectedRoomPreset, "Bad");
  EXPECT_EQ(plugin.mApplied, 0);
  EXPECT_EQ(plugin.mDataSetsSent, 0);
}

TEST(UserFilesFlow, SaveListDeleteAndPreferences)
{
  vztest::SandboxFolder box;
  StandInPlugin plugin(box.path());

  plugin.RefreshRoomPresets(); // first refresh always scans
  plugin.IdleUntilListSent();
  EXPECT_TRUE(plugin.mListsSent.back().empty());
  plugin.RefreshRoomPresets(); // current: sent at once from this thread
  EXPECT_EQ(plugin.mListsSent.size(), 2u);

  plugin.mRoomSize = 2;
  plugin.SaveRoomPreset("Big/Room");
  EXPECT_EQ(plugin.mSelectedRoomPreset, "Big/Room");
  plugin.IdleUntilListSent();
  EXPECT_EQ(plugin.mListsSent.back(), std::vector<std::string>{"Big/Room"});

  plugin.mRoomSize = 0;
  plugin.LoadRoomPreset("Big/Room");
  EXPECT_EQ(plugin.mRoomSize, 2);
  EXPECT_EQ(plugin.mDataSetsSent, 1);

  plugin.SetDefaultRoomPreset("Big/Room");
  EXPECT_TRUE(plugin.mWroteUnlocked) << "the file is written with the DSP mutex free";
  EXPECT_EQ(vztest::ReadText(box / "preferences.json"),
            R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Big/Room"})");
  plugin.SetDefaultRoomPreset("bad \xFF");
  EXPECT_STREQ(plugin.mPrefs.defaultRoomPreset, "Big/Room");

  plugin.DeleteRoomPreset("Big/Room");
  plugin.IdleUntilListSent();
  EXPECT_TRUE(plugin.mListsSent.back().empty());
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/Big%2FRoom.json"));
}
