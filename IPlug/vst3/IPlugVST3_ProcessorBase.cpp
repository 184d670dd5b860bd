/*
 * Runs the audio-processor half of the VST3 binding: it builds buses from the plug-in's I/O
 * configurations, takes the host's arrangements and set-up, and turns each process call into
 * framework work. A block goes through parameter changes, MIDI input, audio and MIDI output in
 * that order, so changes land before rendering and MIDI emitted while rendering leaves in the same
 * block. SetupProcessing sets rate and block length and sizes the output queue that EmitMidiEvent
 * fills and ProcessMidiOut drains. The per-channel source and piece vectors are sized once in the
 * constructor and reused on every block.
 */
#include "IPlugVST3_ProcessorBase.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace iplug
{
using namespace Steinberg;
using namespace Steinberg::Vst;

SpeakerArrangement BusSpeakerArrangement(int nChans)
{
  static constexpr SpeakerArrangement kTable[17] = {0,
                                                    0x80000,
                                                    0x3,
                                                    0x7,
                                                    0xF00000,
                                                    0x37,
                                                    0x3F,
                                                    0xF7,
                                                    0x63F,
                                                    0x7C000F00000,
                                                    0x300063F,
                                                    0,
                                                    0x2D63F,
                                                    0,
                                                    0,
                                                    0,
                                                    0x3FFC000F00000};
  // Counts 11, 13, 14 and 15 also give 0 from the table, as does any count outside 1..16.
  return nChans >= 1 && nChans <= 16 ? kTable[nChans] : 0;
}

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(const PlugConfig& config, IPlugAPIBase& plug)
    : IPlugProcessor(config), mPlug(plug), mMidiOutputQueue(std::make_unique<IMidiEventQueue>(kMidiQueueStep, 0))
{
  MarkChannelsConnected(kInput, 0, NInChannels(), true);
  MarkChannelsConnected(kOutput, 0, NOutChannels(), true);
  // Side-chain channels are placed after the most channels input bus 0 can have; if that is 2,
  // they start at channel 2.
  mSideChainStart = std::max(0, MaxChannelsOnBus(kInput, 0));
  CreateLatencyDelay();
  // A default block length gives pieces a size before the host calls setupProcessing.
  SetBlockLength(kDefaultBlockLength);
  for (int dir = kInput; dir <= kOutput; ++dir)
  {
    // Sized to the channel counts here, so the block path only overwrites entries.
    mChannelSource[dir].assign(static_cast<size_t>(NChannels(dir)), nullptr);
    mPiece[dir].assign(static_cast<size_t>(NChannels(dir)), nullptr);
  }
}

// --- Buses -------------------------------------------------------------------------------------

void IPlugVST3ProcessorBase::AddBusesOfConfig(SingleComponentEffect& effect, int direction, int configIdx)
{
  const IOConfigRecord* config = GetIOConfig(configIdx);
  if (!config)
    return;
  const int nBuses = config->NBuses(direction);
  for (int i = 0; i < nBuses; ++i)
  {
    GrowString label;
    GetBusLabel(direction, i, nBuses, label);
    // A negative channel count is taken as 0, which yields arrangement 0.
    const int nChans = std::max(0, config->GetBus(direction, i)->mNChans);
    const SpeakerArrangement arr = BusSpeakerArrangement(nChans);
    // Only the first bus is main and active by default; the others are auxiliary and start
    // inactive.
    const BusType type = i == 0 ? BusType(kMain) : BusType(kAux);
    const int32 flags = i == 0 ? int32(BusInfo::kDefaultActive) : 0;
    if (direction == kInput)
      effect.addAudioInput(label.Get(), arr, type, flags);
    else
      effect.addAudioOutput(label.Get(), arr, type, flags);
  }
}

void IPlugVST3ProcessorBase::CreateBuses(SingleComponentEffect& effect)
{
  int inConfig = 0;
  int outConfig = 0;
  // Inputs and outputs each come from the configuration with the most buses in that direction,
  // which may be two different configurations.
  MaxBusCount(kInput, &inConfig);
  const int nOutBuses = MaxBusCount(kOutput, &outConfig);
  AddBusesOfConfig(effect, kInput, inConfig);
  AddBusesOfConfig(effect, kOutput, outConfig);
  // A plug-in of type 2 with no output bus still gets one empty main output.
  if (GetPlugType() == 2 && nOutBuses == 0)
    effect.addAudioOutput("Dummy Output", SpeakerArr::kEmpty, kMain, 0);
  if (DoesMidiIn())
    effect.addEventInput("MIDI Input", 1, kMain, BusInfo::kDefaultActive);
  if (DoesMidiOut())
    effect.addEventOutput("MIDI Output", 1, kMain, BusInfo::kDefaultActive);
}

bool IPlugVST3ProcessorBase::ApplyBusArrangements(SingleComponentEffect& effect, const SpeakerArrangement* inputs,
                                                  int32_t nIn, const SpeakerArrangement* outputs, int32_t nOut)
{
  const HostKind host = mPlug.GetHost();
  // For these two host kinds the buses stay as they are and the arrangement is reported as taken.
  if (host == 28 || host == 45) // ardour, mixbus
    return true;
  // Every channel is marked unconnected before the checks; ProcessAudio marks the served ones
  // again on each block.
  MarkChannelsConnected(kInput, 0, NInChannels(), false);
  MarkChannelsConnected(kOutput, 0, NOutChannels(), false);
  if (nIn < 0 || nOut < 0 || nIn > MaxBusCount(kInput) || nOut > MaxBusCount(kOutput) || (nIn > 0 && !inputs) ||
      (nOut > 0 && !outputs))
    return false;
  // The arrangement is matched by channel count per bus: one stereo input and one stereo output
  // look for a configuration with inputs {2} and outputs {2}.
  std::vector<int> inChans(static_cast<size_t>(nIn)), outChans(static_cast<size_t>(nOut));
  for (int32_t i = 0; i < nIn; ++i)
    inChans[static_cast<size_t>(i)] = SpeakerArr::getChannelCount(inputs[i]);
  for (int32_t i = 0; i < nOut; ++i)
    outChans[static_cast<size_t>(i)] = SpeakerArr::getChannelCount(outputs[i]);
  const int config = FindIOConfig(inChans.data(), nIn, outChans.data(), nOut);
  if (config < 0)
    return false;
  // Buses are rebuilt only after a configuration matched; a rejected request leaves the old buses
  // in place.
  effect.removeAudioBusses();
  AddBusesOfConfig(effect, kInput, config);
  AddBusesOfConfig(effect, kOutput, config);
  return true;
}

// --- Set-up --------------------------------------------------------------------------------------

bool IPlugVST3ProcessorBase::SetupProcessing(const ProcessSetup& setup, ProcessSetup& stored)
{
  // An unsupported sample size or rate, or a block shorter than one sample, rejects the set-up and
  // leaves stored untouched.
  if (!CanProcessSampleSize(setup.symbolicSampleSize) || setup.maxSamplesPerBlock < 1 ||
      !IsSupportedSampleRate(setup.sampleRate))
    return false;
  stored = setup;
  SetSampleRate(setup.sampleRate);
  // Host blocks longer than kMaxBlockLength are split into pieces by RunPieces.
  const int blockLength = std::min(setup.maxSamplesPerBlock, kMaxBlockLength);
  SetBlockLength(blockLength);
  ClearScratchBuffers();

  // Room for a block's worth of emitted MIDI, in whole steps; what waits
  // unconsumed is kept. A queue that cannot be made keeps the old one.
  const int waiting = mMidiOutputQueue->Count();
  const int need = std::max(blockLength, waiting);
  // Rounds up to whole steps: a need of one more than two steps gives three steps. If more events
  // wait than a block holds, the waiting count sets the need, so none are lost.
  const int capacity = (need + kMidiQueueStep - 1) / kMidiQueueStep * kMidiQueueStep;
  if (capacity != mMidiOutputQueue->Capacity())
  {
    try
    {
      auto queue = std::make_unique<IMidiEventQueue>(capacity, 0);
      // Waiting events are copied in order, so their offsets still line up with later blocks.
      for (int i = 0; i < waiting; ++i)
        queue->Insert(mMidiOutputQueue->At(i));
      mMidiOutputQueue = std::move(queue);
    }
    catch (const std::bad_alloc&)
    {
    }
  }
  // Runs after rate and length are set, so the plug-in resets with the new values.
  OnProcessingReset();
  return true;
}

void IPlugVST3ProcessorBase::SetProcessing(bool state)
{
  // Only switching off resets; switching on keeps the current state.
  if (!state)
    OnProcessingReset();
}

bool IPlugVST3ProcessorBase::EmitMidiEvent(const IMidiEvent& event)
{
  // Events wait here for ProcessMidiOut; the answer is always true.
  mMidiOutputQueue->Insert(event);
  return true;
}

// --- Block path ------------------------------------------------------------------------------------

void IPlugVST3ProcessorBase::Process(ProcessData& data, const ProcessSetup& setup, BusList& audioInputs,
                                     BusList& audioOutputs) noexcept
{
  if (data.processContext)
    mProcessContext = *data.processContext;
  ITransportInfo t;
  const ProcessContext& c = mProcessContext;
  t.mTempo = c.tempo;
  // Without the flag the sample position is -1.
  t.mSamplePos = (c.state & ProcessContext::kProjectTimeMusicValid) ? static_cast<double>(c.projectTimeSamples) : -1.0;
  t.mPPQPos = c.projectTimeMusic;
  t.mLastBar = c.barPositionMusic;
  t.mCycleStart = c.cycleStartMusic;
  t.mCycleEnd = c.cycleEndMusic;
  t.mNumerator = c.timeSigNumerator;
  t.mDenominator = c.timeSigDenominator;
  t.mTransportIsRunning = (c.state & ProcessContext::kPlaying) != 0;
  t.mTransportLoopEnabled = (c.state & ProcessContext::kCycleActive) != 0;
  SetTransportInfo(t);
  // The mode comes from the stored set-up, not from the block.
  SetRenderingOffline(setup.processMode == kOffline);

  // Parameters go first so this block's audio already uses them.
  ProcessParameterChanges(data);
  if (DoesMidiIn())
    ProcessMidiIn(data.inputEvents);
  ProcessAudio(data, setup, audioInputs, audioOutputs);
  if (DoesMidiOut() && data.outputEvents)
    ProcessMidiOut(data.outputEvents, data.numSamples);
  else
    mMidiOutputQueue->Clear(); // nobody takes it: never let it grow on the audio thread
}

void IPlugVST3ProcessorBase::ProcessParameterChanges(ProcessData& data) noexcept
{
  IParameterChanges* changes = data.inputParameterChanges;
  if (!changes)
    return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue)
      continue;
    // Only the queue's last point counts, with its sample offset; earlier points in the block are
    // skipped.
    int32 offset = 0;
    ParamValue value = 0.0;
    const int32 nPoints = queue->getPointCount();
    // A point that is no number changes nothing (the controller, which
    // ignores it too, keeps agreeing with the processing).
    if (nPoints <= 0 || queue->getPoint(nPoints - 1, offset, value) != kResultOk || !std::isfinite(value))
      continue;
    const ParamID id = queue->getParameterId(); // unsigned throughout
    if (id == kBypassParamID)
    {
      // Above 0.5 means on, matching the two entries of the Bypass list, and both the processing
      // bypass and the host-bypass mark follow it.
      SetBypassed(value > 0.5);
      SetHostBypass(value > 0.5);
    }
    else if (id < static_cast<ParamID>(mPlug.NParams()))
    {
      const int index = static_cast<int>(id);
      mPlug.GetParam(index)->SetNormalized(value);
      // The offset lets the plug-in place the change within the block.
      mPlug.OnParamValueChangedFrom(index, kFromHost, offset);
    }
    else if (DoesMidiIn() && id >= kFirstMidiParamID && id <= kLastMidiParamID)
    {
      // Clamped so that out-of-range values still give valid MIDI data bytes.
      const ParamValue v = std::clamp(value, 0.0, 1.0);
      const int n = static_cast<int>((id - kFirstMidiParamID) % kMidiControllersPerChannel);
      // Only channel 1's ids pass the range test, so the quotient is 0 and the status bytes are
      // those of channel 1.
      const int channel = static_cast<int>((id - kFirstMidiParamID) / kMidiControllersPerChannel);
      IMidiEvent msg;
      msg.mOffset = offset;
      if (n == kPitchBend)
      {
        // Worked: v 0.5 gives b 0 and bend 8192 (data bytes 0 and 64); v 1.0 gives 8192, held to
        // 16383 (127 and 127); v 0.0 gives -8192, below -8191, so bend 0.
        const int b = static_cast<int>(8192.0 * (2.0 * v - 1.0));
        const int bend = b < -8191 ? 0 : std::min(b + 8192, 16383);
        msg.mStatus = static_cast<uint8_t>(0xE0 + channel);
        msg.mData1 = static_cast<uint8_t>(bend & 0x7F);
        msg.mData2 = static_cast<uint8_t>((bend >> 7) & 0x7F);
      }
      else if (n == kAfterTouch)
      {
        msg.mStatus = static_cast<uint8_t>(0xD0 + channel);
        // For example, v 0.5 gives 63.5, truncated to 63.
        msg.mData1 = static_cast<uint8_t>(127.0 * v);
      }
      else
      {
        msg.mStatus = static_cast<uint8_t>(0xB0 + channel);
        msg.mData1 = static_cast<uint8_t>(n);
        msg.mData2 = static_cast<uint8_t>(127.0 * v);
      }
      // Here the editor hears of the message before the plug-in handles it.
      mPlug.SendMidiToUI(msg);
      HandleMidiEvent(msg);
    }
    // Anything else (the preset list, ids between the parameters and
    // 0x10000, MIDI ids without exported parameters) is ignored.
  }
}

