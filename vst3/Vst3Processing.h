/*
 * Declares the records and pure method lists that a host and a plug-in exchange across the module
 * boundary. Static_asserts fix each record's size, alignment and field offsets, so a layout change
 * fails the build instead of corrupting a host call. For each block a host fills ProcessData with
 * bus buffers, parameter-change queues, event lists and an optional ProcessContext, then calls
 * IAudioProcessor::process. Each interface derives from FUnknown and adds its methods in
 * declaration order; the trailing numbers give each method's vtable slot, and VST3_DECLARE_IID
 * gives each interface its 16-byte identifier.
 */
#pragma once
// The audio side of the VST3 layer (namespace Steinberg::Vst): its scalar
// types and constants, the records a host passes to process(), and the
// component, processor, parameter-change and event interfaces.
#include "Vst3Base.h"

namespace Steinberg
{
namespace Vst
{

// --- Types ---------------------------------------------------------------------------------
using TChar = char16;
using String128 = TChar[128]; // 127 units and a NUL
using CString = const char8*;
using ParamID = uint32; // plug-in ids lie in 0..0x7FFFFFFF
using ParamValue = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using KnobMode = int32;
using NoteExpressionTypeID = uint32;
// 128 UTF-16 units of 2 bytes each give 256 bytes, so a char16 wider than 2 bytes fails here.
static_assert(sizeof(String128) == 256, "String128");

// All 32 bits set, which lies above the plug-in range 0..0x7FFFFFFF, so it never equals a
// plug-in's own parameter id.
constexpr ParamID kNoParamId = 0xFFFFFFFFu;

enum MediaTypes : int32
{
  kAudio = 0,
  kEvent = 1,
  kNumMediaTypes
};
enum BusDirections : int32
{
  kInput = 0,
  kOutput = 1
};
enum BusTypes : int32
{
  kMain = 0,
  kAux = 1
};
enum IoModes : int32
{
  kSimple = 0,
  kAdvanced = 1,
  kOfflineProcessing = 2
};
enum SymbolicSampleSizes : int32
{
  kSample32 = 0,
  kSample64 = 1
};
enum ProcessModes : int32
{
  kRealtime = 0,
  kPrefetch = 1,
  kOffline = 2
};
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

namespace SpeakerArr
{
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerC = 1 << 2;
constexpr Speaker kSpeakerLfe = 1 << 3;
constexpr Speaker kSpeakerLs = 1 << 4;
constexpr Speaker kSpeakerRs = 1 << 5;
// Bit 19 is far from the bits of the other speakers, so kMono holds exactly one channel.
constexpr Speaker kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// 0x3F is bits 0 to 5, that is L, R, C, Lfe, Ls and Rs together: six channels.
constexpr SpeakerArrangement k51 = 0x3F;
// Channels of an arrangement: its set bits.
inline int32 getChannelCount(SpeakerArrangement arr)
{
  int32 count = 0;
  // Each pass clears the lowest set bit (x & (x - 1)), so the loop runs once per channel. kStereo
  // 0b11 becomes 0b10 and then 0, giving 2; k51 gives 6; kEmpty gives 0 without entering the loop.
  for (; arr; arr &= arr - 1)
    ++count;
  return count;
}
} // namespace SpeakerArr

// --- Records -------------------------------------------------------------------------------
struct BusInfo
{
  enum BusFlags : uint32
  {
    kDefaultActive = 1 << 0,
    kIsControlVoltage = 1 << 1
  };
  // mediaType and direction sit at offsets 0 and 4; Bus::getInfo leaves both for its caller to
  // fill.
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};
// The first three fields take 4 bytes each and name takes 256 bytes from offset 12, so busType
// lands at 268 and flags at 272. With 4-byte alignment there is no padding, for a total of 276.
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4, "BusInfo");
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
                  offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272,
              "BusInfo offsets");

struct RoutingInfo
{
  MediaType mediaType;
  int32 busIndex;
  int32 channel; // -1: all
};
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, channel) == 8, "RoutingInfo");

struct ProcessSetup
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};
// The three int32 fields end at 12, so four padding bytes put the double sampleRate at 16 and make
// the record 24 bytes.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8, "ProcessSetup");
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16,
              "ProcessSetup offsets");

