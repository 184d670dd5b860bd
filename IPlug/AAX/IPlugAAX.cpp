/*
 * Binds the plug-in object to an AAX host. EffectInit builds one AAX parameter per framework
 * parameter plus a master bypass, and identifiers map back to framework indices. The plug-in's
 * state is served as one chunk, and each render callback becomes one framework block. Every host
 * entry point runs its body through HostCall or ChunkCall, so a thrown error is logged and
 * answered with an error code. The gesture, report and update paths only act once EffectInit has
 * filled mParamIDs and the parameter manager; Uninitialize empties both again. In render, incoming
 * MIDI is handled first, then buffers are bound, the transport is filled, the block is run or
 * bypassed, and queued MIDI out is posted last.
 */
#include "IPlugAAX.h"

#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "AAX_CStringDisplayDelegate.h"
#include "AAX_CUnitDisplayDelegateDecorator.h"
#include "AAX_IController.h"
#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "AAX_IViewContainer.h"
#include "AudioThreadMark.h"
#include "CallbackGuard.h"
#include "PluginInstanceFactory.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace iplug
{
namespace
{
// A parameter's bound or default as a whole number, as the AAX integer
// parameters take them: truncated toward zero, held to the int range (NaN
// gives 0), never an out-of-range conversion.
int32_t TruncToInt(double value)
{
  // NaN is the only value unequal to itself, so it is caught here before trunc and the casts see
  // it.
  if (!(value == value))
    return 0;
  const double truncated = std::trunc(value);
  // Comparing as doubles keeps the final cast in range: 3e9 returns INT32_MAX at the next check,
  // while -7.9 truncates to -7 and passes both.
  if (truncated <= static_cast<double>(INT32_MIN))
    return INT32_MIN;
  if (truncated >= static_cast<double>(INT32_MAX))
    return INT32_MAX;
  return static_cast<int32_t>(truncated);
}

// Runs the body of a host call: a thrown error is logged and answered with
// `failed`.
template <class Fn> AAX_Result HostCall(const char* context, AAX_Result failed, Fn&& fn) noexcept
{
  // Preset to failure, so a throw that RunCatching swallows still hands the caller the `failed`
  // code.
  AAX_Result result = failed;
  RunCatching(context, [&] { result = fn(); });
  return result;
}

// A chunk call on a record: another chunk id (-20007) or no record (-20004)
// end it at once; the rest runs as a host call.
template <class Fn>
AAX_Result ChunkCall(const char* context, AAX_CTypeID chunkID, AAX_CTypeID ownID, const void* record,
                     Fn&& fn) noexcept
{
  // The id is checked before the record, so a wrong id wins even when the record is also null.
  if (chunkID != ownID)
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!record)
    return AAX_ERROR_NULL_OBJECT;
  // A throw inside fn reports as an invalid chunk id, the same code as a mismatched id.
  return HostCall(context, AAX_ERROR_INVALID_CHUNK_ID, fn);
}
} // namespace

// --- Life ------------------------------------------------------------------------------------------

IPlugAAX::IPlugAAX(const InstanceInfo& /*info*/, const PlugConfig& config)
    : IPlugAPIBase(config, kAPIAAX), IPlugProcessor(config)
{
  // Every declared channel starts connected; RenderAudioContext narrows this each block from the
  // host's stem formats.
  MarkChannelsConnected(kInput, 0, NInChannels(), true);
  MarkChannelsConnected(kOutput, 0, NOutChannels(), true);
  // 512 frames until a render call brings a longer block, which then grows it.
  SetBlockLength(kDefaultBlockLength);
  CreateLatencyDelay();
  // Kept as the channel index where RenderAudioContext binds the side-chain buffer, just past the
  // main inputs.
  mMainInputChannels = MaxChannelsOnBus(kInput, 0);
  StartIdleTimer();
}

