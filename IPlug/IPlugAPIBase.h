#pragma once
// Binds the plug-in object to one plug-in format. Takes the plug-in's
// PlugConfig and fills the identity of the bases, owns the 50 ms idle timer
// and the five lock-free rings between the audio and UI sides, identifies
// the host, and routes what the page asks for towards the host. Everything
// towards the host is a virtual hook with an empty default that the format
// bindings override.
//
// The rings (one producer thread and one consumer thread each):
//   parameters, host -> UI  512 ParamChangeEntry  EnqueueParamForUI -> idle tick
//   MIDI, UI -> audio        32 IMidiEvent        QueueMidiForProcessor -> block path
//   MIDI, audio -> UI        32 IMidiEvent        SendMidiToUI (block path) -> idle tick
//   SysEx, UI -> audio        4 SysExBlock        QueueSysExForProcessor -> block path
//   SysEx, audio -> UI        4 SysExBlock        SendSysExToUI -> idle tick
// A push onto a full ring is dropped. A parameter change the full ring
// could not take is not lost: the parameter is marked, and the next idle
// tick sends its value then current, after what the ring held.
//
// Lifetime: the binding starts the idle timer at the end of its constructor
// (StartIdleTimer). The most-derived class must call StopIdleTimer() first
// thing in its destructor, so no tick runs on a half-destroyed object; the
// API base's destructor stops it too, before anything of its own goes.
#include "IPluginBase.h"
#include "SpscRing.h"
#include "Timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  static constexpr int kParamRingSize = 512;
  static constexpr int kMidiRingSize = 32;
  static constexpr int kSysExRingSize = 4;
  static constexpr uint32_t kIdleTimerIntervalMs = 50;

  IPlugAPIBase(const PlugConfig& config, PluginApiKind apiKind);
  ~IPlugAPIBase() override;

  // --- Parameters [UI thread] ---------------------------------------------
  // The parameter takes the normalized value (shaped, constrained twice);
  // then ReportParamToHost(index, normalized) with the caller's value, then
  // OnParamValueChangedFrom(index, kFromUI, -1). Indices outside the list are
  // ignored.
  void SetParamNormalized(int index, double normalized);

  // --- State matching [host's thread] ---------------------------------------
  // True when every parameter's value equals values[startPos + i] within
  // 1e-5, both compared in single precision. False when the data (valueCount
  // doubles) is too short for the parameters from startPos on.
  virtual bool StateMatches(const double* values, int valueCount, int startPos) const;
  // The same on a chunk of little-endian doubles, startPos counting doubles.
  bool StateMatches(const StateChunk& chunk, int startPos) const;

  // --- Hooks towards the host (the bindings override them) -------------------
  virtual bool FalseHookA() { return false; }
  virtual bool FalseHookB() { return false; }
  // Called by IdentifyHost after OnHostDetected, and by the VST3 binding.
  virtual void OnHostSettled() {}
  virtual void IndexListHook(int count, std::vector<int32_t>& list);
  virtual bool SumZeroHook(int a, int b) { return a + b == 0; }
  virtual void EmptyHookA() {}
  virtual bool TextHook(int, char* text)
  {
    if (text)
      text[0] = '\0';
    return false;
  }
  // Null: there is no native editor object in this framework.
  virtual void* GetNativeEditor() { return nullptr; }
  // plug-in. Called at the end of every idle tick. [UI thread]
  virtual void OnEditorIdle() {}
  virtual void HostTrackColor(int& r, int& g, int& b) { r = g = b = 0; }
  virtual void HostTrackName(GrowString& /*out*/) {}
  virtual int HostTrackIndex() { return 0; }
  virtual void HostTrackNamespace(GrowString& /*out*/) {}
  virtual int HostTrackNamespaceIndex() { return 0; }
  // Pushes (index, value) for the page onto the parameter ring; a normalized
  // value is first turned into the parameter's value. When the ring is full
  // the parameter is marked instead, and the next idle tick sends its value
  // then current (the caller has set it before). Allocates nothing, takes no
  // lock. [the host's parameter thread: the ring's one producer]
  virtual void EnqueueParamForUI(int index, double value, bool normalized);
  virtual void OnHostDetected() {}
  virtual bool RequestEditorResize(int /*w*/, int /*h*/) { return false; }
  virtual void BeginParamGestureToHost(int /*index*/) {}
  virtual void EndParamGestureToHost(int /*index*/) {}
  virtual void ReportParamToHost(int /*index*/, double /*normalized*/) {}
  virtual void EmptyHookB() {}
  virtual void EmptyHookC() {}

  // --- Editor-delegate operations routed to the host [UI thread] -------------
  void ReportAllParamsToHost() override;
  void BeginParamGestureFromUI(int index) override;
  void ApplyParamFromUI(int index, double normalized) override;
  void EndParamGestureFromUI(int index) override;
  bool OnUIResizeRequest(int w, int h, bool resizeHostWindow) override;
  void ForwardMidiFromUI(const IMidiEvent& event) override { QueueMidiForProcessor(event); }
  void ForwardSysExFromUI(const ISysExEvent& event) override { QueueSysExForProcessor(event); }
  void DeliverUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  // Push onto the UI-to-audio rings; dropped when full. A SysEx message
  // longer than a block is cut to SysExBlock::kMaxSize bytes.
  void QueueMidiForProcessor(const IMidiEvent& event) override;
  void QueueSysExForProcessor(const ISysExEvent& event) override;

  // --- The audio side of the rings [audio thread] ----------------------------
  bool DequeueMidiForProcessor(IMidiEvent& event) noexcept { return mMidiFromUI.Pop(event); }
  // Copies the next SysEx message from the page into the scratch block and
  // returns it, or null when none waits.
  const SysExBlock* DequeueSysExForProcessor() noexcept;
  bool SendMidiToUI(const IMidiEvent& event) noexcept { return mMidiToUI.Push(event); }
  bool SendSysExToUI(const ISysExEvent& event) noexcept;

  // --- Host identification [host's thread, before processing] ----------------
  // Stores the name, sets the host kind from the host table (HostIdentification.h),
  // stores the version, then OnHostDetected() and OnHostSettled().
  void IdentifyHost(const char* hostName, int version);

  // --- Idle timer [UI thread] -------------------------------------------------
  // Creates the 50 ms repeating idle timer (replacing an earlier one).
  void StartIdleTimer();
  // Cancels and deletes the idle timer: no tick runs after it returns.
  void StopIdleTimer();
  bool IdleTimerRunning() const { return mIdleTimer != nullptr; }
  // The idle tick: carries over page calls made on other threads, then
  // sends what the rings hold for the page (parameter values, then the
  // current value of each parameter a full ring left out, MIDI, SysEx), then
  // OnEditorIdle(). Nothing thrown escapes.
  void OnTimerTick(Timer& timer);

  // The local time the object was made, "%Y%m%d %H:%M ".
  const char* GetTimeStamp() const { return mTimeStamp; }
  // Ring occupancy, for tests and diagnostics. [any thread, snapshot]
  int ParamRingCount() const { return mParamChangeToUI.Count(); }

