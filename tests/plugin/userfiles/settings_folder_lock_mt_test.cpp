// Two saves into one settings folder at the same moment, made to cross every time: the first is held at
// the rename that puts its file in place, a second save is started from there on another thread (as a
// second instance in the same host makes it), and the first goes on once the second waits for the
// folder's lock, or has ended. Each keeps what the other stored:
// - two preference changes, also over a preferences.json that holds none (its text kept once);
// - two custom headphones of one full name split apart ("Acme Test" "Phones 1", "Acme" "Test Phones 1"),
//   and one saved over its earlier form's file (named by the model alone) while another takes that name;
// - two saves of one room preset: the later one stands;
// each with the folder itself locked and with its lock file (a file system that locks no folder).
// Also: a thread that holds the lock saves without waiting for itself; a save that made the folder and
// failed takes it back, lock file and all, and the save that waited makes it again; a save that cannot
// take the lock changes nothing and says why. A save tries the lock again in short pauses while another
// holds it: held for several tries, shorter than the bound, it saves once the lock is released; held past
// the bound (every kind of save, the folder locked and its lock file), it is refused having waited the
// bound, writes nothing and says so; a wait the process stops is refused at once.
// vz-platform: posix (the linker routes rename() and flock() through this test)
#include "CustomHeadphoneFiles.h"
#include "HeadphoneTable.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SandboxFolder.h"
#include "SaveProbes.h"
#include "SettingsFolderLock.h"
#include "UserFileIO.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_flock(int fd, int operation);

namespace
{
// How this test's flock() answers.
struct LockRules
{
  int folder = 0;   // a folder's lock is refused with this errno (0: as the file system answers)
  int file = 0;     // a file's likewise
  bool wait = true; // false: a lock that would wait is refused (EDEADLK) instead
};
// A file system that locks no folder, as a network file system that locks
// files open for writing only: its lock file is locked.
constexpr LockRules kFilesOnly{EBADF, 0, true};

// The locks that wait; its mutex guards the rest of this test's state too.
vztest::LockWaits gWaits;
std::mutex& gMutex = gWaits.mutex;
LockRules gRules;
std::string gHeldLeaf;          // the name whose first rename runs gAtRename
std::function<int()> gAtRename; // 0: rename; else the errno the rename fails with
} // namespace

extern "C" int __wrap_flock(int fd, int operation)
{
  LockRules rules;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    rules = gRules;
  }
  struct stat info
  {
  };
  const int refused = fstat(fd, &info) != 0 ? 0 : S_ISDIR(info.st_mode) ? rules.folder : rules.file;
  if (refused != 0)
  {
    errno = refused;
    return -1;
  }
  return vztest::CountedFlock(__real_flock, fd, operation, gWaits, rules.wait);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
  std::function<int()> atRename;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    if (gAtRename && vztest::NamesFile(to, gHeldLeaf.c_str()))
      atRename = std::move(gAtRename);
  }
  if (atRename)
    if (const int error = atRename())
    {
      errno = error;
      return -1;
    }
  return __real_rename(from, to);
}

namespace
{
// A save; false when it failed.
using Save = std::function<bool(const std::string& settings)>;

// Runs `first`, holding it at its first rename of a file named `leaf`: there
// `second` starts on another thread, and `first` goes on (its rename failing
// with `renameError` when that is not 0) once `second` waits for a lock or
// has ended. Returns both results.
std::pair<bool, bool> Crossed(const std::string& settings, const std::string& leaf, const Save& first,
                              const Save& second, int renameError = 0)
{
  std::thread secondThread;
  std::atomic<bool> secondDone{false};
  std::atomic<bool> secondSaved{false};
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gWaits.waited = 0;
    gHeldLeaf = leaf;
    gAtRename = [&]() -> int
    {
      secondThread = std::thread(
          [&]
          {
            secondSaved = second(settings);
            {
              std::lock_guard<std::mutex> done(gMutex);
              secondDone = true;
            }
            gWaits.changed.notify_all();
          });
      std::unique_lock<std::mutex> wait(gMutex);
      gWaits.changed.wait(wait, [&] { return gWaits.waiting > 0 || secondDone; });
      return renameError;
    };
  }
  const bool firstSaved = first(settings);
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gAtRename = nullptr; // not run: the first save never renamed
  }
  if (secondThread.joinable())
    secondThread.join();
  return {firstSaved, secondSaved.load()};
}

