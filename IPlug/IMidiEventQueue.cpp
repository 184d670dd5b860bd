/*
 * Keeps live events in one heap array between mFront and mBack, sorted by offset as they are
 * inserted. Remove only advances mFront. When Insert reaches the end of the array, it first slides
 * the live events down to slot 0 and grows the block only when no removed slots are left to
 * reclaim.
 */
#include "IMidiEventQueue.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace iplug
{

IMidiEventQueue::IMidiEventQueue(int initialCapacity, int growStep) : mGrowStep(growStep > 0 ? growStep : 0)
{
  if (initialCapacity > 0)
  {
    mEvents = static_cast<IMidiEvent*>(std::calloc(static_cast<size_t>(initialCapacity), sizeof(IMidiEvent)));
    if (mEvents)
      mCapacity = initialCapacity;
  }
}

IMidiEventQueue::~IMidiEventQueue()
{
  std::free(mEvents);
}

bool IMidiEventQueue::Insert(const IMidiEvent& event)
{
  if (mBack >= mCapacity)
  {
    if (mFront > 0)
    {
      std::memmove(mEvents, mEvents + mFront, static_cast<size_t>(mBack - mFront) * sizeof(IMidiEvent));
      mBack -= mFront;
      mFront = 0;
    }
    else
    {
      if (mGrowStep == 0)
        return false;
      // Rounds up to the next multiple of the step: a capacity of 512 or of 600 with step 512 both
      // give 1024.
      const int64_t newCapacity = (int64_t(mCapacity) / mGrowStep + 1) * mGrowStep;
      if (newCapacity > INT_MAX / static_cast<int64_t>(sizeof(IMidiEvent)))
        return false;
      void* grown = std::realloc(mEvents, static_cast<size_t>(newCapacity) * sizeof(IMidiEvent));
      if (!grown)
        return false;
      mEvents = static_cast<IMidiEvent*>(grown);
      mCapacity = static_cast<int32_t>(newCapacity);
    }
  }

  if (mBack > mFront && event.mOffset < mEvents[mBack - 1].mOffset)
  {
    // Find the first event later than the new one; it and those after it
    // move up by one.
    int pos = mBack - 1;
    // Only strictly greater offsets are passed over, so events with an equal offset stay ahead of
    // the new one.
    while (pos > mFront && mEvents[pos - 1].mOffset > event.mOffset)
      --pos;
    std::memmove(mEvents + pos + 1, mEvents + pos, static_cast<size_t>(mBack - pos) * sizeof(IMidiEvent));
    mEvents[pos] = event;
  }
  else
    mEvents[mBack] = event;
  ++mBack;
  return true;
}

void IMidiEventQueue::Remove()
{
  if (mFront < mBack)
    ++mFront;
  // Draining the queue resets both indices, so the next block starts again at slot 0.
  if (mFront == mBack)
    mFront = mBack = 0;
}

} // namespace iplug
