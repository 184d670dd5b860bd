#pragma once
// The process-wide headphone table: the 333 built-in profiles in their fixed
// order, followed by the custom profiles added at run time. A row's position
// is its headphone index (the page's index too) and never changes.
//
// Every instance of the module shares the table, and instances read it on
// their UI threads, on the host's state thread and on the thread of the first
// processing reset while another instance may append or overwrite rows. So
// the table guards its rows with one process-wide reader/writer lock and hands
// rows out only as copies taken under that lock; nothing outside can hold a
// reference into storage that an append may move. Every index from outside is
// checked against the current size.
#include "ModelRecords.h"

#include <atomic>
#include <cstddef>
#include <shared_mutex>
#include <string>
#include <vector>

class HeadphoneTable
{
public:
  HeadphoneTable() = default;
  HeadphoneTable(const HeadphoneTable&) = delete;
  HeadphoneTable& operator=(const HeadphoneTable&) = delete;

  // Number of rows. [any thread]
  int Size() const;
  // Rows the storage can hold without moving (0 after release). [any thread]
  size_t Capacity() const;
  // True when `index` names a row right now. [any thread]
  bool IsValidIndex(int index) const;

  // Copies row `index` into `out`. Returns false and leaves `out` alone when
  // the index is negative or past the end. May allocate (the texts).
  // [any thread]
  bool Get(int index, HeadphoneModel& out) const;
  // Copies only the numbers of row `index` (preamp and the ten points); no
  // allocation, so it suits the thread of a processing reset. Returns false
  // for an index outside the table. [any thread]
  bool GetCorrection(int index, float& preampDb, HeadphoneFilters& filters) const;
  // Copies the brand and model of row `index`; false for an index outside
  // the table. [any thread]
  bool GetName(int index, std::string& brand, std::string& model) const;

  // Position of the first row whose brand and model are byte for byte equal
  // to the arguments, or -1. [any thread]
  int Find(const std::string& brand, const std::string& model) const;
  // Position of the first row whose brand, one space and model equal
  // `fullName`, or -1 ("None Flat" finds nothing unless such a row was added).
  // [any thread]
  int FindByFullName(const std::string& fullName) const;

  // Appends a copy of `row`; returns its new index. [any thread]
  int Append(const HeadphoneModel& row);
  // Overwrites row `index` whole by copy assignment. Returns false (and
  // changes nothing) for an index outside the table. [any thread]
  bool Assign(int index, const HeadphoneModel& row);
  // The entry rule of custom profiles, as one step under one lock: the first
  // row with the same brand and model is overwritten and keeps its index,
  // otherwise a copy is appended. Returns the row's index. Two instances
  // adding the same profile at once so still end with one row. [any thread]
  int AddOrReplace(const HeadphoneModel& row);

  // Copies every row, in index order. [any thread]
  std::vector<HeadphoneModel> Snapshot() const;
  // Calls fn(int index, const HeadphoneModel& row) for every row in index
  // order while holding the shared lock: writers wait until it returns.
  // `fn` must not call back into the table (the lock is not recursive) and
  // should be quick (building the page's list document is fine).
  // [any thread]
  template <typename Fn> void ForEach(Fn&& fn) const
  {
    std::shared_lock<std::shared_mutex> lock(mMutex);
    const int count = static_cast<int>(mRows.size());
    for (int i = 0; i < count; ++i)
      fn(i, static_cast<const HeadphoneModel&>(mRows[static_cast<size_t>(i)]));
  }

  // Counts changes (every append or overwrite adds one); a cache built from
  // the table can compare it to know whether it went stale. [any thread]
  uint64_t Revision() const { return mRevision.load(std::memory_order_acquire); }

  // Replaces the whole content by `rows` (used by the builder). [load thread]
  void Reset(std::vector<HeadphoneModel>&& rows);
  // Destroys every row, first to last, and frees the storage: no rows and no
  // storage afterwards. A second call does nothing. [unload thread]
  void Release();

private:
  // The callers below hold the lock.
  bool InRangeLocked(int index) const { return index >= 0 && static_cast<size_t>(index) < mRows.size(); }
  int FindLocked(const std::string& brand, const std::string& model) const;
  // fn(row) under the shared lock when index names a row; false otherwise.
  template <typename Fn> bool ReadRow(int index, Fn&& fn) const;

  mutable std::shared_mutex mMutex;
  std::vector<HeadphoneModel> mRows;
  std::atomic<uint64_t> mRevision{0};
};

// The process-wide headphone table, filled with the built-in rows when the
// module loads.
extern HeadphoneTable gHeadphoneModels;

// Fills gHeadphoneModels with the 333 built-in rows in table order (storage
// for exactly those rows, taken at once) and registers FreeHeadphoneModels to
// run at unload. Runs once, as the first step of InitModelTables. On a failed
// allocation the table is left empty, nothing is registered and the exception
// propagates.
void BuildHeadphoneModels();
// Unload-time release of gHeadphoneModels; a second call does nothing.
void FreeHeadphoneModels();
