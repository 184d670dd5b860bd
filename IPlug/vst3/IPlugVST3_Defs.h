#pragma once
// Identifiers the VST3 binding shares with hosts: parameter ids, the class
// id derived from the plug-in's codes, the editor message that hands the
// host's pointers to the editor, and the speaker arrangement of a bus.
#include "Vst3Controller.h"

#include <cstdint>

namespace iplug
{

// Parameter ids: 0 .. NParams() - 1 are the framework's parameters.
constexpr Steinberg::Vst::ParamID kBypassParamID = 0x10000;
constexpr Steinberg::Vst::ParamID kPresetParamID = 65537; // the preset list (no parameter)
constexpr Steinberg::Vst::ParamID kFirstMidiParamID = 65538;
constexpr int kMidiControllersPerChannel = 130; // 128 controllers, aftertouch, pitch bend
// The MIDI controller parameters exported with MIDI input: channel 1 only.
constexpr Steinberg::Vst::ParamID kLastMidiParamID = kFirstMidiParamID + kMidiControllersPerChannel - 1;
// The unit of the preset list.
constexpr Steinberg::Vst::ProgramListID kPresetListID = 65537;

// 'VST3': carries the host's component handler and the view (16 bytes).
constexpr int kEditorMessageVST3 = 0x56535433;

// The class id: the words 0xF2AEE70D, 0x00DE4F4E, then the maker code and
// the product code, each four-character code a 32-bit number whose highest
// byte is its first character; stored in the platform's identifier order.
constexpr uint32_t kClassIdWord1 = 0xF2AEE70D;
constexpr uint32_t kClassIdWord2 = 0x00DE4F4E;
constexpr Steinberg::InterfaceId MakeVST3ClassId(int32_t mfrID, int32_t uniqueID,
                                                 Steinberg::TuidOrder order = Steinberg::kPlatformTuidOrder)
{
  return Steinberg::MakeInterfaceId(kClassIdWord1, kClassIdWord2, static_cast<uint32_t>(mfrID),
                                    static_cast<uint32_t>(uniqueID), order);
}

// The VST3 speaker arrangement of a bus with nChans channels (0 outside 1..16).
Steinberg::Vst::SpeakerArrangement BusSpeakerArrangement(int nChans);

} // namespace iplug
