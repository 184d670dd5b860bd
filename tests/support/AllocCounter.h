#pragma once
// Test-only allocation tripwire. Linking a test against this support library
// replaces the global operator new/delete with counting versions and, where
// the linker can wrap them (VZ_WRAP_ALLOC), routes malloc, calloc, realloc and
// free called from code linked into the test binary (the project libraries,
// the test itself) through counting versions too; calls made inside shared
// libraries (libc, libstdc++) are not seen. A test arms the counter around the
// code that must not allocate (the audio path after a warm-up block) and
// asserts that the count stayed at zero.
#include <cstddef>

namespace vztest
{
class AllocGuard
{
public:
  AllocGuard();  // arms the counter on this thread
  ~AllocGuard(); // disarms it
  AllocGuard(const AllocGuard&) = delete;
  AllocGuard& operator=(const AllocGuard&) = delete;

  // operator new, malloc, calloc and realloc calls on this thread since arming
  size_t allocations() const;
  // operator delete and free calls (of a non-null pointer) since arming
  size_t deallocations() const;
};

namespace detail
{
// Shared by the operator new replacement (AllocCounter.cpp) and the malloc
// wrappers (AllocWrap.cpp). The wrappers sit in their own object, which every
// test links, so that linking them does not also replace operator new in a
// sanitizer build (whose own operator new checks new/delete pairing) unless
// the test uses the guard. Per-thread, so another thread's work (a worker,
// the test harness) does not trip a guard armed on the thread under test.
struct ThreadCounters
{
  bool armed;
  size_t news;
  size_t deletes;
};
// This thread's counters. Never allocates through the wrapped malloc: on
// Windows, where thread_local storage is itself allocated with malloc on
// first use (which the wrapper would count, and reach again), the record
// lives in a Win32 TLS slot instead.
ThreadCounters& Counters();
// The C library's allocator, not counted.
void* RawMalloc(size_t size);
void RawFree(void* p);
} // namespace detail
} // namespace vztest
