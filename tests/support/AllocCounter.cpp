#include "AllocCounter.h"

#include <cstdlib>
#include <new>

namespace
{
using vztest::detail::RawFree;
using vztest::detail::RawMalloc;
using vztest::detail::tArmed;
using vztest::detail::tDeletes;
using vztest::detail::tNews;

void* CountedAlloc(size_t size, size_t align)
{
  if (tArmed)
    ++tNews;
  if (size == 0)
    size = 1;
  void* p = nullptr;
  if (align > alignof(std::max_align_t))
  {
    if (posix_memalign(&p, align, size) != 0)
      p = nullptr;
  }
  else
    p = RawMalloc(size);
  return p;
}

void CountedFree(void* p)
{
  if (p && tArmed)
    ++tDeletes;
  RawFree(p);
}
} // namespace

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
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }

namespace vztest
{
AllocGuard::AllocGuard()
{
  tNews = 0;
  tDeletes = 0;
  tArmed = true;
}
AllocGuard::~AllocGuard() { tArmed = false; }
size_t AllocGuard::allocations() const { return tNews; }
size_t AllocGuard::deallocations() const { return tDeletes; }
} // namespace vztest
