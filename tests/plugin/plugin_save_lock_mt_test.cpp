// Two instances of the plug-in in one host, on one settings folder, whose page messages change the
// preferences at the same moment (one held at the rename that puts preferences.json in place while the
// other's message comes on another thread, as a host with an editor per thread delivers it) keep each
// other's changes: the second waits for the folder's lock. Each instance takes that lock with its DSP
// mutex free. A save that cannot take the lock changes nothing, and the page is told why; so is a save
// whose lock another process holds for longer than the bound of its wait (every kind of save).
// vz-platform: posix (the linker routes rename() and flock() through this test)
// vz-label: threaded (two instances' messages on two threads; the plug-in runs its worker threads here)
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "PreferencesFile.h"
#include "SaveProbes.h"
#include "SettingsFolderLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <thread>

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_flock(int fd, int operation);

namespace
{
// The locks that wait; its mutex guards the rest of this test's state too.
vztest::LockWaits gWaits;
std::mutex& gMutex = gWaits.mutex;
int gRefusedWith = 0;                       // every lock refused with this errno (0: none)
std::vector<std::mutex*> gDspMutexes;       // the instances' DSP mutexes, tried at each lock
int gLocks = 0;                             // locks asked for
int gLocksWithDspMutexesFree = 0;           // of them, asked with every DSP mutex free for others
std::function<void()> gAtPreferencesRename; // run at the next rename of a preferences.json
} // namespace

extern "C" int __wrap_flock(int fd, int operation)
{
  std::vector<std::mutex*> mutexes;
  int refused = 0;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    mutexes = gDspMutexes;
    refused = gRefusedWith;
  }
  bool allFree = true;
  for (std::mutex* mutex : mutexes)
    allFree = vztest::FreeForOthers(*mutex) && allFree;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    ++gLocks;
    gLocksWithDspMutexesFree += allFree ? 1 : 0;
  }
  if (refused != 0)
  {
    errno = refused;
    return -1;
  }
  return vztest::CountedFlock(__real_flock, fd, operation, gWaits);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
  std::function<void()> atRename;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    if (gAtPreferencesRename && vztest::NamesFile(to, "preferences.json"))
      atRename = std::move(gAtPreferencesRename);
  }
  if (atRename)
    atRename();
  return __real_rename(from, to);
}

namespace
{
class PluginSaveLock : public ::testing::Test
{
protected:
  void SetUp() override { iplug::SetPluginDataFolderOverride(box.path()); }
  void TearDown() override
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gDspMutexes.clear();
    gRefusedWith = 0;
    gAtPreferencesRename = nullptr;
    SetSettingsLockWait(kSettingsLockWait);
    iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
  }
  std::unique_ptr<VirizuZividiz2> Make()
  {
    auto plug = vztest::MakePlugin();
    vztest::OpenPage(*plug);
    return plug;
  }
  vztest::SandboxFolder box;
};
} // namespace

TEST_F(PluginSaveLock, TwoInstancesChangingThePreferencesAtOnceKeepBothChanges)
{
  auto first = Make();
  std::thread secondHost;
  std::atomic<bool> secondDone{false};
  VirizuZividiz2::PageMessageResult secondResult = VirizuZividiz2::PageMessageResult::kFailed;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gDspMutexes = {&first->DspMutex()};
    gLocks = gLocksWithDspMutexesFree = 0;
    gAtPreferencesRename = [&]
    {
      // The second instance lives on a thread of its own, its editor's.
      secondHost = std::thread(
          [&]
          {
            auto second = Make();
            {
              std::lock_guard<std::mutex> guard(gMutex);
              gDspMutexes.push_back(&second->DspMutex());
            }
            vztest::PostTagged(*second, kSetDefaultHeadphone, "Sennheiser HD 600");
            secondResult = second->LastPageMessageOutcome().result;
            {
              std::lock_guard<std::mutex> done(gMutex);
              gDspMutexes.pop_back();
              secondDone = true;
            }
            gWaits.changed.notify_all();
          });
      std::unique_lock<std::mutex> wait(gMutex);
      gWaits.changed.wait(wait, [&] { return gWaits.waiting > 0 || secondDone; });
      EXPECT_FALSE(secondDone) << "the second instance's message waits for the first's save";
    };
  }
  vztest::PostTagged(*first, kUpdatePreferences, R"({"dark":"2"})");
  ASSERT_TRUE(secondHost.joinable());
  secondHost.join();
  EXPECT_EQ(first->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kDone);
  EXPECT_EQ(secondResult, VirizuZividiz2::PageMessageResult::kDone);
  const Preferences stored = ReadPreferencesFile(box.path());
  EXPECT_EQ(stored.dark, 2);
  EXPECT_STREQ(stored.defaultHeadphone, "Sennheiser HD 600");
  std::lock_guard<std::mutex> guard(gMutex);
  EXPECT_EQ(gLocks - gWaits.refusedTries, 2) << "one lock taken for each instance's save";
  EXPECT_EQ(gLocksWithDspMutexesFree, gLocks) << "every lock taken with the DSP mutexes free";
}

