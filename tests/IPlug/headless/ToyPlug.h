/*
 * ToyConfig fills a PlugConfig for the requested channel I/O and latency, and the constructor sets
 * up the three parameters on it. The public counters and lists record what each callback received,
 * for tests to check. OnProcessingReset zeroes the filter memory and the sample counter, so
 * RenderBlock's ramp restarts at zero after every reset.
 */
#pragma once
// A small stateful plug-in on the headless binding for the binding's tests:
// a one-pole low-pass per channel times a gain parameter, plus
// a ramp driven by a running sample counter, so any change in how a long
// block is cut up would show in the output.
#include "../TestPlugin.h"
#include "IPlugHeadless.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vztest
{

inline iplug::PlugConfig ToyConfig(const char* io = "2-2", int latency = 0)
{
  iplug::PlugConfig c = MakeTestConfig(3);
  c.channelIOStr = io;
  c.pluginName = "Toy";
  c.productName = "Toy";
  c.mfrName = "Toys";
  c.vendorVersion = 0x00010000;
  c.uniqueID = iplug::FourCC("Toy1");
  c.mfrID = iplug::FourCC("Toys");
  c.latency = latency;
  return c;
}

class ToyPlug : public iplug::IPlugHeadless
{
public:
  enum
  {
    kGain = 0,   // 0..2, squared shape
    kSteps = 1,  // int 0..10
    kLevelDb = 2 // -60..12 dB, step 0.5
  };

  explicit ToyPlug(const char* io = "2-2", int latency = 0)
      : iplug::IPlugHeadless(iplug::InstanceInfo(), ToyConfig(io, latency))
  {
    GetParam(kGain)->SetupDouble("Gain", 1.0, 0.0, 2.0, 0.0, "", 0, "", iplug::IParam::ShapePowCurve(2.0));
    GetParam(kSteps)->SetupInt("Steps", 3, 0, 10);
    GetParam(kLevelDb)->SetupGain("Level", 0.0, -60.0, 12.0, 0.5);
    // One filter memory per output channel; RenderBlock reads and writes mState[c] for each output
    // channel.
    mState.resize(8, 0.0);
  }
  ~ToyPlug() override { StopIdleTimer(); }

  // What the plug-in saw.
  int resets = 0;
  int renders = 0;
  int maxFrames = 0;
  int lastFrames = 0;
  int64_t samples = 0;
  int afterStateLoaded = 0;
  int hostDetected = 0;
  std::vector<std::string> changes; // "index/source/offset"
  std::vector<std::string> messages;
  std::vector<iplug::IMidiEvent> midiIn;

  void OnProcessingReset() override
  {
    ++resets;
    std::fill(mState.begin(), mState.end(), 0.0);
    samples = 0;
  }
  void RenderBlock(double** inputs, double** outputs, int nFrames) override
  {
    ++renders;
    maxFrames = std::max(maxFrames, nFrames);
    lastFrames = nFrames;
    const double gain = GetParam(kGain)->Value();
    // Each sample moves the state a quarter of the way toward the input: from 0 with input 1.0, it
    // goes 0.25, then 0.4375.
    const double a = 0.25;
    for (int c = 0; c < NOutChannels(); ++c)
    {
      double* out = outputs[c];
      // Output channels with no matching input are fed zero, so their state decays toward 0.
      const double* in = c < NInChannels() ? inputs[c] : nullptr;
      double s = mState[c];
      for (int i = 0; i < nFrames; ++i)
      {
        s += a * ((in ? in[i] : 0.0) - s);
        // The ramp follows the running count, not the block position: with samples at 150, frame 3
        // adds 1e-3 * (153 % 100) = 0.053, the same value whether or not the block was split.
        out[i] = s * gain + 1e-3 * double((samples + i) % 100);
      }
      mState[c] = s;
    }
    // Advanced once, after every channel, so all channels use the same sample positions.
    samples += nFrames;
  }
  void OnParamValueChangedFrom(int index, iplug::ParamChangeSource source, int offset) override
  {
    changes.push_back(std::to_string(index) + "/" + std::to_string(int(source)) + "/" +
                      std::to_string(offset));
    iplug::IPlugHeadless::OnParamValueChangedFrom(index, source, offset);
  }
  bool HandleUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    messages.push_back(std::to_string(msgTag) + "/" + std::to_string(ctrlTag) + "/" +
                       std::string(static_cast<const char*>(data), size_t(dataSize)));
    return true;
  }
  void AfterStateLoaded() override
  {
    ++afterStateLoaded;
    iplug::IPlugHeadless::AfterStateLoaded();
  }
  void OnHostDetected() override { ++hostDetected; }
  void HandleMidiEvent(const iplug::IMidiEvent& e) override
  {
    // Only records while there is spare reserved capacity, so a test chooses how many events are
    // kept by reserving space; with no reserve, nothing is recorded.
    if (midiIn.size() < midiIn.capacity())
      midiIn.push_back(e);
    iplug::IPlugHeadless::HandleMidiEvent(e);
  }

private:
  std::vector<double> mState;
};

} // namespace vztest
