#pragma once
// A lock-free single-producer single-consumer ring of N records. Exactly one
// thread pushes and exactly one thread pops (which ones is the owner's
// choice; see IPlugAPIBase). The producer writes the record and then
// publishes the write index with release ordering; the consumer reads the
// index with acquire ordering before it reads the record, and the read index
// travels back the same way. Nothing allocates after construction, nothing
// blocks, and a push onto a full ring is dropped.
//
// Storage for N + 1 records is taken at construction (one slot always stays
// empty). A ring whose storage could not be allocated holds nothing: every
// push is dropped and every pop finds it empty.
#include "GrowBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace iplug
{

template <class T> class SpscRing
{
  static_assert(std::is_trivially_copyable<T>::value, "ring records are copied as bytes");

public:
  explicit SpscRing(int capacity) : mStorage(4096)
  {
    const int64_t bytes = (int64_t(capacity > 0 ? capacity : 0) + 1) * int64_t(sizeof(T));
    if (bytes <= INT32_MAX)
    {
      mStorage.SetSize(static_cast<int>(bytes));
      if (mStorage.GetSize() == static_cast<int>(bytes))
      {
        std::memset(mStorage.Get(), 0, static_cast<size_t>(bytes));
        mSlots = static_cast<uint64_t>(capacity) + 1;
      }
    }
  }

  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  // Entries the ring can hold (0 when its storage could not be allocated).
  int Capacity() const { return mSlots > 0 ? static_cast<int>(mSlots - 1) : 0; }

  // [producer thread] Copies item in; false when the ring is full.
  bool Push(const T& item) noexcept
  {
    if (mSlots == 0)
      return false;
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = (write + 1) % mSlots;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    std::memcpy(static_cast<void*>(Slots() + write), &item, sizeof(T));
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // [consumer thread] Copies the oldest record out; false when empty.
  bool Pop(T& item) noexcept
  {
    if (mSlots == 0)
      return false;
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire))
      return false;
    std::memcpy(static_cast<void*>(&item), Slots() + read, sizeof(T));
    mRead.store((read + 1) % mSlots, std::memory_order_release);
    return true;
  }

  // [any thread] Records held; exact on the consumer's side, a snapshot
  // elsewhere.
  int Count() const noexcept
  {
    if (mSlots == 0)
      return 0;
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    return static_cast<int>(write >= read ? write - read : write + mSlots - read);
  }

private:
  T* Slots() const { return static_cast<T*>(mStorage.Get()); }

  GrowBuffer mStorage;
  uint64_t mSlots = 0;
  // Apart, so producer and consumer do not share a cache line.
  alignas(64) std::atomic<uint64_t> mWrite{0};
  alignas(64) std::atomic<uint64_t> mRead{0};
};

} // namespace iplug
