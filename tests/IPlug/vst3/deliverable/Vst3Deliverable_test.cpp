// The VST3 plug-in as a host meets it: the built bundle copied into a
// folder whose name is not plain ASCII and loaded from there (dlopen on
// Linux, LoadLibraryW under Wine), the factory walked, an instance created
// and initialised in a real host's order, a state with a headphone profile,
// a speaker and one of the rooms restored into it, a test signal processed
// offline, the state saved and restored into a fresh instance that sounds the
// same, sample for sample, teardown and unload.
//
// The native build writes what it rendered (and the states it used) to the
// reference folder; the Windows build, run under Wine, renders the same and
// compares with the Linux render: every sample within kWindowsBound.
#include "DeliverableCheck.h"
#include "HostObjects.h"
#include "MemoryStream.h"
#include "ModuleLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include "WindowsEditorHost.h"
#endif

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::TestHost;
using namespace vzdeliver;

const char* const kClassIdText = "F2AEE70D00DE4F4E5A6556657A45385A";
const char* const kBundleName = "VirizuZividiz2.vst3";

std::filesystem::path ReferenceFolder()
{
  return LocalPath(VZ_DELIVERABLE_REFERENCE_DIR) / "vst3";
}

// The bundle's binary, copied into `folder` as <folder>/VirizuZividiz2.vst3/
// Contents/<arch>/<binary>; the path of the copied bundle, as UTF-8.
std::string CopyBundle(const UnicodeFolder& folder)
{
  const std::string relative = BundleBinaryPath(kBundleName);
  const std::filesystem::path built = LocalPath(BundleBinaryPath(VZ_VST3_BUNDLE));
  EXPECT_TRUE(CopyInto(built, folder.path(), LocalPath(relative))) << Utf8(built);
  return Utf8(folder.path() / kBundleName);
}

// The component state a host hands back: the plug-in's chunk and the
// bypass word (off).
std::vector<uint8> ComponentState(const std::vector<uint8_t>& chunk)
{
  std::vector<uint8> bytes(chunk.begin(), chunk.end());
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  return bytes;
}

struct Instance
{
  std::vector<float> output;     // the test signal processed, interleaved
  std::vector<uint8> savedState; // getState after processing
};

// One instance in the host's order, the state restored before processing is
// set up, as a host opening a project does, then processed offline, as an
// export is.
bool RenderInstance(IPluginFactory* factory, const char* cid, const std::vector<uint8>& state, Instance& result)
{
  IPtr<HostContext> host(new HostContext("VZ Deliverable Host"), false);
  IPtr<ComponentHandler> handler(new ComponentHandler(3), false);
  std::string error;
  std::unique_ptr<HostedPlugin> hosted =
      HostedPlugin::create(factory, cid, host->unknownIdentity(), handler.get(), error);
  EXPECT_TRUE(hosted) << error;
  if (!hosted)
    return false;
  EXPECT_EQ(hosted->parameters().size(), 60u);

  IPtr<MemoryStream> in(new MemoryStream(state, 0), false);
  EXPECT_EQ(hosted->component()->setState(in.get()), kResultOk);
  in->seek(0, IBStream::kIBSeekSet, nullptr);
  hosted->controller()->setComponentState(in.get());

  EXPECT_TRUE(hosted->startProcessing(kRate, kBlock, kSample32, error, kOffline)) << error;
  const std::vector<float> signal = TestSignal();
  result.output.assign(signal.size(), 0.0f);
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  float* inPtrs[2] = {inL.data(), inR.data()};
  float* outPtrs[2] = {outL.data(), outR.data()};
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = 2;
  inBus.channelBuffers32 = inPtrs;
  outBus.channelBuffers32 = outPtrs;
  bool processed = true;
  for (int pos = 0; pos < kFrames; pos += kBlock)
  {
    const int n = std::min(kBlock, kFrames - pos);
    for (int i = 0; i < n; ++i)
    {
      inL[size_t(i)] = signal[(size_t(pos) + size_t(i)) * 2];
      inR[size_t(i)] = signal[(size_t(pos) + size_t(i)) * 2 + 1];
    }
    ProcessData d;
    d.symbolicSampleSize = kSample32;
    d.numSamples = n;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    processed = processed && hosted->processor()->process(d) == kResultOk;
    for (int i = 0; i < n; ++i)
    {
      result.output[(size_t(pos) + size_t(i)) * 2] = outL[size_t(i)];
      result.output[(size_t(pos) + size_t(i)) * 2 + 1] = outR[size_t(i)];
    }
  }
  EXPECT_TRUE(processed);

  IPtr<MemoryStream> out(new MemoryStream, false);
  EXPECT_EQ(hosted->component()->getState(out.get()), kResultOk);
  result.savedState = out->bytes();

  EXPECT_EQ(hosted->teardown(), 0u); // the last reference went
  EXPECT_EQ(handler->refCount(), 1u);
  EXPECT_EQ(host->refCount(), 1u);
  return processed;
}

