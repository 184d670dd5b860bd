/*
 * Implements the format-independent part of the binding. The constructor copies identity, editor
 * size and flags from PlugConfig and sizes the bit marks for parameters the UI ring could not
 * take. Parameter calls from the page are applied to the IParam and passed to the host through the
 * virtual hooks. The idle timer drives Tick, which empties the host-to-UI parameter ring, then
 * sends the marked parameters, then the MIDI and SysEx rings, then calls OnEditorIdle. The mark
 * words and their flag are shared between EnqueueParamForUI on the producer thread and
 * SendParamChangesToUI on the UI thread, and the constructor allocates them before any enqueue can
 * run.
 */
#include "IPlugAPIBase.h"

#include "CallbackGuard.h"
#include "HostIdentification.h"
#include "PlatformServices.h"
#include "PresetFiles.h"
#include "TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace iplug
{
namespace
{
bool Matches(double paramValue, double stored)
{
  // Both sides are narrowed to float first and compared within 1e-5. For example, 0.5 and 0.500001
  // differ by about 1e-6 and match, while 0.5 and 0.5001 differ by 1e-4 and do not.
  return std::fabs(static_cast<float>(paramValue) - static_cast<float>(stored)) < 1e-5f;
}
} // namespace

IPlugAPIBase::IPlugAPIBase(const PlugConfig& config, PluginApiKind apiKind)
    : IPluginBase(config.nParams, config.nPresets)
{
  mUniqueID = config.uniqueID;
  mMfrID = config.mfrID;
  mVersion = config.vendorVersion;
  // Names keep their first 128 bytes, cut on a character boundary.
  auto setName = [](GrowString& out, const char* name)
  {
    name = name ? name : "";
    // strnlen reads no more than 129 bytes, which is enough to tell whether the name runs past
    // 128.
    out.Set(name, static_cast<int>(Utf8CutLength(name, strnlen(name, 129), 128)));
  };
  setName(mPluginName, config.pluginName);
  setName(mProductName, config.productName);
  setName(mMfrName, config.mfrName);
  mHasUI = config.plugHasUI;
  mHostResize = config.plugHostResize;
  mStateChunks = config.plugDoesChunks;
  mAPI = apiKind;

  SetEditorSize(config.plugWidth, config.plugHeight);
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight, config.plugMaxHeight);

  // There is one 64-bit word for each 64 parameters, rounded up: 0 parameters give 0 words, 64
  // give 1, and 65 give 2.
  mParamMissWords = (NParams() + 63) / 64;
  mParamsMissedByUI.reset(new std::atomic<uint64_t>[static_cast<size_t>(mParamMissWords)]);
  mParamsMissedTaken.reset(new uint64_t[static_cast<size_t>(mParamMissWords)]);
  // Both arrays start cleared, so the first tick sends no parameter that was never marked.
  for (int w = 0; w < mParamMissWords; ++w)
  {
    mParamsMissedByUI[static_cast<size_t>(w)].store(0);
    mParamsMissedTaken[static_cast<size_t>(w)] = 0;
  }

  mBundleID.Set(config.bundleID ? config.bundleID : "");
  mAppGroupID.Set(config.appGroupID ? config.appGroupID : "");

  // If the local-time conversion fails, mTimeStamp stays empty because the member is
  // zero-initialized.
  const std::time_t now = std::time(nullptr);
  struct tm local = {};
#if defined(_WIN32)
  if (localtime_s(&local, &now) == 0)
#else
  if (localtime_r(&now, &local))
#endif
    Utf8FormatTime(mTimeStamp, sizeof(mTimeStamp), "%Y%m%d %H:%M ", &local);
}

IPlugAPIBase::~IPlugAPIBase()
{
  // The timer callback captures this, so the timer is stopped here as well in case a derived class
  // did not stop it.
  StopIdleTimer();
}

// --- Parameters --------------------------------------------------------------

