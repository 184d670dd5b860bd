#include "IPlugVST3.h"

#include "AudioThreadMark.h"
#include "CallbackGuard.h"
#include "Strings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace iplug
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Every host call is a wall: runs fn, and answers `failed` when it throws.
template <class R, class Fn> R Wall(const char* what, R failed, Fn&& fn) noexcept
{
  R result = failed;
  RunCatching(what, [&] { result = fn(); });
  return result;
}

void PutLE32(uint8_t* out, int32_t value)
{
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetLE32(const uint8_t* in)
{
  const uint32_t v = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Writes all of [data, data + size) or reports failure: a host's stream may
// refuse a write or take only part of it.
bool WriteAll(IBStream* stream, const void* data, int32 size)
{
  if (size <= 0)
    return true;
  int32 written = 0;
  return stream->write(const_cast<void*>(data), size, &written) == kResultOk && written == size;
}

constexpr int kHostWavelab = 31;
} // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& /*info*/, const PlugConfig& config)
    : IPlugAPIBase(config, kAPIVST3), IPlugVST3ProcessorBase(config, *this)
{
  StartIdleTimer();
}

IPlugVST3::~IPlugVST3()
{
  StopIdleTimer();
}

// --- Life ----------------------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  return Wall<tresult>("IPlugVST3::initialize", kResultFalse, [&]() -> tresult {
    // A second initialize (hosts call it again through the controller
    // pointer) fails here and rebuilds nothing.
    if (SingleComponentEffect::initialize(context) != kResultOk)
      return kResultFalse;
    CreateBuses(*this);
    ExportParameters(*this, parameters, *this, GetPlugType() == 1, DoesMidiIn());
    if (GetHost() == kHostUninit)
    {
      if (IPtr<IHostApplication> app = QueryInterface<IHostApplication>(context))
      {
        String128 name{};
        if (app->getName(name) == kResultOk)
        {
          name[127] = 0;
          char utf8[128];
          Text::Utf16ToUtf8(name, 128, utf8, sizeof utf8);
          IdentifyHost(utf8, 0);
        }
      }
    }
    OnHostSettled();
    OnAllParamsChanged(kFromReset);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  return Wall<tresult>("IPlugVST3::terminate", kResultFalse, [&] {
    ForgetParameters();
    return SingleComponentEffect::terminate();
  });
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  return Wall<tresult>("IPlugVST3::setActive", kResultOk, [&] {
    OnActiveChanged(state != 0);
    return kResultOk;
  });
}

