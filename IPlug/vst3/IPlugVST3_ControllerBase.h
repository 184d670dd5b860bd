#pragma once
// The controller side of the VST3 binding: exports the framework's
// parameters (and "Bypass") to the SDK parameter container with their
// units, carries host values into the framework, refreshes the controller
// after a state restore, and keeps the host's channel context.
// [host's main thread]; holds no virtual operations.
#include "EditController.h"
#include "GrowBuffer.h"
#include "IPlugAPIBase.h"
#include "IPlugVST3_Parameter.h"

namespace iplug
{

class IPlugVST3ControllerBase
{
public:
  IPlugVST3ControllerBase() = default;

  // The root unit, "Bypass" (unless an instrument), one parameter per
  // IParam with the unit of its group, and with MIDI input the controller
  // parameters of channel 1.
  void ExportParameters(Steinberg::Vst::EditControllerEx1& controller, Steinberg::Vst::ParameterContainer& params,
                        IPlugAPIBase& plug, bool plugIsInstrument, bool takesMidiInput);
  // The host sets a value on the controller: kResultFalse (nothing changed)
  // for an id without a parameter or a value that is no finite number; a
  // framework parameter takes it and the editor side hears of it (the
  // processing hook runs when the value comes with a block).
  Steinberg::tresult SetParamNormalizedFromHost(Steinberg::Vst::ParameterContainer& params, IPlugAPIBase& plug,
                                        Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
  // Every controller parameter takes its IParam's value; "Bypass" the word.
  void RefreshFromPlugin(Steinberg::Vst::ParameterContainer& params, IPlugAPIBase& plug, int32_t bypassWord);
  // kResultFalse without a list. Keys missing from the list leave what was
  // stored.
  Steinberg::tresult SetChannelContextInfos(Steinberg::Vst::IAttributeList* list);
  // The controller's parameters are gone (terminate).
  void ForgetParameters() { mBypassParameter = nullptr; }

  Steinberg::Vst::Parameter* GetBypassParameter() const { return mBypassParameter; }

protected:
  Steinberg::Vst::Parameter* mBypassParameter = nullptr;
  GrowString mChannelName{128};
  GrowString mChannelNamespace{128};
  GrowString mChannelUID{128};
  int32_t mChannelNamespaceIndex = 0;
  int32_t mChannelIndex = 0;
  uint32_t mChannelColor = 0; // blue, green, red from the lowest byte
};

} // namespace iplug
