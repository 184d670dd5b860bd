/*
 * Describes the effect to the AAX host: one descriptor with the plug-in's names, algorithm
 * components built from the channel I/O configurations, and the creation procedures for the
 * parameters object and the GUI. DescribeEffect is the host-facing wall that turns thrown errors
 * into result codes. DescribeEffectChecked walks the parsed configurations, and FillSetupInfo
 * turns each into an AAX_SIPlugAlgorithmSetup. DescribeAlgorithm registers that setup's context
 * fields, properties and render callback. Results are combined with |=, so one failure leaves the
 * final code non-success, and the effect is added only if every step succeeded.
 */
#include "IPlugAAX_Describe.h"

#include "AAX_Exception.h"
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "CallbackGuard.h"
#include "IPlugAAX.h"
#include "IPlugAAX_Assert.h"
#include "IPlugAAX_GUI.h"
#include "IPlugProcessor.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace iplug
{
namespace
{
constexpr const char* kDescribeSource = "IPlug/AAX/IPlugAAX_Describe";

// Properties passed by number (the identity and stem-format ones are named
// in AAX_Properties.h).
constexpr int32_t kPropertyHybridOutputStemFormat = 90;
constexpr int32_t kPropertyHybridInputStemFormat = 91;
constexpr int32_t kPropertySideChain = 116;
constexpr int32_t kProperty151 = 151;
constexpr int32_t kProperty56 = 56;
constexpr int32_t kProperty60 = 60;
constexpr int32_t kProperty300 = 300;
constexpr int32_t kPropertyTransport = 306;
constexpr int32_t kProperty304 = 304;

// Casts a raw property number to the enum type that AddProperty takes.
AAX_EProperty Property(int32_t id)
{
  return static_cast<AAX_EProperty>(id);
}

// Stem format codes by channel count 1 to 16 (0: none).
constexpr uint32_t kStemFormatByChannelCount[16] = {
    0x00000001, 0x00010002, 0x00020003, 0x000E0004, 0x00050005, 0x00060006, 0x000B0007, 0x000C0008,
    0x00120009, 0x000D000A, 0,          0x001A000C, 0,          0,          0,          0x00130010};

// The channel count of a configuration's first bus of a direction (the bus
// must exist; a configuration without one describes that side as none).
int FirstBusChannels(const IOConfigRecord& config, int direction)
{
  const BusRecord* bus = config.GetBus(direction, 0);
  return bus ? bus->mNChans : 0;
}

template <class Fn> void ForEachLine(const char* text, Fn&& fn)
{
  // Lines separated by '\n'; the walk stops at the first empty line.
  const char* line = text ? text : "";
  while (*line && *line != '\n')
  {
    const char* end = std::strchr(line, '\n');
    // A copy per line gives fn a terminated string: "A\nB" yields "A" then "B", while "A\n\nB"
    // stops after "A".
    const std::string name = end ? std::string(line, end) : std::string(line);
    fn(name.c_str());
    // A last line without a newline is passed and then ends the walk.
    if (!end)
      break;
    line = end + 1;
  }
}

AAX_Result DescribeEffectChecked(AAX_ICollection* collection, const AAXEffectInfo& info)
{
  // Without a descriptor the collection is left unchanged.
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor)
    return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;
  ForEachLine(info.pluginName,
              [&](const char* name)
              {
                // Each line becomes a name of the effect and also a package name.
                err |= descriptor->AddName(name);
                collection->AddPackageName(name);
              });
  err |= descriptor->AddCategory(AAX_ePlugInCategory_None);

  GrowPtrList<IOConfigRecord> configs;
  int maxIn = 0, maxOut = 0, maxInBuses = 0, maxOutBuses = 0;
  // The parsed list owns its records. ConfigsOwner frees them on every exit, including a result
  // error thrown out of DescribeAlgorithm.
  const int nConfigs =
      IPlugProcessor::ParseIOLayoutText(info.channelIOText, configs, maxIn, maxOut, maxInBuses, maxOutBuses);
  struct ConfigsOwner
  {
    GrowPtrList<IOConfigRecord>& list;
    ~ConfigsOwner() { list.Clear(true); }
  } owner{configs};

  // Any configuration with more than one input bus switches the whole effect into side-chain mode.
  const bool sideChain = maxInBuses > 1;
  int described = 0;
  for (int i = 0; i < nConfigs; ++i)
  {
    const IOConfigRecord& config = *configs.Get(i);
    // In side-chain mode only configurations with exactly one input bus are described, and each
    // one kept is marked as needing the side-chain input.
    if (sideChain && config.NBuses(kInput) != 1)
      continue;
    // Type ids by position (by the count described when some configuration
    // has a side chain); beyond the list's two configurations, 'none'.
    const int slot = sideChain ? described : i;
    // With configurations A (two input buses), B and C (one each), B gets slot 0 and C slot 1,
    // taking 'IEF1'/'IEA1' and 'IEF2'/'IEA2'. Without a side chain, slot is just i.
    const AAX_CTypeID nativeID = slot < 2 ? kAAXPlugTypeIds[slot] : AAX_SIPlugAlgorithmSetup::kNoTypeID;
    const AAX_CTypeID audioSuiteID =
        slot < 2 ? kAAXPlugTypeIds[slot + 2] : AAX_SIPlugAlgorithmSetup::kNoTypeID;
    AAX_SIPlugAlgorithmSetup setup;
    AAX_CIPlugParameters::FillSetupInfo(config, nativeID, audioSuiteID, setup, info);
    if (sideChain)
      setup.mNeedsSideChain = true;
    // Because err accumulates, once any call has failed, the report repeats for every later
    // configuration.
    err |= AAX_CIPlugParameters::DescribeAlgorithm(descriptor, setup);
    ++described;
    if (err != AAX_SUCCESS)
      ReportToHost(kDescribeSource, __LINE__, "err == AAX_SUCCESS");
  }

  // The parameters object and the GUI are created through these procedures; their results also
  // join err.
  err |= descriptor->AddProcPtr(reinterpret_cast<void*>(&IPlugAAX::NewEffectParameters),
                                AAX_eProcPtrID_Create_EffectParameters);
  err |= descriptor->AddProcPtr(reinterpret_cast<void*>(&AAX_CEffectGUI_IPLUG::NewEffectGUI),
                                AAX_eProcPtrID_Create_EffectGUI);
  // The effect is added only when every earlier call succeeded.
  if (err == AAX_SUCCESS)
    err = collection->AddEffect(info.effectID, descriptor);
  if (err != AAX_SUCCESS)
    ReportToHost(kDescribeSource, __LINE__, "err == AAX_SUCCESS");

  // Manufacturer name and package version are set even when adding the effect failed, and their
  // results are not checked.
  collection->SetManufacturerName(info.mfrName);
  collection->SetPackageVersion(info.packageVersion);
  return err;
}
} // namespace

