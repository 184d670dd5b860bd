#pragma once
// A small plug-in on the AAX binding for the binding's own tests: a gain
// on every channel, one parameter of each kind, and counters of what the
// plug-in saw (resets, renders, hook calls, MIDI, transport).
#include "../TestPlugin.h"
#include "FakeAAXHost.h"
#include "IPlugAAX.h"

#include <string>
#include <vector>

namespace aaxtest
{

struct ToyOptions
{
  const char* io = "2-2";
  bool midiIn = false;
  bool midiOut = false;
  int latency = 0;
  bool hasUI = true;
};

inline iplug::PlugConfig ToyAAXConfig(const ToyOptions& o)
{
  iplug::PlugConfig c = vztest::MakeTestConfig(6);
  c.channelIOStr = o.io;
  c.pluginName = "ToyAAX";
  c.uniqueID = iplug::FourCC("Toy1");
  c.latency = o.latency;
  c.plugDoesMidiIn = o.midiIn;
  c.plugDoesMidiOut = o.midiOut;
  c.plugHasUI = o.hasUI;
  c.plugWidth = 640;
  c.plugHeight = 480;
  return c;
}

class ToyAAX : public iplug::IPlugAAX
{
public:
  enum
  {
    kGain = 0,   // double 0..2, linear
    kFreq = 1,   // double 20..20000, step 1, stepped, square law
    kSwitch = 2, // bool "off"/"on"
    kMode = 3,   // enum of three, two texts share the key 1
    kCount = 4,  // int 1..16 "x"
    kFixed = 5   // double, cannot automate
  };

  explicit ToyAAX(const ToyOptions& options = ToyOptions())
      : iplug::IPlugAAX(iplug::InstanceInfo(), ToyAAXConfig(options))
  {
    using iplug::IParam;
    GetParam(kGain)->SetupDouble("Gain", 1.0, 0.0, 2.0, 0.001, "", 0, "");
    GetParam(kFreq)->SetupDouble("Freq", 1000.0, 20.0, 20000.0, 1.0, "Hz", iplug::kFlagStepped, "",
                                 IParam::ShapePowCurve(2.0));
    GetParam(kSwitch)->SetupBool("Switch", false, "", 0, "", "off", "on");
    IParam* mode = GetParam(kMode);
    mode->SetupEnum("Mode", 0, 3, "", 0, "", nullptr);
    mode->AddDisplayText(0, "Zero");
    mode->AddDisplayText(1.4, "One");
    mode->AddDisplayText(1.0, "Also one");
    mode->AddDisplayText(2, "Two");
    GetParam(kCount)->SetupInt("Count", 4, 1, 16, "x", 0, "");
    GetParam(kFixed)->SetupDouble("Fixed", 0.5, 0.0, 1.0, 0.01, "", iplug::kFlagCannotAutomate, "");
  }
  ~ToyAAX() override { StopIdleTimer(); }

  int resets = 0;
  int renders = 0;
  int lastFrames = 0;
  std::vector<int> hookCalls;
  std::vector<iplug::IMidiEvent> midiIn;
  iplug::ITransportInfo lastTransport;
  // Events RenderBlock emits in every block.
  std::vector<iplug::IMidiEvent> emitEachBlock;

  void OnProcessingReset() override { ++resets; }
  void OnParamValueChanged(int index) override { hookCalls.push_back(index); }
  void HandleMidiEvent(const iplug::IMidiEvent& event) override
  {
    midiIn.push_back(event);
    iplug::IPlugAAX::HandleMidiEvent(event);
  }
  void RenderBlock(double** inputs, double** outputs, int nFrames) override
  {
    ++renders;
    lastFrames = nFrames;
    lastTransport = GetTransportInfo();
    const double gain = GetParam(kGain)->Value();
    for (int c = 0; c < NOutChannels(); ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = (c < NInChannels() && inputs[c] ? inputs[c][i] : 0.0) * gain;
    for (const auto& e : emitEachBlock)
      EmitMidiEvent(e);
  }
};

// A toy instance initialised by a fake host, with its render context.
struct ToyHost
{
  explicit ToyHost(const ToyOptions& options = ToyOptions()) : plug(options)
  {
    plug.Initialize(&controller, &automation);
  }
  FakeController controller;
  FakeAutomation automation;
  ToyAAX plug;
};

} // namespace aaxtest