class Vst3Deliverable : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(Vst3Deliverable, LoadsRendersRestoresAndMatchesTheLinuxBuild)
{
  const RenderCase& c = GetParam();
  UnicodeFolder folder;
  ASSERT_TRUE(std::filesystem::is_directory(folder.path()));
  const std::vector<uint8_t> chunk = CheckChunk(c, folder.path(), ReferenceFolder());
  ASSERT_GT(chunk.size(), 4u) << "no state: on Windows the native build's deliverable checks make it";
  const std::vector<uint8> state = ComponentState(chunk);
  const nlohmann::json stateJson = StateJson(state);
  ASSERT_TRUE(stateJson.is_object());
  EXPECT_EQ(stateJson.value("headphones", ""), "Sennheiser HD 600");
  EXPECT_EQ(stateJson.value("speakers", ""), "Yamaha NS10");

  const std::string bundle = CopyBundle(folder);
  std::string error;
  std::vector<std::string> trace;
  std::unique_ptr<Module> module = Module::open(bundle, error, &trace);
  ASSERT_TRUE(module) << error;
#if defined(_WIN32)
  EXPECT_EQ(trace, (std::vector<std::string>{"LoadLibraryW", "InitDll", "GetPluginFactory"}));
#else
  EXPECT_EQ(trace, (std::vector<std::string>{"dlopen", "ModuleEntry", "GetPluginFactory"}));
#endif

  // The scan: one audio effect class with stereo buses.
  IPtr<HostContext> scanHost(new HostContext("VZ Deliverable Host"), false);
  const ScanResult scan = ScanFactory(module->factory(), scanHost->unknownIdentity());
  ASSERT_TRUE(scan.ok) << scan.error;
  EXPECT_STREQ(scan.factoryInfo.vendor, "Razoda");
  ASSERT_EQ(scan.classes.size(), 1u);
  EXPECT_EQ(scan.classes[0].cidText, kClassIdText);
  EXPECT_EQ(scan.classes[0].name, "VirizuZividiz2");
  EXPECT_EQ(scan.classes[0].category, "Audio Module Class");
  EXPECT_EQ(scan.classes[0].version, "2.0.5");
  EXPECT_TRUE(scan.canProcess32);
  ASSERT_EQ(scan.buses.size(), 2u);
  EXPECT_EQ(scan.lastReleaseCount, 0u);

  const LinuxRender linuxRender(ReferenceFolder(), c.name);
  ASSERT_TRUE(linuxRender.Found()) << "no reference render: the native build's deliverable checks make it";