struct AudioBusBuffers
{
  int32 numChannels = 0;
  uint64 silenceFlags = 0; // bit n: channel n is all zeros
  union
  {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
  // Nulls the pointer slot that both union members share, so a default-constructed bus holds no
  // channel arrays.
  AudioBusBuffers() : channelBuffers64(nullptr) {}
};
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8, "AudioBusBuffers");
// After the int32 count, four padding bytes align silenceFlags to 8; the pointer union follows at
// 16, for 24 bytes in all.
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers offsets");

struct Chord
{
  uint8 keyNote;
  uint8 rootNote;
  // A signed 16-bit field whose low 12 bits are selected by kChordMask and whose top 4 bits are
  // selected by kReservedMask.
  int16 chordMask;
  enum Masks
  {
    kChordMask = 0x0FFF,
    kReservedMask = 0xF000
  };
};
static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2 && offsetof(Chord, chordMask) == 2, "Chord");

struct FrameRate
{
  enum FrameRateFlags
  {
    kPullDownRate = 1 << 0,
    kDropRate = 1 << 1
  };
  uint32 framesPerSecond;
  uint32 flags;
};
static_assert(sizeof(FrameRate) == 8 && alignof(FrameRate) == 4, "FrameRate");

struct ProcessContext
{
  // Each name is a single bit, so several combine with | in state.
  enum StatesAndFlags : uint32
  {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18
  };
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};
// The offsets come out as follows: state at 0 and four padding bytes, then nine 8-byte fields from
// 8 to 72, the two time-signature int32s at 80 and 84, Chord at 88, smpteOffsetSubframes at 92,
// FrameRate at 96, samplesToNextClock at 104, and four trailing padding bytes up to 112.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8, "ProcessContext");
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeSamples) == 16 &&
                  offsetof(ProcessContext, systemTime) == 24 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
                  offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
                  offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
                  offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
                  offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
                  offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
                  offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext offsets");

// --- Events --------------------------------------------------------------------------------
struct NoteOnEvent
{
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};
struct NoteOffEvent
{
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};
struct DataEvent
{
  enum DataTypes
  {
    kMidiSysEx = 0
  };
  uint32 size;
  uint32 type;
  const uint8* bytes;
};
struct PolyPressureEvent
{
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};
struct NoteExpressionValueEvent
{
  NoteExpressionTypeID typeId;
  int32 noteId;
  double value;
};
struct NoteExpressionTextEvent
{
  NoteExpressionTypeID typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};
struct ChordEvent
{
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct ScaleEvent
{
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct LegacyMIDICCOutEvent
{
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};
// These sizes keep every payload within the 24 bytes that the Event union allots;
// NoteExpressionTextEvent is the largest and sets that size.
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(DataEvent) == 16 &&
                  sizeof(PolyPressureEvent) == 12 && sizeof(NoteExpressionValueEvent) == 16 &&
                  sizeof(NoteExpressionTextEvent) == 24 && sizeof(ChordEvent) == 16 && sizeof(ScaleEvent) == 16 &&
                  sizeof(LegacyMIDICCOutEvent) == 4,
              "event payload sizes");
// The padding works out as follows: NoteExpressionTextEvent has 4 bytes after textLen so text sits
// at 16, ScaleEvent has 2 bytes after textLen at 4 so text sits at 8, and ChordEvent's four 16-bit
// fields end exactly at 8.
static_assert(offsetof(NoteOffEvent, tuning) == 12 && offsetof(DataEvent, bytes) == 8 &&
                  offsetof(NoteExpressionTextEvent, text) == 16 && offsetof(ChordEvent, text) == 8 &&
                  offsetof(ScaleEvent, textLen) == 4 && offsetof(ScaleEvent, text) == 8,
              "event payload offsets");

// The type field holds one of EventTypes, which has one enumerator for each union member below;
// only the member that matches type holds meaningful data.
struct Event
{
  enum EventFlags : uint16
  {
    kIsLive = 1 << 0,
    kUserReserved1 = 1 << 14,
    kUserReserved2 = 1 << 15
  };
  enum EventTypes : uint16
  {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // The uint16 maximum, kept apart from the consecutive range 0 to 7.
    kLegacyMIDICCOutEvent = 65535
  };
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  // All nine payloads share this union; it is sized by the largest, 24 bytes, and starts at offset
  // 24.
  union
  {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};
// busIndex, sampleOffset, ppqPosition, flags and type end at 20; four padding bytes align the
// union to 24, and 24 + 24 gives 48.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8, "Event");
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
                  offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24,
              "Event offsets");

// --- Interfaces --------------------------------------------------------------------------
class IParamValueQueue : public FUnknown
{
public:
  // Slots 0 to 2 are FUnknown's queryInterface, addRef and release, so this interface starts at 3;
  // inserting or reordering a method shifts every later slot.
  virtual ParamID PLUGIN_API getParameterId() = 0;                                               // 3
  virtual int32 PLUGIN_API getPointCount() = 0;                                                  // 4
  virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;  // 5
  // The position of the new point within the queue is written to index.
  virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;   // 6
  VST3_DECLARE_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)

protected:
  ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown
{
public:
  virtual int32 PLUGIN_API getParameterCount() = 0;                                         // 3
  virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;                   // 4: not add-ref'ed
  // The position of the new queue is written to index and can be passed to getParameterData later.
  virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0; // 5
  VST3_DECLARE_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)

protected:
  ~IParameterChanges() = default;
};