protected:
  Timer* mIdleTimer = nullptr;
  SpscRing<ParamChangeEntry> mParamChangeToUI{kParamRingSize};
  SpscRing<IMidiEvent> mMidiFromUI{kMidiRingSize};
  SpscRing<IMidiEvent> mMidiToUI{kMidiRingSize};
  SpscRing<SysExBlock> mSysExFromUI{kSysExRingSize};
  SpscRing<SysExBlock> mSysExToUI{kSysExRingSize};
  SysExBlock mSysExScratch;

private:
  void Tick();
  // Sends the parameter ring's entries, then the current value of each
  // parameter whose change the full ring left out. [UI thread]
  void SendParamChangesToUI();

  char mTimeStamp[32] = {};
  // Parameters whose change the full parameter ring left out, one bit each
  // (64 to a word), and whether any is marked: the producer sets the bit,
  // then the flag; the idle tick takes both. Allocated once, here.
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "the producer may be the audio thread");
  int mParamMissWords = 0;
  std::unique_ptr<std::atomic<uint64_t>[]> mParamsMissedByUI;
  std::atomic<bool> mAnyParamMissedByUI{false};
  // The idle tick's copy of the marks it took. [UI thread]
  std::unique_ptr<uint64_t[]> mParamsMissedTaken;
};

} // namespace iplug