void IPlugVST3ProcessorBase::ProcessMidiIn(IEventList* events) noexcept
{
  if (events)
  {
    const int32 n = events->getEventCount();
    for (int32 i = 0; i < n; ++i)
    {
      Event e{};
      if (events->getEvent(i, e) != kResultOk)
        continue;
      IMidiEvent msg;
      msg.mOffset = e.sampleOffset;
      // Channels are masked to 0..15 and pitches to 0..127, so out-of-range host values wrap into
      // MIDI range instead of spilling into the status nibble.
      auto channelOf = [](int16 ch) { return static_cast<uint8_t>(ch & 0x0F); };
      // Velocity and pressure scale to 0..127 and are clamped; a value that is no number gives 0,
      // and 0.5 gives 63.
      auto byte7 = [](double x) { return static_cast<uint8_t>(std::isfinite(x) ? std::clamp(127.0 * x, 0.0, 127.0) : 0.0); };
      switch (e.type)
      {
      case Event::kNoteOnEvent:
        msg.mStatus = static_cast<uint8_t>(0x90 + channelOf(e.noteOn.channel));
        msg.mData1 = static_cast<uint8_t>(e.noteOn.pitch & 0x7F);
        msg.mData2 = byte7(e.noteOn.velocity);
        break;
      case Event::kNoteOffEvent:
        msg.mStatus = static_cast<uint8_t>(0x80 + channelOf(e.noteOff.channel));
        msg.mData1 = static_cast<uint8_t>(e.noteOff.pitch & 0x7F);
        // The note-off velocity is not carried.
        msg.mData2 = 0;
        break;
      case Event::kPolyPressureEvent:
        msg.mStatus = static_cast<uint8_t>(0xA0 + channelOf(e.polyPressure.channel));
        msg.mData1 = static_cast<uint8_t>(e.polyPressure.pitch & 0x7F);
        msg.mData2 = byte7(e.polyPressure.pressure);
        break;
      case Event::kDataEvent:
      {
        ISysExEvent sysex;
        sysex.mOffset = e.sampleOffset;
        // Sizes beyond int32's range are held to its maximum; the bytes are the host's, lent for
        // the HandleSysEx call.
        sysex.mSize = static_cast<int32_t>(std::min<uint32>(e.data.size, 0x7FFFFFFF));
        sysex.mData = e.data.bytes;
        if (sysex.mData)
          HandleSysEx(sysex);
        continue;
      }
      default:
        // Other event types are skipped.
        continue;
      }
      // Host MIDI goes to the plug-in first, then to the editor.
      HandleMidiEvent(msg);
      mPlug.SendMidiToUI(msg);
    }
  }
  // After the host's events, messages queued by the editor are handled; they are not echoed back
  // to the editor.
  IMidiEvent fromUI;
  while (mPlug.DequeueMidiForProcessor(fromUI))
    HandleMidiEvent(fromUI);
}

