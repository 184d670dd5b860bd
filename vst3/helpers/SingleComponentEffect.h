#pragma once
// SingleComponentEffect: one object that is the component, the audio
// processor and the edit controller (with units) at once. FUnknown and
// IPluginBase answer with the IComponent part; IConnectionPoint is refused
// (there is nothing to connect). It also tells the host which fields of the
// process context it reads (IProcessContextRequirements, which hosts ask of
// classes built for SDK 3.7 and later): none by default.
//
// initialize and terminate may each come twice through the two pointers a
// host holds to the one object: see ComponentBase. terminate removes the
// parameters, units and buses, so a later initialize starts afresh.
//
// Defaults: 32-bit samples only, no latency, no tail, bus arrangements
// accepted when their channel counts match the buses, the component state
// unimplemented (derived classes fill it through componentGetState /
// componentSetState).
#include "Bus.h"
#include "EditController.h"

namespace Steinberg
{
namespace Vst
{

class SingleComponentEffect : public EditControllerEx1,
                              public ComponentStateSlots,
                              public IAudioProcessor,
                              public IProcessContextRequirements
{
public:
  SingleComponentEffect();

  // --- IPluginBase [host's main thread] ---
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IComponent ---
  tresult PLUGIN_API getControllerClassId(TUID classId) override;
  tresult PLUGIN_API setIoMode(IoMode mode) override;
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;
  tresult componentSetState(IBStream* state) override;
  tresult componentGetState(IBStream* state) override;

  // --- IAudioProcessor ---
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

  // --- IProcessContextRequirements ---
  // The IProcessContextRequirements::Flags of the context fields process()
  // reads. [host's main thread]
  uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  // --- Buses (set-up, not while processing) ---
  AudioBus* addAudioInput(const char* name, SpeakerArrangement arr, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* addAudioOutput(const char* name, SpeakerArrangement arr, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventInput(const char* name, int32 channels = 16, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventOutput(const char* name, int32 channels = 16, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  void removeAudioBusses();
  void removeEventBusses();
  // Null for a type/direction pair that names no list.
  BusList* getBusList(MediaType type, BusDirection dir);

  const ProcessSetup& getProcessSetup() const { return processSetup; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(EditControllerEx1)
  FUnknown* unknownIdentity() override { return static_cast<IComponent*>(this); }
  const char* isA() const override { return "SingleComponentEffect"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~SingleComponentEffect() override = default;

  ProcessSetup processSetup{};
  BusList audioInputs{kAudio, kInput};
  BusList audioOutputs{kAudio, kOutput};
  BusList eventInputs{kEvent, kInput};
  BusList eventOutputs{kEvent, kOutput};
};

} // namespace Vst
} // namespace Steinberg
