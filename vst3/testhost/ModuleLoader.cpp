/*
 * Loads a plug-in bundle's binary, calls its entry point and gets its factory, then drives the
 * factory and its objects through the call orders set out in the header, tracing each step. Module
 * owns the library handle and the factory reference and undoes both in its destructor. ScanFactory
 * records every class and briefly instantiates only audio classes. HostedPlugin keeps one
 * component with its controller and processor until teardown, which its destructor runs if nothing
 * has run it yet. Each walk stops at the first failed required call and reports it through an
 * error string.
 */
#include "ModuleLoader.h"

#include "../helpers/Strings.h"
#include "HostObjects.h"
#include "MemoryStream.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Steinberg
{
namespace TestHost
{

std::string BundleBinaryPath(const std::string& bundlePath)
{
  std::string path = bundlePath;
  // Trailing separators are dropped so the stem is the last path element; size > 1 keeps a lone
  // "/" intact. Example: "/p/Gain.vst3/" gives "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
    path.pop_back();
  const size_t slash = path.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name that is exactly ".vst3" has no characters before the suffix, so it keeps the whole name
  // as its stem.
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0)
    stem.resize(stem.size() - 5);
#if defined(_WIN32)
  // The DLL itself carries the bundle's extension.
  return path + "\\Contents\\x86_64-win\\" + stem + ".vst3";
#else
  return path + "/Contents/x86_64-linux/" + stem + ".so";
#endif
}

namespace
{
#if defined(_WIN32)
// LoadLibraryW wants backslashes and UTF-16; the path comes as UTF-8.
std::wstring WidePath(const std::string& utf8)
{
  std::string path = utf8;
  for (char& c : path)
    if (c == '/')
      c = '\\';
  // The first call, with no buffer, asks for the UTF-16 length. MB_ERR_INVALID_CHARS makes invalid
  // UTF-8 fail, which returns an empty string, and OpenLibrary then skips LoadLibraryW.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                    nullptr, 0);
  if (n <= 0)
    return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), &wide[0], n);
  return wide;
}

void* OpenLibrary(const std::string& binary, std::string& error)
{
  const std::wstring wide = WidePath(binary);
  HMODULE module = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (!module)
    error = "LoadLibraryW failed (error " + std::to_string(GetLastError()) + "): " + binary;
  return reinterpret_cast<void*>(module);
}

void* Symbol(void* library, const char* name)
{
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library)
{
  FreeLibrary(static_cast<HMODULE>(library));
}

constexpr const char* kOpenStep = "LoadLibraryW";
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";
#else
void* OpenLibrary(const std::string& binary, std::string& error)
{
  // RTLD_LOCAL keeps the plug-in's symbols out of the global scope, and RTLD_LAZY binds functions
  // on their first call.
  void* handle = dlopen(binary.c_str(), RTLD_LOCAL | RTLD_LAZY);
  if (!handle)
  {
    const char* why = dlerror();
    // dlerror may return null; the binary path is then used as the message.
    error = "dlopen failed: " + std::string(why ? why : binary);
  }
  return handle;
}

void* Symbol(void* library, const char* name)
{
  return dlsym(library, name);
}

void CloseLibrary(void* library)
{
  dlclose(library);
}

constexpr const char* kOpenStep = "dlopen";
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";
#endif
} // namespace

// --- Module ---------------------------------------------------------------------------------------

