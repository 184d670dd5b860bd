#pragma once
// The layer between the SDK's AAX_CEffectParameters and the AAX binding
// IPlugAAX:
//  - the algorithm context the host fills for every render call, and the
//    render callback that finds the instance in it (private-data field 23);
//  - synchronized parameters: values of registered parameters changed
//    before GenerateCoefficients are gathered into a numbered list, the
//    number is posted to packet field 25, and the render call that sees the
//    number takes the list's values. Lists and pairs travel between the
//    threads through three lock-free queues; what the render thread is done
//    with is freed at the next TimerWakeup;
//  - AAX_CIPlugTaperDelegate: the host's conversions of a double parameter
//    through the framework parameter's own shape.
//
// Threads: GenerateCoefficients and UpdateParameterNormalizedValue come on
// the host's parameter thread, RenderCallback on the render thread,
// TimerWakeup on a host thread that is neither.
#include "AAX_CAtomicQueue.h"
#include "AAX_CEffectParameters.h"
#include "AAX_ITaperDelegate.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class AAX_IEffectDescriptor;
class AAX_IMIDINode;
class AAX_IParameterValue;

namespace iplug
{

class AAX_CIPlugParameters;
class IParam;
struct AAX_SIPlugAlgorithmSetup;
struct AAXEffectInfo;
struct IOConfigRecord;

// Field 23 of the algorithm context: the instance.
struct AAX_SIPlugPrivateData
{
  AAX_CIPlugParameters* mInstance;
};

// The algorithm context: one pointer-sized entry per field, the field index
// being the position.
struct AAX_SIPlugAlgorithmContext
{
  static constexpr int kMaxAdditionalMIDINodes = 15;

  float** mInputs;               // 0: one float buffer per input channel
  float** mOutputs;              // 1: one float buffer per output channel
  int32_t* mNumSamples;          // 2: frames of this call
  AAX_CTimestamp* mClock;        // 3: registered, not read
  AAX_IMIDINode* mInputNode;     // 4: MIDI input node, or a 4-byte placeholder
  AAX_IMIDINode* mOutputNode;    // 5: MIDI output node, or a 4-byte placeholder
  AAX_IMIDINode* mGlobalNode;    // 6: global MIDI node, or a 4-byte placeholder
  AAX_IMIDINode* mTransportNode; // 7: transport node, or a 4-byte placeholder
  AAX_IMIDINode* mAdditionalInputNodes[kMaxAdditionalMIDINodes]; // 8..22
  AAX_SIPlugPrivateData* mPrivateData;                           // 23
  float** mMeters;                                               // 24: meters, or a 4-byte placeholder
  int64_t* mStateNumber;    // 25: packet number last posted by GenerateCoefficients
  int32_t* mSideChainIndex; // 26: side-chain channel in mInputs (only with a side chain)
};

static_assert(AAX_FIELD_INDEX(AAX_SIPlugAlgorithmContext, mTransportNode) == 7, "transport node is field 7");
static_assert(AAX_FIELD_INDEX(AAX_SIPlugAlgorithmContext, mAdditionalInputNodes) == 8,
              "additional nodes from 8");
static_assert(AAX_FIELD_INDEX(AAX_SIPlugAlgorithmContext, mPrivateData) == 23, "private data is field 23");
static_assert(AAX_FIELD_INDEX(AAX_SIPlugAlgorithmContext, mStateNumber) == 25, "packet number is field 25");
static_assert(AAX_FIELD_INDEX(AAX_SIPlugAlgorithmContext, mSideChainIndex) == 26,
              "side-chain index is field 26");
static_assert(sizeof(AAX_SIPlugPrivateData) == sizeof(void*), "the private data is one pointer");

// A synchronized parameter's identifier (the parameter's own text, not
// owned) and its value cloned at GenerateCoefficients (owned).
struct ParamValuePair
{
  ParamValuePair(AAX_CParamID identifier, const AAX_IParameterValue* value)
      : mIdentifier(identifier), mValue(value)
  {
  }
  ~ParamValuePair();
  ParamValuePair(const ParamValuePair&) = delete;
  ParamValuePair& operator=(const ParamValuePair&) = delete;

  AAX_CParamID mIdentifier;
  const AAX_IParameterValue* mValue;
};

// The values one GenerateCoefficients gathered, under its packet number.
// Owns the pairs it still holds.
struct NumberedStateList
{
  explicit NumberedStateList(int64_t number) : mNumber(number) {}
  ~NumberedStateList();
  NumberedStateList(const NumberedStateList&) = delete;
  NumberedStateList& operator=(const NumberedStateList&) = delete;

  int64_t mNumber;
  std::vector<ParamValuePair*> mPairs;
};

// The values due for one render call; lives on the render thread's stack.
struct SyncedValueList
{
  static constexpr int32_t sCap = 128;
  const ParamValuePair* mPairs[sCap];
  int32_t mSize = 0;