IPlugAAX::~IPlugAAX()
{
  // The idle timer stops before anything else is torn down.
  StopIdleTimer();
  mParamIDs.Clear(true);
}

AAX_IEffectParameters* AAX_CALLBACK IPlugAAX::NewEffectParameters()
{
  IPlugAPIBase* object = nullptr;
  // A throw from the factory is logged and leaves object null.
  RunCatching("AAX NewEffectParameters", [&] { object = MakePluginInstance(InstanceInfo{}); });
  // The factory may produce an object of another API type; only an IPlugAAX is handed to the host,
  // and any other object is deleted here.
  IPlugAAX* plug = dynamic_cast<IPlugAAX*>(object);
  if (!plug)
  {
    delete object;
    return nullptr;
  }
  return plug;
}

// --- Parameters ----------------------------------------------------------------------------------------

AAX_Result IPlugAAX::EffectInit()
{
  // A throw reports as a null object. Otherwise the result is AAX_SUCCESS, unless an identifier
  // string cannot be stored.
  return HostCall("AAX EffectInit", AAX_ERROR_NULL_OBJECT,
                  [&]() -> AAX_Result
                  {
                    // A host not yet identified is taken as Pro Tools with version 0.
                    if (GetHost() == kHostUninit)
                      IdentifyHost("ProTools", 0);
                    // A second initialisation keeps the parameters it made.
                    if (!mBypassParameter)
                    {
                      // GetMasterBypassParameter supplies the identifier the SDK uses for the
                      // bypass. The parameter is a two-step discrete bool, defaulting to false.
                      AAX_CString bypassID;
                      GetMasterBypassParameter(&bypassID);
                      auto* bypass =
                          new AAX_CParameter<bool>(bypassID.Get(), AAX_CString("Master Bypass"), false,
                                                   AAX_CBinaryTaperDelegate<bool>(),
                                                   AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
                      bypass->SetNumberOfSteps(2);
                      bypass->SetType(AAX_eParameterType_Discrete);
                      mBypassParameter = bypass;
                      // mBypassParameter keeps a pointer so that RenderAudioContext can read the
                      // bypass each block.
                      mParameterManager.AddParameter(bypass);

                      // Identifiers are 1-based decimal text: index 0 gets "1" and index 41 gets
                      // "42". ParamIndexFromIdentifier reverses this.
                      for (int i = 0; i < NParams(); ++i)
                      {
                        auto* id = new GrowString(kMaxParamIDLength + 1);
                        id->PrintF(kMaxParamIDLength, "%i", i + 1);
                        // If the list refuses the string, that string is deleted and
                        // initialisation stops with the error.
                        if (!mParamIDs.Add(id))
                        {
                          delete id;
                          return AAX_ERROR_NULL_OBJECT;
                        }
                        // Entries are added in index order, so position i in mParamIDs matches
                        // framework index i, which ParamIdentifier relies on.
                        AddAAXParameter(i, id->Get());
                      }
                    }

                    // Without a controller the rate stays 0 and goes through the same support
                    // check.
                    AAX_CSampleRate rate = 0.0f;
                    if (AAX_IController* controller = Controller())
                      controller->GetSampleRate(&rate);
                    // A rate the plug-in does not support is not taken: it
                    // keeps the one it had.
                    if (IsSupportedSampleRate(static_cast<double>(rate)))
                      SetSampleRate(static_cast<double>(rate));
                    // Runs on every initialisation, including one that builds no parameters
                    // because mBypassParameter is already set.
                    OnProcessingReset();
                    return AAX_SUCCESS;
                  });
}

AAX_Result IPlugAAX::Uninitialize()
{
  // Nulled first, so RenderAudioContext treats bypass as off and a later EffectInit builds the
  // parameters again, since it tests this pointer.
  mBypassParameter = nullptr;
  mParamIDs.Clear(true);
  return AAX_CIPlugParameters::Uninitialize();
}

namespace
{
// Creates an AAX parameter from the given taper and display, then sets its step count and type.
template <typename T>
AAX_IParameter* NewAAXParameter(const char* identifier, const AAX_CString& name, T defaultValue,
                                const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display,
                                bool automatable, uint32_t steps, AAX_EParameterType type)
{
  auto* parameter = new AAX_CParameter<T>(identifier, name, defaultValue, taper, display, automatable);
  parameter->SetNumberOfSteps(steps);
  parameter->SetType(type);
  return parameter;
}
} // namespace

// Chooses the AAX parameter form by framework type and registers it with the manager under
// identifier.
void IPlugAAX::AddAAXParameter(int index, const char* identifier)
{
  const IParam* param = GetParam(index);
  const AAX_CString name(param->GetParamName());
  const bool automatable = param->GetCanAutomate();
  const AAX_CString unit(param->GetUnitLabel());
  // Bool, enum and int parameters share this linear taper over the truncated bounds: a range of
  // 0.9 to 10.6 becomes 0 to 10.
  const AAX_CLinearTaperDelegate<int32_t> wholeTaper(TruncToInt(param->GetMin()),
                                                     TruncToInt(param->GetMax()));
  AAX_IParameter* created = nullptr;
  switch (param->Type())
  {
  case kTypeBool:
  case kTypeEnum:
  {
    // Each display text keyed by its whole value; of two texts on one key,
    // the first stays.
    std::map<int32_t, AAX_CString> texts;
    for (int t = 0; t < param->DisplayTextCount(); ++t)
    {
      double value = 0.0;
      const char* text = param->DisplayTextAt(t, &value);
      // emplace leaves an existing key alone, which is how the first text on a key wins; values
      // 2.0 and 2.7 both key to 2.
      texts.emplace(TruncToInt(value), AAX_CString(text));
    }
    // The step count is the number of display texts, not the span of the bounds: three texts give
    // three steps.
    created = NewAAXParameter<int32_t>(identifier, name, TruncToInt(param->GetDefault()), wholeTaper,
                                       AAX_CStringDisplayDelegate<int32_t>(texts), automatable,
                                       static_cast<uint32_t>(param->DisplayTextCount()),
                                       AAX_eParameterType_Discrete);
    break;
  }
  case kTypeInt:
    // Ints show as whole numbers followed by the unit label, with 128 steps, and are marked
    // continuous.
    created = NewAAXParameter<int32_t>(
        identifier, name, TruncToInt(param->GetDefault()), wholeTaper,
        AAX_CUnitDisplayDelegateDecorator<int32_t>(AAX_CNumberDisplayDelegate<int32_t, 0>(), unit),
        automatable, 128, AAX_eParameterType_Continuous);
    break;
  case kTypeDouble:
    // Doubles keep the unrounded default and the framework parameter's own shape through
    // AAX_CIPlugTaperDelegate, and show two decimals.
    created = NewAAXParameter<double>(
        identifier, name, param->GetDefault(), AAX_CIPlugTaperDelegate(*param),
        AAX_CUnitDisplayDelegateDecorator<double>(AAX_CNumberDisplayDelegate<double, 2>(), unit), automatable,
        128, AAX_eParameterType_Continuous);
    break;
  default:
    break; // no AAX parameter; the identifier keeps its place
  }
  // Reached for every type; for a type outside the four cases, created is still null here.
  mParameterManager.AddParameter(created);
}

int IPlugAAX::ParamIndexFromIdentifier(AAX_CParamID identifier) const
{
  if (!identifier)
    return -1;
  // A decimal number; a text that does not start with one reads as 0.
  const long number = std::strtol(identifier, nullptr, 10);
  // Non-numeric and out-of-range text both end here. With 10 parameters, "abc", "0" and "11" give
  // -1, while "3" gives index 2.
  if (number < 1 || number > NParams())
    return -1;
  return static_cast<int>(number - 1);
}

const char* IPlugAAX::ParamIdentifier(int index) const
{
  // A missing entry gives the empty text rather than null.
  const GrowString* id = mParamIDs.Get(index);
  return id ? id->Get() : "";
}

AAX_Result IPlugAAX::UpdateParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue,
                                                    AAX_EUpdateSource /*source*/)
{
  return HostCall("AAX UpdateParameterNormalizedValue", AAX_ERROR_NULL_OBJECT,
                  [&]() -> AAX_Result
                  {
                    // The manager stores the value for any identifier it knows, including the
                    // bypass, which has no framework index.
                    AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
                    if (!parameter)
                      return AAX_ERROR_INVALID_PARAMETER_ID;
                    parameter->UpdateNormalizedValue(normalizedValue);

                    // For the bypass or any non-numeric identifier, index is -1, so only the AAX
                    // side changes.
                    const int index = ParamIndexFromIdentifier(identifier);
                    // A value that is no number changes nothing.
                    if (index >= 0 && std::isfinite(normalizedValue))
                    {
                      // Shape, then constrained twice (SetNormalized and Set).
                      GetParam(index)->SetNormalized(normalizedValue);
                      // The UI is told through a queue rather than directly from this host thread.
                      EnqueueParamForUI(index, normalizedValue, true);
                      // kFromHost tells the plug-in that the change came from the host.
                      OnParamValueChangedFrom(index, kFromHost, -1);
                    }
                    // The dispatcher is marked even when the value was not a number, and its
                    // result becomes the call's result.
                    const AAX_Result result = mPacketDispatcher.SetDirty(identifier);
                    // Counted for every update to a known identifier, whether or not a framework
                    // parameter changed.
                    ++mNumPlugInChanges;
                    return result;
                  });
}

