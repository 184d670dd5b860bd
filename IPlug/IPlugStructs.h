#pragma once
// Small records shared by the framework's layers: the configuration a
// plug-in hands to its binding, MIDI and SysEx events, key events, the
// transport, and the record types of the lock-free rings.
#include "GrowBuffer.h"

#include <cstdint>
#include <cstring>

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

  SysExBlock() = default;
  // A copy of the event's offset and bytes, its size held to 0..kMaxSize
  // (null data gives that many zero bytes).
  explicit SysExBlock(const ISysExEvent& event)
      : mOffset(event.mOffset), mSize(event.mSize < 0          ? 0
                                      : event.mSize > kMaxSize ? kMaxSize
                                                               : event.mSize)
  {
    if (event.mData && mSize > 0)
      std::memcpy(mData, event.mData, static_cast<size_t>(mSize));
  }
  // An event reading this block's bytes (valid while the block lives).
  ISysExEvent AsEvent() const
  {
    ISysExEvent event;
    event.mOffset = mOffset;
    event.mSize = mSize;
    event.mData = mData;
    return event;
  }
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

// Directions of buses and channels.
enum ERoute : int32_t
{
  kInput = 0,
  kOutput = 1
};

// One bus of an I/O configuration. A channel count of kWildcardChannels
// stands for "*" (any number of channels).
struct BusRecord
{
  static constexpr int32_t kWildcardChannels = -64;
  int32_t mDirection = kInput;
  int32_t mNChans = 0;
};

// One I/O configuration parsed from the channel-I/O text: its input buses
// and its output buses, in order. Owns its bus records.
struct IOConfigRecord
{
  GrowPtrList<BusRecord> mBuses[2];

  IOConfigRecord() = default;
  ~IOConfigRecord()
  {
    mBuses[kInput].Clear(true);
    mBuses[kOutput].Clear(true);
  }
  IOConfigRecord(const IOConfigRecord&) = delete;
  IOConfigRecord& operator=(const IOConfigRecord&) = delete;

  int NBuses(int direction) const { return ValidDirection(direction) ? mBuses[direction].GetSize() : 0; }
  // Null outside the list.
  const BusRecord* GetBus(int direction, int busIdx) const
  {
    return ValidDirection(direction) ? mBuses[direction].Get(busIdx) : nullptr;
  }
  // The sum of the bus channel counts of that direction; a wildcard bus
  // counts kWildcardChannels.
  int TotalChannels(int direction) const
  {
    int total = 0;
    for (int i = 0; i < NBuses(direction); ++i)
      total += GetBus(direction, i)->mNChans;
    return total;
  }
  bool ContainsWildcard(int direction) const
  {
    for (int i = 0; i < NBuses(direction); ++i)
      if (GetBus(direction, i)->mNChans == BusRecord::kWildcardChannels)
        return true;
    return false;
  }
  static bool ValidDirection(int direction) { return direction == kInput || direction == kOutput; }
};

// One input or output channel of the processor.
//  - mConnected: the host serves this channel in the current block set-up;
//  - mData: the address of the channel's entry in the processor's pointer
//    array, where its current sample pointer lives (the arrays never move);
//  - mFloatDest: for outputs on the 32-bit path, the host buffer the results
//    are converted into;
//  - mScratch: block-length doubles used when the host gives no 64-bit
//    buffer (32-bit path, disconnected channels);
//  - mLabel: the channel's name (FormatChannelLabel).
struct ChannelRecord
{
  bool mConnected = false;
  double** mData = nullptr;
  float* mFloatDest = nullptr;
  // A 32-bit input's host buffer (null: silence) and its frame count, so a
  // block longer than the scratch can be converted piece by piece.
  const float* mFloatSrc = nullptr;
  int mFloatSrcFrames = 0;
  GrowBuffer mScratch{4096};
  GrowString mLabel{128};

  explicit ChannelRecord(double** slot) : mData(slot) {}
  ChannelRecord(const ChannelRecord&) = delete;
  ChannelRecord& operator=(const ChannelRecord&) = delete;

  // The scratch samples; null while the scratch is empty.
  double* ScratchSamples() const
  {
    return mScratch.GetSize() > 0 ? static_cast<double*>(mScratch.Get()) : nullptr;
  }
  int ScratchFrames() const { return mScratch.GetSize() / static_cast<int>(sizeof(double)); }
  bool SlotOnScratch() const { return *mData == ScratchSamples(); }
  // Every scratch sample becomes 0.
  void ClearScratch() noexcept
  {
    if (double* scratch = ScratchSamples())
      std::memset(scratch, 0, sizeof(double) * static_cast<size_t>(ScratchFrames()));
  }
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
