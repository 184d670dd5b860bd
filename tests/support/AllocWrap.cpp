// The allocation tripwire's counters and, with VZ_WRAP_ALLOC, its malloc
// wrappers: the linker sends every call to malloc, calloc, realloc and free in
// the test binary's own objects to __wrap_<name>; __real_<name> is the C
// library's. Every test links this object (see tests/CMakeLists.txt), since
// the project libraries and gtest call the wrappers.
#include "AllocCounter.h"

#include <cstdlib>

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
thread_local bool tArmed = false;
thread_local size_t tNews = 0;
thread_local size_t tDeletes = 0;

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
using vztest::detail::tArmed;
using vztest::detail::tDeletes;
using vztest::detail::tNews;

extern "C"
{
  void* __wrap_malloc(size_t size)
  {
    if (tArmed)
      ++tNews;
    return __real_malloc(size);
  }
  void* __wrap_calloc(size_t count, size_t size)
  {
    if (tArmed)
      ++tNews;
    return __real_calloc(count, size);
  }
  // Any realloc counts: growing in place is still the allocator's work.
  void* __wrap_realloc(void* p, size_t size)
  {
    if (tArmed)
      ++tNews;
    return __real_realloc(p, size);
  }
  void __wrap_free(void* p)
  {
    if (p && tArmed)
      ++tDeletes;
    __real_free(p);
  }
}
#endif
