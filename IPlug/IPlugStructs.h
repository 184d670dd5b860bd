#pragma once
// Small records shared by the framework's layers: the configuration a
// plug-in hands to its binding, MIDI and SysEx events, key events, the
// transport, and the record types of the lock-free rings.
#include "GrowBuffer.h"

#include <cstdint>

namespace iplug
{

// Where a parameter change came from.
enum ParamChangeSource : int32_t
{
  kFromReset = 0,   // the VST3 binding's initialisation
  kFromHost = 1,    // host automation or a host parameter call
  kFromRecall = 2,  // state or preset recall
  kFromUI = 3,      // the page or the editor
  kFromDelegate = 4 // the editor delegate's own default of PushParamValueToUI
};

// The plug-in format an object is bound to.
enum PluginApiKind : int32_t
{
  kAPIVST2 = 0,
  kAPIVST3 = 1,
  kAPIAU = 2,
  kAPIAUv3 = 3,
  kAPIAAX = 4,
  kAPIAPP = 5,
  kAPIWAM = 6,
  kAPIWEB = 7,
  kAPICLAP = 8
};

// A four-character code as a 32-bit int, first character in the top byte:
// FourCC("zE8Z").
constexpr int32_t FourCC(const char (&code)[5])
{
  return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                              (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// The host as identified from its name: -1 not yet identified, 0 no match,
// 1..45 an entry of the host table (HostIdentification.h).
using HostKind = int32_t;
constexpr HostKind kHostUninit = -1;
constexpr HostKind kHostUnknown = 0;

// The record a plug-in constructor fills and hands to its binding. All texts
// are copied; the record need not outlive the constructor call.
struct PlugConfig
{
  int32_t nParams = 0;
  int32_t nPresets = 0;
  const char* channelIOStr = "";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int32_t vendorVersion = 0; // major << 16 | minor << 8 | patch
  int32_t uniqueID = 0;      // four-character code
  int32_t mfrID = 0;         // four-character code
  int32_t latency = 0;       // samples
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int32_t plugType = 0; // 0 effect, 1 instrument, 2 MIDI effect
  bool plugHasUI = false;
  int32_t plugWidth = 0;
  int32_t plugHeight = 0;
  int32_t plugMinWidth = 0;
  int32_t plugMaxWidth = 0;
  int32_t plugMinHeight = 0;
  int32_t plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = nullptr;
  const char* appGroupID = nullptr;
};

// The argument of every plug-in constructor; carries nothing in these builds.
struct InstanceInfo
{
};

// A MIDI message with its sample offset in the block.
struct IMidiEvent
{
  int32_t mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
};

// A reference to a SysEx message (the bytes are not owned).
struct ISysExEvent
{
  int32_t mOffset = 0;
  int32_t mSize = 0;
  const uint8_t* mData = nullptr;
};

// A self-contained copy of a SysEx message, the record of the SysEx rings.
// Messages longer than the block are cut to kMaxSize bytes.
struct SysExBlock
{
  static constexpr int kMaxSize = 512;
  int32_t mOffset = 0;
  int32_t mSize = 0;
  uint8_t mData[kMaxSize] = {};
};

// One entry of the parameter ring: an index with a plain (not normalized)
// value.
struct ParamChangeEntry
{
  int32_t paramIdx = -1;
  double value = 0.0;
};

// A key from the page or the host: Windows virtual-key code, the key's text
// (at most 4 bytes of UTF-8 and a NUL; longer texts are cut on a character
// boundary), and the modifiers.
struct IKeyEvent
{
  int32_t VK = 0;
  char utf8[5] = {};
  bool S = false;
  bool C = false;
  bool A = false;
};

// Tempo, positions, time signature and transport flags, filled by the
// binding before each block.
struct ITransportInfo
{
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  double mLastBar = -1.0;
  double mCycleStart = -1.0;
  double mCycleEnd = -1.0;
  int32_t mNumerator = 4;
  int32_t mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

// One preset of the plug-in base: an initialised flag, a name and the state.
struct PresetSlot
{
  static constexpr int kNameSize = 256;
  bool mInitialized = false;
  char mName[kNameSize] = "empty";
  StateChunk mChunk;
};

// Browser key code to Windows virtual-key code: navigation, editing, digit,
// letter and function keys map to themselves, keypad digits to the digit
// keys, anything else to 0.
int KeyCodeToVirtualKey(int keyCode);

// Builds a key event; a key text longer than 4 bytes is cut on a character
// boundary.
IKeyEvent MakeKeyEvent(int keyCode, const char* utf8, bool shift, bool control, bool alt);

} // namespace iplug
