/*
 * Holds the process-wide headphone table as a vector of rows behind one shared_mutex. Readers take
 * the shared lock and copy out what they need. Writers take the unique lock and add one to the
 * revision, so a cached list built from the table can tell it is stale. BuildHeadphoneModels fills
 * the table once from the built-in data and registers FreeHeadphoneModels with atexit, which
 * empties it through Release. AddOrReplace finds and writes under one lock, so a custom profile
 * cannot be added twice.
 */
#include "HeadphoneTable.h"

#include "HeadphoneTableData.h"

#include <cstdlib>
#include <mutex>
#include <type_traits>

// An append that grows the storage moves the rows instead of copying them.
static_assert(std::is_nothrow_move_constructible_v<HeadphoneModel>, "rows move without throwing");

int HeadphoneTable::Size() const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  return static_cast<int>(mRows.size());
}

size_t HeadphoneTable::Capacity() const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  return mRows.capacity();
}

bool HeadphoneTable::IsValidIndex(int index) const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  return InRangeLocked(index);
}

// `fn` runs while the shared lock is held, so it should only copy fields out. A negative index
// fails InRangeLocked before it is cast to size_t.
template <typename Fn> bool HeadphoneTable::ReadRow(int index, Fn&& fn) const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  if (!InRangeLocked(index))
    return false;
  fn(mRows[static_cast<size_t>(index)]);
  return true;
}

bool HeadphoneTable::Get(int index, HeadphoneModel& out) const
{
  return ReadRow(index, [&](const HeadphoneModel& row) { out = row; });
}

bool HeadphoneTable::GetCorrection(int index, float& preampDb, HeadphoneFilters& filters) const
{
  return ReadRow(index,
                 [&](const HeadphoneModel& row)
                 {
                   preampDb = row.preamp;
                   filters = row.filters;
                 });
}

bool HeadphoneTable::GetName(int index, std::string& brand, std::string& model) const
{
  return ReadRow(index,
                 [&](const HeadphoneModel& row)
                 {
                   brand = row.brand;
                   model = row.model;
                 });
}

// A linear scan where the first match wins; Append does not check for duplicates, so an earlier
// row shadows a later one with the same names.
int HeadphoneTable::FindLocked(const std::string& brand, const std::string& model) const
{
  for (size_t i = 0; i < mRows.size(); ++i)
    if (mRows[i].brand == brand && mRows[i].model == model)
      return static_cast<int>(i);
  return -1;
}

int HeadphoneTable::Find(const std::string& brand, const std::string& model) const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  return FindLocked(brand, model);
}

int HeadphoneTable::FindByFullName(const std::string& fullName) const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  for (size_t i = 0; i < mRows.size(); ++i)
    if (mRows[i].HasFullName(fullName))
      return static_cast<int>(i);
  return -1;
}

int HeadphoneTable::Append(const HeadphoneModel& row)
{
  // Copy outside the lock so readers wait only for the move into place.
  HeadphoneModel copy(row);
  std::unique_lock<std::shared_mutex> lock(mMutex);
  mRows.push_back(std::move(copy));
  mRevision.fetch_add(1, std::memory_order_acq_rel);
  return static_cast<int>(mRows.size() - 1);
}

bool HeadphoneTable::Assign(int index, const HeadphoneModel& row)
{
  // A negative index is rejected before the row is copied, so no texts are allocated for a call
  // that will fail.
  if (index < 0)
    return false;
  // As in Append, the texts are copied before the lock is taken.
  HeadphoneModel copy(row);
  std::unique_lock<std::shared_mutex> lock(mMutex);
  if (!InRangeLocked(index))
    return false;
  mRows[static_cast<size_t>(index)] = std::move(copy);
  mRevision.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

int HeadphoneTable::AddOrReplace(const HeadphoneModel& row)
{
  HeadphoneModel copy(row);
  std::unique_lock<std::shared_mutex> lock(mMutex);
  int index = FindLocked(copy.brand, copy.model);
  // Overwriting in place keeps the index, so a selection that names this row stays on it.
  if (index >= 0)
    mRows[static_cast<size_t>(index)] = std::move(copy);
  else
  {
    mRows.push_back(std::move(copy));
    index = static_cast<int>(mRows.size() - 1);
  }
  mRevision.fetch_add(1, std::memory_order_acq_rel);
  return index;
}

std::vector<HeadphoneModel> HeadphoneTable::Snapshot() const
{
  std::shared_lock<std::shared_mutex> lock(mMutex);
  return mRows;
}

void HeadphoneTable::Reset(std::vector<HeadphoneModel>&& rows)
{
  std::unique_lock<std::shared_mutex> lock(mMutex);
  // The swap hands the previous rows back in `rows` instead of destroying them under the lock.
  mRows.swap(rows);
  mRevision.fetch_add(1, std::memory_order_acq_rel);
  // The previous content (normally none) is destroyed with `rows` by the caller.
}

void HeadphoneTable::Release()
{
  std::vector<HeadphoneModel> old;
  {
    std::unique_lock<std::shared_mutex> lock(mMutex);
    // Capacity 0 means the table was already released or never filled, so a repeat call leaves the
    // revision unchanged.
    if (mRows.capacity() == 0)
      return;
    // The rows are moved out under the lock and destroyed after it is dropped, so readers never
    // wait on their destructors.
    old.swap(mRows);
    mRevision.fetch_add(1, std::memory_order_acq_rel);
  }
  // Leaving scope destroys the rows first to last and frees the storage.
}

void BuildHeadphoneModels()
{
  // Built aside and swapped in, so a failed allocation leaves the table empty
  // and destroys every row built so far on the way out.
  std::vector<HeadphoneModel> rows;
  // Reserving exactly the built-in count means no push_back in the loop reallocates.
  rows.reserve(kBuiltInHeadphoneCount);
  for (int i = 0; i < kBuiltInHeadphoneCount; ++i)
  {
    const BuiltInHeadphoneRow& src = kBuiltInHeadphoneRows[i];
    HeadphoneModel row;
    row.brand = src.brand;
    row.model = src.model;
    row.image = kBuiltInHeadphoneImages[src.imageIndex];
    row.preamp = src.preamp;
    for (int k = 0; k < kHeadphoneFilterCount; ++k)
      row.filters[static_cast<size_t>(k)] = src.filters[k];
    rows.push_back(std::move(row));
  }
  gHeadphoneModels.Reset(std::move(rows));
  // Registered only after Reset has succeeded; a throw earlier skips it.
  std::atexit(FreeHeadphoneModels);
}

void FreeHeadphoneModels()
{
  gHeadphoneModels.Release();
}
