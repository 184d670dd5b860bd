// The renderer as the tests of a save's wait for the settings folder's
// lock run it: vz2-render's own main (tools/render/main.cpp), with the
// bound of that wait, in milliseconds, taken from the environment variable
// VZ_TEST_SETTINGS_LOCK_WAIT_MS when it is set, so that a run whose lock
// another holds is refused in a moment, or waits for as long as a test
// needs.
#include "SettingsFolderLock.h"

#include <chrono>
#include <cstdlib>

namespace
{

[[gnu::constructor(102)]] void LockWaitFromTheEnvironment()
{
  const char* text = std::getenv("VZ_TEST_SETTINGS_LOCK_WAIT_MS");
  if (text && *text)
    SetSettingsLockWait(std::chrono::milliseconds(std::strtoll(text, nullptr, 10)));
}

} // namespace
