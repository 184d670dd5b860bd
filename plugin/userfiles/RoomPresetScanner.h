#pragma once
// The background listing of the RoomPresets folder. The UI thread never lists
// the folder: a refresh either reports that the list it holds is current (the
// caller sends it at once), or starts the one scan thread of the instance, or
// asks the running scan to list the folder once more when it has published.
// The thread publishes the names under the caller's DSP mutex and raises a
// flag that the editor's idle tick takes to send the list.
//
// Locking: the scanner keeps its bookkeeping (the names, stale, running and
// rescan flags, the thread handle) under the mutex given to its constructor,
// the plug-in's mDspMutex. Methods named ...Locked must be called with that
// mutex held; the scan thread takes it only to publish, never while listing.
// The plug-in declares the mutex before the scanner, so the scanner (and its
// thread) is gone before the mutex.
//
// How the plug-in class uses it:
//   RefreshRoomPresets:  lock mDspMutex;
//                        if (scanner.RefreshLocked(RoomPresetsFolder(mSettingsFolder)) == kListCurrent)
//                          SendRoomPresetsList();   // still under the lock
//   SaveRoomPreset / delete: after the file changed, lock, MarkStaleLocked(), unlock, refresh.
//   OnEditorIdle:        if (scanner.TakeScanDone()) { lock; SendRoomPresetsList(); }
//   SendRoomPresetsList: reads NamesLocked() (its callers hold the lock).
//   Destructor:          scanner.Stop() first, without holding mDspMutex.
//   An offline host:     scanner.WaitUntilDone() after each step that may refresh, then the idle tick.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Lists a RoomPresets folder: the preset names of its entries (see
// RoomPresetNameFromEntry) in the order the file system gives them. A
// missing or unreadable folder gives no names. Listing ends early, after the
// entry being read, as soon as `stop` reads true. [worker thread]
std::vector<std::string> ListRoomPresetNames(const std::string& roomPresetsFolder,
                                             const std::atomic<bool>& stop);

class RoomPresetScanner
{
public:
  // Lists one folder; ListRoomPresetNames unless a test gives another.
  using ListFn =
      std::function<std::vector<std::string>(const std::string& folder, const std::atomic<bool>& stop)>;
  // Starts a thread running `body`; may throw (std::system_error) like
  // std::thread does when no thread can be made.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  explicit RoomPresetScanner(std::mutex& dspMutex, ListFn list = ListRoomPresetNames,
                             ThreadStarter starter = ThreadStarter());
  // Stop(): sets the stop flag and joins the thread.
  ~RoomPresetScanner();
  RoomPresetScanner(const RoomPresetScanner&) = delete;
  RoomPresetScanner& operator=(const RoomPresetScanner&) = delete;

  enum class Refresh
  {
    kListCurrent,     // nothing changed since the last publication: send NamesLocked() now
    kScanStarted,     // a scan thread started; the list follows from the idle tick
    kRescanRequested, // a scan is running and will list the folder once more
    kScanRunning,     // a scan is running over a current list: nothing to do
    kStartFailed,     // no thread could be started (or Stop() was called); the state is as before
  };
  // The refresh rule. The caller holds the mutex; a finished thread is
  // joined here (it has done all its work under the same mutex), and a new
  // one is started. [any thread but the scan thread, mutex held]
  Refresh RefreshLocked(const std::string& roomPresetsFolder);

  // The folder changed (a preset saved or deleted): the next refresh scans.
  // [any thread, mutex held]
  void MarkStaleLocked() { mStale = true; }
  bool IsStaleLocked() const { return mStale; }
  bool IsRunningLocked() const { return mRunning; }
  bool IsRescanRequestedLocked() const { return mRescanRequested; }
  // The names last published, in listing order. [any thread, mutex held]
  const std::vector<std::string>& NamesLocked() const { return mNames; }

  // True once after each publication (atomic exchange); the idle tick then
  // sends the list. [UI thread]
  bool TakeScanDone() { return mScanDone.exchange(false, std::memory_order_acq_rel); }

  // Waits until no scan runs: the running one, and the rescans it was asked
  // for, have published (the next TakeScanDone is true). An offline host
  // (the renderer) waits so that what the page is sent never depends on how
  // fast the folder was listed. Must be called without holding the mutex
  // (the thread takes it to publish). [owner's thread]
  void WaitUntilDone();
  // True while the owner waits in WaitUntilDone: a test's lister can hold a
  // listing back until then, as the slowest listing would. [any thread]
  bool IsWaitedFor() const { return mWaitedFor.load(std::memory_order_acquire); }
  // Lists with `list` from the next scan on (a test's slow lister). [owner's
  // thread, while no scan runs]
  void SetListFunction(ListFn list) { mList = list ? std::move(list) : ListFn(ListRoomPresetNames); }

  // Sets the stop flag and joins the thread; a stopped scan publishes
  // nothing. Must be called without holding the mutex (the thread may be
  // waiting for it to publish). Idempotent. [owner's thread]
  void Stop();

private:
  void Run(std::string folder); // body of the scan thread

  std::mutex& mMutex;
  ListFn mList; // read by the scan thread, set only while none runs
  const ThreadStarter mStarter;

  // Guarded by mMutex.
  std::vector<std::string> mNames;
  std::string mFolder; // the folder the latest refresh named; a rescan lists it
  bool mStale = true;
  bool mRunning = false;
  bool mRescanRequested = false;
  std::thread mThread;

  std::atomic<bool> mStop{false};
  std::atomic<bool> mScanDone{false};
  std::atomic<bool> mWaitedFor{false};
};