std::unique_ptr<Module> Module::open(const std::string& bundlePath, std::string& error,
                                     std::vector<std::string>* trace)
{
  // Steps reach the trace only when the caller passed one.
  auto log = [&](const std::string& s) {
    if (trace)
      trace->push_back(s);
  };
  const std::string binary = BundleBinaryPath(bundlePath);
  // The Module is made before the library opens so that every early return frees it; its
  // destructor does nothing while mHandle and mFactory are null.
  std::unique_ptr<Module> m(new Module);
  m->mHandle = OpenLibrary(binary, error);
  if (!m->mHandle)
    return nullptr;
  log(kOpenStep);
  void* entry = Symbol(m->mHandle, kEntryName);
  // Both entry points are looked up before the entry is called, so a binary missing either one is
  // closed without its entry being run.
  m->mExit = reinterpret_cast<bool (*)()>(Symbol(m->mHandle, kExitName));
  if (!entry || !m->mExit)
  {
    error = std::string(kEntryName) + " or " + kExitName + " missing";
    CloseLibrary(m->mHandle);
    // Cleared so that the destructor neither calls the exit function nor closes the library again.
    m->mHandle = nullptr;
    return nullptr;
  }
#if defined(_WIN32)
  // On Windows the entry takes no argument; elsewhere it receives the dlopen handle.
  const bool entered = reinterpret_cast<bool (*)()>(entry)();
#else
  const bool entered = reinterpret_cast<bool (*)(void*)>(entry)(m->mHandle);
#endif
  if (!entered)
  {
    error = std::string(kEntryName) + " failed";
    CloseLibrary(m->mHandle);
    m->mHandle = nullptr;
    return nullptr;
  }
  log(kEntryName);
  m->mGetFactory = reinterpret_cast<IPluginFactory* (*)()>(Symbol(m->mHandle, "GetPluginFactory"));
  // The getter is kept in mGetFactory so that factoryAgain can call it later.
  m->mFactory = m->mGetFactory ? m->mGetFactory() : nullptr;
  if (!m->mFactory)
  {
    error = "GetPluginFactory missing or null";
    // The entry has succeeded by this point, so mHandle is still set, and the destructor calls the
    // exit function and closes the library.
    return nullptr; // the destructor exits and closes
  }
  log("GetPluginFactory");
  return m;
}

IPluginFactory* Module::factoryAgain() const
{
  return mGetFactory ? mGetFactory() : nullptr;
}

Module::~Module()
{
  // The factory is released before the exit function and the unload, while its code is still
  // loaded; its answer goes into mFactoryRelease.
  if (mFactory)
    mFactoryRelease = mFactory->release();
  if (mHandle)
  {
    if (mExit)
      mExit();
    CloseLibrary(mHandle);
  }
}

// --- Scan ---------------------------------------------------------------------------------------

namespace
{
std::string Utf8(const char16* text)
{
  char buffer[512];
  Text::Utf16ToUtf8(text, 128, buffer, sizeof buffer);
  return buffer;
}

// Bus counts and infos for audio/event x input/output, as hosts ask them.
bool ReadBuses(Vst::IComponent* component, std::vector<BusRecord>& out, std::vector<std::string>& trace,
               std::string& error)
{
  // Four passes in the order audio in, audio out, event in, event out; each count is traced, even
  // a zero.
  for (int32 media : {Vst::kAudio, Vst::kEvent})
    for (int32 dir : {Vst::kInput, Vst::kOutput})
    {
      const int32 n = component->getBusCount(media, dir);
      trace.push_back("getBusCount " + std::to_string(media) + " " + std::to_string(dir) + " = " +
                      std::to_string(n));
      for (int32 i = 0; i < n; ++i)
      {
        Vst::BusInfo info{};
        // One failed info ends the whole read; records already appended stay in out.
        if (component->getBusInfo(media, dir, i, info) != kResultOk)
        {
          error = "getBusInfo failed";
          return false;
        }
        out.push_back(BusRecord{media, dir, i, info.channelCount, Utf8(info.name), info.busType, info.flags});
      }
    }
  return true;
}
} // namespace