void IPlugVST3ProcessorBase::ProcessMidiOut(IEventList* events, int nFrames) noexcept
{
  while (!mMidiOutputQueue->Empty())
  {
    const IMidiEvent& m = mMidiOutputQueue->Peek();
    // Events past this block stay queued; with nFrames 0 everything queued goes out.
    if (m.mOffset >= nFrames && nFrames > 0)
      break;
    Event e{};
    e.sampleOffset = m.mOffset;
    const int status = m.mStatus & 0xF0;
    const int8 channel = static_cast<int8>(m.mStatus & 0x0F);
    if (status == 0x90 || status == 0x80)
    {
      // A note-on with velocity 0 leaves as a note-off.
      e.type = status == 0x90 && m.mData2 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
      if (e.type == Event::kNoteOnEvent)
      {
        e.noteOn.channel = channel;
        e.noteOn.pitch = m.mData1;
        e.noteOn.velocity = m.mData2 / 127.0f;
        e.noteOn.noteId = -1;
      }
      else
      {
        e.noteOff.channel = channel;
        e.noteOff.pitch = m.mData1;
        e.noteOff.velocity = m.mData2 / 127.0f;
        e.noteOff.noteId = -1;
      }
    }
    else
    {
      // Every other status leaves as a legacy controller-out event, keyed by a control number.
      e.type = Event::kLegacyMIDICCOutEvent;
      e.midiCCOut.channel = channel;
      e.midiCCOut.value = static_cast<int8>(m.mData1);
      e.midiCCOut.value2 = static_cast<int8>(m.mData2);
      switch (status)
      {
      case 0xA0: e.midiCCOut.controlNumber = 131; break; // poly pressure
      // For a controller, the first data byte is its number and the second its value.
      case 0xB0: e.midiCCOut.controlNumber = m.mData1; e.midiCCOut.value = static_cast<int8>(m.mData2); break;
      case 0xC0: e.midiCCOut.controlNumber = 130; break; // program change
      case 0xD0: e.midiCCOut.controlNumber = kAfterTouch; break;
      case 0xE0: e.midiCCOut.controlNumber = kPitchBend; break;
      // Unknown statuses are removed from the queue without being sent.
      default: mMidiOutputQueue->Remove(); continue;
      }
    }
    events->addEvent(e);
    mMidiOutputQueue->Remove();
  }
  // Messages for later blocks: their offsets move along by this block.
  // (The queue keeps its order, so shifting every offset keeps it sorted.)
  if (!mMidiOutputQueue->Empty())
  {
    // For example, an event at offset 700 in a 512-frame block stays queued and goes out at offset
    // 188 in the next block.
    IMidiEventQueue& q = *mMidiOutputQueue;
    for (int i = 0; i < q.Count(); ++i)
      const_cast<IMidiEvent&>(q.At(i)).mOffset -= nFrames;
  }
  // All waiting SysEx goes out in this block, its bytes lent from the plug-in's block.
  while (const SysExBlock* block = mPlug.DequeueSysExForProcessor())
  {
    Event e{};
    e.type = Event::kDataEvent;
    e.sampleOffset = block->mOffset;
    e.data.type = DataEvent::kMidiSysEx;
    e.data.size = static_cast<uint32>(block->mSize);
    e.data.bytes = block->mData;
    events->addEvent(e);
  }
}

