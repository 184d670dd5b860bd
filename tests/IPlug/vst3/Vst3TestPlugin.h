#pragma once
// Shared by the VST3 binding's tests: a sandboxed settings folder (for the
// plug-in linked in and for a bundle loaded with dlopen), the product's
// instance made through the module's own factory and set up in the host's
// order, and small process-call helpers.
#include "DataFolder.h"
#include "HostObjects.h"
#include "IPlugVST3_Factory.h"
#include "MemoryStream.h"
#include "ModuleEntry.h"
#include "ModuleLoader.h"
#include "VirizuZividiz2.h"
#include "../../plugin/userfiles/SandboxFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vztest
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::TestHost;

class Vst3SettingsEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    mFolder = std::make_unique<SandboxFolder>();
    iplug::SetPluginDataFolderOverride(mFolder->path());
    // A bundle loaded with dlopen has its own copy of the override: it
    // finds the folder through the environment.
    setenv("XDG_DATA_HOME", mFolder->path().c_str(), 1);
  }
  void TearDown() override
  {
    iplug::SetPluginDataFolderOverride("");
    mFolder.reset();
  }

private:
  std::unique_ptr<SandboxFolder> mFolder;
};
inline ::testing::Environment* const gVst3SettingsEnvironment =
    ::testing::AddGlobalTestEnvironment(new Vst3SettingsEnvironment);

inline const char* ClassId()
{
  return iplug::VST3ClassInfo().cid;
}

// The product hosted through this module's own factory (linked in).
struct LinkedPlugin
{
  IPtr<HostContext> host;
  IPtr<ComponentHandler> handler;
  IPluginFactory* factory = nullptr;
  std::unique_ptr<HostedPlugin> hosted;
  iplug::IPlugVST3* plug = nullptr;
  VirizuZividiz2* product = nullptr;

  explicit LinkedPlugin(const char* hostName = "Ardour", int handlerLevel = 3, bool offerApplication = true)
      : host(new HostContext(hostName, offerApplication), false), handler(new ComponentHandler(handlerLevel), false)
  {
    factory = GetPluginFactory();
    std::string error;
    hosted = HostedPlugin::create(factory, ClassId(), host->unknownIdentity(), handler.get(), error);
    EXPECT_TRUE(hosted) << error;
    if (hosted)
    {
      plug = static_cast<iplug::IPlugVST3*>(hosted->component());
      product = static_cast<VirizuZividiz2*>(plug);
    }
  }
  ~LinkedPlugin()
  {
    hosted.reset();
    if (factory)
      factory->release();
  }
  bool Start(double rate = 48000, int32 block = 512, int32 sampleSize = kSample64)
  {
    std::string error;
    const bool ok = hosted->startProcessing(rate, block, sampleSize, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

// Stereo buffers for one process call, with host-owned channel pointers.
template <class Sample> struct StereoBlock
{
  std::vector<Sample> in[2], out[2];
  Sample* inPtr[2];
  Sample* outPtr[2];
  AudioBusBuffers inBus, outBus;

  explicit StereoBlock(int n)
  {
    for (int c = 0; c < 2; ++c)
    {
      in[c].assign(static_cast<size_t>(n), 0);
      out[c].assign(static_cast<size_t>(n), 0);
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
    inBus.numChannels = outBus.numChannels = 2;
    if constexpr (sizeof(Sample) == 8)
    {
      inBus.channelBuffers64 = inPtr;
      outBus.channelBuffers64 = outPtr;
    }
    else
    {
      inBus.channelBuffers32 = inPtr;
      outBus.channelBuffers32 = outPtr;
    }
  }
  ProcessData Data(int numSamples, IParameterChanges* changes = nullptr)
  {
    ProcessData d;
    d.symbolicSampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
    d.numSamples = numSamples;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    d.inputParameterChanges = changes;
    return d;
  }
  // A test signal: two sines and a little noise from a fixed seed.
  void Fill(int startFrame)
  {
    uint32_t seed = 12345u + static_cast<uint32_t>(startFrame);
    for (size_t s = 0; s < in[0].size(); ++s)
    {
      seed = seed * 1664525u + 1013904223u;
      const double t = static_cast<double>(startFrame + static_cast<int>(s)) / 48000.0;
      const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.02;
      in[0][s] = static_cast<Sample>(0.3 * std::sin(2 * M_PI * 220 * t) + noise);
      in[1][s] = static_cast<Sample>(0.3 * std::sin(2 * M_PI * 3100 * t) - noise);
    }
  }
};

// The component state as bytes.
inline std::vector<uint8> SaveState(IComponent* component, tresult* result = nullptr)
{
  IPtr<MemoryStream> stream(new MemoryStream, false);
  const tresult r = component->getState(stream.get());
  if (result)
    *result = r;
  return stream->bytes();
}

inline tresult LoadState(IComponent* component, const std::vector<uint8>& bytes, int64 start = 0,
                         StreamOptions options = {}, int64* endPosition = nullptr)
{
  IPtr<MemoryStream> stream(new MemoryStream(bytes, start, options), false);
  const tresult r = component->setState(stream.get());
  if (endPosition)
    *endPosition = stream->position();
  return r;
}

} // namespace vztest