int WaitedSinceCrossed()
{
  std::lock_guard<std::mutex> guard(gMutex);
  return gWaits.waited;
}

// This test's flock() answers by `rules` for a scope.
struct RulesFor
{
  explicit RulesFor(const LockRules& rules) { Set(rules); }
  ~RulesFor() { Set(LockRules{}); }
  static void Set(const LockRules& rules)
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gRules = rules;
  }
};

Save ChangePreferences(const std::function<void(Preferences&)>& change)
{
  return [change](const std::string& settings)
  {
    Preferences result;
    return UpdatePreferencesFile(settings, Preferences{}, change, result);
  };
}

Save SaveProfile(const std::string& brand, const std::string& model)
{
  return [brand, model](const std::string& settings)
  {
    const nlohmann::json doc = {{"brand", brand}, {"model", model}, {"preamp", -2.0}, {"filters", nullptr}};
    return WriteCustomHeadphoneFile(settings, doc) == HeadphoneFileWrite::kWritten;
  };
}

Save SavePreset(double ambience)
{
  return [ambience](const std::string& settings) {
    return SaveRoomPresetFile(settings, "Studio", {ambience, 50.0, 1.0, 0.0, 10.0, "None Flat"}).written;
  };
}

// The two ways a folder is locked: itself, or its lock file.
const LockRules kBothWays[] = {LockRules{}, kFilesOnly};

const char* WayName(const LockRules& rules)
{
  return rules.folder == 0 ? "the folder locked" : "its lock file locked";
}
} // namespace

