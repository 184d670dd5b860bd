/*
 * Carries synchronized parameter values from the host's parameter thread to the render thread and
 * back for freeing. UpdateParameterNormalizedValue marks registered parameters dirty.
 * GenerateCoefficients clones their values into a NumberedStateList, queues it in
 * mPendingStateLists and posts the list's number. RenderCallback takes the lists whose number the
 * context's packet has reached, passes their pairs to RenderAudioContext, then pushes pairs and
 * emptied lists onto the retired queues. TimerWakeup and the destructor delete those. The taper
 * delegate forwards range, constraint and conversion to the framework parameter.
 */
#include "IPlugAAX_Parameters.h"

#include "AAX_IController.h"
#include "AAX_IParameter.h"
#include "CallbackGuard.h"
#include "IParam.h"
#include "IPlugAAX_Assert.h"

#include <algorithm>
#include <cstring>

namespace iplug
{
namespace
{
constexpr const char* kParametersSource = "IPlug/AAX/IPlugAAX_Parameters";

// The packet numbers are signed 64-bit: a list numbered 65536 or more is
// also due when the current number has wrapped far below zero.
bool ListIsDue(int64_t listNumber, int64_t current)
{
  // For example, list 5 with current 7 is due, list 8 with current 7 is not, and list 70000 with
  // current -70000 is due.
  return listNumber <= current || (current < -65535 && listNumber >= 65536);
}
} // namespace

ParamValuePair::~ParamValuePair()
{
  delete mValue;
}

NumberedStateList::~NumberedStateList()
{
  // Only pairs still held are deleted; callers clear mPairs before retiring a list whose pairs
  // went elsewhere, so none is freed twice.
  for (ParamValuePair* pair : mPairs)
    delete pair;
}

// --- Taper ---------------------------------------------------------------------------------

double AAX_CIPlugTaperDelegate::GetMaximumValue() const
{
  return mParam->GetMax();
}

double AAX_CIPlugTaperDelegate::GetMinimumValue() const
{
  return mParam->GetMin();
}

double AAX_CIPlugTaperDelegate::ConstrainRealValue(double value) const
{
  return mParam->Constrain(value);
}

double AAX_CIPlugTaperDelegate::NormalizedToReal(double normalizedValue) const
{
  // The parameter's own conversion: a NaN from the host is the minimum, as
  // the integer and switch parameters' tapers read it.
  return mParam->FromNormalized(normalizedValue);
}

double AAX_CIPlugTaperDelegate::RealToNormalized(double realValue) const
{
  // Constraining first keeps out-of-range real values at the ends of the range. A negative result
  // reads as 0 and one above 1 as 1.
  const double normalized = mParam->ToNormalized(mParam->Constrain(realValue));
  // A shape that gives no number (a degenerate range) reads as 0.
  return normalized >= 0.0 ? std::min(normalized, 1.0) : 0.0;
}

// --- Construction --------------------------------------------------------------------------------

AAX_CIPlugParameters::AAX_CIPlugParameters() = default;

AAX_CIPlugParameters::~AAX_CIPlugParameters()
{
  // Retired items go first, then lists the render thread never took.
  DrainSyncedQueues();
  // Lists still pending never reached a render call.
  while (NumberedStateList* list = mPendingStateLists.Pop())
    delete list;
}

void AAX_CIPlugParameters::RegisterSyncedParameter(const AAX_IParameter& parameter)
{
  // The set counts an identifier once, so registering it again neither grows the count nor
  // triggers the size report.
  mSynchronizedParameters.insert(parameter.Identifier());
  if (!parameter.Automatable())
    ReportToHost(kParametersSource, __LINE__, "inParameter.Automatable()");
  if (mSynchronizedParameters.size() > static_cast<size_t>(kSynchronizedParameterQueueSize))
    ReportToHost(kParametersSource, __LINE__,
                 "kSynchronizedParameterQueueSize >= mSynchronizedParameters.size()");
}

// --- Host calls ---------------------------------------------------------------------------------------

AAX_Result AAX_CIPlugParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier,
                                                                double normalizedValue,
                                                                AAX_EUpdateSource source)
{
  // Stays an error when the lambda never gets to assign the SDK's result.
  AAX_Result result = AAX_ERROR_NULL_OBJECT;
  RunCatching("AAX UpdateParameterNormalizedValue",
              [&]
              {
                result = AAX_CEffectParameters::UpdateParameterNormalizedValue(identifier, normalizedValue,
                                                                               source);
                // A rejected update marks nothing.
                if (result != AAX_SUCCESS)
                  return;
                AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
                // Being a set, repeated updates before the next GenerateCoefficients mark the
                // parameter once; its value is cloned only then, so the latest value wins.
                if (parameter && mSynchronizedParameters.count(identifier) > 0)
                  mDirtySyncedParameters.insert(parameter);
              });
  return result;
}

