#pragma once
// The headless binding: the plug-in object driven by a plain C++ host
// instead of a VST3 or AAX host. Tests and the command-line renderer use it;
// on Linux the plug-in class derives from it. It drives the processor base
// the way the format bindings do:
//
//   VST3 / AAX host                     IPlugHeadless
//   setupProcessing / first render  ->  Prepare(sampleRate, maxBlockFrames)
//   process (32-bit or 64-bit)      ->  ProcessBlock(float** ...) / (double** ...)
//   parameter change from the host ->  SetParamFromHost(index, normalized)
//   bypass parameter                ->  SetBypassed(bool)
//   offline process mode            ->  SetRenderingOffline(bool)
//   get/set state, chunks           ->  SaveState / LoadState
//   host name                       ->  IdentifyHost(name, version)
//   the platform's timer            ->  PumpIdle(), or headless::PumpTimers
//   editor view attach / remove     ->  OpenEditor / CloseEditor
//   the page posting a message      ->  PostPageMessage(json)
//
// Threads, as a real host would use them:
//  - [host thread, never during a block]: Prepare, SaveState, LoadState,
//    IdentifyHost, SetLatencySamples;
//  - [host thread, also while the audio thread processes]: SetParamFromHost
//    (as an AAX host's parameter updates: values are stored atomically and
//    the plug-in's hook takes its own locks);
//  - [audio thread]: ProcessBlock, SetTransport;
//  - [UI thread]: PumpIdle, OpenEditor, CloseEditor, PostPageMessage,
//    ApplyPageParam (the thread that created the object, or the headless UI
//    thread in timer-thread mode);
//  - [any thread]: SetBypassed, SetRenderingOffline (atomic flags).
// A debug check on the block path logs (once) and processes nothing when a
// block comes before Prepare.
#include "IMidiEventQueue.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

#include <atomic>
#include <cstdint>

namespace iplug
{

class IWebViewImpl;

class IPlugHeadless : public IPlugAPIBase, public IPlugProcessor
{
public:
  // The block length before Prepare, as the format bindings' constructors set.
  static constexpr int kDefaultBlockLength = 512;
  // Capacity of the MIDI output queue (events emitted during one block).
  static constexpr int kMidiOutCapacity = 512;

  // Sets the block length to kDefaultBlockLength, creates the latency delay
  // and starts the idle timer (last, as every binding does). apiKind is what
  // GetAPI() reports (the headless host is an application by default).
  IPlugHeadless(const InstanceInfo& info, const PlugConfig& config, PluginApiKind apiKind = kAPIAPP);
  ~IPlugHeadless() override;

  // --- Processing set-up [host thread, never during a block] ------------------
  // Sets the sample rate and the block length (the most frames RenderBlock
  // ever gets), then OnProcessingReset(). Allocates the scratch buffers: after
  // it, processing allocates nothing. A rate outside kMinSampleRate to
  // kMaxSampleRate, or a block length below 1, is refused (false, nothing
  // changes).
  bool Prepare(double sampleRateHz, int maxBlockFrames);
  bool IsPrepared() const { return mPrepared.load(std::memory_order_acquire); }

  // --- Processing [audio thread] ---------------------------------------------
  // One host block. nInputs/nOutputs host channels (more than the plug-in
  // has are ignored; fewer, or null channel pointers, leave those channels
  // disconnected: a disconnected input reads silence, a disconnected output
  // is not written). A block
  // longer than the block length is processed in pieces of at most the block
  // length. When bypassed the inputs go to the outputs (delayed by the
  // latency) and RenderBlock is not called. Inputs and outputs may be the
  // same buffers. Never allocates, never throws. Before Prepare nothing is
  // processed and the outputs are left untouched.
  void ProcessBlock(float** inputs, int nInputs, float** outputs, int nOutputs, int nFrames) noexcept;
  void ProcessBlock(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames) noexcept;
  // The transport the next blocks see (the host's timeline). [audio thread,
  // between blocks]
  void SetTransport(const ITransportInfo& info) noexcept { mTransportInfo = info; }
  // Blocks rendered (not bypassed) and bypassed since construction, counting
  // pieces of split blocks. [audio thread, or any thread as a snapshot]
  int64_t RenderedPieces() const { return mRenderedPieces.load(std::memory_order_relaxed); }
  int64_t BypassedPieces() const { return mBypassedPieces.load(std::memory_order_relaxed); }

