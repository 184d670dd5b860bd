#pragma once
// The audio side of the plug-in object. A format binding derives from it
// beside IPlugAPIBase, so the one plug-in object is both. It owns:
//  - the I/O configurations parsed from the channel-I/O text ("2-2"), with
//    queries the bindings use to agree a bus layout with the host;
//  - one ChannelRecord per input and output channel, and the two pointer
//    arrays handed to RenderBlock (sized once at construction, zeroed, never
//    moved: each record keeps the address of its entry);
//  - the block path: connect, bind (64-bit host buffers in place, or 32-bit
//    host buffers through the channels' scratch), run or bypass;
//  - the latency delay that keeps a bypassed signal in time, and the
//    transport record the binding fills before each block.
//
// Per block a binding proceeds: grow the block length if needed (then
// OnProcessingReset), MarkChannelsConnected, Bind(Float)ChannelBuffers, then
// BypassBlock(ToFloat) when bypassed, else fill the transport and
// RunBlock(ToFloat).
//
// Scratch buffers hold block-length samples. The block path never reads or
// writes past them: a block longer than the block length, 32-bit or 64-bit,
// is rendered in pieces of at most the block length.
//
// Threads: the configuration queries read data fixed at construction [any
// thread]. The block operations are [audio thread] and take no lock;
// SetBlockLength, CreateLatencyDelay and SetLatencySamples may allocate and
// must not run while a block is processed.
#include "GrowBuffer.h"
#include "IPlugStructs.h"

#include <atomic>
#include <initializer_list>

namespace iplug
{

// Delays each input channel by the latency, for the bypass path: bypassed
// audio then lines up with what the processed signal would have been.
class LatencyDelayLine
{
public:
  LatencyDelayLine(int nInChans, int nOutChans) : mNInChans(nInChans), mNOutChans(nOutChans) {}
  LatencyDelayLine(const LatencyDelayLine&) = delete;
  LatencyDelayLine& operator=(const LatencyDelayLine&) = delete;

  // Resizes the history to lengthSamples per input channel, zeroed, position
  // 0. A length the history cannot hold leaves a length of 0 (no delay).
  void SetLength(int lengthSamples);
  // outputs[c][s] = input delayed by the length, for every channel below
  // both channel counts; reads each input sample before writing the output,
  // so an input and an output may share a buffer. Null channel pointers are
  // skipped (their history still advances). [audio thread]
  void Process(double* const* inputs, double* const* outputs, int nFrames) noexcept;

  int GetLength() const { return mLength; }
  int GetPosition() const { return mPosition; }
  int NInChans() const { return mNInChans; }
  int NOutChans() const { return mNOutChans; }

private:
  GrowBuffer mHistory{4096};
  int32_t mNInChans;
  int32_t mNOutChans;
  int32_t mPosition = 0;
  int32_t mLength = 0;
};

class IPlugProcessor
{
public:
  static constexpr double kDefaultSampleRate = 48000.0;
  // The sample rates the bindings accept (every filter design of the
  // plug-in is stable across them), and the longest block the VST3 binding
  // prepares for: a longer host block is processed in pieces of this length.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 384000.0;
  static constexpr int kMaxBlockLength = 65536;
  static bool IsSupportedSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

