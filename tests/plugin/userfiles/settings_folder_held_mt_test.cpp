// The settings folder's lock as the system holds it, on every platform (Windows under Wine too): while
// one instance holds it, the lock another program takes (flock on the folder; LockFileEx on the lock
// file on Windows) is refused, and another thread's lock waits until it is released; a thread takes its
// own lock again at once. A save leaves the lock file (Windows) empty and hidden, no reader names it, and
// a save that made the folder and failed takes the folder back, the lock file with it. A save whose lock
// another holds for several of its tries, shorter than the bound of its wait, saves once it is released;
// one whose lock another holds past the bound is refused once it has waited the bound, says so, and
// writes nothing.
#include "CustomHeadphoneFiles.h"
#include "HeadphoneTable.h"
#include "PreferencesFile.h"
#include "SandboxFolder.h"
#include "SettingsFolderLock.h"
#include "UserFileIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include "IPlug/platform/windows/Utf8Convert.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace
{
// Whether another program would find the folder's lock held now: its own
// try of the lock, without waiting, is refused.
bool HeldForOthers(const std::string& folder)
{
#if defined(_WIN32)
  iplug::win::WidePath wide((folder + "/" + kLockFileName).c_str());
  const HANDLE file =
      CreateFileW(wide.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  OVERLAPPED at{};
  const bool held = !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) &&
                    GetLastError() == ERROR_LOCK_VIOLATION;
  if (!held)
    UnlockFile(file, 0, 0, 1, 0);
  CloseHandle(file);
  return held;
#else
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
#endif
}
} // namespace

TEST(SettingsFolderHeld, OthersFindItLockedUntilItIsReleased)
{
  vztest::SandboxFolder box;
  const std::string settings = box / "settings";
  ASSERT_TRUE(vztest::MakeFolder(settings));
  auto held = std::make_unique<SettingsFolderLock>();
  ASSERT_TRUE(held->Take(settings)) << std::strerror(errno);
  EXPECT_TRUE(HeldForOthers(settings));
  {
    SettingsFolderLock nested;
    EXPECT_TRUE(nested.Take(settings)) << "the thread that holds it takes it again";
  }
  EXPECT_TRUE(HeldForOthers(settings)) << "still held once the nested lock is released";

  // Another thread's lock is taken once the first is released, not before.
  std::atomic<bool> released{false};
  std::atomic<bool> tookAfterRelease{false};
  std::atomic<bool> took{false};
  std::thread other(
      [&]
      {
        SettingsFolderLock lock;
        took = lock.Take(settings);
        tookAfterRelease = released.load();
        EXPECT_TRUE(HeldForOthers(settings));
      });
  released = true;
  held.reset();
  other.join();
  EXPECT_TRUE(took);
  EXPECT_TRUE(tookAfterRelease);
  EXPECT_FALSE(HeldForOthers(settings)) << "released by both";
}

TEST(SettingsFolderHeld, ASaveLeavesNoFileAReaderTakes)
{
  vztest::SandboxFolder box;
  const std::string settings = box / "settings";
  Preferences result;
  ASSERT_TRUE(UpdatePreferencesFile(
      settings, Preferences{}, [](Preferences& p) { p.dark = 2; }, result));
  ASSERT_EQ(WriteCustomHeadphoneFile(settings, {{"model", "Mine"}, {"preamp", -1.0}}),
            HeadphoneFileWrite::kWritten);
  const std::string lockFile = settings + "/" + kLockFileName;
#if defined(_WIN32)
  ASSERT_TRUE(vztest::Exists(lockFile));
  EXPECT_EQ(vztest::ReadText(lockFile), "");
  iplug::win::WidePath wide(lockFile.c_str());
  const DWORD attributes = GetFileAttributesW(wide.Get());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "hidden";
#else
  EXPECT_FALSE(vztest::Exists(lockFile)) << "the folder itself is locked";
#endif
  UserFileProblem problem;
  EXPECT_EQ(ReadPreferencesFile(settings, &problem).dark, 2);
  EXPECT_EQ(problem.path, "");
  HeadphoneTable table;
  std::vector<UserFileProblem> problems;
  EXPECT_EQ(LoadCustomHeadphoneFiles(settings, table, &problems), 1);
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(HeldForOthers(settings));

  // A save that made the folders and failed takes them back, the lock file too.
  EXPECT_FALSE(UpdatePreferencesFile(
      box / "new/settings", Preferences{},
      [](Preferences& p) { std::memcpy(p.defaultRoomPreset, "\xDC", 2); }, result));
  EXPECT_FALSE(vztest::Exists(box / "new"));
}