ScanResult ScanFactory(IPluginFactory* factory, FUnknown* hostContext)
{
  ScanResult r;
  // fail returns a copy of r, so the trace and classes gathered so far come back with the message.
  auto fail = [&](const std::string& why) {
    r.error = why;
    r.ok = false;
    return r;
  };
  if (!factory)
    return fail("no factory");
  if (factory->getFactoryInfo(&r.factoryInfo) != kResultOk)
    return fail("getFactoryInfo failed");
  r.trace.push_back("getFactoryInfo");
  IPtr<IPluginFactory2> factory2 = QueryInterface<IPluginFactory2>(factory);
  r.trace.push_back(factory2 ? "QI IPluginFactory2" : "QI IPluginFactory2 refused");
  const int32 count = factory->countClasses();
  r.trace.push_back("countClasses = " + std::to_string(count));
  for (int32 i = 0; i < count; ++i)
  {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk)
      return fail("getClassInfo failed");
    r.trace.push_back("getClassInfo " + std::to_string(i));
    ClassRecord rec;
    std::memcpy(rec.cid, info.cid, 16);
    rec.cidText = IidText(info.cid);
    rec.category.assign(info.category, strnlen(info.category, sizeof info.category));
    rec.name.assign(info.name, strnlen(info.name, sizeof info.name));
    rec.cardinality = info.cardinality;
    // Only this exact category is instantiated; classes of other categories are recorded and
    // skipped.
    const bool audio = rec.category == "Audio Module Class";
    if (audio && factory2)
    {
      PClassInfo2 info2{};
      if (factory2->getClassInfo2(i, &info2) == kResultOk)
      {
        r.trace.push_back("getClassInfo2 " + std::to_string(i));
        rec.classFlags = info2.classFlags;
        rec.subCategories.assign(info2.subCategories, strnlen(info2.subCategories, sizeof info2.subCategories));
        rec.vendor.assign(info2.vendor, strnlen(info2.vendor, sizeof info2.vendor));
        rec.version.assign(info2.version, strnlen(info2.version, sizeof info2.version));
        rec.sdkVersion.assign(info2.sdkVersion, strnlen(info2.sdkVersion, sizeof info2.sdkVersion));
      }
    }
    r.classes.push_back(rec);
    if (!audio)
      continue;

    void* obj = nullptr;
    const tresult created = factory->createInstance(info.cid, Vst::IComponent::iid, &obj);
    if (created != kResultOk || !obj)
      return fail("Failed to create VST3 component");
    r.trace.push_back("createInstance");
    auto* component = static_cast<Vst::IComponent*>(obj);
    if (component->initialize(hostContext) != kResultOk)
    {
      // Released without terminate, since initialize did not succeed.
      component->release();
      return fail("initialize failed");
    }
    r.trace.push_back("initialize");
    IPtr<Vst::IAudioProcessor> processor = QueryInterface<Vst::IAudioProcessor>(component);
    if (!processor)
    {
      component->terminate();
      component->release();
      return fail("no IAudioProcessor");
    }
    r.trace.push_back("QI IAudioProcessor");
    r.canProcess32 = processor->canProcessSampleSize(Vst::kSample32) == kResultTrue;
    r.trace.push_back("canProcessSampleSize(32)");
    std::string busError;
    // The bus result is held back so that a bus failure still runs setProcessing, setActive,
    // terminate and release before the scan fails.
    const bool busesOk = ReadBuses(component, r.buses, r.trace, busError);
    // The instance was never activated, and these results are not checked.
    processor->setProcessing(false);
    r.trace.push_back("setProcessing(0)");
    component->setActive(false);
    r.trace.push_back("setActive(0)");
    component->terminate();
    r.trace.push_back("terminate");
    // The processor reference is dropped first, so the component's release answers the count left
    // after every reference this scan held.
    processor.reset();
    r.lastReleaseCount = component->release();
    r.trace.push_back("release");
    // Checked after the instance is released, so it goes away even when it cannot process 32-bit
    // samples; the first audio class that fails ends the scan.
    if (!r.canProcess32)
      return fail("cannot process 32-bit samples");
    if (!busesOk)
      return fail(busError);
  }
  r.ok = true;
  return r;
}

ScanResult ScanBundle(const std::string& bundlePath, FUnknown* hostContext)
{
  ScanResult r;
  std::vector<std::string> trace;
  std::string error;
  {
    std::unique_ptr<Module> module = Module::open(bundlePath, error, &trace);
    if (!module)
    {
      r.error = error;
      r.trace = trace;
      return r;
    }
    r = ScanFactory(module->factory(), hostContext);
    // The loader's steps are placed before the scan's own.
    r.trace.insert(r.trace.begin(), trace.begin(), trace.end());
  }
  r.trace.push_back("factory release");
  r.trace.push_back(kExitName);
  return r;
}