// --- Processing ------------------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
  return Wall<tresult>("IPlugVST3::setBusArrangements", kResultFalse, [&] {
    return ApplyBusArrangements(*this, inputs, numIns, outputs, numOuts) ? kResultOk : kResultFalse;
  });
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return CanProcessSampleSize(symbolicSampleSize) ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(std::max(0, GetLatency()));
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  const int tail = GetTailLength();
  return tail == INT_MAX ? kInfiniteTail : static_cast<uint32>(std::max(0, tail));
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  return Wall<tresult>("IPlugVST3::setupProcessing", kResultFalse,
                       [&] { return SetupProcessing(setup, processSetup) ? kResultOk : kResultFalse; });
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
  return Wall<tresult>("IPlugVST3::setProcessing", kResultOk, [&] {
    SetProcessing(state != 0);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data)
{
  ScopedAudioThreadMark audioThread;
  Process(data, processSetup, audioInputs, audioOutputs);
  return kResultOk;
}

// --- Component state -------------------------------------------------------------------------------

tresult IPlugVST3::componentGetState(IBStream* state)
{
  return Wall<tresult>("IPlugVST3::getState", kResultFalse, [&]() -> tresult {
    if (!state)
      return kInvalidArgument;
    StateChunk chunk;
    if (!WriteState(chunk))
      return kResultFalse;
    uint8_t word[4];
    PutLE32(word, GetHostBypass() ? 1 : 0);
    // A stream that refuses or shortens a write fails the save: the host
    // must not keep a truncated state.
    if (!WriteAll(state, chunk.Get(), chunk.GetSize()) || !WriteAll(state, word, 4))
      return kResultFalse;
    return kResultOk;
  });
}

tresult IPlugVST3::componentSetState(IBStream* state)
{
  return Wall<tresult>("IPlugVST3::setState", kResultFalse, [&]() -> tresult {
    if (!state)
      return kInvalidArgument;
    // Where our data starts in the host's stream: everything below is
    // relative to it.
    int64 start = 0;
    if (state->tell(&start) != kResultOk || start < 0)
      start = 0;

    // Reads up to n bytes into out, as many reads as the stream needs;
    // answers how many came. A read that delivers nothing ends it, and so
    // does a reported error (except from Wavelab, as long as bytes come).
    const bool wavelab = GetHost() == kHostWavelab;
    auto readUpTo = [&](uint8_t* out, int32 n) {
      int32 have = 0;
      while (have < n)
      {
        int32 got = 0;
        const tresult r = state->read(out + have, n - have, &got);
        if (got <= 0 || got > n - have)
          break;
        have += got;
        if (r != kResultOk && !wavelab)
          break;
      }
      return have;
    };

    // The count first: a state must frame, and a count no state comes near
    // is refused before anything is read or held.
    uint8_t countBytes[4];
    if (readUpTo(countBytes, 4) < 4)
      return kResultFalse;
    const int32_t count = GetLE32(countBytes);
    if (count < 0 || count > kMaxStateChunkBytes)
      return kResultFalse;
    StateChunk chunk;
    const int end = 4 + count;
    chunk.SetSize(end + 4);
    if (chunk.GetSize() != end + 4)
      return kResultFalse; // cannot hold it: nothing applied
    std::memcpy(chunk.Bytes(), countBytes, 4);
    if (readUpTo(chunk.Bytes() + 4, count) < count)
      return kResultFalse;
    const bool hasBypassWord = readUpTo(chunk.Bytes() + end, 4) == 4;
    const int32_t bypass = hasBypassWord ? GetLE32(chunk.Bytes() + end) : (GetHostBypass() ? 1 : 0);
    chunk.SetSize(end);

    // A chunk that does not carry the plug-in's state changes nothing.
    if (ReadState(chunk, 0) != end)
      return kResultFalse;
    // Leave the host's stream just after our data (bytes beyond are the
    // host's).
    state->seek(start + end + (hasBypassWord ? 4 : 0), IBStream::kIBSeekSet, nullptr);
    // The controller follows the restored values even without the bypass
    // word, so the host never reads (and sends back) the old ones.
    SetHostBypass(bypass != 0);
    RefreshFromPlugin(parameters, *this, bypass);
    AfterStateLoaded();
    return hasBypassWord ? kResultOk : kResultFalse;
  });
}

// --- Controller ------------------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*)
{
  return kResultOk;
}
tresult IPlugVST3::controllerSetState(IBStream*)
{
  return kResultOk;
}
tresult IPlugVST3::controllerGetState(IBStream*)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  return Wall<tresult>("IPlugVST3::getParameterInfo", kResultFalse,
                       [&] { return SingleComponentEffect::getParameterInfo(paramIndex, info); });
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  return Wall<tresult>("IPlugVST3::getParamStringByValue", kResultFalse,
                       [&] { return SingleComponentEffect::getParamStringByValue(id, valueNormalized, string); });
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  return Wall<tresult>("IPlugVST3::getParamValueByString", kResultFalse,
                       [&] { return SingleComponentEffect::getParamValueByString(id, string, valueNormalized); });
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  return Wall<ParamValue>("IPlugVST3::normalizedParamToPlain", 0.0,
                          [&] { return SingleComponentEffect::normalizedParamToPlain(id, valueNormalized); });
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  return Wall<ParamValue>("IPlugVST3::plainParamToNormalized", 0.0,
                          [&] { return SingleComponentEffect::plainParamToNormalized(id, plainValue); });
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id)
{
  return SingleComponentEffect::getParamNormalized(id);
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  return Wall<tresult>("IPlugVST3::setParamNormalized", kResultFalse, [&] {
    const tresult result = SetParamNormalizedFromHost(parameters, *this, id, value);
    // "Bypass" set on the controller switches no processing, yet it is what
    // the host set: the next save keeps it.
    if (result == kResultOk && id == kBypassParamID)
      SetHostBypass(value > 0.5);
    return result;
  });
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  return Wall<tresult>("IPlugVST3::setComponentHandler", kResultFalse,
                       [&] { return SingleComponentEffect::setComponentHandler(handler); });
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  return Wall<IPlugView*>("IPlugVST3::createView", nullptr,
                          [&]() -> IPlugView* { return MakeView(name, kEditorPlatformType); });
}

IPlugVST3::View* IPlugVST3::MakeView(const char* name, const char* platformType)
{
  if (!name || std::strcmp(name, kEditor) != 0 || !HasUI() || !platformType)
    return nullptr;
  auto* view = new View(*this, platformType);
  mView = view;
  // The editor message 'VST3' with the host's component handler and the
  // view goes to the plug-in, whose HandleUIMessage decides whether the
  // page may open the host's context menu (SetHostEditorPointers). A
  // plug-in that drops it, as this product's does, opens no menu on a
  // right click.
  uint8_t pointers[2 * sizeof(void*)];
  IComponentHandler* handler = getComponentHandler();
  IPlugView* plugView = view;
  std::memcpy(pointers, &handler, sizeof handler);
  std::memcpy(pointers + sizeof handler, &plugView, sizeof plugView);
  HandleUIMessage(kEditorMessageVST3, 0, static_cast<int>(sizeof pointers), pointers);
  return view;
}

void IPlugVST3::OnViewDestroyed(View* view)
{
  if (mView == view)
    mView = nullptr;
  if (mEditorView == view)
    mEditorView = nullptr;
}

