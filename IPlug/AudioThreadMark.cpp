#include "AudioThreadMark.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace iplug
{
namespace
{
#if defined(_WIN32)
// mingw-w64 keeps thread_local variables in memory it allocates with malloc
// on a thread's first access, which on the audio thread would be its first
// block. A Win32 TLS slot (taken when the module loads) needs no allocation.
const DWORD sMarkSlot = TlsAlloc();

bool Get()
{
  return sMarkSlot != TLS_OUT_OF_INDEXES && TlsGetValue(sMarkSlot) != nullptr;
}
void Set(bool on)
{
  if (sMarkSlot != TLS_OUT_OF_INDEXES)
    TlsSetValue(sMarkSlot, on ? reinterpret_cast<void*>(1) : nullptr);
}
#else
thread_local bool tIsAudioThread = false;

bool Get()
{
  return tIsAudioThread;
}
void Set(bool on)
{
  tIsAudioThread = on;
}
#endif
} // namespace

ScopedAudioThreadMark::ScopedAudioThreadMark() : mPrevious(Get())
{
  Set(true);
}
ScopedAudioThreadMark::~ScopedAudioThreadMark()
{
  Set(mPrevious);
}
bool IsAudioThread() noexcept
{
  return Get();
}

} // namespace iplug