  // --- Parameters from the host [host thread, also during processing] --------
  // The host sets parameter index to a normalized value: mapped through the
  // parameter's shape, stepped and clamped, stored atomically; the page is
  // told through the idle tick (the parameter ring), then
  // OnParamValueChangedFrom(index, kFromHost, sampleOffset). False for an
  // index that is no parameter's. A non-finite value is ignored (false).
  bool SetParamFromHost(int index, double normalized, int sampleOffset = -1);
  // The value the host would read back (normalized). 0 outside the list.
  double GetParamNormalized(int index) const;

  // --- State [host thread] ---------------------------------------------------
  // The state chunk as the plug-in writes it (WriteState into an empty
  // chunk). False when the writer failed; out is then empty.
  bool SaveState(StateChunk& out);
  // Restores from bytes (ReadState at position 0), then AfterStateLoaded()
  // unless ReadState refused them. Returns what ReadState answered (the
  // position after the state, or a negative value when it could not be read).
  int LoadState(const void* data, int size);
  int LoadState(const StateChunk& chunk);

  // --- Latency [host thread, never during a block] ------------------------------
  // Sets the latency; the bypass delay follows. Counts the host's restarts.
  void SetLatencySamples(int samples) override;
  int LatencyChanges() const { return mLatencyChanges; }

  // --- Page and editor [UI thread] ---------------------------------------------
  // Opens the editor on the recording web view (as the host attaching the
  // editor view); returns the native view. The page is then loaded by the
  // page loader; FinishPageLoad / PostPageMessage play the page's side.
  void* OpenEditor(void* parent = nullptr);
  void CloseEditor();
  bool IsEditorOpen() const { return mEditorOpen; }
  // The page posts a message (UTF-8 JSON), as the platform web view would.
  void PostPageMessage(const char* json);
  // The page finished loading (and reports JSREADY): the editor is ready.
  void FinishPageLoad();
  // The recording web view behind the editor.
  IWebViewImpl& WebView() const;

  // --- Idle [UI thread] --------------------------------------------------------
  // Runs one idle tick now (what the 50 ms timer does): page calls from
  // other threads, the rings towards the page, then OnEditorIdle().
  void PumpIdle();

  // --- Host side of the hooks --------------------------------------------------
  // Resize requests from the page are granted: the editor takes the size.
  bool RequestEditorResize(int w, int h) override;
  // Values and gestures the plug-in reports to the host (counted). [UI thread]
  void ReportParamToHost(int index, double normalized) override;
  void BeginParamGestureToHost(int index) override;
  void EndParamGestureToHost(int index) override;
  int HostReports() const { return mHostReports; }
  int OpenGestures() const { return mOpenGestures; }

  // MIDI the processor emits during a block: kept in order in a fixed queue,
  // emptied at the start of every block (the headless host has no MIDI
  // output); false when the queue is full. [audio thread]
  bool EmitMidiEvent(const IMidiEvent& event) override;
  int EmittedMidiCount() const { return mMidiOut.Count(); }
  const IMidiEvent* EmittedMidi() const { return mMidiOut.Capacity() > 0 ? &mMidiOut.At(0) : nullptr; }

private:
  template <class Sample>
  void Process(Sample** inputs, int nInputs, Sample** outputs, int nOutputs, int nFrames) noexcept;
  void TakeMessagesFromUI() noexcept;
  template <class Sample>
  static Sample** PieceArray(GrowBuffer& array, Sample** host, int count, int offset) noexcept;

  std::atomic<bool> mPrepared{false};
  std::atomic<bool> mWarnedUnprepared{false};
  std::atomic<int64_t> mRenderedPieces{0};
  std::atomic<int64_t> mBypassedPieces{0};
  bool mEditorOpen = false;
  int mLatencyChanges = 0;
  int mHostReports = 0;
  int mOpenGestures = 0;
  // Host pointers moved along by the current piece of a split block; sized
  // at construction.
  GrowBuffer mPieceIn{4096};
  GrowBuffer mPieceOut{4096};
  // Fixed capacity (no growth step): emitting never allocates.
  IMidiEventQueue mMidiOut{kMidiOutCapacity, 0};
};

} // namespace iplug