// --- HostedPlugin -------------------------------------------------------------------------------

std::unique_ptr<HostedPlugin> HostedPlugin::create(IPluginFactory* factory, const char* cid, FUnknown* hostContext,
                                                   Vst::IComponentHandler* handler, std::string& error,
                                                   StepHook afterStep)
{
  std::unique_ptr<HostedPlugin> p(new HostedPlugin);
  p->mAfterStep = std::move(afterStep);
  auto& trace = p->mTrace;
  void* obj = nullptr;
  // Nothing is held yet; the destructor's teardown finds nothing to terminate or release.
  if (!factory || factory->createInstance(cid, Vst::IComponent::iid, &obj) != kResultOk || !obj)
  {
    error = "Failed to create VST3 component";
    return nullptr;
  }
  p->step("createInstance");
  p->mComponent = static_cast<Vst::IComponent*>(obj);
  if (p->mComponent->initialize(hostContext) != kResultOk)
  {
    error = "initialize failed";
    p->mComponent->release();
    p->mComponent = nullptr;
    // Marked as torn down so the destructor does not terminate a component whose initialize
    // failed.
    p->mTornDown = true;
    return nullptr;
  }
  p->step("initialize");
  IPtr<Vst::IEditController> controller = QueryInterface<Vst::IEditController>(p->mComponent);
  if (!controller)
  {
    error = "no IEditController on the component";
    // Failures from here on return without cleanup; destroying p runs teardown, which terminates
    // and releases whatever has been acquired.
    return nullptr;
  }
  p->step("QI IEditController");
  p->mController = controller.get();
  // The IPtr gives up its reference at the end of its scope, so an extra one is taken here;
  // teardown releases it.
  p->mController->addRef();
  // The controller comes from the component's QI, so when both are one object this initializes it
  // a second time; only the result is kept.
  p->mSecondInitialize = p->mController->initialize(hostContext); // result ignored, as hosts do
  p->step("initialize (controller)");
  if (p->mController->setComponentHandler(handler) != kResultOk)
  {
    error = "setComponentHandler failed";
    return nullptr;
  }
  p->step("setComponentHandler");
  IPtr<Vst::IAudioProcessor> processor = QueryInterface<Vst::IAudioProcessor>(p->mComponent);
  if (!processor)
  {
    error = "no IAudioProcessor";
    return nullptr;
  }
  p->step("QI IAudioProcessor");
  p->mProcessor = processor.get();
  // As with the controller, an own reference outlives the IPtr and is released by teardown.
  p->mProcessor->addRef();
  // Asked of the component, as hosts do of classes built for SDK 3.7 on.
  if (IPtr<Vst::IProcessContextRequirements> needs =
          QueryInterface<Vst::IProcessContextRequirements>(p->mComponent))
  {
    p->mContextRequirements = needs->getProcessContextRequirements();
    p->mOffersContextRequirements = true;
    p->step("getProcessContextRequirements");
  }
  if (!ReadBuses(p->mComponent, p->mBuses, trace, error))
    return nullptr;
  // The short-circuit asks the controller only when the component refuses; the trace names two QIs
  // in either case.
  p->mConnectionPoint = QueryInterface<Vst::IConnectionPoint>(p->mComponent) ||
                        QueryInterface<Vst::IConnectionPoint>(p->mController);
  p->step("QI IConnectionPoint x2");
  // The answer is discarded; only the query itself is made.
  QueryInterface<Vst::IEditControllerHostEditing>(p->mController);
  p->step("QI IEditControllerHostEditing");
  if (IPtr<Vst::IEditController2> c2 = QueryInterface<Vst::IEditController2>(p->mController))
  {
    c2->setKnobMode(Vst::kLinearMode);
    p->step("setKnobMode");
  }
  const int32 count = p->mController->getParameterCount();
  p->step("getParameterCount = " + std::to_string(count));
  for (int32 i = 0; i < count; ++i)
  {
    Vst::ParameterInfo info{};
    if (p->mController->getParameterInfo(i, info) != kResultOk)
    {
      error = "getParameterInfo failed at " + std::to_string(i);
      return nullptr;
    }
    p->mParams.push_back(info);
  }
  // Synchronise the controller with the component's state.
  IPtr<MemoryStream> state(new MemoryStream, false);
  // If getState fails, the controller gets no state and creation still succeeds.
  if (p->mComponent->getState(state.get()) == kResultOk)
  {
    p->step("getState");
    // Rewound so the controller reads what the component wrote from its start; setComponentState's
    // result is not checked.
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    p->mController->setComponentState(state.get());
    p->step("setComponentState");
  }
  return p;
}