  explicit IPlugProcessor(const PlugConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // --- Plug-in hooks ---------------------------------------------------------
  // plug-in. The audio processing of one block of at most the block length.
  // Arrays are null for a direction without channels; a channel pointer is
  // null while its channel has neither a host buffer nor a scratch buffer.
  // Default: outputs copy the inputs of the same index, other outputs are
  // silenced. [audio thread]
  virtual void RenderBlock(double** inputs, double** outputs, int nFrames);
  // Default: passes the event through (EmitMidiEvent). [audio thread]
  virtual void HandleMidiEvent(const IMidiEvent& event);
  virtual void HandleSysEx(const ISysExEvent& /*event*/) {} // [audio thread]
  // plug-in. Processing starts or restarts with a new sample rate or block
  // length. [the binding's set-up thread, never during a block]
  virtual void OnProcessingReset() {}
  // The host activated or deactivated the plug-in. [host's thread]
  virtual void OnActiveChanged(bool /*active*/) {}
  // Sends a MIDI message to the host; each binding supplies it. [audio thread]
  virtual bool EmitMidiEvent(const IMidiEvent& event) = 0;
  // EmitMidiEvent for every event in order (all of them, also after a
  // failure); true only when every call succeeded. [audio thread]
  virtual bool EmitMidiEvents(std::initializer_list<IMidiEvent> events);
  virtual bool EmitMidiEvents(const IMidiEvent* events, int count);
  virtual bool EmitSysEx(const ISysExEvent& /*event*/) { return false; }
  // "Input"/"Output" for a single bus; "Main"/"Aux" for two input buses;
  // otherwise "Input %i"/"Output %i" with busIdx as given. [any thread]
  virtual void GetBusLabel(int direction, int busIdx, int nBuses, GrowString& out) const;
  // Sets the latency and resizes (and clears) the latency delay. Not while a
  // block is processed. [host's thread]
  virtual void SetLatencySamples(int samples);
  virtual void SetTailLength(int samples) { mTailLength = samples; }

  // --- Configurations [any thread] -------------------------------------------
  // Parses a channel-I/O text ("2-2", "1-1 2-2", "2.2-2", "*-2") into
  // configs (appended, owned by the list) and the four maxima (reset to 0
  // first); returns the number of configurations parsed.
  static int ParseIOLayoutText(const char* text, GrowPtrList<IOConfigRecord>& configs, int& maxInChannels,
                               int& maxOutChannels, int& maxInBuses, int& maxOutBuses);
  int NIOConfigs() const { return mIOConfigs.GetSize(); }
  // Null outside the list.
  const IOConfigRecord* GetIOConfig(int idx) const { return mIOConfigs.Get(idx); }
  // The largest bus count of that direction; configIdx (when given) gets the
  // last configuration that has it. 0 and 0 without configurations.
  int MaxBusCount(int direction, int* configIdx = nullptr) const;
  // The first configuration whose buses have exactly these channel counts,
  // -1 when none.
  int FindIOConfig(std::initializer_list<int> inputBusChannels,
                   std::initializer_list<int> outputBusChannels) const;
  int FindIOConfig(const int* inputBusChannels, int nInputBuses, const int* outputBusChannels,
                   int nOutputBuses) const;
  // -1 when a bus of that direction in the first configuration is a
  // wildcard; else the largest channel count bus busIdx has in any
  // configuration (0 when there is none).
  int MaxChannelsOnBus(int direction, int busIdx) const;
  // Whether some configuration has exactly these channel totals; a negative
  // count matches any total.
  bool AcceptsChannelCounts(int nIn, int nOut) const;
  // Audio Unit component type for the plug-in type ('aufx', 'aumf', ...).
  int32_t AudioUnitTypeCode() const;

  // --- Channels ----------------------------------------------------------
  int NChannels(int direction) const;
  int NInChannels() const { return NChannels(kInput); }
  int NOutChannels() const { return NChannels(kOutput); }
  // Null outside the records.
  ChannelRecord* GetChannel(int direction, int idx) const;
  // [audio thread, or any thread between blocks]
  int CountConnectedChannels(int direction) const;
  int NInChansConnected() const { return CountConnectedChannels(kInput); }
  int NOutChansConnected() const { return CountConnectedChannels(kOutput); }
  bool IsChannelConnected(int direction, int idx) const;
  // The label of channel idx becomes format with idx (zeroBased) or idx + 1,
  // at most 32 bytes. [UI thread, during construction]
  void FormatChannelLabel(int direction, int idx, const char* format, bool zeroBased);
  // "" outside the records.
  const char* GetChannelLabel(int direction, int idx) const;

  // --- Block path [audio thread] ----------------------------------------------
  // Channels firstChan .. min(firstChan + nChans, count) - 1 of a direction.
  // A channel marked disconnected points at its scratch again (null while
  // the scratch is empty).
  void MarkChannelsConnected(int direction, int firstChan, int nChans, bool connected) noexcept;
  // From the third channel on: inputs disconnected, outputs connected.
  void RestrictToStereoChannels() noexcept;
  // Connected channels of the range take the host's 64-bit buffers in order;
  // disconnected ones take none and keep their slot.
  void BindChannelBuffers(int direction, int firstChan, int nChans, double** buffers) noexcept;
  // 32-bit host buffers: connected channels use their scratch; inputs
  // convert nFrames samples into it (at most the block length; the rest is
  // converted piece by piece by the ToFloat calls), outputs remember their
  // host buffer for the conversion back. Inputs with nFrames <= 0 only point
  // at the scratch.
  void BindFloatChannelBuffers(int direction, int firstChan, int nChans, float** buffers,
                               int nFrames) noexcept;
  // RenderBlock on the bound channels.
  void RunBlock(int nFrames) noexcept;
  // RunBlock, then connected outputs converted into their float buffers (a
  // sample beyond the float range as the largest float of its sign, see
  // ToFloatSample).
  void RunBlockToFloat(int nFrames) noexcept;
  // The same, adding into the float buffers.
  void RunBlockAddToFloat(int nFrames) noexcept;
  // Inputs to outputs, delayed by the latency when there is a delay line
  // (outputs without an input are then left alone), else copied (outputs
  // without an input silenced). RenderBlock is not called.
  void BypassBlock(int nFrames) noexcept;
  void BypassBlockToFloat(int nFrames) noexcept;
  // Every channel's scratch gets block-length zeros.
  void ClearScratchBuffers() noexcept;
  // One piece of at most the block length of a host block: the connected
  // channels take the host's buffers in order (64-bit in place, 32-bit
  // through their scratch), then the piece is rendered, or bypassed.
  // Null arrays stand for no served channel of that direction.
  void ProcessPiece(double** inputs, double** outputs, int nFrames, bool bypassed) noexcept;
  void ProcessPiece(float** inputs, float** outputs, int nFrames, bool bypassed) noexcept;

  // --- Set-up [the binding's set-up thread, never during a block] ------------
  // Resizes and zeroes every scratch when n differs from the block length.
  // Slots pointing at scratch buffers must be bound again afterwards. A
  // scratch that cannot grow keeps the block length unchanged.
  void SetBlockLength(int n);
  // Creates the latency delay (replacing any earlier one) when the processor
  // has inputs, sized by the current latency.
  void CreateLatencyDelay();
  const LatencyDelayLine* GetLatencyDelay() const { return mLatencyDelay; }

  // --- State ---------------------------------------------------------------
  double GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(double sampleRateHz) { mSampleRate = sampleRateHz; }
  int GetBlockLength() const { return mBlockLength; }
  int GetLatency() const { return mLatency; }
  int GetTailLength() const { return mTailLength; }
  int GetPlugType() const { return mPlugType; }
  bool DoesMidiIn() const { return mDoesMidiIn; }
  bool DoesMidiOut() const { return mDoesMidiOut; }
  bool DoesMPE() const { return mDoesMPE; }
  // [any thread]
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  bool GetRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }
  void SetRenderingOffline(bool offline) { mRenderingOffline.store(offline, std::memory_order_relaxed); }
  // [audio thread]
  const ITransportInfo& GetTransportInfo() const { return mTransportInfo; }
  void SetTransportInfo(const ITransportInfo& info) { mTransportInfo = info; }
  double GetTempo() const { return mTransportInfo.mTempo; }
  // Sample rate * 60 / tempo; 0 when the tempo is not above 0.
  double GetSamplesPerBeat() const;
  double SamplesPerBeat() const { return GetSamplesPerBeat(); }

protected:
  int32_t mPlugType;
  bool mDoesMidiIn;
  bool mDoesMidiOut;
  bool mDoesMPE;
  int32_t mLatency;
  double mSampleRate = kDefaultSampleRate;
  int32_t mBlockLength = 0;
  int32_t mTailLength = 0;
  // Written by the binding's set-up or parameter thread, read on the audio
  // thread and by state saving.
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mRenderingOffline{false};
  GrowPtrList<IOConfigRecord> mIOConfigs;
  GrowBuffer mInData{4096};
  GrowBuffer mOutData{4096};
  GrowPtrList<ChannelRecord> mChannels[2];
  LatencyDelayLine* mLatencyDelay = nullptr;
  ITransportInfo mTransportInfo;

private:
  double** DataArray(int direction) const;
  // Renders nFrames frames on the 64-bit path, in pieces of at most the
  // block length when a channel works on its scratch.
  template <class BlockFn> void InPieces(int nFrames, BlockFn&& fn) noexcept;
  // The 32-bit path renders in the scratch buffers, in pieces of at most the
  // block length; fn renders one piece.
  template <class PieceFn> void FloatInPieces(int nFrames, bool add, PieceFn&& fn) noexcept;
  void ConvertInputPiece(ChannelRecord& channel, int offset, int nFrames) noexcept;
  void RunBlockIntoFloat(int nFrames, bool add) noexcept;
  void BypassPiece(int nFrames) noexcept;
  void ConvertOutputsToFloat(int offset, int nFrames, bool add) noexcept;
};

} // namespace iplug