TEST(SettingsFolderLock, TwoSavesAtOnceKeepEachOthersChanges)
{
  struct Case
  {
    const char* what;
    std::string before; // a file of the settings folder before, when not empty,
    std::string text;   // and its text
    std::string leaf;   // the file whose rename holds the first save
    Save first, second;
    std::function<void(const std::string& settings)> check;
  };
  const auto setDark = ChangePreferences([](Preferences& p) { p.dark = 2; });
  const auto setHeadphone =
      ChangePreferences([](Preferences& p) { SetPreferencesText(p.defaultHeadphone, "Sennheiser HD 600"); });
  const auto bothPreferences = [](const std::string& settings)
  {
    const Preferences read = ReadPreferencesFile(settings);
    EXPECT_EQ(read.dark, 2);
    EXPECT_STREQ(read.defaultHeadphone, "Sennheiser HD 600");
  };
  const Case cases[] = {
      {"two preference changes", "", "", "preferences.json", setDark, setHeadphone, bothPreferences},
      {"two preference changes over a file that holds none", "preferences.json",
       "{\"dark\":", "preferences.json", setDark, setHeadphone,
       [&](const std::string& settings)
       {
         bothPreferences(settings);
         EXPECT_EQ(vztest::ReadText(settings + "/preferences.json.unreadable"), "{\"dark\":");
         EXPECT_FALSE(vztest::Exists(settings + "/preferences.json.unreadable.2")) << "its text kept once";
       }},
      {"two custom headphones of one full name split apart", "", "", "Acme Test Phones 1.headphone",
       SaveProfile("Acme Test", "Phones 1"), SaveProfile("Acme", "Test Phones 1"),
       [](const std::string& settings)
       {
         HeadphoneTable table;
         EXPECT_EQ(LoadCustomHeadphoneFiles(settings, table), 2);
         EXPECT_GE(table.Find("Acme Test", "Phones 1"), 0);
         EXPECT_GE(table.Find("Acme", "Test Phones 1"), 0);
       }},
      // The first replaces its earlier version's file, named by the model alone, which is the name the
      // second's file takes.
      {"a custom headphone saved over its earlier form's file, whose name another takes",
       "Acme Test Phones 1.headphone", R"({"model":"Acme Test Phones 1","preamp":-1})",
       "Custom Acme Test Phones 1.headphone", SaveProfile("Custom", "Acme Test Phones 1"),
       SaveProfile("Acme", "Test Phones 1"),
       [](const std::string& settings)
       {
         HeadphoneTable table;
         EXPECT_EQ(LoadCustomHeadphoneFiles(settings, table), 2);
         EXPECT_GE(table.Find("Custom", "Acme Test Phones 1"), 0);
         EXPECT_GE(table.Find("Acme", "Test Phones 1"), 0);
         HeadphoneModel saved;
         ASSERT_TRUE(table.Get(table.Find("Custom", "Acme Test Phones 1"), saved));
         EXPECT_EQ(saved.preamp, -2.0f) << "the profile as saved now";
       }},
      {"two saves of one room preset", "", "", "Studio.json", SavePreset(10.0), SavePreset(90.0),
       [](const std::string& settings)
       {
         RoomPresetValues values;
         ASSERT_EQ(ReadRoomPresetFile(settings, "Studio", values), RoomPresetLoadStatus::kLoaded);
         EXPECT_EQ(values.ambiencePercent.value_or(-1.0), 90.0) << "the save made after the other stands";
       }},
  };
  for (const LockRules& way : kBothWays)
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.what) + ", " + WayName(way));
      RulesFor scope(way);
      const bool lockFile = way.folder != 0;
      vztest::SandboxFolder box;
      const std::string settings = box / "settings";
      if (!c.before.empty())
      {
        ASSERT_TRUE(vztest::MakeFolder(settings));
        ASSERT_TRUE(vztest::WriteText(settings + "/" + c.before, c.text));
      }
      const auto [firstSaved, secondSaved] = Crossed(settings, c.leaf, c.first, c.second);
      EXPECT_TRUE(firstSaved);
      EXPECT_TRUE(secondSaved);
      EXPECT_EQ(WaitedSinceCrossed(), 1) << "the second save waited for the first";
      c.check(settings);
      // The lock file, where one is locked, stays, empty; no reader takes it for a file of its own.
      EXPECT_EQ(vztest::Exists(settings + "/" + kLockFileName), lockFile);
      if (lockFile)
      {
        EXPECT_EQ(vztest::ReadText(settings + "/" + kLockFileName), "");
      }
      UserFileProblem problem;
      ReadPreferencesFile(settings, &problem);
      EXPECT_EQ(problem.path, "");
      std::vector<UserFileProblem> problems;
      HeadphoneTable table;
      LoadCustomHeadphoneFiles(settings, table, &problems);
      EXPECT_TRUE(problems.empty());
    }
}

// A save that made the settings folder and then failed takes the folder back while it holds the lock;
// the save that waited for the lock meanwhile makes the folder again and is saved.
TEST(SettingsFolderLock, ASaveThatMadeTheFolderAndFailedLeavesItToTheOneThatWaited)
{
  for (const LockRules& way : kBothWays)
  {
    SCOPED_TRACE(WayName(way));
    RulesFor scope(way);
    vztest::SandboxFolder box;
    const std::string settings = box / "data/settings";
    const auto [firstSaved, secondSaved] =
        Crossed(settings, "preferences.json", ChangePreferences([](Preferences& p) { p.dark = 2; }),
                ChangePreferences([](Preferences& p) { p.dark = 1; }), EIO);
    EXPECT_FALSE(firstSaved);
    EXPECT_TRUE(secondSaved);
    EXPECT_EQ(ReadPreferencesFile(settings).dark, 1);
    EXPECT_EQ(vztest::Exists(settings + "/" + kLockFileName), way.folder != 0);
    EXPECT_EQ(vztest::SnapshotTree(settings).size(), 1u) << "preferences.json alone";
  }
  // With no other save, the folders go, the lock file with them.
  for (const LockRules& way : kBothWays)
  {
    SCOPED_TRACE(WayName(way));
    RulesFor scope(way);
    vztest::SandboxFolder box;
    Preferences result;
    EXPECT_FALSE(UpdatePreferencesFile(
        box / "data/settings", Preferences{},
        [](Preferences& p) { std::memcpy(p.defaultRoomPreset, "\xDC", 2); }, result));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_FALSE(vztest::Exists(box / "data"));
  }
}