bool HostedPlugin::startProcessing(double sampleRate, int32 maxBlock, int32 sampleSize, std::string& error,
                                   int32 processMode)
{
  // The aggregate follows ProcessSetup's order: processMode, symbolicSampleSize,
  // maxSamplesPerBlock, sampleRate.
  Vst::ProcessSetup setup{processMode, sampleSize, maxBlock, sampleRate};
  if (mProcessor->setupProcessing(setup) != kResultOk)
  {
    error = "setupProcessing failed";
    return false;
  }
  step("setupProcessing");
  // Only bus 0 of audio in and audio out is activated, and both are arranged as stereo. These
  // results are not checked, so setupProcessing is the only call that can fail this method.
  mComponent->activateBus(Vst::kAudio, Vst::kInput, 0, true);
  mComponent->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
  step("activateBus");
  Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo;
  Vst::SpeakerArrangement out = Vst::SpeakerArr::kStereo;
  mProcessor->setBusArrangements(&in, 1, &out, 1);
  step("setBusArrangements");
  // The answer is discarded; only the query is made.
  QueryInterface<Vst::ChannelContext::IInfoListener>(mController);
  step("QI IInfoListener");
  mComponent->setActive(true);
  step("setActive(1)");
  mProcessor->setProcessing(true);
  step("setProcessing(1)");
  // Set only after every step has run, so stopProcessing does nothing after a failed
  // setupProcessing.
  mProcessing = true;
  return true;
}

void HostedPlugin::stopProcessing()
{
  // Returns at once unless startProcessing succeeded, so teardown may call it in any state.
  if (!mProcessing)
    return;
  mProcessor->setProcessing(false);
  step("setProcessing(0)");
  mComponent->setActive(false);
  step("setActive(0)");
  mProcessing = false;
}

uint32 HostedPlugin::teardown()
{
  // Runs once; a later call returns 0 without calling the plug-in.
  if (mTornDown)
    return 0;
  mTornDown = true;
  stopProcessing();
  // Stays 0xFFFFFFFF when there is no component to release.
  uint32 last = 0xFFFFFFFF;
  if (mController)
  {
    // The handler is detached before either terminate, in the order the header gives.
    mController->setComponentHandler(nullptr);
    step("setComponentHandler(null)");
    mController->terminate();
    step("terminate (controller)");
  }
  if (mComponent)
  {
    mComponent->terminate();
    step("terminate (component)");
  }
  // Releases go processor, controller, component; when all three come from one object, the
  // component's answer is the count left after this host's references are gone.
  if (mProcessor)
    mProcessor->release();
  if (mController)
    mController->release();
  if (mComponent)
    last = mComponent->release();
  step("release");
  mProcessor = nullptr;
  mController = nullptr;
  mComponent = nullptr;
  return last;
}

void HostedPlugin::step(const std::string& name)
{
  mTrace.push_back(name);
  // The hook runs synchronously after the trace entry is added, before the next plug-in call.
  if (mAfterStep)
    mAfterStep(name);
}

HostedPlugin::~HostedPlugin()
{
  // Because of teardown's guard this does nothing after an explicit teardown or a failed
  // initialize.
  teardown();
}

} // namespace TestHost
} // namespace Steinberg
