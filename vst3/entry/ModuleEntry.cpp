/*
 * Counts module entries and exits so the module stays entered until the last exit; the first entry
 * stores the handle and the last exit clears it.
 */
#include "ModuleEntry.h"

#include <atomic>

namespace
{
std::atomic<int> gEntries{0};
std::atomic<void*> gHandle{nullptr};

bool Enter(void* handle)
{
  // fetch_add returns the previous count, so only the entry that moves the count from 0 to 1
  // stores the handle.
  if (gEntries.fetch_add(1) == 0)
    gHandle.store(handle);
  return true;
}

bool Leave()
{
  int n = gEntries.load();
  // On failure compare_exchange_weak reloads n, so the loop ends once the count is 0 or below, or
  // once n to n - 1 has succeeded; n keeps the value from before the decrement.
  while (n > 0 && !gEntries.compare_exchange_weak(n, n - 1))
  {
  }
  // Returns without changing the count.
  if (n <= 0)
    return false; // an exit without an entry
  if (n == 1)
    gHandle.store(nullptr);
  return true;
}
} // namespace

extern "C"
{
#if defined(_WIN32)
  bool InitDll()
  {
    return Enter(nullptr);
  }
  bool ExitDll()
  {
    return Leave();
  }
#else
  bool ModuleEntry(void* sharedLibraryHandle)
  {
    return Enter(sharedLibraryHandle);
  }
  bool ModuleExit()
  {
    return Leave();
  }
#endif
}

namespace Steinberg
{
namespace EntryPoints
{
int entryCount()
{
  return gEntries.load();
}
void* handle()
{
  return gHandle.load();
}
} // namespace EntryPoints
} // namespace Steinberg