TEST_F(PluginSaveLock, ASaveThatCannotTakeTheLockTellsThePageWhy)
{
  const std::string text = R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})";
  ASSERT_TRUE(vztest::WriteText(box / "preferences.json", text));
  auto plug = Make();
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gRefusedWith = ENOLCK;
  }
  const std::string why =
      "the settings folder could not be locked against other saves at the same moment (\"" + box.path() +
      "\": No locks available)";
  vztest::PostTagged(*plug, kUpdatePreferences, R"({"dark":"2"})");
  EXPECT_EQ(VirizuZividiz2::PageAlertText(kUpdatePreferences, R"({"dark":"2"})",
                                          plug->LastPageMessageOutcome(), box.path()),
            "The colour mode could not be saved in the preferences: " + why + ".");
  vztest::PostTagged(*plug, kSaveRoomPreset, "Studio");
  EXPECT_EQ(
      VirizuZividiz2::PageAlertText(kSaveRoomPreset, "Studio", plug->LastPageMessageOutcome(), box.path()),
      "The preset \"Studio\" could not be saved: " + why + ".");
  EXPECT_EQ(vztest::ReadText(box / "preferences.json"), text);
  EXPECT_FALSE(vztest::Exists(box / "RoomPresets/Studio.json"));
}

TEST_F(PluginSaveLock, ASaveWhoseLockAnotherHoldsPastTheBoundTellsThePageSo)
{
  const std::string preferences = R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})";
  ASSERT_TRUE(vztest::WriteText(box / "preferences.json", preferences));
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  ASSERT_TRUE(vztest::WriteText(box / "RoomPresets/Studio.json", R"({"ambience": 5})"));
  auto plug = Make();
  const auto before = vztest::SnapshotTree(box.path());
  SetSettingsLockWait(std::chrono::milliseconds(20));
  auto other = std::make_unique<vztest::HeldByAnother>(box.path(), __real_flock, gWaits);
  ASSERT_TRUE(other->Held());
  const std::string why =
      "the settings folder is locked by another save, which has not finished in 20 ms (\"" + box.path() +
      "\")";
  struct Case
  {
    int tag;
    std::string text;
    std::string alert;
  };
  const Case cases[] = {
      {kUpdatePreferences, R"({"dark":"2"})", "The colour mode could not be saved in the preferences: "},
      {kSetDefaultHeadphone, "Sennheiser HD 600",
       "The default headphone could not be saved in the preferences: "},
      {kSaveRoomPreset, "Studio", "The preset \"Studio\" could not be saved: "},
      {kSaveCustomHeadphone, R"({"model":"Mine","preamp":-2,"filters":[]})",
       "The profile could not be saved: "},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    vztest::PostTagged(*plug, c.tag, c.text);
    EXPECT_EQ(VirizuZividiz2::PageAlertText(c.tag, c.text, plug->LastPageMessageOutcome(), box.path()),
              c.alert + why + ".");
  }
  // A delete has no alert of its own; its outcome says why.
  vztest::PostTagged(*plug, kDeleteRoomPreset, "Studio");
  EXPECT_EQ(plug->LastPageMessageOutcome().result, VirizuZividiz2::PageMessageResult::kNotRemoved);
  EXPECT_EQ(plug->LastPageMessageOutcome().detail, why);
  other.reset();
  EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
}