namespace
{
// The pauses of a wait for the lock so far: the wait asks whether to stop
// (SetSettingsLockWaitStop) before and after each, only while another holds
// the lock.
std::mutex gPausesMutex;
std::condition_variable gPausesChanged;
int gStopAsked = 0;
bool CountPauses()
{
  {
    std::lock_guard<std::mutex> guard(gPausesMutex);
    ++gStopAsked;
  }
  gPausesChanged.notify_all();
  return false;
}
} // namespace

TEST(SettingsFolderHeld, ASaveHeldShorterThanTheBoundWaitsAndSaves)
{
  vztest::SandboxFolder box;
  const std::string settings = box / "settings";
  ASSERT_TRUE(vztest::MakeFolder(settings));
  auto held = std::make_unique<SettingsFolderLock>();
  ASSERT_TRUE(held->Take(settings)) << std::strerror(errno);
  gStopAsked = 0;
  SetSettingsLockWaitStop(CountPauses);
  bool saved = false;
  bool ended = false;
  std::thread other(
      [&]
      {
        Preferences result;
        const bool ok = UpdatePreferencesFile(
            settings, Preferences{}, [](Preferences& p) { p.dark = 2; }, result);
        std::lock_guard<std::mutex> guard(gPausesMutex);
        saved = ok;
        ended = true;
        gPausesChanged.notify_all();
      });
  {
    // Released once the save has paused three times, long before the bound (5 s) has passed (or has
    // ended without waiting); after a minute at the latest, so that a wait that never ends fails.
    std::unique_lock<std::mutex> wait(gPausesMutex);
    gPausesChanged.wait_for(wait, std::chrono::minutes(1), [&] { return gStopAsked >= 6 || ended; });
    EXPECT_GE(gStopAsked, 6) << "the save waited for the lock";
    EXPECT_FALSE(ended) << "until it was released";
  }
  held.reset();
  other.join();
  SetSettingsLockWaitStop(nullptr);
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadPreferencesFile(settings).dark, 2);
}

TEST(SettingsFolderHeld, ASaveHeldPastTheBoundIsRefused)
{
  vztest::SandboxFolder box;
  const std::string settings = box / "settings";
  ASSERT_TRUE(vztest::MakeFolder(settings));
  const std::string text = R"({"dark":1})";
  ASSERT_TRUE(vztest::WriteText(settings + "/preferences.json", text));
  const std::chrono::milliseconds bound(20);
  SetSettingsLockWait(bound);
  auto held = std::make_unique<SettingsFolderLock>();
  ASSERT_TRUE(held->Take(settings)) << std::strerror(errno);
#if defined(_WIN32)
  const std::string locked = settings + "/" + kLockFileName;
#else
  const std::string locked = settings;
#endif
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool saved = true;
  int error = 0;
  SaveRefusal refusal;
  std::chrono::steady_clock::duration waited{};
  std::thread other(
      [&]
      {
        const auto start = std::chrono::steady_clock::now();
        Preferences result;
        const bool ok = UpdatePreferencesFile(
            settings, Preferences{}, [](Preferences& p) { p.dark = 2; }, result);
        const int cause = errno;
        std::lock_guard<std::mutex> guard(mutex);
        waited = std::chrono::steady_clock::now() - start;
        saved = ok;
        error = cause;
        refusal = LastSaveRefusal();
        done = true;
        changed.notify_all();
      });
  {
    // A wait that never ends fails here, once the lock is released after a minute.
    std::unique_lock<std::mutex> wait(mutex);
    EXPECT_TRUE(changed.wait_for(wait, std::chrono::minutes(1), [&] { return done; }))
        << "the save waited for a minute";
  }
  held.reset();
  other.join();
  SetSettingsLockWait(kSettingsLockWait);
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, ETIMEDOUT);
  EXPECT_GE(waited, bound) << "it waited the bound";
  EXPECT_TRUE(refusal.lock);
  EXPECT_EQ(refusal.error, ETIMEDOUT);
  EXPECT_EQ(refusal.path, locked);
  EXPECT_EQ(refusal.lockWait, bound);
  EXPECT_EQ(SettingsLockRefusalReason("'" + refusal.path + "'", refusal.error, refusal.lockWait),
            "the settings folder is locked by another save, which has not finished in 20 ms ('" + locked +
                "')");
  EXPECT_EQ(vztest::ReadText(settings + "/preferences.json"), text);
  EXPECT_FALSE(HeldForOthers(settings));
}
