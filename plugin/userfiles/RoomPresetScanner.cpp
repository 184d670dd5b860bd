#include "RoomPresetScanner.h"

#include "RoomPresetFiles.h"
#include "UserFileIO.h"

#include <algorithm>

std::vector<std::string> ListRoomPresetNames(const std::string& roomPresetsFolder,
                                             const std::atomic<bool>& stop)
{
  std::vector<std::string> entries;
  ListFolderEntries(roomPresetsFolder, entries, &stop);
  std::vector<std::string> names;
  std::string name;
  // A name saved before the encoding and again since has two files until
  // the next save removes the old one: listed once.
  for (const std::string& entry : entries)
    if (RoomPresetNameFromEntry(entry, name) && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  return names;
}

RoomPresetScanner::RoomPresetScanner(std::mutex& dspMutex, ListFn list, ThreadStarter starter)
    : mMutex(dspMutex), mList(list ? std::move(list) : ListFn(ListRoomPresetNames)),
      mStarter(starter
                   ? std::move(starter)
                   : ThreadStarter([](std::function<void()> body) { return std::thread(std::move(body)); }))
{
}

RoomPresetScanner::~RoomPresetScanner()
{
  Stop();
}

void RoomPresetScanner::Stop()
{
  mStop.store(true, std::memory_order_release);
  // Only the owner's thread starts and joins threads, so the handle may be
  // read here without the mutex (which the thread may be waiting for).
  if (mThread.joinable())
    mThread.join();
}

void RoomPresetScanner::WaitUntilDone()
{
  // The owner's thread alone starts and joins threads, as in Stop(). The
  // thread lists, publishes and, unless a rescan was asked for, ends: once
  // it is joined no scan runs and the last list is published.
  mWaitedFor.store(true, std::memory_order_release);
  if (mThread.joinable())
    mThread.join();
  mWaitedFor.store(false, std::memory_order_release);
}

RoomPresetScanner::Refresh RoomPresetScanner::RefreshLocked(const std::string& roomPresetsFolder)
{
  if (mStop.load(std::memory_order_acquire))
    return Refresh::kStartFailed; // stopping: no new scan, no rescan
  mFolder = roomPresetsFolder;
  if (mRunning)
  {
    if (!mStale)
      return Refresh::kScanRunning;
    mRescanRequested = true;
    return Refresh::kRescanRequested;
  }
  if (!mStale)
    return Refresh::kListCurrent;

  // The previous thread cleared mRunning under this mutex and touches nothing
  // of ours afterwards, so joining it here waits only for it to exit.
  if (mThread.joinable())
    mThread.join();
  mRunning = true;
  mRescanRequested = false;
  try
  {
    mThread = mStarter([this, folder = roomPresetsFolder]() { Run(folder); });
  }
  catch (...)
  {
    // No thread: undo the bookkeeping so the next refresh tries again
    // instead of waiting for a scan that never runs.
    mRunning = false;
    return Refresh::kStartFailed;
  }
  return Refresh::kScanStarted;
}

void RoomPresetScanner::Run(std::string folder)
{
  for (;;)
  {
    if (mStop.load(std::memory_order_acquire))
      return;
    std::vector<std::string> names;
    try
    {
      names = mList(folder, mStop);
    }
    catch (...)
    {
      names.clear(); // out of memory while listing: publish an empty list rather than stay "running"
    }
    if (mStop.load(std::memory_order_acquire))
      return;

    std::lock_guard<std::mutex> lock(mMutex);
    mNames.swap(names);
    mStale = false;
    mScanDone.exchange(true, std::memory_order_acq_rel);
    if (!mRescanRequested)
    {
      mRunning = false;
      return;
    }
    mRescanRequested = false;
    folder = mFolder;
  }
}