// --- Chunks ----------------------------------------------------------------------------------------------

bool IPlugAAX::WriteFreshState(StateChunk& chunk) const
{
  // The state writer is not const: it may refresh caches of the plug-in.
  return const_cast<IPlugAAX*>(this)->WriteState(chunk);
}

// Only index 0 exists; any other index zeroes the id and reports an invalid index.
AAX_Result IPlugAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const
{
  if (!chunkID)
    return AAX_ERROR_NULL_OBJECT;
  if (index != 0)
  {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = static_cast<AAX_CTypeID>(GetUniqueID());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const
{
  if (!size)
    return AAX_ERROR_NULL_OBJECT;
  *size = 0;
  // Every chunk call compares against the same id, the plug-in's unique id, which
  // GetChunkIDFromIndex also hands out.
  if (chunkID != static_cast<AAX_CTypeID>(GetUniqueID()))
    return AAX_ERROR_INVALID_CHUNK_ID;
  return HostCall("AAX GetChunkSize", AAX_ERROR_INVALID_CHUNK_ID,
                  [&]() -> AAX_Result
                  {
                    // The state is written from scratch on each call; size stays 0 if writing
                    // fails or throws.
                    StateChunk chunk;
                    if (!WriteFreshState(chunk))
                      return AAX_ERROR_INVALID_CHUNK_ID;
                    *size = static_cast<uint32_t>(chunk.GetSize());
                    return AAX_SUCCESS;
                  });
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
  // The id and null-record checks come before any state is written.
  return ChunkCall("AAX GetChunk", chunkID, static_cast<AAX_CTypeID>(GetUniqueID()), chunk,
                   [&]() -> AAX_Result
                   {
                     StateChunk state;
                     if (!WriteFreshState(state))
                       return AAX_ERROR_INVALID_CHUNK_ID;
                     // The host sized the record from GetChunkSize; the state
                     // may have grown since (a page message, a headphone
                     // saved). What does not fit is not written.
                     if (chunk->fSize < 0 || state.GetSize() > chunk->fSize)
                       return AAX_ERROR_INVALID_CHUNK_ID;
                     // fSize becomes the bytes written, which may be fewer than the host
                     // allocated: a 900-byte record receiving 640 bytes reports 640.
                     chunk->fSize = state.GetSize();
                     // An empty state copies nothing, so fData is not read or written for size 0.
                     if (state.GetSize() > 0)
                       std::memcpy(chunk->fData, state.Get(), static_cast<size_t>(state.GetSize()));
                     return AAX_SUCCESS;
                   });
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
  return ChunkCall("AAX SetChunk", chunkID, static_cast<AAX_CTypeID>(GetUniqueID()), chunk,
                   [&]() -> AAX_Result
                   {
                     // A size no state comes near is refused before the
                     // bytes are copied; so is a chunk that does not carry
                     // the plug-in's state: nothing changes.
                     if (chunk->fSize > 4 + kMaxStateChunkBytes)
                       return AAX_ERROR_MALFORMED_CHUNK;
                     // A fresh chunk is filled, so a refused chunk leaves the plug-in's state as
                     // it was. A size of zero or less appends nothing, and ReadState then gets an
                     // empty chunk.
                     StateChunk state;
                     if (chunk->fSize > 0 && !state.Append(chunk->fData, chunk->fSize))
                       return AAX_ERROR_MALFORMED_CHUNK;
                     // ReadState starts at offset 0; a negative result means it refused the bytes.
                     if (ReadState(state, 0) < 0)
                       return AAX_ERROR_MALFORMED_CHUNK;
                     // Each loaded value is pushed back to the host through its identifier, so the
                     // AAX parameters match the restored state. Only parameters EffectInit
                     // registered can be reached this way.
                     for (int i = 0; i < NParams(); ++i)
                     {
                       const IParam* param = GetParam(i);
                       SetParameterNormalizedValue(ParamIdentifier(i), param->NormalizeValue(param->Value()));
                     }
                     // AfterStateLoaded runs only after the host has been given every value.
                     AfterStateLoaded();
                     ++mNumPlugInChanges;
                     return AAX_SUCCESS;
                   });
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const
{
  if (!chunk || !isEqual)
    return AAX_ERROR_NULL_OBJECT;
  // A chunk with another id is reported equal without any state being written.
  if (chunk->fChunkID != static_cast<AAX_CTypeID>(GetUniqueID()))
  {
    *isEqual = 1;
    return AAX_SUCCESS;
  }
  // The chunk against the bytes the state writer writes now: no part of it
  // is read as numbers, and nothing past its size is read.
  *isEqual = 0;
  // isEqual was preset to 0, so a throw inside leaves it unequal, alongside the error code.
  return HostCall("AAX CompareActiveChunk", AAX_ERROR_INVALID_CHUNK_ID,
                  [&]() -> AAX_Result
                  {
                    StateChunk state;
                    // Unequal unless the state writes and the sizes match; a 12-byte chunk against
                    // 13 bytes of state is unequal without any bytes compared. When both are empty
                    // they count as equal.
                    if (WriteFreshState(state) && chunk->fSize == state.GetSize())
                      *isEqual =
                          state.GetSize() == 0 ||
                          std::memcmp(chunk->fData, state.Get(), static_cast<size_t>(state.GetSize())) == 0;
                    return AAX_SUCCESS;
                  });
}

// --- Notifications ----------------------------------------------------------------------------------------

AAX_Result IPlugAAX::NotificationReceived(AAX_CTypeID notificationType, const void* notificationData,
                                          uint32_t notificationDataSize)
{
  return HostCall("AAX NotificationReceived", AAX_ERROR_NULL_OBJECT,
                  [&]() -> AAX_Result
                  {
                    switch (notificationType)
                    {
                    // Offline mode only switches the framework's flag; no buffer or rate changes
                    // here.
                    case AAX_eNotificationEvent_EnteringOfflineMode:
                      SetRenderingOffline(true);
                      break;
                    case AAX_eNotificationEvent_ExitingOfflineMode:
                      SetRenderingOffline(false);
                      break;
                    case AAX_eNotificationEvent_TrackNameChanged:
                      if (notificationData)
                      {
                        // The data is read as an AAX_IString. A null text stores the empty text,
                        // so HostTrackName always has a string to copy.
                        const char* name = static_cast<const AAX_IString*>(notificationData)->Get();
                        mTrackName.Set(name ? name : "");
                      }
                      break;
                    default:
                      break;
                    }
                    // Every notification, handled here or not, still goes to the base class.
                    return AAX_CIPlugParameters::NotificationReceived(notificationType, notificationData,
                                                                      notificationDataSize);
                  });
}

// --- Towards the host
// ------------------------------------------------------------------------------------------

void IPlugAAX::BeginParamGestureToHost(int index)
{
  // Indices are bounded by the identifier list, so before EffectInit or after Uninitialize these
  // calls do nothing.
  if (index >= 0 && index < mParamIDs.GetSize())
    TouchParameter(ParamIdentifier(index));
}

void IPlugAAX::EndParamGestureToHost(int index)
{
  if (index >= 0 && index < mParamIDs.GetSize())
    ReleaseParameter(ParamIdentifier(index));
}

void IPlugAAX::ReportParamToHost(int index, double normalized)
{
  // Same bound as the gesture calls; the normalized value goes to the host as given.
  if (index >= 0 && index < mParamIDs.GetSize())
    SetParameterNormalizedValue(ParamIdentifier(index), normalized);
}

bool IPlugAAX::RequestEditorResize(int w, int h)
{
  // Without a UI the request is granted and nothing is stored.
  if (!HasUI())
    return true;
  AAXNativeEditor* editor = GetAAXNativeEditor();
  // The host view is resized only when the size changes and a native editor with a view container
  // exists. The size is stored in every UI case.
  if (editor && (w != GetEditorWidth() || h != GetEditorHeight()) && editor->mViewContainer)
  {
    // AAX_Point takes the vertical coordinate first, so height goes before width.
    AAX_Point size(static_cast<float>(h), static_cast<float>(w));
    editor->mViewContainer->SetViewSize(size);
  }
  SetEditorSize(w, h);
  return true;
}

void IPlugAAX::HostTrackName(GrowString& out)
{
  out.Set(mTrackName.Get());
}

void IPlugAAX::SetLatencySamples(int samples)
{
  // The host hears the new latency before the processor updates its own latency and delay.
  if (AAX_IController* controller = Controller())
    controller->SetSignalLatency(samples);
  IPlugProcessor::SetLatencySamples(samples);
}

bool IPlugAAX::EmitMidiEvent(const IMidiEvent& event)
{
  // Only queued here; MidiOut posts or discards the queue at the end of the render call.
  mMidiOutputQueue.Insert(event);
  return true;
}

// --- Render
// ------------------------------------------------------------------------------------------------------

void IPlugAAX::RenderAudioContext(AAX_SIPlugAlgorithmContext* context,
                                  const ParamValuePair* const* /*syncedValues*/, int32_t /*numSyncedValues*/)
{
  // With no context, nothing is processed and queued MIDI out is left for a later call.
  if (!context)
    return;
  // The audio-thread mark covers the whole call.
  ScopedAudioThreadMark audioThread;

  bool bypass = false;
  // Read once per block; without a bypass parameter, bypass stays false.
  if (mBypassParameter)
    mBypassParameter->GetValueAsBool(&bypass);
  // The host's channel counts, from its stem formats (held to ours).
  int inCh = NInChannels();
  int outCh = NOutChannels();
  // Without a controller the counts stay at the plug-in's own.
  if (AAX_IController* controller = Controller())
  {
    AAX_EStemFormat inFormat = AAX_eStemFormat_None;
    AAX_EStemFormat outFormat = AAX_eStemFormat_None;
    controller->GetInputStemFormat(&inFormat);
    controller->GetOutputStemFormat(&outFormat);
    inCh = AAX_STEM_FORMAT_CHANNEL_COUNT(inFormat);
    outCh = AAX_STEM_FORMAT_CHANNEL_COUNT(outFormat);
  }
  // Held to the plug-in's counts: an 8-channel host format on a 2-output plug-in gives outCh 2.
  inCh = std::clamp(inCh, 0, NInChannels());
  outCh = std::clamp(outCh, 0, NOutChannels());

  // Incoming MIDI is handled before the block runs, and each event is also sent to the UI.
  if (DoesMidiIn() && context->mInputNode)
    if (const AAX_CMidiStream* stream = context->mInputNode->GetNodeBuffer())
      for (uint32_t i = 0; stream->mBuffer && i < stream->mBufferSize; ++i)
      {
        const AAX_CMidiPacket& packet = stream->mBuffer[i];
        IMidiEvent event;
        // Timestamps above INT32_MAX are held there before becoming the event's signed offset.
        event.mOffset = static_cast<int32_t>(std::min<uint32_t>(packet.mTimestamp, INT32_MAX));
        event.mStatus = packet.mData[0];
        event.mData1 = packet.mData[1];
        event.mData2 = packet.mData[2];
        HandleMidiEvent(event);
        SendMidiToUI(event);
      }

  // Null when the host gave no transport node; FillTransport then uses its defaults.
  mTransport = context->mTransportNode ? context->mTransportNode->GetTransport() : nullptr;

  // A missing sample count means a zero-length block: nothing is bound or run, but MIDI out still
  // happens.
  const int nFrames = context->mNumSamples ? *context->mNumSamples : 0;
  if (nFrames > 0)
  {
    // A longer block than any before: the scratch grows and the plug-in
    // resets; a shorter one changes nothing.
    if (nFrames > GetBlockLength())
    {
      // Grows the block length to the new frame count before the reset sees it.
      SetBlockLength(nFrames);
      OnProcessingReset();
    }

    // A plug-in type of 1 skips input marking and binding entirely.
    if (GetPlugType() != 1)
    {
      // The first inCh inputs are connected and the rest disconnected: inCh 1 of 2 leaves channel
      // 1 disconnected.
      MarkChannelsConnected(kInput, 0, inCh, true);
      MarkChannelsConnected(kInput, inCh, NInChannels() - inCh, false);
      const int sideChainIndex = context->mSideChainIndex ? *context->mSideChainIndex : 0;
      // The side chain is bound only with a second input bus, a positive side-chain index from the
      // host, input buffers present, and a spare channel at mMainInputChannels.
      if (MaxBusCount(kInput) >= 2 && sideChainIndex > 0 && context->mInputs && mMainInputChannels >= 0 &&
          mMainInputChannels < NInChannels())
      {
        // The host buffer at mInputs[sideChainIndex] goes into the single channel just past the
        // main inputs.
        MarkChannelsConnected(kInput, mMainInputChannels, 1, true);
        BindFloatChannelBuffers(kInput, 0, inCh, context->mInputs, nFrames);
        BindFloatChannelBuffers(kInput, mMainInputChannels, 1, context->mInputs + sideChainIndex, nFrames);
      }
      else if (context->mInputs)
        BindFloatChannelBuffers(kInput, 0, inCh, context->mInputs, nFrames);
    }

    // All outputs are bound, even beyond outCh. With at most one output bus, those beyond outCh
    // are then marked disconnected.
    MarkChannelsConnected(kOutput, 0, NOutChannels(), true);
    if (MaxBusCount(kOutput) <= 1)
      MarkChannelsConnected(kOutput, outCh, NOutChannels() - outCh, false);
    if (context->mOutputs)
      BindFloatChannelBuffers(kOutput, 0, NOutChannels(), context->mOutputs, nFrames);

    // Either the host's bypass parameter or the framework's own bypass passes audio through. In
    // that case the transport is not filled and MIDI queued for the processor stays queued.
    if (bypass || GetBypassed())
      BypassBlockToFloat(nFrames);
    else
    {
      FillTransport();
      IMidiEvent event;
      // MIDI queued for the processor is handed over just before the block.
      while (DequeueMidiForProcessor(event))
        HandleMidiEvent(event);
      RunBlockToFloat(nFrames);
    }
  }

  // Runs even for empty blocks, so emitted MIDI never outlasts a render call.
  MidiOut(*context);
}

void IPlugAAX::FillTransport() noexcept
{
  ITransportInfo info; // tempo 120, positions -1, 4/4, stopped, no loop
  if (AAX_ITransport* transport = mTransport)
  {
    transport->GetCurrentTempo(&info.mTempo);
    transport->IsTransportPlaying(&info.mTransportIsRunning);
    transport->GetCurrentMeter(&info.mNumerator, &info.mDenominator);
    int64_t ticks = 0;
    transport->GetCurrentTickPosition(&ticks);
    // Ticks become quarter notes at 960000 per quarter: 1920000 ticks give 2.0. A negative tick
    // position is held at 0.
    info.mPPQPos = std::max(0.0, static_cast<double>(ticks) / kTicksPerQuarterNote);
    int64_t samplePosition = 0;
    transport->GetCurrentNativeSampleLocation(&samplePosition);
    info.mSamplePos = static_cast<double>(samplePosition);
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    transport->GetCurrentLoopPosition(&info.mTransportLoopEnabled, &loopStart, &loopEnd);
    // Loop bounds use the same conversion but are not held at 0.
    info.mCycleStart = static_cast<double>(loopStart) / kTicksPerQuarterNote;
    info.mCycleEnd = static_cast<double>(loopEnd) / kTicksPerQuarterNote;
  }
  SetTransportInfo(info);
}

void IPlugAAX::MidiOut(AAX_SIPlugAlgorithmContext& context) noexcept
{
  // A node is used only when the plug-in declares MIDI out.
  AAX_IMIDINode* node = DoesMidiOut() ? context.mOutputNode : nullptr;
  if (!node)
  {
    // No MIDI output: what was emitted or queued for it goes, so nothing
    // waits for an output that never comes.
    mMidiOutputQueue.Clear();
    // Every pending SysEx block is dequeued and dropped.
    while (DequeueSysExForProcessor())
    {
    }
    return;
  }

  for (int i = 0; i < mMidiOutputQueue.Count(); ++i)
  {
    const IMidiEvent& event = mMidiOutputQueue.At(i);
    AAX_CMidiPacket packet{};
    // Negative offsets go out at 0. Each short message is posted as 3 bytes, marked immediate.
    packet.mTimestamp = static_cast<uint32_t>(std::max(event.mOffset, 0));
    packet.mLength = 3;
    packet.mData[0] = event.mStatus;
    packet.mData[1] = event.mData1;
    packet.mData[2] = event.mData2;
    packet.mIsImmediate = 1;
    node->PostMIDIPacket(&packet);
  }
  // Cleared after posting, so the next render starts with an empty queue.
  mMidiOutputQueue.Clear();

  while (const SysExBlock* block = DequeueSysExForProcessor())
    for (int pos = 0; pos < block->mSize; pos += kSysExPacketBytes)
    {
      AAX_CMidiPacket packet{};
      packet.mTimestamp = static_cast<uint32_t>(std::max(block->mOffset, 0));
      packet.mLength = static_cast<uint32_t>(std::min(kSysExPacketBytes, block->mSize - pos));
      std::memcpy(packet.mData, block->mData + pos, packet.mLength);
      packet.mIsImmediate = 1;
      node->PostMIDIPacket(&packet);
    }
}

} // namespace iplug
