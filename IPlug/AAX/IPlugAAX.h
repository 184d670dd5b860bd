#pragma once
// The AAX binding: binds the plug-in object to an AAX host. Towards the
// framework it is the API base and the processor; towards the host it is
// an AAX effect-parameters object (AAX_CIPlugParameters on the SDK's
// AAX_CEffectParameters).
//
//   AAX host                               framework
//   Initialize -> EffectInit               AAX parameters for every IParam and
//                                          "Master Bypass"; sample rate; OnProcessingReset
//   UpdateParameterNormalizedValue         IParam value, page (idle tick), OnParamValueChangedFrom(kFromHost)
//   GetChunkSize / GetChunk                WriteState into a fresh StateChunk
//   SetChunk                               ReadState, host told every value, AfterStateLoaded; a
//                                          chunk ReadState refuses (or one larger than any
//                                          state) changes nothing: AAX_ERROR_MALFORMED_CHUNK
//   CompareActiveChunk                     the chunk against freshly written state bytes
//   NotificationReceived                   offline flag, track name
//   render callback -> RenderAudioContext  MIDI in, bind, transport, RunBlock / BypassBlock, MIDI out
//   editor (AAX_CEffectGUI_IPLUG)          OpenEditorWindow / CloseEditorWindow, editor size
//
// AAX parameter identifiers: framework parameter i is "i + 1" ("1" to
// "59"); "Master Bypass" has the identifier the SDK names for the bypass
// (the empty text here).
//
// Threads: the host's calls come outside the render callback on its own
// threads; the render callback on its real-time thread; the editor calls
// and the idle timer on the UI thread. Every call from the host is a wall:
// nothing thrown reaches the host.
#include "IMidiEventQueue.h"
#include "IPlugAAX_Parameters.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

class AAX_ITransport;
class AAX_IViewContainer;
template <typename T> class AAX_CParameter;

namespace iplug
{

// The form of a native editor object in the AAX build, when
// IPlugAPIBase::GetNativeEditor gives one (it gives none in this
// framework): the host's view container is kept there, and the host's
// control highlights are passed to it.
class AAXNativeEditor
{
public:
  virtual ~AAXNativeEditor() = default;
  virtual void SetControlHighlight(int paramIdx, bool highlighted, int32_t colour) = 0;
  AAX_IViewContainer* mViewContainer = nullptr;
};

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters
{
public:
  static constexpr int kDefaultBlockLength = 512;
  static constexpr int kMidiQueueCapacity = 512;
  static constexpr int kMaxParamIDLength = 32;
  // The host's tick positions count 960000 per quarter note.
  static constexpr double kTicksPerQuarterNote = 960000.0;
  // SysEx leaves in packets of at most this many bytes.
  static constexpr int kSysExPacketBytes = 4;

  // Marks every channel connected, sets the block length to 512, creates
  // the latency delay and starts the idle timer (last).
  IPlugAAX(const InstanceInfo& info, const PlugConfig& config);
  ~IPlugAAX() override;

  // Creation procedure 0 of the description: a new plug-in object from the
  // instance factory, as the SDK holds it; null when none could be made.
  static AAX_IEffectParameters* AAX_CALLBACK NewEffectParameters();

  // --- Host calls [the host's thread, outside the render callback] -------------
  // "Master Bypass" and one AAX parameter per framework parameter; then the
  // host's sample rate (one outside kMinSampleRate to kMaxSampleRate is not
  // taken: the rate stays as it was) and OnProcessingReset. Always 0.
  AAX_Result EffectInit() override;
  // The parameters go (the SDK frees them).
  AAX_Result Uninitialize() override;
  // -20001 for an identifier no AAX parameter has.
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue,
                                            AAX_EUpdateSource source) override;
  // The one chunk, id = the plug-in's unique id, data = the state chunk's
  // bytes. -20006 for another index; -20007 for another id, a state that
  // cannot be written, or (GetChunk) a state larger than the host's record,
  // whose size field says what it holds: the record is then left as it was.
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  // Equal when the chunk's bytes are exactly what the state writer writes
  // now; a chunk of another id counts as equal.
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const override;
  AAX_Result NotificationReceived(AAX_CTypeID notificationType, const void* notificationData,
                                  uint32_t notificationDataSize) override;

  // --- Render [render thread] ----------------------------------------------------
  void RenderAudioContext(AAX_SIPlugAlgorithmContext* context, const ParamValuePair* const* syncedValues,
                          int32_t numSyncedValues) override;

  // --- Towards the host [UI thread] ------------------------------------------------
  void BeginParamGestureToHost(int index) override;
  void EndParamGestureToHost(int index) override;
  void ReportParamToHost(int index, double normalized) override;
  // Stores the size (the host asks for it through the GUI's GetViewSize).
  bool RequestEditorResize(int w, int h) override;
  void HostTrackName(GrowString& out) override;
  void OnPresetFileLoaded() override {}

  // --- Processor [host's thread] / [render thread] -----------------------------------
  // Tells the host, then the processor's own latency and delay.
  void SetLatencySamples(int samples) override;
  // Queued in sample-offset order for the end of the render call.
  bool EmitMidiEvent(const IMidiEvent& event) override;

  // The native editor object in its AAX form; null in this framework.
  AAXNativeEditor* GetAAXNativeEditor() { return static_cast<AAXNativeEditor*>(GetNativeEditor()); }

  // --- For tests and diagnostics ------------------------------------------------------
  // The AAX identifier of framework parameter index ("" outside the list).
  const char* ParamIdentifier(int index) const;
  AAX_CParameter<bool>* BypassParameter() const { return mBypassParameter; }
  int QueuedMidiOutCount() const { return mMidiOutputQueue.Count(); }
  AAX_ITransport* Transport() const { return mTransport; }

private:
  // The framework parameter an identifier names, -1 for none.
  int ParamIndexFromIdentifier(AAX_CParamID identifier) const;
  void AddAAXParameter(int index, const char* identifier);
  void MidiOut(AAX_SIPlugAlgorithmContext& context) noexcept;
  void FillTransport() noexcept;
  // The state writer into an empty chunk; false when it failed.
  bool WriteFreshState(StateChunk& chunk) const;

  AAX_CParameter<bool>* mBypassParameter = nullptr;
  AAX_ITransport* mTransport = nullptr;
  GrowPtrList<GrowString> mParamIDs;
  IMidiEventQueue mMidiOutputQueue{kMidiQueueCapacity, kMidiQueueCapacity};
  int32_t mMainInputChannels = 0;
  GrowString mTrackName{128};
};

} // namespace iplug
