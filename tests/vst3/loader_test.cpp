// The test host's loader on real bundles built from our layer:
//  - ToyGain: the scan walks the factory in the host's order, sees the class
//    and its stereo buses, and every object goes back to zero references;
//    the instantiate walk asks which process-context fields it reads, sets
//    up, processes a block with a parameter change,
//    saves and restores the state in a fresh instance, and tears down;
//  - the bundle exports exactly GetPluginFactory, ModuleEntry and ModuleExit;
//  - ToyGainWrongIid (identifiers in the wrong byte order) is refused: the
//    host's IComponent identifier matches nothing the plug-in knows.
#include "HostObjects.h"
#include "MemoryStream.h"
#include "ModuleLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::TestHost;

const std::string kToyGain = std::string(VZ_TEST_BUNDLE_DIR) + "/ToyGain.vst3";
const std::string kToyGainWrongIid = std::string(VZ_TEST_BUNDLE_DIR) + "/ToyGainWrongIid.vst3";

TEST(Vst3Loader, ScanWalksTheFactoryInHostOrder)
{
  IPtr<HostContext> host(new HostContext("Ardour"), false);
  const ScanResult r = ScanBundle(kToyGain, host->unknownIdentity());
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<std::string> expected{
      "dlopen", "ModuleEntry", "GetPluginFactory", "getFactoryInfo", "QI IPluginFactory2", "countClasses = 1",
      "getClassInfo 0", "getClassInfo2 0", "createInstance", "initialize", "QI IAudioProcessor",
      "canProcessSampleSize(32)", "getBusCount 0 0 = 1", "getBusCount 0 1 = 1", "getBusCount 1 0 = 0",
      "getBusCount 1 1 = 0", "setProcessing(0)", "setActive(0)", "terminate", "release", "factory release",
      "ModuleExit"};
  EXPECT_EQ(r.trace, expected);
  EXPECT_STREQ(r.factoryInfo.vendor, "VZ Tests");
  ASSERT_EQ(r.classes.size(), 1u);
  EXPECT_EQ(r.classes[0].name, "ToyGain");
  EXPECT_EQ(r.classes[0].cidText, "7A5B00011234ABCD5A655665746F7921");
  EXPECT_EQ(r.classes[0].subCategories, "Fx");
  ASSERT_EQ(r.buses.size(), 2u);
  EXPECT_EQ(r.buses[0].channelCount, 2);
  EXPECT_EQ(r.buses[1].name, "Output");
  EXPECT_EQ(r.lastReleaseCount, 0u);
  EXPECT_EQ(host->refCount(), 1u); // the plug-in let go of the context
}

TEST(Vst3Loader, InstantiateProcessSaveRestoreTeardown)
{
  std::string error;
  std::unique_ptr<Module> module = Module::open(kToyGain, error);
  ASSERT_TRUE(module) << error;
  IPluginFactory* again = module->factoryAgain();
  EXPECT_EQ(again, module->factory());
  again->release();
  const ScanResult scan = ScanFactory(module->factory(), nullptr);
  ASSERT_TRUE(scan.ok) << scan.error;
  IPtr<HostContext> host(new HostContext("Ardour"), false);
  IPtr<ComponentHandler> handler(new ComponentHandler(2), false);

  std::unique_ptr<HostedPlugin> plug =
      HostedPlugin::create(module->factory(), scan.classes[0].cid, host->unknownIdentity(), handler.get(), error);
  ASSERT_TRUE(plug) << error;
  EXPECT_EQ(plug->secondInitialize(), kResultFalse);
  EXPECT_FALSE(plug->offersConnectionPoint());
  EXPECT_TRUE(plug->offersContextRequirements()); // the toy reads no context field
  EXPECT_EQ(plug->contextRequirements(), 0u);
  ASSERT_EQ(plug->parameters().size(), 1u);
  ASSERT_TRUE(plug->startProcessing(48000, 64, kSample32, error)) << error;

  float in[2][64], out[2][64];
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 64; ++s)
      in[c][s] = 0.5f;
  float* inPtrs[2] = {in[0], in[1]};
  float* outPtrs[2] = {out[0], out[1]};
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = 2;
  inBus.channelBuffers32 = inPtrs;
  outBus.channelBuffers32 = outPtrs;
  IPtr<ParameterChanges> changes(new ParameterChanges, false);
  changes->add(0, 0, 0.25);
  ProcessData data;
  data.numSamples = 64;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes.get();
  ASSERT_EQ(plug->processor()->process(data), kResultOk);
  EXPECT_FLOAT_EQ(out[1][63], 0.25f); // 0.5 * 2 * 0.25

  IPtr<MemoryStream> state(new MemoryStream, false);
  ASSERT_EQ(plug->component()->getState(state.get()), kResultOk);
  EXPECT_EQ(plug->teardown(), 0u);

  std::unique_ptr<HostedPlugin> fresh =
      HostedPlugin::create(module->factory(), scan.classes[0].cid, host->unknownIdentity(), handler.get(), error);
  ASSERT_TRUE(fresh) << error;
  state->seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(fresh->component()->setState(state.get()), kResultOk);
  EXPECT_EQ(fresh->controller()->getParamNormalized(0), 0.25);
  EXPECT_EQ(fresh->teardown(), 0u);
  EXPECT_EQ(host->refCount(), 1u);
  EXPECT_EQ(handler->refCount(), 1u);
  module.reset();
}

std::set<std::string> DefinedDynamicSymbols(const std::string& binary)
{
  std::set<std::string> names;
  FILE* p = popen(("nm -D --defined-only '" + binary + "'").c_str(), "r");
  if (!p)
    return names;
  char line[1024];
  while (std::fgets(line, sizeof line, p))
  {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
      s.pop_back();
    const size_t space = s.find_last_of(' ');
    if (space == std::string::npos)
      continue;
    const char kind = s.size() > space - 1 ? s[space - 1] : '?';
    if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'W' || kind == 'V' || kind == 'i' || kind == 'u')
      names.insert(s.substr(space + 1));
  }
  pclose(p);
  return names;
}

TEST(Vst3Loader, BundleExportsOnlyTheThreeEntryPoints)
{
  const std::set<std::string> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
  EXPECT_EQ(DefinedDynamicSymbols(BundleBinaryPath(kToyGain)), expected);
}

TEST(Vst3Loader, WrongIdentifierByteOrderIsRefused)
{
  IPtr<HostContext> host(new HostContext("Ardour"), false);
  const ScanResult r = ScanBundle(kToyGainWrongIid, host->unknownIdentity());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Failed to create VST3 component");
  // The factory itself still answers: the failure is the interface match.
  ASSERT_EQ(r.classes.size(), 1u);
  EXPECT_EQ(r.classes[0].name, "ToyGain");

  std::string error;
  std::unique_ptr<Module> module = Module::open(kToyGainWrongIid, error);
  ASSERT_TRUE(module) << error;
  IPtr<IPluginFactory2> f2 = QueryInterface<IPluginFactory2>(module->factory());
  EXPECT_FALSE(f2); // even the factory's own interfaces do not match
  std::unique_ptr<HostedPlugin> plug =
      HostedPlugin::create(module->factory(), r.classes[0].cid, host->unknownIdentity(), nullptr, error);
  EXPECT_FALSE(plug);
}

} // namespace