const AAX_CTypeID kAAXPlugTypeIds[4] = {0x49454631 /* 'IEF1' */, 0x49454632 /* 'IEF2' */,
                                        0x49454131 /* 'IEA1' */, 0x49454132 /* 'IEA2' */};

int32_t StemFormatForChannelCount(int channels)
{
  // Counts outside 1 to 16, or with a 0 table entry, give no stem format: 11 channels give None.
  if (channels < 1 || channels > 16 || kStemFormatByChannelCount[channels - 1] == 0)
    return AAX_eStemFormat_None;
  return static_cast<int32_t>(kStemFormatByChannelCount[channels - 1]);
}

AAX_SIPlugAlgorithmSetup::AAX_SIPlugAlgorithmSetup()
{
  // Every aux stem format starts mono; FillSetupInfo overwrites only the ones it uses.
  for (int32_t& format : mAuxOutputStemFormats)
    format = AAX_eStemFormat_Mono;
}

AAX_Result DescribeEffect(AAX_ICollection* collection, const AAXEffectInfo& info)
{
  if (!collection)
    return AAX_ERROR_NULL_OBJECT;
  // The first failing call inside an algorithm's description ends the whole
  // description with its result; nothing thrown reaches the host.
  try
  {
    return DescribeEffectChecked(collection, info);
  }
  catch (const AAX::Exception::ResultError& error)
  {
    // An AAX result error hands its own code back to the host.
    return error.Result();
  }
  catch (const std::exception& e)
  {
    // Other exceptions are logged to stdout and answered with a null-object error.
    LogCaught(stdout, "AAX GetEffectDescriptions", e.what());
  }
  catch (...)
  {
    LogCaught(stdout, "AAX GetEffectDescriptions", "unknown error");
  }
  return AAX_ERROR_NULL_OBJECT;
}

