#pragma once
// The test host's loader: opens a built bundle the way a host does (Linux:
// dlopen RTLD_LOCAL | RTLD_LAZY, ModuleEntry and ModuleExit required,
// ModuleEntry(handle); Windows: LoadLibraryW of the UTF-8 path turned into
// UTF-16, InitDll and ExitDll required, InitDll()), then GetPluginFactory,
// and walks a factory in the order Ardour 7.3 was seen to use:
//
// Scan:  getFactoryInfo -> QI IPluginFactory2 -> countClasses -> per class
//        getClassInfo (other categories than "Audio Module Class" skipped)
//        -> getClassInfo2 -> createInstance(IComponent) -> initialize ->
//        QI IAudioProcessor -> canProcessSampleSize(32-bit) -> bus counts and
//        infos (audio/event x in/out) -> setProcessing(false) ->
//        setActive(false) -> terminate -> release.
// Instantiate (HostedPlugin): createInstance(IComponent) -> initialize ->
//        QI IEditController -> initialize again through the controller ->
//        setComponentHandler -> QI IAudioProcessor -> QI
//        IProcessContextRequirements (its flags) -> bus counts and infos ->
//        QI IConnectionPoint on both -> QI IEditControllerHostEditing, QI
//        IEditController2 (setKnobMode) -> parameter count and infos ->
//        component getState -> controller setComponentState; then
//        setupProcessing -> activateBus(audio in/out 0) -> setBusArrangements
//        -> QI IInfoListener -> setActive(true) -> setProcessing(true); and the
//        teardown setProcessing(false) -> setActive(false) ->
//        setComponentHandler(null) -> terminate through the controller and the
//        component -> release x2.
// Every step is written to a trace; a failure ends the walk with a message.
#include "../Vst3Controller.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg
{
namespace TestHost
{

// <bundle>/Contents/x86_64-linux/<bundle stem>.so on Linux,
// <bundle>\Contents\x86_64-win\<bundle stem>.vst3 on Windows.
std::string BundleBinaryPath(const std::string& bundlePath);

class Module
{
public:
  // Null (and the reason in error) when the file cannot be opened, an entry
  // point is missing, or the entry or GetPluginFactory fails.
  static std::unique_ptr<Module> open(const std::string& bundlePath, std::string& error,
                                      std::vector<std::string>* trace = nullptr);
  ~Module(); // releases the factory, the exit entry, unloads
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  IPluginFactory* factory() const { return mFactory; }
  // GetPluginFactory once more (the caller owns the reference).
  IPluginFactory* factoryAgain() const;
  // The count the host's last factory release answered (0 when it went).
  uint32 factoryReleaseCount() const { return mFactoryRelease; }

private:
  Module() = default;
  void* mHandle = nullptr;
  IPluginFactory* mFactory = nullptr;
  IPluginFactory* (*mGetFactory)() = nullptr;
  bool (*mExit)() = nullptr;
  uint32 mFactoryRelease = 0;
};

struct ClassRecord
{
  char cid[16];
  std::string cidText;
  std::string category;
  std::string name;
  int32 cardinality = 0;
  uint32 classFlags = 0;
  std::string subCategories;
  std::string vendor;
  std::string version;
  std::string sdkVersion;
};

struct BusRecord
{
  int32 mediaType;
  int32 direction;
  int32 index;
  int32 channelCount;
  std::string name;
  int32 busType;
  uint32 flags;
};

struct ScanResult
{
  bool ok = false;
  std::string error;
  std::vector<std::string> trace;
  PFactoryInfo factoryInfo{};
  std::vector<ClassRecord> classes; // every class of the factory
  std::vector<BusRecord> buses;     // of the audio classes, in scan order
  bool canProcess32 = false;
  uint32 lastReleaseCount = 0xFFFFFFFF; // what the instance's release answered
};

// Walks the factory as a scanner does (above). hostContext may be null.
ScanResult ScanFactory(IPluginFactory* factory, FUnknown* hostContext);
// Opens the bundle, scans, closes.
ScanResult ScanBundle(const std::string& bundlePath, FUnknown* hostContext);

class HostedPlugin
{
public:
  // Called after each step of the trace (its name), before the next host
  // call: a host that waits between calls, for instance.
  using StepHook = std::function<void(const std::string& step)>;

  // Null (and error) when a required step fails.
  static std::unique_ptr<HostedPlugin> create(IPluginFactory* factory, const char* cid, FUnknown* hostContext,
                                              Vst::IComponentHandler* handler, std::string& error,
                                              StepHook afterStep = nullptr);
  ~HostedPlugin(); // teardown() when not yet done

  // setupProcessing, stereo buses activated and arranged, setActive(true),
  // setProcessing(true). False (and error) on a required failure.
  bool startProcessing(double sampleRate, int32 maxBlock, int32 sampleSize, std::string& error,
                       int32 processMode = Vst::kRealtime);
  void stopProcessing();
  // The whole teardown; returns what the last release answered.
  uint32 teardown();

  Vst::IComponent* component() const { return mComponent; }
  Vst::IAudioProcessor* processor() const { return mProcessor; }
  Vst::IEditController* controller() const { return mController; }
  std::vector<std::string>& trace() { return mTrace; }
  const std::vector<BusRecord>& buses() const { return mBuses; }
  const std::vector<Vst::ParameterInfo>& parameters() const { return mParams; }
  // Results of the second initialize, and of the two QIs a single-object
  // effect is expected to refuse.
  tresult secondInitialize() const { return mSecondInitialize; }
  bool offersConnectionPoint() const { return mConnectionPoint; }
  // Whether the component answered IProcessContextRequirements, and the
  // flags it gave.
  bool offersContextRequirements() const { return mOffersContextRequirements; }
  uint32 contextRequirements() const { return mContextRequirements; }

private:
  HostedPlugin() = default;
  void step(const std::string& name);
  StepHook mAfterStep;
  Vst::IComponent* mComponent = nullptr;
  Vst::IAudioProcessor* mProcessor = nullptr;
  Vst::IEditController* mController = nullptr;
  std::vector<std::string> mTrace;
  std::vector<BusRecord> mBuses;
  std::vector<Vst::ParameterInfo> mParams;
  tresult mSecondInitialize = kResultOk;
  bool mConnectionPoint = false;
  bool mOffersContextRequirements = false;
  uint32 mContextRequirements = 0;
  bool mProcessing = false;
  bool mTornDown = false;
};

} // namespace TestHost
} // namespace Steinberg
