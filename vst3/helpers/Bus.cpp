/*
 * Fills the host's BusInfo records from bus objects: each subclass sets channelCount and then
 * calls Bus::getInfo for name, type and flags, leaving mediaType and direction to the caller.
 */
#include "Bus.h"

#include "Strings.h"

namespace Steinberg
{
namespace Vst
{

Bus::Bus(const char* name, BusType busType, int32 flags)
    : mBusType(busType), mFlags(flags), mActive((flags & BusInfo::kDefaultActive) != 0)
{
  // The 256-byte mName is zero-filled by its initializer before the conversion.
  Text::ToString128(name, mName);
}

bool Bus::getInfo(BusInfo& info) const
{
  // Copies all 256 bytes, including everything after the NUL.
  std::memcpy(info.name, mName, sizeof mName);
  info.busType = mBusType;
  info.flags = static_cast<uint32>(mFlags);
  // Every getInfo here returns true.
  return true;
}

AudioBus::AudioBus(const char* name, BusType busType, int32 flags, SpeakerArrangement arr)
    : Bus(name, busType, flags), mArrangement(arr)
{
}

bool AudioBus::getInfo(BusInfo& info) const
{
  info.channelCount = SpeakerArr::getChannelCount(mArrangement);
  return Bus::getInfo(info);
}

EventBus::EventBus(const char* name, BusType busType, int32 flags, int32 channelCount)
    : Bus(name, busType, flags), mChannelCount(channelCount)
{
}

bool EventBus::getInfo(BusInfo& info) const
{
  info.channelCount = mChannelCount;
  return Bus::getInfo(info);
}

// Takes ownership of the bus. The returned pointer stays valid until clear() or destruction,
// because a vector reallocation moves only the unique_ptrs, not the buses.
Bus* BusList::add(std::unique_ptr<Bus> bus)
{
  mBuses.push_back(std::move(bus));
  return mBuses.back().get();
}

} // namespace Vst
} // namespace Steinberg