void IPlugAPIBase::SetParamNormalized(int index, double normalized)
{
  IParam* param = GetParam(index);
  if (!param)
    return;
  param->SetNormalized(normalized);
  ReportParamToHost(index, normalized);
  OnParamValueChangedFrom(index, kFromUI, -1);
}

bool IPlugAPIBase::StateMatches(const double* values, int valueCount, int startPos) const
{
  if (NParams() == 0)
    return true;
  // The sum is taken in int64_t so it cannot overflow int. For example, 10 parameters read from
  // startPos 5 need valueCount to be at least 15.
  if (!values || startPos < 0 || int64_t(startPos) + NParams() > valueCount)
    return false;
  for (int i = 0; i < NParams(); ++i)
    if (!Matches(GetParam(i)->Value(), values[startPos + i]))
      return false;
  return true;
}

bool IPlugAPIBase::StateMatches(const StateChunk& chunk, int startPos) const
{
  if (NParams() == 0)
    return true;
  // Each value takes 8 bytes, so 4 parameters read from startPos 2 need a chunk of at least 48
  // bytes.
  if (startPos < 0 || (int64_t(startPos) + NParams()) * 8 > chunk.GetSize())
    return false;
  for (int i = 0; i < NParams(); ++i)
    if (!Matches(GetParam(i)->Value(), presetfile::GetDoubleLE(chunk.Bytes() + (int64_t(startPos) + i) * 8)))
      return false;
  return true;
}

void IPlugAPIBase::IndexListHook(int count, std::vector<int32_t>& list)
{
  // Indices 0..count-1 are appended only when count lies between 1 and NParams() - 1. A count of
  // 0, or a count of NParams() or more, leaves the list unchanged.
  if (count > 0 && count < NParams())
    for (int i = 0; i < count; ++i)
      list.push_back(i);
}

void IPlugAPIBase::EnqueueParamForUI(int index, double value, bool normalized)
{
  IParam* param = GetParam(index);
  if (!param)
    return;
  // The ring carries parameter values, not normalized ones, so a normalized input is converted
  // here; FromNormalized also constrains it.
  if (normalized)
    value = param->FromNormalized(value);
  ParamChangeEntry entry;
  entry.paramIdx = index;
  entry.value = value;
  if (mParamChangeToUI.Push(entry))
    return;
  // The ring is full: mark the parameter for the idle tick, which sends its
  // value then current. The mark is published after the caller stored the
  // value, the flag after the mark.
  const uint64_t bit = uint64_t(1) << (index % 64);
  // For example, parameter 70 sets bit 6 of word 1.
  mParamsMissedByUI[static_cast<size_t>(index / 64)].fetch_or(bit, std::memory_order_release);
  mAnyParamMissedByUI.store(true, std::memory_order_release);
}

void IPlugAPIBase::ReportAllParamsToHost()
{
  for (int i = 0; i < NParams(); ++i)
    ReportParamToHost(i, GetParam(i)->GetNormalized());
}

void IPlugAPIBase::BeginParamGestureFromUI(int index)
{
  BeginParamGestureToHost(index);
}

void IPlugAPIBase::ApplyParamFromUI(int index, double normalized)
{
  // The index is checked before SetParamNormalized, so the base-class ApplyParamFromUI is never
  // reached for an unknown index.
  if (!GetParam(index))
    return;
  SetParamNormalized(index, normalized);
  IEditorDelegate::ApplyParamFromUI(index, normalized);
}

void IPlugAPIBase::EndParamGestureFromUI(int index)
{
  EndParamGestureToHost(index);
}

bool IPlugAPIBase::OnUIResizeRequest(int w, int h, bool resizeHostWindow)
{
  // When the host window is not to be resized, the request is simply accepted.
  return resizeHostWindow ? RequestEditorResize(w, h) : true;
}

void IPlugAPIBase::DeliverUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  HandleUIMessage(msgTag, ctrlTag, dataSize, data);
}

// --- Rings --------------------------------------------------------------------