void IPlugVST3::SetHostEditorPointers(IComponentHandler* /*handler*/, IPlugView* view)
{
  // The handler is always the controller's current one; only the view is
  // remembered (and forgotten when it goes).
  mEditorView = view;
}

tresult PLUGIN_API IPlugVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
  return Wall<tresult>("IPlugVST3::getProgramName", kResultFalse, [&]() -> tresult {
    if (listId != kPresetListID || NPresets() < 1 || programIndex < 0 || programIndex >= NPresets() || !name)
      return kResultFalse;
    Text::Utf8ToUtf16(GetPresetName(programIndex), name, 128);
    return kResultOk;
  });
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber controller,
                                                          ParamID& id)
{
  if (busIndex != 0 || channel != 0 || controller < 0 || controller >= kCountCtrlNumber)
    return kResultFalse;
  id = kFirstMidiParamID + static_cast<ParamID>(controller);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(IAttributeList* list)
{
  return Wall<tresult>("IPlugVST3::setChannelContextInfos", kResultFalse,
                       [&] { return SetChannelContextInfos(list); });
}

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (obj && (answer<IMidiMapping>(iid, obj, this) || answer<ChannelContext::IInfoListener>(iid, obj, this)))
    return kResultOk;
  return SingleComponentEffect::queryInterface(iid, obj);
}

bool IPlugVST3::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "IPlugVST3") || (askBaseClass && SingleComponentEffect::isTypeOf(name, true));
}

// --- Framework hooks -------------------------------------------------------------------------------

void IPlugVST3::SetLatencySamples(int samples)
{
  IPlugProcessor::SetLatencySamples(samples);
  if (IComponentHandler* handler = getComponentHandler())
    handler->restartComponent(kLatencyChanged);
}

void IPlugVST3::BeginParamGestureToHost(int index)
{
  if (index >= 0 && index < NParams())
    beginEdit(static_cast<ParamID>(index));
}

void IPlugVST3::ReportParamToHost(int index, double normalized)
{
  if (index >= 0 && index < NParams())
    performEdit(static_cast<ParamID>(index), normalized);
}

void IPlugVST3::EndParamGestureToHost(int index)
{
  if (index >= 0 && index < NParams())
    endEdit(static_cast<ParamID>(index));
}

void IPlugVST3::ReportAllParamsToHost()
{
  for (int i = 0; i < NParams(); ++i)
    if (Parameter* p = parameters.getParameter(static_cast<ParamID>(i)))
      p->setNormalized(GetParam(i)->GetNormalized());
  startGroupEdit();
  IPlugAPIBase::ReportAllParamsToHost();
  finishGroupEdit();
}

void IPlugVST3::ApplyParamFromUI(int index, double normalized)
{
  IParam* param = GetParam(index);
  if (!param)
    return;
  if (Parameter* p = parameters.getParameter(static_cast<ParamID>(index)))
    p->setNormalized(normalized);
  IPlugAPIBase::SetParamNormalized(index, normalized);
  param->SetNormalized(normalized);
  OnEditorParamChanged(index, kFromUI);
}

void IPlugVST3::ReportParamDetailsToHost()
{
  if (IComponentHandler* handler = getComponentHandler())
    handler->restartComponent(kParamTitlesChanged);
}

bool IPlugVST3::RequestEditorResize(int w, int h)
{
  if (!HasUI())
    return true;
  if ((w != GetEditorWidth() || h != GetEditorHeight()) && mView && mView->getFrame())
  {
    ViewRect rect(0, 0, w, h);
    mView->getFrame()->resizeView(mView, &rect);
  }
  SetEditorSize(w, h);
  return true;
}

void IPlugVST3::HostTrackColor(int& r, int& g, int& b)
{
  r = static_cast<int>((mChannelColor >> 16) & 0xFF);
  g = static_cast<int>((mChannelColor >> 8) & 0xFF);
  b = static_cast<int>(mChannelColor & 0xFF);
}

void IPlugVST3::HostTrackName(GrowString& out)
{
  out.Set(mChannelName.Get());
}

void IPlugVST3::HostTrackNamespace(GrowString& out)
{
  out.Set(mChannelNamespace.Get());
}

void IPlugVST3::OnParamContextMenu(int paramIdx, float x, float y, float devicePixelRatio)
{
  IComponentHandler* handler = getComponentHandler();
  if (!handler || !mEditorView || paramIdx >= NParams())
    return;
  IPtr<IComponentHandler3> handler3 = QueryInterface<IComponentHandler3>(handler);
  if (!handler3)
    return;
  const ParamID id = static_cast<ParamID>(paramIdx);
  IContextMenu* menu = handler3->createContextMenu(mEditorView, paramIdx >= 0 ? &id : nullptr);
  if (!menu)
    return;
  // Page coordinates times the ratio, held to what a coordinate can be.
  auto coord = [](double v) {
    if (!std::isfinite(v))
      return UCoord(0);
    return static_cast<UCoord>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  };
  menu->popup(coord(double(x) * devicePixelRatio), coord(double(y) * devicePixelRatio));
  menu->release();
}

} // namespace iplug
