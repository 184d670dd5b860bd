#pragma once
// iplug::IPlugVST3: the framework's plug-in object as a VST3 single-component
// effect. One object is the component, the audio processor, the edit
// controller with units, the MIDI mapping and the channel-context listener.
// The plug-in class derives from it (PluginBinding.h, VZ_API_VST3).
//
// A translation table, host call -> framework, with the host's thread:
//   initialize        [main]   buses, parameters, host name, OnHostSettled, all params from reset
//   terminate         [main]   the SDK base: parameters, units and buses go
//   setupProcessing   [main]   sample rate, block length, MIDI queue, OnProcessingReset
//   setProcessing     [main]   OnProcessingReset when switched off
//   setActive         [main]   OnActiveChanged
//   process           [audio]  transport, parameter changes, MIDI, render or bypass
//   getProcessContextRequirements [main]  the context fields the transport takes
//   getState/setState [main]   the state chunk and the bypass word
//   setParamNormalized[main]   IParam value, OnEditorParamChanged, the page
//   createView        [UI]     IPlugVST3View (none on Linux: no web view)
// Every host call is a wall: nothing thrown gets out; the call answers its
// failure value instead.
#include "IPlugAPIBase.h"
#include "IPlugVST3_ControllerBase.h"
#include "IPlugVST3_ProcessorBase.h"
#include "IPlugVST3_View.h"
#include "SingleComponentEffect.h"

namespace iplug
{

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugVST3ProcessorBase,
                  public IPlugVST3ControllerBase,
                  public Steinberg::Vst::SingleComponentEffect,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
  using View = IPlugVST3View<IPlugVST3>;

  IPlugVST3(const InstanceInfo& info, const PlugConfig& config);
  ~IPlugVST3() override;

  // --- IPluginBase ---
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // --- IComponent ---
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  Steinberg::tresult componentGetState(Steinberg::IBStream* state) override;
  Steinberg::tresult componentSetState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor ---
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

  // --- IProcessContextRequirements ---
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return kProcessContextNeeds; }

  // --- IEditController ---
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::tresult controllerSetState(Steinberg::IBStream* state) override;
  Steinberg::tresult controllerGetState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // --- IUnitInfo ---
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;

  // --- IMidiMapping, IInfoListener ---
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) override;
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // --- FObject ---
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(Steinberg::Vst::SingleComponentEffect)
  const char* isA() const override { return "IPlugVST3"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

  // --- Framework hooks towards the host ---
  void SetLatencySamples(int samples) override;
  void BeginParamGestureToHost(int index) override;
  void ReportParamToHost(int index, double normalized) override;
  void EndParamGestureToHost(int index) override;
  void ReportAllParamsToHost() override;
  void ApplyParamFromUI(int index, double normalized) override;
  void ReportParamDetailsToHost() override;
  bool RequestEditorResize(int w, int h) override;
  void HostTrackColor(int& r, int& g, int& b) override;
  void HostTrackName(GrowString& out) override;
  void HostTrackNamespace(GrowString& out) override;
  int HostTrackIndex() override { return mChannelIndex; }
  int HostTrackNamespaceIndex() override { return mChannelNamespaceIndex; }
  // The host's context menu for parameter paramIdx (negative: none) at the
  // page's coordinates times the pixel ratio. Needs the host's pointers,
  // which only a plug-in that passes on createView's editor message stores
  // (never a page message). [UI thread]
  void OnParamContextMenu(int paramIdx, float x, float y, float devicePixelRatio) override;

  // --- View ---
  // The view for `name` on a platform type (null: none), remembered as the
  // current view; the editor message 'VST3' (component handler, then the
  // view) then goes to HandleUIMessage. createView passes the build's type.
  // [UI thread]
  View* MakeView(const char* name, const char* platformType);
  View* GetView() const { return mView; }
  // Called by a view as it goes. [UI thread]
  void OnViewDestroyed(View* view);
  // Stores the pointers the context menu needs (those the editor message
  // 'VST3' carries), for a plug-in that passes that message on. [UI thread]
  void SetHostEditorPointers(Steinberg::Vst::IComponentHandler* handler, Steinberg::IPlugView* view);
  bool HostEditorPointersSet() const { return mEditorView != nullptr; }


private:
  View* mView = nullptr;
  // Not counted: the view tells us when it goes; the handler is the
  // controller's current one.
  Steinberg::IPlugView* mEditorView = nullptr;
};

} // namespace iplug
