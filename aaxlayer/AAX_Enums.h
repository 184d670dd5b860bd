#pragma once
// The enumerations of the AAX interface that the plug-in's AAX binding uses,
// with the values it relies on.
#include <cstdint>

// Stem formats: the upper 16 bits hold a layout number, the lower 16 bits
// the channel count. Only mono, stereo and "none" are named here; the
// description keeps its own table of codes by channel count.
enum AAX_EStemFormat : int32_t
{
  AAX_eStemFormat_Mono = 0x00000001,
  AAX_eStemFormat_Stereo = 0x00010002,
  AAX_eStemFormat_None = static_cast<int32_t>(0xFF9C0000u)
};

// The channel count of a stem format (its lower 16 bits).
#define AAX_STEM_FORMAT_CHANNEL_COUNT(aStemFormat)                                                           \
  (static_cast<uint16_t>(static_cast<uint32_t>(aStemFormat) & 0xFFFFu))

enum AAX_EMIDINodeType : int32_t
{
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3
};

enum AAX_EParameterType : int32_t
{
  AAX_eParameterType_Discrete = 0,
  AAX_eParameterType_Continuous = 1
};

// Where a parameter update comes from; the binding does not read it.
enum AAX_EUpdateSource : int32_t
{
  AAX_eUpdateSource_Unspecified = 0,
  AAX_eUpdateSource_Parameter = 1,
  AAX_eUpdateSource_Chunk = 2,
  AAX_eUpdateSource_Delay = 3
};

enum AAX_EPlugInCategory : uint32_t
{
  AAX_ePlugInCategory_None = 0
};

enum AAX_EProcPtrID : int32_t
{
  AAX_eProcPtrID_Create_EffectParameters = 0,
  AAX_eProcPtrID_Create_EffectGUI = 1
};

enum AAX_EPrivateDataOptions : uint32_t
{
  AAX_ePrivateDataOptions_DefaultOptions = 0
};

// Port type 1: the algorithm reads the latest packet posted to the port.
enum AAX_EDataInPortType : uint32_t
{
  AAX_eDataInPortType_Unbuffered = 1
};

// Notifications the binding reacts to (four-character codes).
enum AAX_ENotificationEvent : uint32_t
{
  AAX_eNotificationEvent_EnteringOfflineMode = 0x41586F66, // 'AXof'
  AAX_eNotificationEvent_ExitingOfflineMode = 0x41586F78,  // 'AXox'
  AAX_eNotificationEvent_TrackNameChanged = 0x4158746E     // 'AXtn': data is an AAX_IString
};

// Colour of a control highlight (SetControlHighlightInfo).
enum AAX_EHighlightColor : int32_t
{
  AAX_eHighlightColor_Red = 0,
  AAX_eHighlightColor_Blue = 1,
  AAX_eHighlightColor_Green = 2,
  AAX_eHighlightColor_Yellow = 3
};

// Options of an assertion report to the host.
enum AAX_EAssertFlags : int32_t
{
  AAX_eAssertFlags_Log = 1
};
