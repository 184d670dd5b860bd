// The module entry of the AAX plug-in DLL. The C run time calls it after the
// module's static initialisers have run (the timer list, the CPU-feature
// probe, the model tables); it has nothing of its own to do.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
  return TRUE;
}
