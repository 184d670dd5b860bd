#pragma once
// The audio side of the VST3 binding: buses from the channel-I/O
// configurations, bus arrangements, processing set-up, and the block path
// of process(): transport, the host's parameter changes, MIDI in and out,
// binding the host's buffers, then render or bypass.
//
// Block path [audio thread, in the host's process call]: never allocates,
// never throws, takes no lock. A host block longer than the prepared
// maximum is rendered in pieces of at most that length; channels the host
// does not serve read silence and are not written.
#include "IMidiEventQueue.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "IPlugVST3_Defs.h"
#include "SingleComponentEffect.h"

#include <atomic>
#include <memory>
#include <vector>

namespace iplug
{

class IPlugVST3ProcessorBase : public IPlugProcessor
{
public:
  static constexpr int kMidiQueueStep = 512;
  static constexpr int kDefaultBlockLength = 512;
  // The process-context fields Process() turns into the transport: tempo,
  // musical position, bar start, cycle, time signature and the transport
  // state (the sample position needs no flag: hosts always give it).
  static constexpr uint32_t kProcessContextNeeds =
      Steinberg::Vst::IProcessContextRequirements::kNeedTempo |
      Steinberg::Vst::IProcessContextRequirements::kNeedProjectTimeMusic |
      Steinberg::Vst::IProcessContextRequirements::kNeedBarPositionMusic |
      Steinberg::Vst::IProcessContextRequirements::kNeedCycleMusic |
      Steinberg::Vst::IProcessContextRequirements::kNeedTimeSignature |
      Steinberg::Vst::IProcessContextRequirements::kNeedTransportState;

  IPlugVST3ProcessorBase(const PlugConfig& config, IPlugAPIBase& plug);

  // --- Set-up [host's main thread, never during a block] ---
  // Audio buses of the configurations with the most input and output
  // buses; a "Dummy Output" for a MIDI effect without outputs; MIDI buses.
  void CreateBuses(Steinberg::Vst::SingleComponentEffect& effect);
  // True when the request matches a configuration (the buses are then
  // rebuilt from it); false leaves every channel disconnected and the buses
  // as they were. Hosts of kind 28 or 45 (which ask oddly) always succeed
  // with nothing changed.
  bool ApplyBusArrangements(Steinberg::Vst::SingleComponentEffect& effect,
                            const Steinberg::Vst::SpeakerArrangement* inputs, int32_t nIn,
                            const Steinberg::Vst::SpeakerArrangement* outputs, int32_t nOut);
  // False (nothing changed) for a sample size other than 32 or 64 bits, a
  // block size below 1, or a sample rate outside kMinSampleRate to
  // kMaxSampleRate. The block length prepared is the host's maximum, at most
  // kMaxBlockLength (longer blocks are processed in pieces).
  bool SetupProcessing(const Steinberg::Vst::ProcessSetup& setup, Steinberg::Vst::ProcessSetup& stored);
  void SetProcessing(bool state);
  static bool CanProcessSampleSize(int32_t size) { return size == Steinberg::Vst::kSample32 || size == Steinberg::Vst::kSample64; }

  // --- Block path [audio thread] ---
  void Process(Steinberg::Vst::ProcessData& data, const Steinberg::Vst::ProcessSetup& setup,
               Steinberg::Vst::BusList& audioInputs, Steinberg::Vst::BusList& audioOutputs) noexcept;
  void ProcessParameterChanges(Steinberg::Vst::ProcessData& data) noexcept;
  void ProcessMidiIn(Steinberg::Vst::IEventList* events) noexcept;
  void ProcessAudio(Steinberg::Vst::ProcessData& data, const Steinberg::Vst::ProcessSetup& setup,
                    Steinberg::Vst::BusList& audioInputs, Steinberg::Vst::BusList& audioOutputs) noexcept;
  void ProcessMidiOut(Steinberg::Vst::IEventList* events, int nFrames) noexcept;
  // Queues an emitted message in offset order. [audio thread]
  bool EmitMidiEvent(const IMidiEvent& event) override;

  // The "Bypass" the host set last, by either road: with a block (which
  // also switches processing) or on the controller (which does not), or in
  // a restored state. The saved state carries it. [any thread]
  bool GetHostBypass() const { return mHostBypass.load(std::memory_order_relaxed); }
  void SetHostBypass(bool bypassed) { mHostBypass.store(bypassed, std::memory_order_relaxed); }

  int GetSideChainStart() const { return mSideChainStart; }
  bool IsSideChainActive() const { return mSideChainActive; }
  const Steinberg::Vst::ProcessContext& GetProcessContext() const { return mProcessContext; }
  int MidiOutputCapacity() const { return mMidiOutputQueue->Capacity(); }
  int MidiOutputCount() const { return mMidiOutputQueue->Count(); }
  // Pieces rendered (not bypassed) and bypassed since construction.
  int64_t RenderedPieces() const { return mRenderedPieces; }
  int64_t BypassedPieces() const { return mBypassedPieces; }

private:
  template <class Sample> void RunPieces(int nFrames, bool bypassed) noexcept;
  void AddBusesOfConfig(Steinberg::Vst::SingleComponentEffect& effect, int direction, int configIdx);

  int mSideChainStart = 0;
  IPlugAPIBase& mPlug;
  Steinberg::Vst::ProcessContext mProcessContext{};
  std::unique_ptr<IMidiEventQueue> mMidiOutputQueue;
  bool mSideChainActive = false;
  // Per channel, the host buffer of the current block (null: not served),
  // and the pointers of the current piece; sized at construction.
  std::vector<void*> mChannelSource[2];
  std::vector<void*> mPiece[2];
  std::atomic<bool> mHostBypass{false};
  int64_t mRenderedPieces = 0;
  int64_t mBypassedPieces = 0;
};

} // namespace iplug