  Instance first, restored;
  CaseRenders renders;
  // The saved state in a fresh instance: the same sound.
  ASSERT_TRUE(RenderFirstAndRestored(
      linuxRender.Samples(), first.output, restored.output, renders,
      [&]
      {
        return RenderInstance(module->factory(), scan.classes[0].cid, state, first) &&
               RenderInstance(module->factory(), scan.classes[0].cid, first.savedState, restored);
      }));
  const Difference& same = renders.same;
  EXPECT_EQ(same.differing, 0u) << "first at " << same.at / 2 << " channel " << same.at % 2;
  EXPECT_EQ(restored.savedState, first.savedState);
  EXPECT_TRUE(AllFinite(first.output));
  EXPECT_GT(Peak(first.output), 0.05);
  const nlohmann::json savedJson = StateJson(first.savedState);
  ASSERT_TRUE(savedJson.is_object());
  EXPECT_EQ(savedJson.value("headphones", ""), "Sennheiser HD 600");
  EXPECT_EQ(savedJson.value("speakers", ""), "Yamaha NS10");
  EXPECT_EQ(savedJson.at("params"), stateJson.at("params"));

  module.reset(); // factory released, exit entry, unloaded

  std::string report;
  EXPECT_TRUE(linuxRender.Settle("vst3", renders.againstLinux, first.output, report)) << report;
}

#if defined(_WIN32)
// The editor in the host's window on the fake WebView2 runtime (copied
// beside the plug-in's DLL as its loader): the view's size and platform
// type, the creation chain through to the embedded page loaded as a string,
// the page load's parameter values and data messages, the close, and every
// runtime object released once the module is gone.
TEST(Vst3DeliverableEditor, OpensThePageOnTheWebViewRuntime)
{
  UnicodeFolder folder;
  const std::string bundle = CopyBundle(folder);
  const std::filesystem::path binaryFolder = LocalPath(BundleBinaryPath(bundle)).parent_path();
  ASSERT_TRUE(CopyInto(LocalPath(VZ_FAKE_WEBVIEW2_LOADER), binaryFolder, "WebView2Loader.dll"));
  FakeRuntime runtime(binaryFolder);
  ASSERT_TRUE(runtime.ok());
  runtime.reset(nullptr);
  {
    std::string error;
    std::unique_ptr<Module> module = Module::open(bundle, error);
    ASSERT_TRUE(module) << error;
    IPtr<HostContext> host(new HostContext("VZ Deliverable Host"), false);
    IPtr<ComponentHandler> handler(new ComponentHandler(3), false);
    const ScanResult scan = ScanFactory(module->factory(), host->unknownIdentity());
    ASSERT_TRUE(scan.ok) << scan.error;
    std::unique_ptr<HostedPlugin> hosted = HostedPlugin::create(
        module->factory(), scan.classes[0].cid, host->unknownIdentity(), handler.get(), error);
    ASSERT_TRUE(hosted) << error;
    ASSERT_TRUE(hosted->startProcessing(kRate, kBlock, kSample32, error)) << error;

    HostWindow window(800, 600);
    ASSERT_NE(window.get(), nullptr);
    IPlugView* view = hosted->controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 600);
    IPtr<PlugFrame> frame(new PlugFrame, false);
    EXPECT_EQ(view->setFrame(frame.get()), kResultOk);
    EXPECT_EQ(view->attached(window.get(), "HWND"), kResultOk);
    runtime.pump(0);

    // The creation chain through to the page, the page loaded, the values
    // and data sent.
    ExpectEditorOpensThePage(runtime, LocalPath(VZ_PAGE_HTML));
    if (HasFatalFailure())
      return;
    EXPECT_EQ(view->removed(), kResultOk);
    runtime.pump(0);
    const std::vector<std::string> lines = runtime.Lines();
    EXPECT_LT(FindLine(lines, "Controller.Close()"), lines.size());
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(hosted->teardown(), 0u);
  } // unloaded
  runtime.pump(0);
  EXPECT_EQ(runtime.liveObjects(), 0);
  EXPECT_EQ(runtime.heldHandlers(), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, Vst3Deliverable, ::testing::ValuesIn(RenderCases()),
                         [](const ::testing::TestParamInfo<RenderCase>& info)
                         { return std::string(info.param.name); });

} // namespace
