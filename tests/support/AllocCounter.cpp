/*
 * Replaces the global operator new and delete with versions that count on the calling thread's
 * counters, but only while an AllocGuard on that thread is armed. Every form of new goes through
 * CountedAlloc, and every delete goes through CountedFree or CountedAlignedFree. These take memory
 * straight from the C library's allocator, so the malloc wrappers do not count the same request a
 * second time.
 */
#include "AllocCounter.h"

#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <new>

namespace
{
using vztest::detail::RawFree;
using vztest::detail::RawMalloc;
using vztest::detail::Counters;

// The count is taken before allocating, so a failed request still counts. An align of 0 means the
// default alignment.
void* CountedAlloc(size_t size, size_t align)
{
  if (Counters().armed)
    ++Counters().news;
  // A zero-byte request becomes one byte so that new still returns a distinct non-null pointer.
  if (size == 0)
    size = 1;
  void* p = nullptr;
#if defined(_WIN32)
  // Memory from _aligned_malloc must go back through _aligned_free: every
  // aligned new takes it, whatever the alignment, and every aligned delete
  // gives it back (CountedAlignedFree).
  if (align > 0)
    p = _aligned_malloc(size, align);
#else
  // Alignments up to max_align_t are already met by malloc. Larger ones, such as 64, go to
  // posix_memalign, whose output is unspecified on failure, hence the reset to null.
  if (align > alignof(std::max_align_t))
  {
    if (posix_memalign(&p, align, size) != 0)
      p = nullptr;
  }
#endif
  else
    p = RawMalloc(size);
  return p;
}

void CountedFree(void* p)
{
  // Freeing null counts nothing, as in the free wrapper.
  if (p && Counters().armed)
    ++Counters().deletes;
  RawFree(p);
}

void CountedAlignedFree(void* p)
{
#if defined(_WIN32)
  if (p && Counters().armed)
    ++Counters().deletes;
  _aligned_free(p);
#else
  CountedFree(p);
#endif
}
} // namespace

// The throwing forms turn a null from CountedAlloc into bad_alloc, while the nothrow forms return
// the null.
void* operator new(size_t size)
{
  if (void* p = CountedAlloc(size, 0))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new(size_t size, std::align_val_t a)
{
  if (void* p = CountedAlloc(size, static_cast<size_t>(a)))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
// The size passed to sized delete is ignored, since free does not take it.
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedAlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedAlignedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedAlignedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedAlignedFree(p); }

namespace vztest
{
AllocGuard::AllocGuard()
{
  // Counts are zeroed before arming. The destructor only disarms, so the counts stay readable
  // until the next guard.
  Counters().news = 0;
  Counters().deletes = 0;
  Counters().armed = true;
}
AllocGuard::~AllocGuard() { Counters().armed = false; }
size_t AllocGuard::allocations() const { return Counters().news; }
size_t AllocGuard::deallocations() const { return Counters().deletes; }
} // namespace vztest
