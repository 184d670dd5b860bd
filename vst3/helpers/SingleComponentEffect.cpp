/*
 * Implements the component, processor and bus side of the combined effect. Four bus lists, one per
 * media type and direction, are filled by the add functions, looked up through getBusList by the
 * bus queries, and emptied on terminate. processSetup starts with the constructor's values and is
 * replaced whole by setupProcessing. Processing, I/O modes, routing and the component state answer
 * kNotImplemented here, and derived classes fill them in.
 */
#include "SingleComponentEffect.h"

namespace Steinberg
{
namespace Vst
{

SingleComponentEffect::SingleComponentEffect()
{
  // Values that getProcessSetup reports until the host calls setupProcessing: 1024-sample blocks,
  // realtime, 44.1 kHz, 32-bit samples.
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.processMode = kRealtime;
  processSetup.sampleRate = 44100.0;
  processSetup.symbolicSampleSize = kSample32;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
  return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
  // The buses go before the base class terminates, so a following initialize can add them again
  // without the lists still holding the old ones.
  removeAudioBusses();
  removeEventBusses();
  return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID)
{
  return kNotImplemented; // the controller is this object
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode)
{
  return kNotImplemented;
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
  // Any direction other than kInput or kOutput, or a media type other than kAudio or kEvent, names
  // no list; for example kEvent with kOutput gives eventOutputs.
  if (type == kAudio)
    return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
  if (type == kEvent)
    return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
  return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
  const BusList* list = getBusList(type, dir);
  // An unknown type/direction pair counts as zero buses rather than an error.
  return list ? list->size() : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
  BusList* list = getBusList(type, dir);
  const Bus* bus = list ? list->at(index) : nullptr;
  // Both an unknown pair and an index that the list does not resolve to a bus answer
  // kInvalidArgument.
  if (!bus)
    return kInvalidArgument;
  // The type and direction come from the request and the bus fills the remaining fields; getInfo
  // returning false gives kResultFalse.
  info.mediaType = type;
  info.direction = dir;
  return bus->getInfo(info) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  BusList* list = getBusList(type, dir);
  Bus* bus = list ? list->at(index) : nullptr;
  if (!bus)
    return kInvalidArgument;
  // Any nonzero TBool activates the bus.
  bus->setActive(state != 0);
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool)
{
  // Activation is accepted and changes nothing here.
  return kResultOk;
}

tresult SingleComponentEffect::componentSetState(IBStream*)
{
  return kNotImplemented;
}
tresult SingleComponentEffect::componentGetState(IBStream*)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts)
{
  // The host must give one arrangement per existing audio bus in each direction, and a non-null
  // array whenever its count is above zero.
  if (numIns < 0 || numOuts < 0 || numIns != audioInputs.size() || numOuts != audioOutputs.size() ||
      (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kResultFalse;
  // Every arrangement is checked before any is stored, so a refused call leaves all buses as they
  // were. Only the channel count is compared: a stereo bus takes another two-channel arrangement
  // but refuses mono.
  for (int32 i = 0; i < numIns; ++i)
    if (SpeakerArr::getChannelCount(inputs[i]) !=
        SpeakerArr::getChannelCount(static_cast<AudioBus*>(audioInputs.at(i))->getArrangement()))
      return kResultFalse;
  for (int32 i = 0; i < numOuts; ++i)
    if (SpeakerArr::getChannelCount(outputs[i]) !=
        SpeakerArr::getChannelCount(static_cast<AudioBus*>(audioOutputs.at(i))->getArrangement()))
      return kResultFalse;
  for (int32 i = 0; i < numIns; ++i)
    static_cast<AudioBus*>(audioInputs.at(i))->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    static_cast<AudioBus*>(audioOutputs.at(i))->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  // Always searches the audio lists, since event buses have no speaker arrangement.
  BusList* list = getBusList(kAudio, dir);
  const auto* bus = list ? static_cast<const AudioBus*>(list->at(index)) : nullptr;
  if (!bus)
    return kInvalidArgument;
  arr = bus->getArrangement();
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
  // A refused sample size leaves the previous processSetup untouched.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&)
{
  return kNotImplemented;
}

AudioBus* SingleComponentEffect::addAudioInput(const char* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
  return static_cast<AudioBus*>(audioInputs.add(std::make_unique<AudioBus>(name, busType, flags, arr)));
}
AudioBus* SingleComponentEffect::addAudioOutput(const char* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
  return static_cast<AudioBus*>(audioOutputs.add(std::make_unique<AudioBus>(name, busType, flags, arr)));
}
EventBus* SingleComponentEffect::addEventInput(const char* name, int32 channels, BusType busType, int32 flags)
{
  return static_cast<EventBus*>(eventInputs.add(std::make_unique<EventBus>(name, busType, flags, channels)));
}
EventBus* SingleComponentEffect::addEventOutput(const char* name, int32 channels, BusType busType, int32 flags)
{
  return static_cast<EventBus*>(eventOutputs.add(std::make_unique<EventBus>(name, busType, flags, channels)));
}

void SingleComponentEffect::removeAudioBusses()
{
  audioInputs.clear();
  audioOutputs.clear();
}

void SingleComponentEffect::removeEventBusses()
{
  eventInputs.clear();
  eventOutputs.clear();
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj)
{
  // IPluginBase through the component part: the identity hosts see first.
  if (obj && (answer<IPluginBase>(iid, obj, static_cast<IComponent*>(this)) || answer<IComponent>(iid, obj, this) ||
              answer<IAudioProcessor>(iid, obj, this) || answer<IProcessContextRequirements>(iid, obj, this)))
    return kResultOk;
  return EditControllerEx1::queryInterface(iid, obj);
}

bool SingleComponentEffect::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "SingleComponentEffect") || (askBaseClass && EditControllerEx1::isTypeOf(name, true));
}

} // namespace Vst
} // namespace Steinberg
