#pragma once
// A time-ordered queue of MIDI events, in which a binding collects what the
// processor emits during one block. Events stay sorted by sample offset; an
// event with the same offset as queued ones goes after them.
//
// [audio thread] The queue belongs to the audio thread alone. It allocates
// only when a block emits more events than its capacity; when it cannot grow
// the event is dropped.
#include "IPlugStructs.h"

namespace iplug
{

class IMidiEventQueue
{
public:
  explicit IMidiEventQueue(int initialCapacity = 512, int growStep = 512);
  ~IMidiEventQueue();
  IMidiEventQueue(const IMidiEventQueue&) = delete;
  IMidiEventQueue& operator=(const IMidiEventQueue&) = delete;

  // Inserts in offset order; false when the event was dropped.
  bool Insert(const IMidiEvent& event);
  // Removes the earliest event.
  void Remove();
  void Clear() { mFront = mBack = 0; }

  bool Empty() const { return mFront == mBack; }
  int Count() const { return mBack - mFront; }
  int Capacity() const { return mCapacity; }
  int Front() const { return mFront; }
  // The earliest event; the queue must not be empty.
  const IMidiEvent& Peek() const { return mEvents[mFront]; }
  // The i-th live event (0 is the earliest).
  const IMidiEvent& At(int i) const { return mEvents[mFront + i]; }

private:
  IMidiEvent* mEvents = nullptr;
  int32_t mCapacity = 0;
  int32_t mGrowStep;
  int32_t mFront = 0;
  int32_t mBack = 0;
};

} // namespace iplug
