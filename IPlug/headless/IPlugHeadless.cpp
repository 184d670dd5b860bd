/*
 * Drives the processor and editor bases the way a format host would, with no host attached.
 * Prepare sets the rate and block length and raises the prepared flag. Process marks which
 * channels the host serves, takes UI MIDI unless bypassed, and cuts each block into pieces of at
 * most the block length, each with channel pointers moved along. Parameter, state and latency
 * calls go to the bases, while the report and gesture hooks only count calls for tests to read
 * back. Editor calls reach the web view from GetWebViewImpl, and PumpIdle runs one idle tick by
 * hand.
 */
#include "IPlugHeadless.h"

#include "AudioThreadMark.h"
#include "IWebViewImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iplug
{

IPlugHeadless::IPlugHeadless(const InstanceInfo& /*info*/, const PlugConfig& config, PluginApiKind apiKind)
    : IPlugAPIBase(config, apiKind), IPlugProcessor(config)
{
  SetBlockLength(kDefaultBlockLength);
  CreateLatencyDelay();
  // One pointer per plug-in channel: Process clamps the served count to the channel count, so
  // PieceArray's size check always passes and processing never grows these arrays.
  const int inBytes = NInChannels() * static_cast<int>(sizeof(void*));
  const int outBytes = NOutChannels() * static_cast<int>(sizeof(void*));
  mPieceIn.SetSize(inBytes);
  mPieceOut.SetSize(outBytes);
  StartIdleTimer();
}

IPlugHeadless::~IPlugHeadless()
{
  StopIdleTimer();
}

// --- Set-up ---------------------------------------------------------------------------

bool IPlugHeadless::Prepare(double sampleRateHz, int maxBlockFrames)
{
  if (!IsSupportedSampleRate(sampleRateHz) || maxBlockFrames <= 0)
    return false;
  SetSampleRate(sampleRateHz);
  SetBlockLength(maxBlockFrames);
  // A length the base did not keep is refused, because Process uses GetBlockLength as the largest
  // piece the scratch buffers take.
  if (GetBlockLength() != maxBlockFrames)
    return false;
  // A new set-up starts with silence in every disconnected channel.
  ClearScratchBuffers();
  OnProcessingReset();
  // The release store pairs with the acquire load in IsPrepared, so an audio thread that sees true
  // also sees the rate and length set above.
  mPrepared.store(true, std::memory_order_release);
  return true;
}

// --- Processing ------------------------------------------------------------------------

template <class Sample>
Sample** IPlugHeadless::PieceArray(GrowBuffer& array, Sample** host, int count, int offset) noexcept
{
  // Example: two served slots with host[1] null fill piece[0] = host[0] + offset only; later
  // entries keep whatever they held before.
  if (count <= 0 || array.GetSize() < count * static_cast<int>(sizeof(Sample*)))
    return nullptr;
  // Only served channels take a pointer, in order, so null host pointers
  // are left out.
  Sample** piece = static_cast<Sample**>(array.Get());
  int next = 0;
  for (int i = 0; i < count; ++i)
    if (host[i])
      piece[next++] = host[i] + offset;
  return piece;
}

void IPlugHeadless::TakeMessagesFromUI() noexcept
{
  IMidiEvent event;
  while (DequeueMidiForProcessor(event))
    HandleMidiEvent(event);
  while (const SysExBlock* block = DequeueSysExForProcessor())
    HandleSysEx(block->AsEvent());
}

template <class Sample>
void IPlugHeadless::Process(Sample** inputs, int nInputs, Sample** outputs, int nOutputs,
                            int nFrames) noexcept
{
  if (nFrames <= 0)
    return;
  if (!IsPrepared())
  {
#ifndef NDEBUG
    // The exchange lets only the first unprepared block print, however many follow.
    if (!mWarnedUnprepared.exchange(true))
      std::fprintf(stderr, "IPlugHeadless: a block came before Prepare; nothing processed\n");
#endif
    return;
  }
  // While this mark lives, page calls made from the processor are flagged or dropped instead of
  // formatted.
  ScopedAudioThreadMark audioThread;
  // Emptied first, so EmittedMidi shows only the events of the current block.
  mMidiOut.Clear();

  // A channel is served when the host gives a buffer for it; a null host
  // pointer counts as a channel the host does not serve.
  const int nIn = inputs ? std::clamp(nInputs, 0, NInChannels()) : 0;
  const int nOut = outputs ? std::clamp(nOutputs, 0, NOutChannels()) : 0;
  for (int i = 0; i < NInChannels(); ++i)
  {
    ChannelRecord* channel = GetChannel(kInput, i);
    // Example: nInputs 4 on a plug-in with 2 inputs gives nIn 2, so inputs[2] and inputs[3] are
    // never read.
    const bool served = i < nIn && inputs[i];
    // A channel the host stops serving reads silence, not what it last held.
    if (channel->mConnected && !served)
      channel->ClearScratch();
    MarkChannelsConnected(kInput, i, 1, served);
  }
  for (int i = 0; i < NOutChannels(); ++i)
    MarkChannelsConnected(kOutput, i, 1, i < nOut && outputs[i]);

  // Read once, so every piece of this block uses the same bypass state even if another thread
  // changes it meanwhile.
  const bool bypassed = GetBypassed();
  // UI MIDI waits while bypassed, as on the format hosts.
  if (!bypassed)
    TakeMessagesFromUI();

  // Pieces of at most the block length: the scratch buffers hold no more.
  for (int done = 0; done < nFrames;)
  {
    // Example: block length 512 and nFrames 1200 give pieces of 512, 512 and 176 frames at offsets
    // 0, 512 and 1024.
    const int n = std::min(GetBlockLength(), nFrames - done);
    Sample** in = PieceArray(mPieceIn, inputs, nIn, done);
    Sample** out = PieceArray(mPieceOut, outputs, nOut, done);
    ProcessPiece(in, out, n, bypassed);
    (bypassed ? mBypassedPieces : mRenderedPieces).fetch_add(1, std::memory_order_relaxed);
    done += n;
  }
}

void IPlugHeadless::ProcessBlock(float** inputs, int nInputs, float** outputs, int nOutputs,
                                 int nFrames) noexcept
{
  Process(inputs, nInputs, outputs, nOutputs, nFrames);
}

void IPlugHeadless::ProcessBlock(double** inputs, int nInputs, double** outputs, int nOutputs,
                                 int nFrames) noexcept
{
  Process(inputs, nInputs, outputs, nOutputs, nFrames);
}

bool IPlugHeadless::EmitMidiEvent(const IMidiEvent& event)
{
  return mMidiOut.Insert(event);
}

// --- Parameters ---------------------------------------------------------------------------

bool IPlugHeadless::SetParamFromHost(int index, double normalized, int sampleOffset)
{
  IParam* param = GetParam(index);
  // A NaN or infinite value is refused before anything changes.
  if (!param || !std::isfinite(normalized))
    return false;
  // Out-of-range input is pulled into range first, so 1.5 is stored as 1.0.
  param->SetNormalized(std::clamp(normalized, 0.0, 1.0));
  EnqueueParamForUI(index, param->Value(), false);
  OnParamValueChangedFrom(index, kFromHost, sampleOffset);
  return true;
}

double IPlugHeadless::GetParamNormalized(int index) const
{
  const IParam* param = GetParam(index);
  return param ? param->GetNormalized() : 0.0;
}

// --- State -----------------------------------------------------------------------------------

bool IPlugHeadless::SaveState(StateChunk& out)
{
  // Emptied before and after the write, so a failed writer leaves no partial bytes in out.
  out.SetSize(0);
  if (!WriteState(out))
  {
    out.SetSize(0);
    return false;
  }
  return true;
}

int IPlugHeadless::LoadState(const void* data, int size)
{
  StateChunk chunk;
  // A null pointer or size 0 reads an empty chunk and ReadState decides; only a failed copy
  // returns -1 here.
  if (size > 0 && data && !chunk.Append(data, size))
    return -1;
  return LoadState(chunk);
}

int IPlugHeadless::LoadState(const StateChunk& chunk)
{
  // A chunk the plug-in refused changed nothing: there is no restore to
  // finish.
  const int pos = ReadState(chunk, 0);
  if (pos >= 0)
    AfterStateLoaded();
  return pos;
}

void IPlugHeadless::SetLatencySamples(int samples)
{
  IPlugProcessor::SetLatencySamples(samples);
  // Counts every call, even one that repeats the current latency.
  ++mLatencyChanges;
}

// --- Page, editor, idle ---------------------------------------------------------------------------

void* IPlugHeadless::OpenEditor(void* parent)
{
  void* view = OpenEditorWindow(parent);
  mEditorOpen = true;
  return view;
}

void IPlugHeadless::CloseEditor()
{
  CloseEditorWindow();
  mEditorOpen = false;
}

void IPlugHeadless::PostPageMessage(const char* json)
{
  WebView().PostPageMessage(json);
}

void IPlugHeadless::FinishPageLoad()
{
  WebView().FinishLoad(true);
  // The load is finished before JSREADY is posted, the order a real page reports in.
  WebView().PostJsReady();
}

IWebViewImpl& IPlugHeadless::WebView() const
{
  return *GetWebViewImpl();
}

void IPlugHeadless::PumpIdle()
{
  // Nothing runs when no idle timer exists.
  if (mIdleTimer)
    OnTimerTick(*mIdleTimer);
}

// --- Host side of the hooks ----------------------------------------------------------------------

bool IPlugHeadless::RequestEditorResize(int w, int h)
{
  SetEditorSize(w, h);
  return true;
}

void IPlugHeadless::ReportParamToHost(int /*index*/, double /*normalized*/)
{
  ++mHostReports;
}
void IPlugHeadless::BeginParamGestureToHost(int /*index*/)
{
  ++mOpenGestures;
}
void IPlugHeadless::EndParamGestureToHost(int /*index*/)
{
  // Balanced Begin and End calls bring the count back to 0; any other value means a gesture was
  // left open or closed twice.
  --mOpenGestures;
}

} // namespace iplug