// A thread that holds a folder's lock (by any path to it) takes it again at once: a save made while it
// holds the lock never waits for itself. Another thread does wait.
TEST(SettingsFolderLock, AThreadNeverWaitsForItsOwnLock)
{
  for (const LockRules& way : kBothWays)
  {
    SCOPED_TRACE(WayName(way));
    vztest::SandboxFolder box;
    const std::string settings = box / "settings";
    ASSERT_TRUE(vztest::MakeFolder(settings));
    ASSERT_EQ(symlink("settings", (box / "link").c_str()), 0);
    LockRules neverWait = way;
    neverWait.wait = false;
    RulesFor scope(neverWait);
    SettingsFolderLock outer;
    ASSERT_TRUE(outer.Take(settings));
    {
      SettingsFolderLock inner;
      EXPECT_TRUE(inner.Take(box / "link")) << std::strerror(errno);
      Preferences result;
      EXPECT_TRUE(UpdatePreferencesFile(
          box / "link", Preferences{}, [](Preferences& p) { p.dark = 1; }, result))
          << std::strerror(errno);
    }
    EXPECT_TRUE(outer.Held()) << "the nested locks leave the outer one held";
    bool otherTook = true;
    int otherError = 0;
    std::thread other(
        [&]
        {
          SettingsFolderLock lock;
          otherTook = lock.Take(settings);
          otherError = errno;
        });
    other.join();
    EXPECT_FALSE(otherTook) << "another thread would have waited";
    EXPECT_EQ(otherError, EDEADLK);
    outer.Release();
    SettingsFolderLock again;
    EXPECT_TRUE(again.Take(settings)) << "released";
    EXPECT_EQ(ReadPreferencesFile(settings).dark, 1);
  }
}

// A save that cannot take the lock changes nothing, and its refusal says why and names what it could
// not lock: the folder, or its lock file where the folder is not locked.
TEST(SettingsFolderLock, ASaveThatCannotTakeTheLockSaysWhy)
{
  for (const LockRules& rules : {LockRules{ENOLCK, 0, true}, LockRules{EBADF, ENOLCK, true}})
  {
    const bool lockFile = rules.folder == EBADF;
    SCOPED_TRACE(lockFile ? "its lock file" : "the folder");
    vztest::SandboxFolder box;
    const std::string settings = box / "settings";
    ASSERT_TRUE(vztest::MakeFolder(settings));
    ASSERT_TRUE(vztest::WriteText(settings + "/preferences.json", R"({"dark":1})"));
    ASSERT_TRUE(vztest::MakeFolder(settings + "/RoomPresets"));
    ASSERT_TRUE(vztest::WriteText(settings + "/RoomPresets/Studio.json", R"({"ambience": 5})"));
    const auto before = vztest::SnapshotTree(box.path());
    RulesFor scope(rules);
    const auto refused = [&](const char* what)
    {
      SCOPED_TRACE(what);
      const SaveRefusal refusal = LastSaveRefusal();
      EXPECT_TRUE(refusal.lock);
      EXPECT_EQ(refusal.error, ENOLCK);
      EXPECT_EQ(refusal.path, lockFile ? settings + "/" + kLockFileName : settings);
      ForgetSaveRefusal();
    };
    Preferences result;
    EXPECT_FALSE(UpdatePreferencesFile(
        settings, Preferences{}, [](Preferences& p) { p.dark = 2; }, result));
    EXPECT_EQ(errno, ENOLCK);
    refused("a preference");
    const RoomPresetSaveResult preset =
        SaveRoomPresetFile(settings, "Studio", {90.0, 50.0, 1.0, 0.0, 10.0, ""});
    EXPECT_FALSE(preset.written);
    EXPECT_EQ(preset.error, ENOLCK);
    refused("a room preset");
    EXPECT_FALSE(SaveProfile("Custom", "Mine")(settings));
    EXPECT_EQ(errno, ENOLCK);
    refused("a custom headphone");
    EXPECT_EQ(DeleteRoomPresetFile(settings, "Studio"), RoomPresetDeleteStatus::kNotRemoved);
    EXPECT_EQ(errno, ENOLCK);
    refused("a room preset's delete");
    EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
  }
  EXPECT_EQ(SettingsLockRefusalReason("'x'", ENOLCK, std::chrono::milliseconds(0)),
            "the settings folder could not be locked against other saves at the same moment ('x': No locks "
            "available)");
}

