// Scan list rules on a real folder: a.json, b.JSON, .json, c.json.bak and a folder d.json give [a, d]; a
// missing folder gives []. Refresh rule: stale starts one scan; current list is reported at once; refreshes
// during a scan of a stale list give one more pass, not two; a save during a scan lands in the second list.
// A thread that cannot start leaves the state consistent, and the next refresh scans. Waiting for the scanner
// returns once the scan and its rescan have published.
// Destroying the scanner during a long listing stops it at the next entry and publishes nothing.
// Under TSan: a UI thread refreshing and marking stale while an idle thread takes and reads the lists.
#include "RoomPresetFiles.h"
#include "RoomPresetScanner.h"
#include "SandboxFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <system_error>
#include <thread>

namespace
{
using Refresh = RoomPresetScanner::Refresh;

// Waits (without sleeping) until the scanner has published and gone idle.
void WaitIdle(std::mutex& mutex, RoomPresetScanner& scanner)
{
  for (;;)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!scanner.IsRunningLocked())
        return;
    }
    std::this_thread::yield();
  }
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
  std::sort(v.begin(), v.end());
  return v;
}

// A lister the test drives: each call announces itself and waits until the
// test lets it finish, returning the names given then.
class GatedLister
{
public:
  std::vector<std::string> List(const std::string&, const std::atomic<bool>&)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mCalls;
    mCv.notify_all();
    mCv.wait(lock, [&] { return mReleased > 0; });
    --mReleased;
    return mNext;
  }
  void WaitForCall(int n)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mCv.wait(lock, [&] { return mCalls >= n; });
  }
  void Release(std::vector<std::string> names)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mNext = std::move(names);
    ++mReleased;
    mCv.notify_all();
  }
  int Calls()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

private:
  std::mutex mMutex;
  std::condition_variable mCv;
  int mCalls = 0;
  int mReleased = 0;
  std::vector<std::string> mNext;
};
} // namespace

TEST(RoomPresetScanner, ListRulesOnARealFolder)
{
  vztest::SandboxFolder box;
  const std::string folder = box / "RoomPresets";
  ASSERT_TRUE(vztest::MakeFolder(folder));
  vztest::WriteText(folder + "/a.json", "{}");
  vztest::WriteText(folder + "/b.JSON", "{}");
  vztest::WriteText(folder + "/.json", "{}");
  vztest::WriteText(folder + "/c.json.bak", "{}");
  ASSERT_TRUE(vztest::MakeFolder(folder + "/d.json"));

  std::mutex mutex;
  RoomPresetScanner scanner(mutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(scanner.IsStaleLocked()) << "stale from construction";
    EXPECT_EQ(scanner.RefreshLocked(folder), Refresh::kScanStarted);
  }
  WaitIdle(mutex, scanner);
  EXPECT_TRUE(scanner.TakeScanDone());
  EXPECT_FALSE(scanner.TakeScanDone()) << "taken once";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(Sorted(scanner.NamesLocked()), (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(scanner.IsStaleLocked());
  EXPECT_EQ(scanner.RefreshLocked(folder), Refresh::kListCurrent);
}

TEST(RoomPresetScanner, MissingFolderPublishesEmptyList)
{
  vztest::SandboxFolder box;
  std::mutex mutex;
  RoomPresetScanner scanner(mutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(scanner.RefreshLocked(box / "RoomPresets"), Refresh::kScanStarted);
  }
  WaitIdle(mutex, scanner);
  EXPECT_TRUE(scanner.TakeScanDone());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(scanner.NamesLocked().empty());
}

TEST(RoomPresetScanner, RefreshesDuringAStaleScanGiveOneMorePass)
{
  GatedLister lister;
  std::mutex mutex;
  RoomPresetScanner scanner(mutex, [&](const std::string& f, const std::atomic<bool>& s)
                            { return lister.List(f, s); });
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(scanner.RefreshLocked("/presets"), Refresh::kScanStarted);
  }
  lister.WaitForCall(1);
  {
    // A save happened meanwhile: stale again, and two refreshes follow.
    std::lock_guard<std::mutex> lock(mutex);
    scanner.MarkStaleLocked();
    EXPECT_EQ(scanner.RefreshLocked("/presets"), Refresh::kRescanRequested);
    EXPECT_EQ(scanner.RefreshLocked("/presets"), Refresh::kRescanRequested);
  }
  lister.Release({"old"});
  lister.WaitForCall(2);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(scanner.NamesLocked(), std::vector<std::string>{"old"}) << "first pass published";
    EXPECT_TRUE(scanner.IsRunningLocked());
    EXPECT_EQ(scanner.RefreshLocked("/presets"), Refresh::kScanRunning) << "list current: no third pass";
  }
  EXPECT_TRUE(scanner.TakeScanDone());
  lister.Release({"old", "saved"});
  WaitIdle(mutex, scanner);
  EXPECT_EQ(lister.Calls(), 2);
  EXPECT_TRUE(scanner.TakeScanDone());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(scanner.NamesLocked(), (std::vector<std::string>{"old", "saved"}));
  EXPECT_EQ(scanner.RefreshLocked("/presets"), Refresh::kListCurrent);
}

