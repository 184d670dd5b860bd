#pragma once
// Buses of a component: Bus (name, type, flags, active), AudioBus (with its
// speaker arrangement), EventBus (with its channel count) and BusList (the
// buses of one media type and direction, owned).
#include "../Vst3Processing.h"
#include "FObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Steinberg
{
namespace Vst
{

class Bus
{
public:
  Bus(const char* name, BusType busType, int32 flags);
  virtual ~Bus() = default;

  bool isActive() const { return mActive; }
  void setActive(bool state) { mActive = state; }
  BusType getBusType() const { return mBusType; }
  int32 getFlags() const { return mFlags; }
  const char16* getName() const { return mName; }
  // Fills name, type and flags; the subclasses add the channel count.
  virtual bool getInfo(BusInfo& info) const;

protected:
  String128 mName{};
  BusType mBusType;
  int32 mFlags;
  bool mActive = false;
};

class AudioBus : public Bus
{
public:
  AudioBus(const char* name, BusType busType, int32 flags, SpeakerArrangement arr);
  SpeakerArrangement getArrangement() const { return mArrangement; }
  void setArrangement(SpeakerArrangement arr) { mArrangement = arr; }
  bool getInfo(BusInfo& info) const override;

private:
  SpeakerArrangement mArrangement;
};

class EventBus : public Bus
{
public:
  EventBus(const char* name, BusType busType, int32 flags, int32 channelCount);
  bool getInfo(BusInfo& info) const override;

private:
  int32 mChannelCount;
};

class BusList
{
public:
  BusList(MediaType type, BusDirection direction) : mType(type), mDirection(direction) {}
  MediaType getType() const { return mType; }
  BusDirection getDirection() const { return mDirection; }
  int32 size() const { return static_cast<int32>(mBuses.size()); }
  // Null outside the list.
  Bus* at(int32 index) const
  {
    return index >= 0 && index < size() ? mBuses[static_cast<size_t>(index)].get() : nullptr;
  }
  Bus* add(std::unique_ptr<Bus> bus);
  void clear() { mBuses.clear(); }

private:
  MediaType mType;
  BusDirection mDirection;
  std::vector<std::unique_ptr<Bus>> mBuses;
};

} // namespace Vst
} // namespace Steinberg