namespace
{
using std::chrono::milliseconds;

// The bound of a save's wait for the lock, for a scope.
struct WaitBound
{
  explicit WaitBound(milliseconds bound) { SetSettingsLockWait(bound); }
  ~WaitBound() { SetSettingsLockWait(kSettingsLockWait); }
};

int RefusedTries()
{
  std::lock_guard<std::mutex> guard(gMutex);
  return gWaits.refusedTries;
}

// A settings folder with a preference and a room preset, and its lock file where `way` locks that.
void MakeSettingsFolder(const std::string& settings, const LockRules& way)
{
  ASSERT_TRUE(vztest::MakeFolder(settings));
  ASSERT_TRUE(vztest::WriteText(settings + "/preferences.json", R"({"dark":1})"));
  ASSERT_TRUE(vztest::MakeFolder(settings + "/RoomPresets"));
  ASSERT_TRUE(vztest::WriteText(settings + "/RoomPresets/Studio.json", R"({"ambience": 5})"));
  if (way.folder != 0)
  {
    ASSERT_TRUE(vztest::WriteText(settings + "/" + kLockFileName, ""));
  }
}

// Runs `body` once for each way a folder is locked, with this test's flock() answering that way, each
// time in a sandbox `top` of its own that holds `settings`, made by MakeSettingsFolder.
void InEachWay(const std::function<void(const LockRules& way, const std::string& top,
                                        const std::string& settings)>& body)
{
  for (const LockRules& way : kBothWays)
  {
    SCOPED_TRACE(WayName(way));
    RulesFor scope(way);
    vztest::SandboxFolder box;
    const std::string settings = box / "settings";
    MakeSettingsFolder(settings, way);
    body(way, box.path(), settings);
  }
}

// What a save locks in `settings` the way `way` does: the folder, or its lock file.
std::string LockedPath(const std::string& settings, const LockRules& way)
{
  return way.folder != 0 ? settings + "/" + kLockFileName : settings;
}

// Expects a save that ended `saved`, with errno `said`, to have been refused for the lock with `error`,
// naming `path`.
void ExpectLockRefused(bool saved, int said, int error, const std::string& path)
{
  EXPECT_FALSE(saved);
  EXPECT_EQ(said, error) << std::strerror(said);
  const SaveRefusal refusal = LastSaveRefusal();
  EXPECT_TRUE(refusal.lock);
  EXPECT_EQ(refusal.error, error);
  EXPECT_EQ(refusal.path, path);
  EXPECT_EQ(refusal.lockWait, error == ETIMEDOUT ? SettingsLockWait() : std::chrono::milliseconds(0));
  ForgetSaveRefusal();
}

// A room preset's delete, as a save: true when it removed the file.
Save DeletePreset()
{
  return [](const std::string& settings)
  { return DeleteRoomPresetFile(settings, "Studio") == RoomPresetDeleteStatus::kRemoved; };
}
} // namespace

