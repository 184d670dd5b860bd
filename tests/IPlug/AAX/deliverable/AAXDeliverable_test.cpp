// The AAX plug-in as a host meets it: the built module copied into a folder
// whose name is not plain ASCII and loaded from there (dlopen on Linux,
// LoadLibraryW under Wine), its one export asked for the effect
// description, an instance made by the description's creation procedure
// and initialised, the chunk of a state with a headphone profile, a speaker
// and one of the rooms set, a test signal rendered offline through the
// description's process procedure, the chunk read and set into a fresh
// instance that sounds the same, sample for sample, the instances
// destroyed, the module unloaded.
//
// The native build writes what it rendered (and the states it used) to the
// reference folder; the Windows build, run under Wine, renders the same and
// compares with the Linux render: every sample within kWindowsBound.
#include "DeliverableCheck.h"
#include "AAX_IEffectGUI.h"
#include "FakeAAXHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "WindowsEditorHost.h"

#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
using namespace aaxtest;
using namespace vzdeliver;

constexpr AAX_CTypeID kChunkID = 0x7A45385A; // 'zE8Z'
const char* const kModuleName = "VirizuZividiz2.aaxplugin";

std::filesystem::path ReferenceFolder()
{
  return LocalPath(VZ_DELIVERABLE_REFERENCE_DIR) / "aax";
}

// <module folder>/Contents/<arch>/<binary>
std::string ModuleBinary(const std::string& folder)
{
#if defined(_WIN32)
  return folder + "/Contents/x64/VirizuZividiz2.aaxplugin";
#else
  return folder + "/Contents/x86_64-linux/VirizuZividiz2.so";
#endif
}

using DescribeFunction = AAX_Result (*)(AAX_ICollection*);
using NewEffectFunction = AAX_IEffectParameters* (*)();

// The module loaded as a host loads it, by a UTF-8 path.
class AAXModule
{
public:
  explicit AAXModule(const std::filesystem::path& binary)
  {
#if defined(_WIN32)
    mHandle = LoadLibraryW(binary.wstring().c_str());
    if (!mHandle)
      mError = "LoadLibraryW failed, error " + std::to_string(GetLastError());
    else
      mDescribe = reinterpret_cast<DescribeFunction>(
          reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), "GetEffectDescriptions")));
#else
    mHandle = dlopen(binary.c_str(), RTLD_LOCAL | RTLD_LAZY);
    if (!mHandle)
      mError = std::string("dlopen failed: ") + dlerror();
    else
      mDescribe =
          reinterpret_cast<DescribeFunction>(dlsym(mHandle, "_Z21GetEffectDescriptionsP15AAX_ICollection"));
#endif
    if (mHandle && !mDescribe)
      mError = "no GetEffectDescriptions";
  }
  ~AAXModule()
  {
    if (!mHandle)
      return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(mHandle));
#else
    dlclose(mHandle);
#endif
  }
  AAXModule(const AAXModule&) = delete;
  AAXModule& operator=(const AAXModule&) = delete;

  DescribeFunction describe() const
  {
    return mDescribe;
  }
  const std::string& error() const
  {
    return mError;
  }

private:
  void* mHandle = nullptr;
  DescribeFunction mDescribe = nullptr;
  std::string mError;
};

// What the host keeps of the description: the creation procedures and the
// render procedure.
struct Description
{
  FakeCollection collection;
  NewEffectFunction newEffect = nullptr;
  void* newGUI = nullptr;
  AAX_CProcessProc process = nullptr;
};

bool Describe(const AAXModule& module, Description& d)
{
  EXPECT_EQ(module.describe()(&d.collection), AAX_SUCCESS);
  const auto effect = d.collection.effects.find("com.Razoda.aax.VirizuZividiz2");
  if (effect == d.collection.effects.end())
    return false;
  auto* descriptor = static_cast<FakeEffectDescriptor*>(effect->second);
  d.newEffect =
      reinterpret_cast<NewEffectFunction>(descriptor->procs[AAX_eProcPtrID_Create_EffectParameters]);
  d.newGUI = descriptor->procs[AAX_eProcPtrID_Create_EffectGUI];
  if (descriptor->added.size() != 1)
    return false;
  d.process = static_cast<FakeComponentDescriptor*>(descriptor->added[0])->processProc;
  return d.newEffect && d.newGUI && d.process;
}