// --- Setup and algorithm ------------------------------------------------------------------------------

void AAX_CIPlugParameters::FillSetupInfo(const IOConfigRecord& config, AAX_CTypeID nativeTypeID,
                                         AAX_CTypeID audioSuiteTypeID, AAX_SIPlugAlgorithmSetup& setup,
                                         const AAXEffectInfo& info)
{
  // Only the first bus of each direction sets the main stem formats; a configuration without an
  // input bus describes no input.
  setup.mInputStemFormat = StemFormatForChannelCount(FirstBusChannels(config, kInput));
  setup.mOutputStemFormat = StemFormatForChannelCount(FirstBusChannels(config, kOutput));

  const int outBuses = config.NBuses(kOutput);
  // Output buses past the first become aux output stems, capped at kMaxAuxOutputStems: 3 output
  // buses give 2 stems.
  setup.mNumAuxOutputStems = outBuses > 1 ? std::min(outBuses - 1, kMaxAuxOutputStems) : 0;
  for (int k = 1; k <= setup.mNumAuxOutputStems; ++k)
  {
    char* name = setup.mAuxOutputStemNameText[k - 1];
    // Stem k is named for bus k+1, so the first is "Output 2". The text lives in the setup itself,
    // and mAuxOutputStemNames points into it.
    std::snprintf(name, sizeof setup.mAuxOutputStemNameText[0], "Output %i", k + 1);
    setup.mAuxOutputStemNames[k - 1] = name;
    // Bus k exists for each k here, since k stays below outBuses.
    setup.mAuxOutputStemFormats[k - 1] = StemFormatForChannelCount(config.GetBus(kOutput, k)->mNChans);
  }

  setup.mManufacturerID = info.mfrID;
  setup.mProductID = info.productID;
  setup.mNativeTypeID = nativeTypeID;
  setup.mAudioSuiteTypeID = audioSuiteTypeID;

  setup.mProp60Value = true;
  // MIDI nodes start as not needed, though their names and masks are still filled.
  setup.mNeedsInputMIDI = false;
  setup.mInputMIDINodeName = info.midiNodeName;
  setup.mInputMIDIChannelMask = 1;
  setup.mNeedsOutputMIDI = false;
  setup.mOutputMIDINodeName = info.midiNodeName;
  setup.mOutputMIDIChannelMask = 0xFFFF;
  // A transport node is always requested; RenderAudioContext reads it for FillTransport.
  setup.mNeedsTransport = true;
  setup.mProp56Value = 0;
}

