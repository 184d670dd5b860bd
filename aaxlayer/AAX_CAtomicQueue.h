#pragma once
// A lock-free queue of pointers with room for S entries, for one producer
// thread and one consumer thread. Nothing allocates after construction. A
// push onto a full queue fails (eStatus_Overflow) and leaves the queue as it
// was; a pop takes its entry with an atomic exchange, so a slot is free
// again only once the consumer has emptied it.
#include "AAX_IContainer.h"

#include <atomic>
#include <cstddef>

template <typename T, size_t S> class AAX_CAtomicQueue : public AAX_IContainer
{
  static_assert(S > 0, "a queue holds at least one entry");

public:
  typedef T* value_type;

  AAX_CAtomicQueue() { Clear(); }
  AAX_CAtomicQueue(const AAX_CAtomicQueue&) = delete;
  AAX_CAtomicQueue& operator=(const AAX_CAtomicQueue&) = delete;

  static constexpr size_t Capacity() { return S; }

  // Empties the queue (the entries are not freed). Not while either side
  // works on it.
  void Clear()
  {
    for (auto& slot : mSlots)
      slot.store(nullptr, std::memory_order_relaxed);
    mWrite.store(0, std::memory_order_relaxed);
    mRead.store(0, std::memory_order_release);
  }

  // [producer thread] A null entry cannot be queued (eStatus_Overflow).
  EStatus Push(value_type element)
  {
    if (!element)
      return eStatus_Overflow;
    const size_t write = mWrite.load(std::memory_order_relaxed);
    std::atomic<value_type>& slot = mSlots[write % S];
    if (slot.load(std::memory_order_acquire) != nullptr)
      return eStatus_Overflow;
    slot.store(element, std::memory_order_release);
    mWrite.store(write + 1, std::memory_order_relaxed);
    return eStatus_Success;
  }

  // [consumer thread] The oldest entry, taken out; null when empty.
  value_type Pop()
  {
    const size_t read = mRead.load(std::memory_order_relaxed);
    value_type element = mSlots[read % S].exchange(nullptr, std::memory_order_acq_rel);
    if (element)
      mRead.store(read + 1, std::memory_order_relaxed);
    return element;
  }

  // [consumer thread] The oldest entry, left in place; null when empty.
  value_type Peek() const
  {
    return mSlots[mRead.load(std::memory_order_relaxed) % S].load(std::memory_order_acquire);
  }

private:
  std::atomic<value_type> mSlots[S];
  std::atomic<size_t> mWrite{0};
  std::atomic<size_t> mRead{0};
};