// WaitUntilDone returns once the running scan and the rescan asked of it
// have published: the listings are let go only while the owner waits, as
// the slowest listings would be.
TEST(RoomPresetScanner, WaitUntilDoneWaitsForTheScanAndItsRescan)
{
  GatedLister lister;
  std::mutex mutex;
  RoomPresetScanner scanner(mutex, [&](const std::string& f, const std::atomic<bool>& s)
                            { return lister.List(f, s); });
  scanner.WaitUntilDone(); // no scan: returns at once
  EXPECT_FALSE(scanner.IsWaitedFor());
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(scanner.RefreshLocked("/presets"), Refresh::kScanStarted);
    scanner.MarkStaleLocked();
    ASSERT_EQ(scanner.RefreshLocked("/presets"), Refresh::kRescanRequested);
  }
  // Each listing is let go once the owner waits (or has stopped waiting:
  // a wait that returned at once must not hang the test).
  std::atomic<bool> waited{false};
  std::thread releaser(
      [&]
      {
        const std::vector<std::string> lists[] = {{"old"}, {"old", "saved"}};
        for (int call = 1; call <= 2; ++call)
        {
          lister.WaitForCall(call);
          while (!scanner.IsWaitedFor() && !waited.load())
            std::this_thread::yield();
          lister.Release(lists[call - 1]);
        }
      });
  scanner.WaitUntilDone();
  waited = true;
  EXPECT_FALSE(scanner.IsWaitedFor());
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(scanner.IsRunningLocked());
    EXPECT_EQ(scanner.NamesLocked(), (std::vector<std::string>{"old", "saved"}));
  }
  EXPECT_TRUE(scanner.TakeScanDone());
  releaser.join();
  EXPECT_EQ(lister.Calls(), 2);
}

TEST(RoomPresetScanner, FailedThreadStartKeepsStateConsistent)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  vztest::WriteText(box / "RoomPresets/p.json", "{}");
  std::mutex mutex;
  bool failNext = true;
  RoomPresetScanner scanner(mutex, nullptr,
                            [&](std::function<void()> body)
                            {
                              if (failNext)
                                throw std::system_error(
                                    std::make_error_code(std::errc::resource_unavailable_try_again));
                              return std::thread(std::move(body));
                            });
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(scanner.RefreshLocked(box / "RoomPresets"), Refresh::kStartFailed);
    EXPECT_FALSE(scanner.IsRunningLocked());
    EXPECT_TRUE(scanner.IsStaleLocked());
    EXPECT_EQ(scanner.RefreshLocked(box / "RoomPresets"), Refresh::kStartFailed) << "not stuck as running";
    failNext = false;
    EXPECT_EQ(scanner.RefreshLocked(box / "RoomPresets"), Refresh::kScanStarted);
  }
  WaitIdle(mutex, scanner);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(scanner.NamesLocked(), std::vector<std::string>{"p"});
}

