// The allocation tripwire's counters and, with VZ_WRAP_ALLOC, its malloc
// wrappers: the linker sends every call to malloc, calloc, realloc and free in
// the test binary's own objects to __wrap_<name>; __real_<name> is the C
// library's. Every test links this object (see tests/CMakeLists.txt), since
// the project libraries and gtest call the wrappers.
#include "AllocCounter.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

#if VZ_WRAP_ALLOC
extern "C"
{
  void* __real_malloc(size_t size);
  void* __real_calloc(size_t count, size_t size);
  void* __real_realloc(void* p, size_t size);
  void __real_free(void* p);
}
#endif

namespace vztest
{
namespace detail
{
#if defined(_WIN32)
ThreadCounters& Counters()
{
  static volatile LONG sIndex = static_cast<LONG>(TLS_OUT_OF_INDEXES);
  LONG index = sIndex;
  if (index == static_cast<LONG>(TLS_OUT_OF_INDEXES))
  {
    const LONG fresh = static_cast<LONG>(TlsAlloc());
    index = InterlockedCompareExchange(&sIndex, fresh, static_cast<LONG>(TLS_OUT_OF_INDEXES));
    if (index == static_cast<LONG>(TLS_OUT_OF_INDEXES))
      index = fresh;
    else
      TlsFree(static_cast<DWORD>(fresh));
  }
  auto* counters = static_cast<ThreadCounters*>(TlsGetValue(static_cast<DWORD>(index)));
  if (!counters)
  {
    // One record per thread, never freed (a test program has few threads).
#if VZ_WRAP_ALLOC
    counters = static_cast<ThreadCounters*>(__real_calloc(1, sizeof(ThreadCounters)));
#else
    counters = static_cast<ThreadCounters*>(std::calloc(1, sizeof(ThreadCounters)));
#endif
    TlsSetValue(static_cast<DWORD>(index), counters);
  }
  return *counters;
}
#else
ThreadCounters& Counters()
{
  thread_local ThreadCounters counters{false, 0, 0};
  return counters;
}
#endif

void* RawMalloc(size_t size)
{
#if VZ_WRAP_ALLOC
  return __real_malloc(size);
#else
  return std::malloc(size);
#endif
}

void RawFree(void* p)
{
#if VZ_WRAP_ALLOC
  __real_free(p);
#else
  std::free(p);
#endif
}
} // namespace detail
} // namespace vztest

#if VZ_WRAP_ALLOC
using vztest::detail::Counters;

extern "C"
{
  void* __wrap_malloc(size_t size)
  {
    if (Counters().armed)
      ++Counters().news;
    return __real_malloc(size);
  }
  void* __wrap_calloc(size_t count, size_t size)
  {
    if (Counters().armed)
      ++Counters().news;
    return __real_calloc(count, size);
  }
  // Any realloc counts: growing in place is still the allocator's work.
  void* __wrap_realloc(void* p, size_t size)
  {
    if (Counters().armed)
      ++Counters().news;
    return __real_realloc(p, size);
  }
  void __wrap_free(void* p)
  {
    if (p && Counters().armed)
      ++Counters().deletes;
    __real_free(p);
  }
}
#endif