AAX_Result AAX_CIPlugParameters::GenerateCoefficients()
{
  AAX_Result result = AAX_ERROR_NULL_OBJECT;
  RunCatching(
      "AAX GenerateCoefficients",
      [&]
      {
        result = AAX_CEffectParameters::GenerateCoefficients();
        if (result != AAX_SUCCESS)
          return;
        // Every successful call takes a number, even with nothing dirty: the first call posts 0,
        // the next 1, and so on.
        const int64_t number = mSyncPacketNumber++;
        if (!mDirtySyncedParameters.empty())
        {
          auto* list = new NumberedStateList(number);
          // The dirty set is emptied here, so updates arriving after this call land in the next
          // list.
          while (!mDirtySyncedParameters.empty())
          {
            AAX_IParameter* parameter = *mDirtySyncedParameters.begin();
            mDirtySyncedParameters.erase(mDirtySyncedParameters.begin());
            if (parameter)
              list->mPairs.push_back(new ParamValuePair(parameter->Identifier(), parameter->CloneValue()));
          }
          const AAX_IContainer::EStatus pushResult = mPendingStateLists.Push(list);
          // A list the queue refuses is reported and deleted with its cloned values, which then
          // never reach a render call.
          if (AAX_IContainer::eStatus_Success != pushResult)
          {
            ReportToHost(kParametersSource, __LINE__, "AAX_IContainer::eStatus_Success == pushResult");
            delete list;
          }
        }
        AAX_IController* controller = Controller();
        // The number is posted whether or not a list was queued, so the render side's packet
        // number follows every call.
        result = controller ? controller->PostPacket(kStateNumberFieldIndex, &number, kStateNumberPacketSize)
                            : AAX_ERROR_NULL_OBJECT;
      });
  return result;
}

