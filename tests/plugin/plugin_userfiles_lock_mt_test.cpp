// The plug-in writes preferences.json with its DSP mutex free: at the moment the new file is renamed into
// place, another thread can take the mutex, for each page message that writes the preferences (tags 14, 15
// and 999), and each of them does write the file.
// vz-platform: posix (the probe replaces the C library's rename(); Windows moves files with MoveFileExW)
// vz-label: threaded (a probe thread tries the DSP mutex; the plug-in runs its worker threads here)
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "SaveProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>

namespace
{
// The mutex the probe tries while a test runs; null otherwise.
std::atomic<std::mutex*> gProbedMutex{nullptr};
std::atomic<int> gPrefsRenames{0};
std::atomic<int> gPrefsRenamesWithMutexFree{0};
} // namespace

// This program's rename(): a definition in the program comes before the C
// library's, so the user-file code calls this one. It renames as the C library
// does; when a test has named a mutex and the target is a preferences file, it
// first notes whether that mutex is free at the moment of the write.
extern "C" int rename(const char* from, const char* to)
{
  if (std::mutex* mutex = gProbedMutex.load())
    if (vztest::NamesFile(to, "preferences.json"))
    {
      ++gPrefsRenames;
      if (vztest::FreeForOthers(*mutex))
        ++gPrefsRenamesWithMutexFree;
    }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

TEST(PluginUserFilesLock, PreferencesWrittenWithDspMutexFree)
{
  auto plug = vztest::MakePlugin();
  vztest::OpenPage(*plug);
  const std::string prefsPath = vztest::DefaultSettingsFolder() + "/preferences.json";
  // The default room preset is one there is.
  vztest::MakeFolder(vztest::DefaultSettingsFolder() + "/RoomPresets");
  ASSERT_TRUE(vztest::WriteText(vztest::DefaultSettingsFolder() + "/RoomPresets/Studio A.json", "{}"));
  struct Case
  {
    int tag;
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {kSetDefaultRoomPreset, "Studio A",
       R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Studio A"})"},
      {kSetDefaultHeadphone, "None Flat",
       R"({"dark":0,"defaultHeadphone":"None Flat","defaultRoomPreset":"Studio A"})"},
      {kUpdatePreferences, R"({"dark":"1"})",
       R"({"dark":1,"defaultHeadphone":"None Flat","defaultRoomPreset":"Studio A"})"},
  };
  gProbedMutex = &plug->DspMutex();
  for (const Case& c : cases)
  {
    gPrefsRenames = 0;
    gPrefsRenamesWithMutexFree = 0;
    vztest::PostTagged(*plug, c.tag, c.text);
    EXPECT_EQ(gPrefsRenames.load(), 1) << "tag " << c.tag;
    EXPECT_EQ(gPrefsRenamesWithMutexFree.load(), 1) << "tag " << c.tag;
    EXPECT_EQ(vztest::ReadText(prefsPath), c.written) << "tag " << c.tag;
  }
  gProbedMutex = nullptr;
}