void IPlugAPIBase::QueueMidiForProcessor(const IMidiEvent& event)
{
  mMidiFromUI.Push(event);
}

void IPlugAPIBase::QueueSysExForProcessor(const ISysExEvent& event)
{
  // When the ring is full the message is dropped before a SysExBlock is built for it.
  if (mSysExFromUI.Count() >= mSysExFromUI.Capacity())
    return;
  mSysExFromUI.Push(SysExBlock(event));
}

const SysExBlock* IPlugAPIBase::DequeueSysExForProcessor() noexcept
{
  // The pointer refers to mSysExScratch, so the next call overwrites what it points to.
  return mSysExFromUI.Pop(mSysExScratch) ? &mSysExScratch : nullptr;
}

bool IPlugAPIBase::SendSysExToUI(const ISysExEvent& event) noexcept
{
  return mSysExToUI.Push(SysExBlock(event));
}

// --- Host ----------------------------------------------------------------------

void IPlugAPIBase::IdentifyHost(const char* hostName, int version)
{
  mHostName.Set(hostName ? hostName : "");
  mHost = LookUpHost(hostName);
  mHostVersion = version;
  OnHostDetected();
  OnHostSettled();
}

// --- Idle timer ------------------------------------------------------------------

void IPlugAPIBase::StartIdleTimer()
{
  // The new timer is created before the old one is stopped, and then takes its place. Its lambda
  // captures this, which is why the timer must be stopped before the object is destroyed.
  Timer* timer = Timer::NewRepeating([this](Timer& t) { OnTimerTick(t); }, kIdleTimerIntervalMs);
  StopIdleTimer();
  mIdleTimer = timer;
}

void IPlugAPIBase::StopIdleTimer()
{
  if (Timer* timer = mIdleTimer)
  {
    // Cancel first: once it returns no tick runs or is running.
    timer->Cancel();
    // The member is cleared before the timer is deleted, so IdleTimerRunning reports false from
    // then on.
    mIdleTimer = nullptr;
    delete timer;
  }
}

void IPlugAPIBase::OnTimerTick(Timer&)
{
  RunCatching("Idle tick failed", [this] { Tick(); });
}

void IPlugAPIBase::Tick()
{
  DrainPendingPageCalls();

  SendParamChangesToUI();

  IMidiEvent midi;
  while (mMidiToUI.Pop(midi))
    PushMidiEventToUI(midi);

  SysExBlock block;
  while (mSysExToUI.Pop(block))
    PushSysExToUI(block.AsEvent());

  OnEditorIdle();
}

void IPlugAPIBase::SendParamChangesToUI()
{
  // The marks are taken before the ring is emptied: every entry pushed
  // before a change the ring left out is then sent before that parameter's
  // current value, never after it. A mark made meanwhile waits for the
  // next tick.
  const bool missed = mAnyParamMissedByUI.exchange(false, std::memory_order_acq_rel);
  // When the flag reads false the words are left alone. A bit whose flag store has not yet landed
  // is taken on the tick that sees the flag.
  for (int w = 0; missed && w < mParamMissWords; ++w)
    mParamsMissedTaken[static_cast<size_t>(w)] =
        mParamsMissedByUI[static_cast<size_t>(w)].exchange(0, std::memory_order_acq_rel);

  ParamChangeEntry entry;
  while (mParamChangeToUI.Pop(entry))
    PushParamValueToUI(entry.paramIdx, entry.value, false);

  for (int w = 0; missed && w < mParamMissWords; ++w)
  {
    const uint64_t bits = mParamsMissedTaken[static_cast<size_t>(w)];
    // An empty word skips its 64-bit scan entirely.
    for (int b = 0; bits != 0 && b < 64; ++b)
      if ((bits >> b) & 1)
        if (const IParam* param = GetParam(w * 64 + b))
          PushParamValueToUI(w * 64 + b, param->Value(), false);
  }
}

} // namespace iplug