TEST(RoomPresetScanner, DestroyedDuringALongListing)
{
  std::promise<void> started;
  std::atomic<long> entriesRead{0};
  std::mutex mutex;
  auto scanner = std::make_unique<RoomPresetScanner>(
      mutex,
      [&](const std::string&, const std::atomic<bool>& stop)
      {
        // An endless folder: one entry after the other until told to stop.
        std::vector<std::string> names{"p" + std::to_string(entriesRead.fetch_add(1))};
        started.set_value();
        while (!stop.load(std::memory_order_acquire))
        {
          names.push_back("p" + std::to_string(entriesRead.fetch_add(1) % 8));
          if (names.size() > 1024)
            names.clear();
        }
        return names;
      });
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(scanner->RefreshLocked("/endless"), Refresh::kScanStarted);
  }
  started.get_future().wait();
  scanner->Stop(); // what the destructor does first; must return
  EXPECT_GT(entriesRead.load(), 0);
  EXPECT_FALSE(scanner->TakeScanDone()) << "a stopped scan publishes nothing";
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(scanner->NamesLocked().empty());
    EXPECT_EQ(scanner->RefreshLocked("/endless"), Refresh::kStartFailed) << "no new thread once stopping";
  }
  scanner.reset();
}

TEST(RoomPresetScanner, DestroyedDuringARealListingOfManyEntries)
{
  vztest::SandboxFolder box;
  const std::string folder = box / "RoomPresets";
  ASSERT_TRUE(vztest::MakeFolder(folder));
  for (int i = 0; i < 2000; ++i)
    vztest::WriteText(folder + "/p" + std::to_string(i) + ".json", "");
  std::mutex mutex;
  for (int round = 0; round < 20; ++round)
  {
    RoomPresetScanner scanner(mutex);
    std::lock_guard<std::mutex> lock(mutex);
    scanner.RefreshLocked(folder);
    // Destroyed right away (after the lock is released), mid-listing or not.
  }
  RoomPresetScanner scanner(mutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    scanner.RefreshLocked(folder);
  }
  WaitIdle(mutex, scanner);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(scanner.NamesLocked().size(), 2000u);
}

TEST(RoomPresetScanner, UiAndIdleThreadsAgainstTheScan)
{
  vztest::SandboxFolder box;
  const std::string folder = box / "RoomPresets";
  ASSERT_TRUE(vztest::MakeFolder(folder));
  std::mutex mutex;
  RoomPresetScanner scanner(mutex);
  std::atomic<bool> done{false};
  std::atomic<int> listsSent{0};

  std::thread idle(
      [&]
      {
        while (!done.load())
        {
          if (scanner.TakeScanDone())
          {
            std::lock_guard<std::mutex> lock(mutex);
            size_t total = 0;
            for (const std::string& n : scanner.NamesLocked())
              total += n.size();
            (void)total;
            listsSent.fetch_add(1);
          }
          std::this_thread::yield();
        }
      });

  for (int i = 0; i < 200; ++i)
  {
    if (i % 10 == 0)
    {
      SaveRoomPresetFile(box.path(), "p" + std::to_string(i), RoomPresetSettings{});
      std::lock_guard<std::mutex> lock(mutex);
      scanner.MarkStaleLocked();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (scanner.RefreshLocked(folder) == Refresh::kListCurrent)
      listsSent.fetch_add(1);
  }
  WaitIdle(mutex, scanner);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (scanner.IsStaleLocked())
      scanner.RefreshLocked(folder);
  }
  WaitIdle(mutex, scanner);
  done.store(true);
  idle.join();
  // On a loaded machine the idle thread may not have run since the last scan
  // finished: its flag is still waiting and counts as a list sent.
  if (scanner.TakeScanDone())
    listsSent.fetch_add(1);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(scanner.NamesLocked().size(), 20u) << "the last publication lists every saved preset";
  EXPECT_GT(listsSent.load(), 0);
}
