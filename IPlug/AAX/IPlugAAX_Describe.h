#pragma once
// The effect description the host reads when it registers the module: one
// effect named after the plug-in, one algorithm per I/O configuration of
// the channel-I/O text, the two creation procedures, the effect identifier,
// the manufacturer and the package version.
// [the host's registration thread, before any instance exists]
#include "AAX.h"

#include <cstdint>

class AAX_ICollection;

namespace iplug
{

constexpr int kMaxAdditionalMIDINodes = 15;
constexpr int kMaxAuxOutputStems = 32;

// Native and AudioSuite type ids by configuration: configuration i takes
// entry i (native) and entry i + 2 (AudioSuite); two configurations at most.
extern const AAX_CTypeID kAAXPlugTypeIds[4];

// The stem format for a channel count; AAX_eStemFormat_None for counts
// without one (0, negative, the wildcard -64, 11, 13 to 15, above 16).
int32_t StemFormatForChannelCount(int channels);

// What the description says about the plug-in: from its PlugConfig and
// the module's build settings.
struct AAXEffectInfo
{
  const char* pluginName = "";    // lines separated by '\n': one effect name each
  const char* channelIOText = ""; // "2-2"
  const char* effectID = "";      // "com.Razoda.aax.VirizuZividiz2"
  const char* mfrName = "";
  uint32_t packageVersion = 0; // major << 16 | minor << 8 | patch
  AAX_CTypeID mfrID = 0;
  AAX_CTypeID productID = 0;
  const char* midiNodeName = ""; // name of the MIDI input and output nodes
};

// Defined by the plug-in's AAX build: its description data.
const AAXEffectInfo& ModuleAAXEffectInfo();

// The setup of one algorithm, filled per configuration on the stack (never
// stored or copied: the auxiliary stem names point into it).
struct AAX_SIPlugAlgorithmSetup
{
  static constexpr AAX_CTypeID kNoTypeID = 0x6E6F6E65; // 'none'

  AAX_SIPlugAlgorithmSetup();
  AAX_SIPlugAlgorithmSetup(const AAX_SIPlugAlgorithmSetup&) = delete;
  AAX_SIPlugAlgorithmSetup& operator=(const AAX_SIPlugAlgorithmSetup&) = delete;

  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int32_t mNumAdditionalInputMIDINodes = 0;
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  const char* mTransportMIDINodeName = "Transport";
  int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  int32_t mNumAuxOutputStems = 0;
  const char* mAuxOutputStemNames[kMaxAuxOutputStems] = {};
  int32_t mAuxOutputStemFormats[kMaxAuxOutputStems];
  int32_t mHybridInputStemFormat = AAX_eStemFormat_None;
  int32_t mHybridOutputStemFormat = AAX_eStemFormat_None;
  int32_t mInputStemFormat = AAX_eStemFormat_Mono;
  int32_t mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mSetProp151 = false;
  bool mProp60Value = true;
  bool mNeedsSideChain = false;
  AAX_CTypeID mManufacturerID = kNoTypeID;
  AAX_CTypeID mProductID = kNoTypeID;
  AAX_CTypeID mNativeTypeID = kNoTypeID;
  AAX_CTypeID mAudioSuiteTypeID = kNoTypeID;
  bool mKeepProp304 = true;
  int32_t mProp56Value = 0;

  // Storage of the "Output %i" names of the auxiliary stems.
  char mAuxOutputStemNameText[kMaxAuxOutputStems][24] = {};
};

// GetEffectDescriptions on given data: the OR of the results gathered (0 on
// success); nothing thrown leaves it.
AAX_Result DescribeEffect(AAX_ICollection* collection, const AAXEffectInfo& info);

} // namespace iplug