template <class Sample> void IPlugVST3ProcessorBase::RunPieces(int nFrames, bool bypassed) noexcept
{
  const int nIn = NInChannels();
  const int nOut = NOutChannels();
  for (int done = 0; done < nFrames;)
  {
    // Each piece is at most one block length: 1000 frames with a block length of 512 run as 512,
    // then 488; the floor of 1 stops a zero length from looping forever.
    const int n = std::min(std::max(GetBlockLength(), 1), nFrames - done);
    // Served channels in channel order, moved along by the piece.
    int k = 0;
    // Only served channels are packed in: if channels 0 and 2 are served, piece entry 0 points at
    // channel 0 and entry 1 at channel 2.
    for (int i = 0; i < nIn; ++i)
      if (void* src = mChannelSource[kInput][static_cast<size_t>(i)])
        mPiece[kInput][static_cast<size_t>(k++)] = static_cast<Sample*>(src) + done;
    int kOut = 0;
    for (int i = 0; i < nOut; ++i)
      if (void* dst = mChannelSource[kOutput][static_cast<size_t>(i)])
        mPiece[kOutput][static_cast<size_t>(kOut++)] = static_cast<Sample*>(dst) + done;
    // A direction with no served channel hands ProcessPiece null.
    Sample** in = k > 0 ? reinterpret_cast<Sample**>(mPiece[kInput].data()) : nullptr;
    Sample** out = kOut > 0 ? reinterpret_cast<Sample**>(mPiece[kOutput].data()) : nullptr;
    ProcessPiece(in, out, n, bypassed);
    ++(bypassed ? mBypassedPieces : mRenderedPieces);
    done += n;
  }
}

