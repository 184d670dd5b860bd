/*
 * Keeps the process-wide lock that serialises plug-in construction.
 */
#include "PluginInstanceFactory.h"

namespace iplug
{

std::mutex& InstanceConstructionLock()
{
  static std::mutex lock;
  return lock;
}

} // namespace iplug
