#include "AudioThreadMark.h"

namespace iplug
{
namespace
{
thread_local bool tIsAudioThread = false;
}

ScopedAudioThreadMark::ScopedAudioThreadMark() : mPrevious(tIsAudioThread)
{
  tIsAudioThread = true;
}
ScopedAudioThreadMark::~ScopedAudioThreadMark()
{
  tIsAudioThread = mPrevious;
}
bool IsAudioThread() noexcept
{
  return tIsAudioThread;
}

} // namespace iplug