AAX_Result AAX_CIPlugParameters::ResetFieldData(AAX_CFieldIndex fieldIndex, void* data,
                                                uint32_t dataSize) const
{
  if (fieldIndex != kPrivateDataFieldIndex)
    return AAX_CEffectParameters::ResetFieldData(fieldIndex, data, dataSize);
  if (dataSize != sizeof(AAX_SIPlugPrivateData))
    ReportToHost(kParametersSource, __LINE__, "iDataSize == sizeof(AAX_SIPlugPrivateData)");
  if (!data)
    return AAX_ERROR_NULL_OBJECT;
  // Zeroing first leaves a field too small for the pointer all zero, and RenderCallback skips a
  // context whose instance is null.
  std::memset(data, 0, dataSize);
  // The instance pointer goes only into a field that can hold it.
  if (dataSize >= sizeof(AAX_SIPlugPrivateData))
  {
    AAX_SIPlugPrivateData privateData{const_cast<AAX_CIPlugParameters*>(this)};
    std::memcpy(data, &privateData, sizeof privateData);
  }
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::TimerWakeup()
{
  AAX_Result result = AAX_ERROR_NULL_OBJECT;
  RunCatching("AAX TimerWakeup",
              [&]
              {
                // Freeing happens here rather than on the render thread, before the SDK's own
                // timer work.
                DrainSyncedQueues();
                result = AAX_CEffectParameters::TimerWakeup();
              });
  return result;
}

void AAX_CIPlugParameters::DrainSyncedQueues()
{
  while (NumberedStateList* list = mRetiredStateLists.Pop())
    delete list;
  while (const ParamValuePair* pair = mRetiredValuePairs.Pop())
    delete pair;
}

// --- Render ------------------------------------------------------------------------------------------

void AAX_CIPlugParameters::RenderAudioContext(AAX_SIPlugAlgorithmContext* /*context*/,
                                              const ParamValuePair* const* /*syncedValues*/,
                                              int32_t /*numSyncedValues*/)
{
}

void AAX_CALLBACK AAX_CIPlugParameters::RenderCallback(AAX_SIPlugAlgorithmContext* const inContextPtrsBegin[],
                                                       const void* inContextPtrsEnd)
{
  if (!inContextPtrsBegin)
    return;
  // The host passes an array of context pointers bounded by an end pointer; each context may
  // belong to a different instance.
  for (AAX_SIPlugAlgorithmContext* const* walk = inContextPtrsBegin; walk < inContextPtrsEnd; ++walk)
  {
    AAX_SIPlugAlgorithmContext* context = *walk;
    if (!context || !context->mPrivateData || !context->mPrivateData->mInstance)
      continue;
    AAX_CIPlugParameters& instance = *context->mPrivateData->mInstance;

    SyncedValueList synced;
    // Without a packet number, current is 0, so only lists numbered 0 or below are due.
    PopSyncedValues(instance, synced, context->mStateNumber ? *context->mStateNumber : 0);
    RunCatching("AAX render", [&] { instance.RenderAudioContext(context, synced.mPairs, synced.mSize); });

    // Every pair handed to RenderAudioContext is retired afterwards and deleted at the next
    // DrainSyncedQueues.
    for (int32_t i = 0; i < synced.mSize; ++i)
    {
      const ParamValuePair* pair = synced.mPairs[i];
      const AAX_IContainer::EStatus pushResult =
          pair ? instance.mRetiredValuePairs.Push(pair) : AAX_IContainer::eStatus_Overflow;
      if (AAX_IContainer::eStatus_Success != pushResult)
        ReportToHost(kParametersSource, __LINE__, "AAX_IContainer::eStatus_Success == pushResult");
    }
  }
}

void AAX_CIPlugParameters::PopSyncedValues(AAX_CIPlugParameters& instance, SyncedValueList& out,
                                           int64_t current)
{
  out.Clear();

  // The due lists are gathered first in a local queue and their pairs copied out afterwards.
  AAX_CAtomicQueue<NumberedStateList, 256> due;
  // Lists enter the queue in the order of their numbers, so the first list not yet due ends the
  // scan.
  for (NumberedStateList* numberedStateList = instance.mPendingStateLists.Peek();
       numberedStateList && ListIsDue(numberedStateList->mNumber, current);
       numberedStateList = instance.mPendingStateLists.Peek())
  {
    NumberedStateList* poppedPair = instance.mPendingStateLists.Pop();
    if (poppedPair != numberedStateList)
      ReportToHost(kParametersSource, __LINE__, "poppedPair == numberedStateList");
    // An empty pop ends the scan rather than passing null on.
    if (!poppedPair)
      break;
    const AAX_IContainer::EStatus pushResult = due.Push(poppedPair);
    if (AAX_IContainer::eStatus_Success != pushResult)
    {
      ReportToHost(kParametersSource, __LINE__, "AAX_IContainer::eStatus_Success == pushResult");
      // Not lost: retired, to be freed on the host's timer thread.
      poppedPair->mPairs.clear();
      instance.mRetiredStateLists.Push(poppedPair);
    }
  }

  while (NumberedStateList* list = due.Pop())
  {
    const std::vector<ParamValuePair*>& inOther = list->mPairs;
    // Reported when the pairs would pass the cap of 128; the loop below still takes as many as
    // fit.
    if (int64_t(SyncedValueList::sCap) < out.mSize + static_cast<int64_t>(inOther.size()))
      ReportToHost(kParametersSource, __LINE__, "sCap >= mSize + (int64_t)inOther.size()");
    for (ParamValuePair* pair : inOther)
    {
      if (out.mSize < SyncedValueList::sCap)
        out.mPairs[out.mSize++] = pair;
      else
      {
        ReportToHost(kParametersSource, __LINE__, "sCap > mSize");
        // Left out of this call, but still freed off the render thread.
        if (instance.mRetiredValuePairs.Push(pair) != AAX_IContainer::eStatus_Success)
          ReportToHost(kParametersSource, __LINE__, "AAX_IContainer::eStatus_Success == pushResult");
      }
    }
    // The pairs now belong to out or the retired queue, so the list is emptied before it is
    // retired, keeping its destructor from deleting them.
    list->mPairs.clear();
    if (instance.mRetiredStateLists.Push(list) != AAX_IContainer::eStatus_Success)
      ReportToHost(kParametersSource, __LINE__, "AAX_IContainer::eStatus_Success == pushResult");
  }
}

} // namespace iplug