  void Clear() noexcept
  {
    for (auto& pair : mPairs)
      pair = nullptr;
    mSize = 0;
  }
};

// The host's conversions of a double parameter through the framework
// parameter (not owned; it outlives the AAX parameters). "Constrain" is the
// framework's: a stepped parameter snaps to its step (ties away from zero),
// then the value is clamped to its range.
class AAX_CIPlugTaperDelegate : public AAX_ITaperDelegate<double>
{
public:
  explicit AAX_CIPlugTaperDelegate(const IParam& param) : mParam(&param) {}

  AAX_CIPlugTaperDelegate* Clone() const override { return new AAX_CIPlugTaperDelegate(*mParam); }
  double GetMaximumValue() const override;
  double GetMinimumValue() const override;
  double ConstrainRealValue(double value) const override;
  // Constrain(shape's ToValue(normalized)), the normalized value held to
  // 0..1 first and NaN taken as 0 (IParam::FromNormalized).
  double NormalizedToReal(double normalizedValue) const override;
  // shape's ToNormalized(Constrain(value)), clamped to 0..1.
  double RealToNormalized(double realValue) const override;

private:
  const IParam* mParam;
};

class AAX_CIPlugParameters : public AAX_CEffectParameters
{
public:
  static constexpr int kSynchronizedParameterQueueSize = 32;
  static constexpr AAX_CFieldIndex kPrivateDataFieldIndex = 23;
  static constexpr AAX_CFieldIndex kStateNumberFieldIndex = 25;
  static constexpr uint32_t kStateNumberPacketSize = 8;

  AAX_CIPlugParameters();
  ~AAX_CIPlugParameters() override;

  // Registers a parameter for synchronization (after EffectInit made it).
  // Reports a parameter that is not automatable and a set of more than
  // kSynchronizedParameterQueueSize; the identifier stays registered either
  // way. [set-up]
  void RegisterSyncedParameter(const AAX_IParameter& parameter);

  // The SDK's update, then a registered parameter is marked for the next
  // GenerateCoefficients. [the host's parameter thread]
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double normalizedValue,
                                            AAX_EUpdateSource source) override;
  // Numbers a list of the marked parameters' values (queued when not
  // empty) and posts the number to packet field 25. [the host's parameter
  // thread]
  AAX_Result GenerateCoefficients() override;
  // Field 23: the instance pointer (written only into a field of at least 8
  // bytes); other fields: the SDK's. [the host's thread]
  AAX_Result ResetFieldData(AAX_CFieldIndex fieldIndex, void* data, uint32_t dataSize) const override;
  // Frees what the render thread finished with, then the SDK's. [a host
  // thread that is not the render thread]
  AAX_Result TimerWakeup() override;

  // One render call of this instance with the synchronized values due.
  // Base: nothing. [render thread]
  virtual void RenderAudioContext(AAX_SIPlugAlgorithmContext* context,
                                  const ParamValuePair* const* syncedValues, int32_t numSyncedValues);

  // The native process procedure: for each context with an instance, the
  // values due, RenderAudioContext, and the used values handed back for
  // freeing. [render thread]
  static void AAX_CALLBACK RenderCallback(AAX_SIPlugAlgorithmContext* const inContextPtrsBegin[],
                                          const void* inContextPtrsEnd);
  // Empties out, then moves the pairs of every pending list whose number
  // `current` has reached into it (at most sCap); the emptied lists are
  // retired. [render thread]
  static void PopSyncedValues(AAX_CIPlugParameters& instance, SyncedValueList& out, int64_t current);
  // Frees every retired list and pair. [TimerWakeup's thread, destructor]
  void DrainSyncedQueues();

  // --- Description (IPlugAAX_Describe.cpp) [the host's registration thread] --
  // Fills the setup record of one I/O configuration: stem formats, the
  // auxiliary output stems, identity, MIDI nodes, transport.
  static void FillSetupInfo(const IOConfigRecord& config, AAX_CTypeID nativeTypeID,
                            AAX_CTypeID audioSuiteTypeID, AAX_SIPlugAlgorithmSetup& setup,
                            const AAXEffectInfo& info);
  // Describes one algorithm: its context fields, properties and the render
  // callback. The first failing SDK call raises AAX::Exception::ResultError.
  static AAX_Result DescribeAlgorithm(AAX_IEffectDescriptor* effectDescriptor,
                                      const AAX_SIPlugAlgorithmSetup& setup);

  // For tests and diagnostics.
  int64_t NextSyncPacketNumber() const { return mSyncPacketNumber; }
  size_t SynchronizedParameterCount() const { return mSynchronizedParameters.size(); }

private:
  std::set<std::string> mSynchronizedParameters;
  int64_t mSyncPacketNumber = 0;
  std::set<AAX_IParameter*> mDirtySyncedParameters;
  AAX_CAtomicQueue<NumberedStateList, 256> mPendingStateLists;
  AAX_CAtomicQueue<NumberedStateList, 256> mRetiredStateLists;
  AAX_CAtomicQueue<const ParamValuePair, 512> mRetiredValuePairs;
};

} // namespace iplug