class IEventList : public FUnknown
{
public:
  virtual int32 PLUGIN_API getEventCount() = 0;               // 3
  // Fills the caller's Event rather than handing out a pointer into the list.
  virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0; // 4
  virtual tresult PLUGIN_API addEvent(Event& e) = 0;          // 5
  VST3_DECLARE_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)

protected:
  ~IEventList() = default;
};

// Every pointer defaults to null and every count to 0, so code that reads a ProcessData has to
// check inputs, outputs, both change lists, both event lists and processContext before using them.
struct ProcessData
{
  int32 processMode = 0;
  // Defaults to kSample32 from SymbolicSampleSizes, the same set of values that
  // ProcessSetup::symbolicSampleSize takes.
  int32 symbolicSampleSize = kSample32;
  int32 numSamples = 0;
  int32 numInputs = 0;
  int32 numOutputs = 0;
  AudioBusBuffers* inputs = nullptr;
  AudioBusBuffers* outputs = nullptr;
  IParameterChanges* inputParameterChanges = nullptr;
  IParameterChanges* outputParameterChanges = nullptr;
  IEventList* inputEvents = nullptr;
  IEventList* outputEvents = nullptr;
  ProcessContext* processContext = nullptr;
};
// Five int32 fields fill bytes 0 to 19, four padding bytes align the seven pointers to 24, 32 and
// so on up to 72, giving 80 bytes.
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8, "ProcessData");
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
                  offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
                  offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
                  offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72,
              "ProcessData offsets");

class IComponent : public IPluginBase
{
public:
  // The base's methods take slots 3 and 4, so IComponent's own methods start at 5.
  virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;                               // 5
  virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;                                          // 6
  virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;                     // 7
  virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0; // 8
  virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;       // 9
  virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0; // 10
  virtual tresult PLUGIN_API setActive(TBool state) = 0;                                          // 11
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;                                       // 12
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;                                       // 13
  VST3_DECLARE_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)

protected:
  ~IComponent() = default;
};

class IAudioProcessor : public FUnknown
{
public:
  // Each array holds one SpeakerArrangement per bus, with numIns and numOuts as the array lengths.
  virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;    // 3
  virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0; // 4
  virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;                 // 5
  virtual uint32 PLUGIN_API getLatencySamples() = 0;                                             // 6
  virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;                           // 7
  virtual tresult PLUGIN_API setProcessing(TBool state) = 0;                                     // 8
  virtual tresult PLUGIN_API process(ProcessData& data) = 0;                                     // 9
  virtual uint32 PLUGIN_API getTailSamples() = 0;                                                // 10
  VST3_DECLARE_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)

protected:
  ~IAudioProcessor() = default;
};

class IProcessContextRequirements : public FUnknown
{
public:
  // Bits that a plug-in ORs into the value returned by getProcessContextRequirements; each is a
  // distinct bit from 0 to 10.
  enum Flags : uint32
  {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10
  };
  virtual uint32 PLUGIN_API getProcessContextRequirements() = 0; // 3
  VST3_DECLARE_IID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)

protected:
  ~IProcessContextRequirements() = default;
};

} // namespace Vst
} // namespace Steinberg