AAX_Result AAX_CIPlugParameters::DescribeAlgorithm(AAX_IEffectDescriptor* effectDescriptor,
                                                   const AAX_SIPlugAlgorithmSetup& setupInfo)
{
  using Context = AAX_SIPlugAlgorithmContext;
  // AAX_CheckedResult throws on a failing assignment, which DescribeEffect catches and returns as
  // the result.
  AAX_CheckedResult err;
  if (!effectDescriptor)
    err = AAX_ERROR_NULL_OBJECT;
  AAX_IComponentDescriptor* component = effectDescriptor->NewComponentDescriptor();
  if (!component)
    err = AAX_ERROR_NULL_OBJECT;

  // A field not registered as a node holds a 4-byte placeholder.
  auto nodeOrPlaceholder =
      [&](AAX_CFieldIndex field, bool needed, AAX_EMIDINodeType type, const char* name, uint32_t mask)
  {
    if (needed)
      err = component->AddMIDINode(field, type, name, mask);
    else
      err = component->AddPrivateData(field, 4, AAX_ePrivateDataOptions_DefaultOptions);
  };
  // Each MIDI-capable context field gets either a node or a placeholder, so every one of them is
  // registered.
  nodeOrPlaceholder(AAX_FIELD_INDEX(Context, mGlobalNode), setupInfo.mNeedsGlobalMIDI,
                    AAX_eMIDINodeType_Global, setupInfo.mGlobalMIDINodeName, setupInfo.mGlobalMIDIEventMask);
  nodeOrPlaceholder(AAX_FIELD_INDEX(Context, mInputNode), setupInfo.mNeedsInputMIDI,
                    AAX_eMIDINodeType_LocalInput, setupInfo.mInputMIDINodeName,
                    setupInfo.mInputMIDIChannelMask);
  nodeOrPlaceholder(AAX_FIELD_INDEX(Context, mOutputNode), setupInfo.mNeedsOutputMIDI,
                    AAX_eMIDINodeType_LocalOutput, setupInfo.mOutputMIDINodeName,
                    setupInfo.mOutputMIDIChannelMask);
  nodeOrPlaceholder(AAX_FIELD_INDEX(Context, mTransportNode), setupInfo.mNeedsTransport,
                    AAX_eMIDINodeType_Transport, "Transport", 0xFFFF);

  // A count above kMaxAdditionalMIDINodes is reported but not refused; the loop registers at most
  // that many nodes and fills the rest with placeholders.
  if (setupInfo.mNumAdditionalInputMIDINodes > kMaxAdditionalMIDINodes)
    ReportToHost(kDescribeSource, __LINE__,
                 "setupInfo.mNumAdditionalInputMIDINodes <= kMaxAdditionalMIDINodes");
  for (int i = 0; i < kMaxAdditionalMIDINodes; ++i)
    nodeOrPlaceholder(AAX_FIELD_INDEX(Context, mAdditionalInputNodes) + i,
                      i < setupInfo.mNumAdditionalInputMIDINodes, AAX_eMIDINodeType_LocalInput,
                      setupInfo.mInputMIDINodeName, setupInfo.mInputMIDIChannelMask);

  err = component->AddAudioIn(AAX_FIELD_INDEX(Context, mInputs));
  err = component->AddAudioOut(AAX_FIELD_INDEX(Context, mOutputs));
  err = component->AddAudioBufferLength(AAX_FIELD_INDEX(Context, mNumSamples));
  err = component->AddClock(AAX_FIELD_INDEX(Context, mClock));

  // Meters get their ids when there are any; otherwise the field is a placeholder.
  if (setupInfo.mNumMeters > 0)
    err = component->AddMeters(AAX_FIELD_INDEX(Context, mMeters), setupInfo.mMeterIDs,
                               static_cast<uint32_t>(setupInfo.mNumMeters));
  else
    err = component->AddPrivateData(AAX_FIELD_INDEX(Context, mMeters), 4,
                                    AAX_ePrivateDataOptions_DefaultOptions);

  // Only a side-chain setup registers mSideChainIndex, which render reads to find the side-chain
  // buffer.
  if (setupInfo.mNeedsSideChain)
    err = component->AddSideChainIn(AAX_FIELD_INDEX(Context, mSideChainIndex));

  if (setupInfo.mNumAuxOutputStems > kMaxAuxOutputStems)
    ReportToHost(kDescribeSource, __LINE__, "setupInfo.mNumAuxOutputStems <= kMaxAuxOutputStems");
  // An over-large count is reported, then capped.
  const int auxStems = std::min<int>(setupInfo.mNumAuxOutputStems, kMaxAuxOutputStems);
  for (int i = 0; i < auxStems; ++i)
    err =
        component->AddAuxOutputStem(0, setupInfo.mAuxOutputStemFormats[i], setupInfo.mAuxOutputStemNames[i]);

  err = component->AddPrivateData(AAX_FIELD_INDEX(Context, mPrivateData), sizeof(AAX_SIPlugPrivateData),
                                  AAX_ePrivateDataOptions_DefaultOptions);
  // mStateNumber is an unbuffered data-in port of 8 bytes.
  err = component->AddDataInPort(AAX_FIELD_INDEX(Context, mStateNumber), sizeof(int64_t),
                                 AAX_eDataInPortType_Unbuffered);

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  if (!properties)
    err = AAX_ERROR_NULL_OBJECT;
  if (setupInfo.mSetProp151)
    err = properties->AddProperty(Property(kProperty151), 1);
  // The hybrid formats are added only as a pair; one set without the other is reported and neither
  // is added.
  const bool hybridIn = setupInfo.mHybridInputStemFormat != AAX_eStemFormat_None;
  const bool hybridOut = setupInfo.mHybridOutputStemFormat != AAX_eStemFormat_None;
  if (hybridIn != hybridOut)
    ReportToHost(kDescribeSource, __LINE__,
                 "(AAX_eStemFormat_None != setupInfo.mHybridInputStemFormat) == "
                 "(AAX_eStemFormat_None != setupInfo.mHybridOutputStemFormat)");
  if (hybridIn && hybridOut)
  {
    err = properties->AddProperty(Property(kPropertyHybridInputStemFormat), setupInfo.mHybridInputStemFormat);
    err =
        properties->AddProperty(Property(kPropertyHybridOutputStemFormat), setupInfo.mHybridOutputStemFormat);
  }
  if (setupInfo.mNeedsSideChain)
    err = properties->AddProperty(Property(kPropertySideChain), 1);
  err = properties->AddProperty(Property(kProperty56), setupInfo.mProp56Value);
  err = properties->AddProperty(AAX_eProperty_InputStemFormat, setupInfo.mInputStemFormat);
  err = properties->AddProperty(AAX_eProperty_OutputStemFormat, setupInfo.mOutputStemFormat);
  err = properties->AddProperty(Property(kProperty60), setupInfo.mProp60Value ? 1 : 0);
  err = properties->AddProperty(Property(kProperty300), 1);
  if (setupInfo.mNeedsTransport)
    err = properties->AddProperty(Property(kPropertyTransport), 1);
  err = properties->AddProperty(AAX_eProperty_ManufacturerID,
                                static_cast<AAX_CPropertyValue>(setupInfo.mManufacturerID));
  err =
      properties->AddProperty(AAX_eProperty_ProductID, static_cast<AAX_CPropertyValue>(setupInfo.mProductID));
  err = properties->AddProperty(AAX_eProperty_PlugInID_Native,
                                static_cast<AAX_CPropertyValue>(setupInfo.mNativeTypeID));
  // kNoTypeID marks a slot past the second described configuration, which then gets no AudioSuite
  // id.
  if (setupInfo.mAudioSuiteTypeID != AAX_SIPlugAlgorithmSetup::kNoTypeID)
    err = properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite,
                                  static_cast<AAX_CPropertyValue>(setupInfo.mAudioSuiteTypeID));
  if (!setupInfo.mKeepProp304)
    err = properties->AddProperty(Property(kProperty304), 0);

  // Each component registers the same render callback with its own property map.
  err = component->AddProcessProc_Native(&AAX_CIPlugParameters::RenderCallback, properties, nullptr, nullptr,
                                         nullptr);
  err = effectDescriptor->AddComponent(component);
  return err;
}

} // namespace iplug

// The module's entry point for descriptions: describes the effect from ModuleAAXEffectInfo.
AAX_Result GetEffectDescriptions(AAX_ICollection* outCollection)
{
  return iplug::DescribeEffect(outCollection, iplug::ModuleAAXEffectInfo());
}
