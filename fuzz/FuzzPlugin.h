#pragma once
// What the plug-in fuzz targets share: a trap for a broken promise, and one
// plug-in per process, made in the sandbox settings folder.
#include "FuzzSandbox.h"
#include "VirizuZividiz2.h"

#include <memory>

namespace vzfuzz
{
inline void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

inline VirizuZividiz2& Plugin()
{
  TheSandbox();
  static std::unique_ptr<VirizuZividiz2> plug = []
  {
    std::unique_ptr<VirizuZividiz2> p(MakePluginInstance());
    p->Prepare(48000.0, 256);
    return p;
  }();
  return *plug;
}
} // namespace vzfuzz