TEST(SettingsFolderLock, ASaveWaitsForALockHeldShorterThanTheBound)
{
  InEachWay(
      [](const LockRules& way, const std::string&, const std::string& settings)
      {
        // Released once the save has tried three times, long before the bound (5 s) has passed.
        vztest::HeldByAnother other(LockedPath(settings, way), __real_flock, gWaits, 3);
        ASSERT_TRUE(other.Held());
        EXPECT_TRUE(ChangePreferences([](Preferences& p) { p.dark = 2; })(settings)) << std::strerror(errno);
        EXPECT_EQ(ReadPreferencesFile(settings).dark, 2);
        EXPECT_GE(RefusedTries(), 3) << "tried again while the lock was held";
      });
}

TEST(SettingsFolderLock, ASaveHeldLongerThanTheBoundIsRefusedAndSaysSo)
{
  const milliseconds bound(20);
  WaitBound scope(bound);
  struct Case
  {
    const char* what;
    Save save;
  };
  const Case cases[] = {
      {"a preference", ChangePreferences([](Preferences& p) { p.dark = 2; })},
      {"a room preset", SavePreset(90.0)},
      {"a room preset's delete", DeletePreset()},
      {"a custom headphone", SaveProfile("Custom", "Mine")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    InEachWay(
        [&](const LockRules& way, const std::string& top, const std::string& settings)
        {
          const auto before = vztest::SnapshotTree(top);
          vztest::HeldByAnother other(LockedPath(settings, way), __real_flock, gWaits);
          ASSERT_TRUE(other.Held());
          const auto start = std::chrono::steady_clock::now();
          const bool saved = c.save(settings);
          const int said = errno;
          const auto waited = std::chrono::steady_clock::now() - start;
          ExpectLockRefused(saved, said, ETIMEDOUT, LockedPath(settings, way));
          EXPECT_GE(waited, bound) << "it waited the bound";
          EXPECT_GE(RefusedTries(), 2) << "and tried again meanwhile";
          EXPECT_EQ(vztest::SnapshotTree(top), before);
        });
  }
  EXPECT_EQ(SettingsLockRefusalReason("'sd'", ETIMEDOUT, milliseconds(5000)),
            "the settings folder is locked by another save, which has not finished in 5 s ('sd')");
  EXPECT_EQ(SettingsLockRefusalReason("'sd'", ETIMEDOUT, milliseconds(250)),
            "the settings folder is locked by another save, which has not finished in 250 ms ('sd')");
}

namespace
{
std::atomic<bool> gStopWaits{false};
bool StopWaits()
{
  return gStopWaits.load();
}
} // namespace

// The process may end a wait early (the renderer does, for a signal): the save is refused at once with
// EINTR, writing nothing, however long the bound.
TEST(SettingsFolderLock, AWaitTheProcessStopsIsRefusedAtOnce)
{
  WaitBound scope(std::chrono::minutes(10));
  SetSettingsLockWaitStop(StopWaits);
  InEachWay(
      [](const LockRules& way, const std::string& top, const std::string& settings)
      {
        const auto before = vztest::SnapshotTree(top);
        vztest::HeldByAnother other(LockedPath(settings, way), __real_flock, gWaits);
        ASSERT_TRUE(other.Held());
        gStopWaits = false;
        std::thread stopper(
            []
            {
              std::unique_lock<std::mutex> wait(gMutex);
              gWaits.changed.wait(wait, [] { return gWaits.refusedTries > 0; });
              gStopWaits = true;
            });
        const bool saved = ChangePreferences([](Preferences& p) { p.dark = 2; })(settings);
        const int said = errno;
        stopper.join();
        ExpectLockRefused(saved, said, EINTR, LockedPath(settings, way));
        EXPECT_EQ(vztest::SnapshotTree(top), before);
      });
  SetSettingsLockWaitStop(nullptr);
  gStopWaits = false;
}