void IPlugVST3ProcessorBase::ProcessAudio(ProcessData& data, const ProcessSetup& /*setup*/, BusList& audioInputs,
                                          BusList& audioOutputs) noexcept
{
  const int32 size = data.symbolicSampleSize;
  // With an unsupported sample size nothing is rendered and the host's outputs stay as it gave
  // them.
  if (!CanProcessSampleSize(size))
    return;
  const int nInChans = NInChannels();
  const int nOutChans = NOutChannels();
  // Null for channels past the bus's count, or when the host gave no pointer array for the chosen
  // size.
  auto channelPtr = [size](const AudioBusBuffers& bus, int c) -> void* {
    if (c >= bus.numChannels)
      return nullptr;
    if (size == kSample64)
      return bus.channelBuffers64 ? bus.channelBuffers64[c] : nullptr;
    return bus.channelBuffers32 ? static_cast<void*>(bus.channelBuffers32[c]) : nullptr;
  };
  // Which channel reads which host buffer (null: not served).
  std::vector<void*>& inSrc = mChannelSource[kInput];
  std::fill(inSrc.begin(), inSrc.end(), nullptr);
  if (data.numInputs > 0 && data.inputs)
  {
    const AudioBusBuffers& bus0 = data.inputs[0];
    const int m = std::clamp(bus0.numChannels, 0, nInChans);
    for (int c = 0; c < m; ++c)
      inSrc[static_cast<size_t>(c)] = channelPtr(bus0, c);
    // A second input bus feeds the side-chain channels from mSideChainStart on, cut off at the
    // plug-in's input count.
    if (audioInputs.size() > 1)
    {
      const Bus* side = audioInputs.at(1);
      if (side && side->isActive() && data.numInputs > 1)
      {
        mSideChainActive = true;
        const AudioBusBuffers& bus1 = data.inputs[1];
        for (int c = 0; c < bus1.numChannels && mSideChainStart + c < nInChans; ++c)
          inSrc[static_cast<size_t>(mSideChainStart + c)] = channelPtr(bus1, c);
      }
      else if (mSideChainActive)
      {
        // When the side-chain stops, its scratch is cleared once, so those channels do not replay
        // stale data.
        ClearScratchBuffers();
        mSideChainActive = false;
      }
    }
  }
  for (int i = 0; i < nInChans; ++i)
  {
    ChannelRecord* channel = GetChannel(kInput, i);
    const bool served = inSrc[static_cast<size_t>(i)] != nullptr;
    // A channel the host stops serving reads silence, not what it last held.
    if (channel->mConnected && !served)
      channel->ClearScratch();
    // Marked per channel on every block, so connection always follows what the host served this
    // time.
    MarkChannelsConnected(kInput, i, 1, served);
  }

  std::vector<void*>& outSrc = mChannelSource[kOutput];
  std::fill(outSrc.begin(), outSrc.end(), nullptr);
  if (data.outputs)
  {
    int c = 0;
    // Output buses are laid end to end over the plug-in's channels, and an inactive bus still
    // takes its slots but gets null: two stereo buses with the second inactive serve channels 0
    // and 1 only.
    for (int32 b = 0; b < data.numOutputs && c < nOutChans; ++b)
    {
      const AudioBusBuffers& bus = data.outputs[b];
      const Bus* sdkBus = audioOutputs.at(b);
      const bool active = sdkBus ? sdkBus->isActive() : false;
      const int n = std::clamp(bus.numChannels, 0, nOutChans - c);
      for (int i = 0; i < n; ++i)
        outSrc[static_cast<size_t>(c + i)] = active ? channelPtr(bus, i) : nullptr;
      c += n;
    }
  }
  for (int i = 0; i < nOutChans; ++i)
    MarkChannelsConnected(kOutput, i, 1, outSrc[static_cast<size_t>(i)] != nullptr);

  // Outputs the host serves say they are not silent.
  for (int32 b = 0; data.outputs && b < data.numOutputs; ++b)
    data.outputs[b].silenceFlags = 0;

  // An empty block still updates the connection marks and silence flags before returning.
  if (data.numSamples <= 0)
    return;
  // Bypass is read once, so every piece of the block runs in the same mode.
  const bool bypassed = GetBypassed();
  if (size == kSample64)
    RunPieces<double>(data.numSamples, bypassed);
  else
    RunPieces<float>(data.numSamples, bypassed);
}

} // namespace iplug