struct Instance
{
  std::vector<float> output;       // the test signal rendered, interleaved
  std::vector<uint8_t> savedChunk; // the chunk after rendering
};

// The chunk as the host reads it: its size, then the record.
std::vector<uint8_t> ReadChunk(AAX_IEffectParameters& effect)
{
  uint32_t size = 0;
  EXPECT_EQ(effect.GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  ChunkRecord record(size);
  EXPECT_EQ(effect.GetChunk(kChunkID, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(static_cast<uint32_t>(record.Get()->fSize), size);
  return record.Bytes();
}

// One instance in the host's order: created, initialised, the chunk set (a
// session opening), then rendered offline (the host's notification first),
// as a bounce is.
bool RenderInstance(const Description& d, const std::vector<uint8_t>& chunk, Instance& result)
{
  std::unique_ptr<AAX_IEffectParameters> effect(d.newEffect());
  EXPECT_TRUE(effect);
  if (!effect)
    return false;
  FakeController controller;
  controller.sampleRate = static_cast<AAX_CSampleRate>(kRate);
  FakeAutomation automation;
  EXPECT_EQ(effect->Initialize(&controller, &automation), AAX_SUCCESS);
  int32_t parameters = 0;
  EXPECT_EQ(effect->GetNumberOfParameters(&parameters), AAX_SUCCESS);
  EXPECT_EQ(parameters, 60); // the 59 and "Master Bypass"
  ChunkRecord record(kChunkID, chunk);
  EXPECT_EQ(effect->SetChunk(kChunkID, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(effect->NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);

  const std::vector<float> signal = TestSignal();
  result.output.assign(signal.size(), 0.0f);
  {
    RenderContext render(*effect, kBlock);
    for (int pos = 0; pos < kFrames; pos += kBlock)
    {
      const int n = std::min(kBlock, kFrames - pos);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
          render.in[size_t(c)][size_t(i)] = signal[(size_t(pos) + size_t(i)) * 2 + size_t(c)];
      render.RenderWith(d.process, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
          result.output[(size_t(pos) + size_t(i)) * 2 + size_t(c)] = render.out[size_t(c)][size_t(i)];
    }
  }
  result.savedChunk = ReadChunk(*effect);
  EXPECT_EQ(effect->Uninitialize(), AAX_SUCCESS);
  return true;
}

class AAXDeliverable : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(AAXDeliverable, LoadsRendersRestoresAndMatchesTheLinuxBuild)
{
  const RenderCase& c = GetParam();
  UnicodeFolder folder;
  ASSERT_TRUE(std::filesystem::is_directory(folder.path()));
  const std::vector<uint8_t> chunk = CheckChunk(c, folder.path(), ReferenceFolder());
  ASSERT_GT(chunk.size(), 4u) << "no state: on Windows the native build's deliverable checks make it";
  const nlohmann::json stateJson = StateJson(chunk);
  ASSERT_TRUE(stateJson.is_object());
  EXPECT_EQ(stateJson.value("headphones", ""), "Sennheiser HD 600");
  EXPECT_EQ(stateJson.value("speakers", ""), "Yamaha NS10");

  const LinuxRender linuxRender(ReferenceFolder(), c.name);
  ASSERT_TRUE(linuxRender.Found()) << "no reference render: the native build's deliverable checks make it";

  const std::string relative = ModuleBinary(kModuleName);
  ASSERT_TRUE(CopyInto(LocalPath(ModuleBinary(VZ_AAX_MODULE)), folder.path(), LocalPath(relative)));
  Instance first, restored;
  CaseRenders renders;
  {
    AAXModule module(folder.path() / LocalPath(relative));
    ASSERT_TRUE(module.describe()) << module.error();
    Description d;
    ASSERT_TRUE(Describe(module, d));
    const std::vector<std::string>& log = d.collection.log.calls;
    EXPECT_EQ(log.front(), "collection.NewDescriptor");
    EXPECT_NE(std::find(log.begin(), log.end(), "collection.SetManufacturerName Razoda"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "collection.SetPackageVersion 0x00020005"), log.end());

    // The saved chunk in a fresh instance: the same sound.
    ASSERT_TRUE(RenderFirstAndRestored(linuxRender.Samples(), first.output, restored.output, renders,
                                       [&] {
                                         return RenderInstance(d, chunk, first) &&
                                                RenderInstance(d, first.savedChunk, restored);
                                       }));
  } // unloaded
  const Difference& same = renders.same;
  EXPECT_EQ(same.differing, 0u) << "first at " << same.at / 2 << " channel " << same.at % 2;
  EXPECT_EQ(restored.savedChunk, first.savedChunk);
  EXPECT_TRUE(AllFinite(first.output));
  EXPECT_GT(Peak(first.output), 0.05);
  const nlohmann::json savedJson = StateJson(first.savedChunk);
  ASSERT_TRUE(savedJson.is_object());
  EXPECT_EQ(savedJson.value("headphones", ""), "Sennheiser HD 600");
  EXPECT_EQ(savedJson.value("speakers", ""), "Yamaha NS10");
  EXPECT_EQ(savedJson.at("params"), stateJson.at("params"));

  std::string report;
  EXPECT_TRUE(linuxRender.Settle("aax", renders.againstLinux, first.output, report)) << report;
}

#if defined(_WIN32)
// The editor in the host's view container on the fake WebView2 runtime
// (copied beside the plug-in's DLL as its loader): the GUI object from the
// description's creation procedure, its view size, the creation chain
// through to the embedded page loaded as a string, the page load's parameter
// values and data messages, the container taken away (the editor closes),
// and every runtime object released once the module is gone.
TEST(AAXDeliverableEditor, OpensThePageOnTheWebViewRuntime)
{
  UnicodeFolder folder;
  const std::string relative = ModuleBinary(kModuleName);
  const std::filesystem::path binary = folder.path() / LocalPath(relative);
  ASSERT_TRUE(CopyInto(LocalPath(ModuleBinary(VZ_AAX_MODULE)), folder.path(), LocalPath(relative)));
  ASSERT_TRUE(CopyInto(LocalPath(VZ_FAKE_WEBVIEW2_LOADER), binary.parent_path(), "WebView2Loader.dll"));
  FakeRuntime runtime(binary.parent_path());
  ASSERT_TRUE(runtime.ok());
  runtime.reset(nullptr);
  {
    AAXModule module(binary);
    ASSERT_TRUE(module.describe()) << module.error();
    Description d;
    ASSERT_TRUE(Describe(module, d));
    std::unique_ptr<AAX_IEffectParameters> effect(d.newEffect());
    ASSERT_TRUE(effect);
    FakeController controller;
    FakeAutomation automation;
    ASSERT_EQ(effect->Initialize(&controller, &automation), AAX_SUCCESS);

    std::unique_ptr<AAX_IEffectGUI> gui(reinterpret_cast<AAX_IEffectGUI* (*)()>(d.newGUI)());
    ASSERT_TRUE(gui);
    ASSERT_EQ(gui->Initialize(effect.get()), AAX_SUCCESS);
    AAX_Point size;
    EXPECT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 800.0f);
    EXPECT_EQ(size.vert, 600.0f);
    HostWindow window(800, 600);
    ASSERT_NE(window.get(), nullptr);
    FakeViewContainer container;
    container.nativeParent = window.get();
    EXPECT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    runtime.pump(0);

    // The creation chain through to the page, the page loaded, the values
    // and data sent.
    ExpectEditorOpensThePage(runtime, LocalPath(VZ_PAGE_HTML));
    if (HasFatalFailure())
      return;
    EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
    runtime.pump(0);
    const std::vector<std::string> lines = runtime.Lines();
    EXPECT_LT(FindLine(lines, "Controller.Close()"), lines.size());
    EXPECT_EQ(gui->Uninitialize(), AAX_SUCCESS);
    gui.reset();
    EXPECT_EQ(effect->Uninitialize(), AAX_SUCCESS);
    effect.reset();
  } // unloaded
  runtime.pump(0);
  EXPECT_EQ(runtime.liveObjects(), 0);
  EXPECT_EQ(runtime.heldHandlers(), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, AAXDeliverable, ::testing::ValuesIn(RenderCases()),
                         [](const ::testing::TestParamInfo<RenderCase>& info)
                         { return std::string(info.param.name); });

} // namespace
