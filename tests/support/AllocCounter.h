#pragma once
// Test-only allocation tripwire. Linking a test against this support library
// replaces the global operator new/delete with counting versions; a test arms
// the counter around the code that must not allocate (the audio path after a
// warm-up block) and asserts that the count stayed at zero.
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

  size_t allocations() const; // operator new calls on this thread since arming
  size_t deallocations() const;
};
} // namespace vztest
