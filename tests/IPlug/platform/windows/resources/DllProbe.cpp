// The test DLL of WinWindow_test: a static initialiser that the C run time
// runs before the module entry, and one export that reports it.
#include <windows.h>

namespace
{
struct Probe
{
  Probe() : ready(42) {}
  int ready;
};
Probe sProbe;
} // namespace

extern "C" __declspec(dllexport) int VzProbeStaticInit()
{
  return sProbe.ready;
}
