/*
 * Declares the controller-side VST3 interfaces and the fixed-layout records they exchange, with
 * static_asserts pinning each record's size and offsets, so a change of field type or order fails
 * the build instead of misreading the other side's memory. Calls run both ways: parameters, units
 * and programs are read through IEditController and IUnitInfo, while edits are reported back
 * through the IComponentHandler interfaces given to setComponentHandler. IConnectionPoint carries
 * IMessage objects whose payload is an IAttributeList, and the ChannelContext keys name entries of
 * such a list.
 */
#pragma once
// The controller side of the VST3 layer (namespace Steinberg::Vst): the
// parameter and unit records, the edit controller and its companions, the
// host's component handlers and context menu, messages, the host
// application and the channel context.
#include "Vst3Processing.h"

namespace Steinberg
{
namespace Vst
{

struct ParameterInfo
{
  // Single bits OR'ed into the int32 flags field; bits 5 to 14 have no name here, so
  // kIsProgramChange is 32768 and kIsBypass is 65536.
  enum ParameterFlags : int32
  {
    kNoFlags = 0,
    kCanAutomate = 1 << 0, // Ardour 7.3 hides parameters without it
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
  };
  // title, shortTitle and units are each String128, 128 char16 values or 256 bytes, which is why
  // each one starts 256 bytes after the one before.
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount; // 0 continuous, 1 toggle, n: n + 1 values
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};
// The 8-byte ParamValue gives the struct its 8-byte alignment; 772 plus stepCount's 4 bytes
// already lands on an 8-byte boundary at 776, so no padding comes before it, and flags ending at
// 792 needs none after.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8, "ParameterInfo");
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
                  offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
                  offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo offsets");

// kRootUnitId names the unit at the top; kNoParentUnitId, -1, is the parentUnitId for a unit with
// no parent, and kNoProgramListId, also -1, is the programListId for a unit with no program list.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr int32 kAllProgramInvalid = -1;

struct UnitInfo
{
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
// UnitInfo has no 8-byte field, so after 4 + 4 bytes of ids and 256 bytes of name, programListId
// sits at 264 and the size is 268, not rounded up to 272.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo");

struct ProgramListInfo
{
  ProgramListID id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260, "ProgramListInfo");

enum KnobModes : int32
{
  kCircularMode = 0,
  kRelativCircularMode = 1,
  kLinearMode = 2
};

// Each flag is one bit, so several can be combined in the int32 that restartComponent takes:
// kParamValuesChanged | kLatencyChanged is 4 | 8 = 12.
enum RestartFlags : int32
{
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
  kKeyswitchChanged = 1 << 10,
  kParamIDMappingChanged = 1 << 11
};

constexpr CString kEditor = "editor"; // createView's name

// 128 and 129 lie just past the MIDI controller numbers 0 to 127, so aftertouch and pitch bend can
// be asked for like controllers in getMidiControllerAssignment; kCountCtrlNumber takes the next
// value, 130.
enum ControllerNumbers : int16
{
  kAfterTouch = 128,
  kPitchBend = 129,
  kCountCtrlNumber
};

// --- Host side ---------------------------------------------------------------------------
class IComponentHandler : public FUnknown
{
public:
  // beginEdit and endEdit bracket the performEdit calls for one parameter id, and each performEdit
  // carries a normalized value, not a plain one.
  virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;                         // 3
  virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue normalized) = 0; // 4
  virtual tresult PLUGIN_API endEdit(ParamID id) = 0;                           // 5
  virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;                 // 6
  VST3_DECLARE_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)

protected:
  ~IComponentHandler() = default;
};

class IComponentHandler2 : public FUnknown
{
public:
  // startGroupEdit and finishGroupEdit come as a pair around edits that belong together.
  virtual tresult PLUGIN_API setDirty(TBool state) = 0;          // 3
  virtual tresult PLUGIN_API requestOpenEditor(FIDString name) = 0; // 4
  virtual tresult PLUGIN_API startGroupEdit() = 0;               // 5
  virtual tresult PLUGIN_API finishGroupEdit() = 0;              // 6
  VST3_DECLARE_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)

protected:
  ~IComponentHandler2() = default;
};

struct IContextMenuItem
{
  enum Flags : int32
  {
    kIsSeparator = 1 << 0,
    kIsDisabled = 1 << 1,
    kIsChecked = 1 << 2,
    // The group flags each carry a second bit: 8 | 2 = 10 makes a group start disabled, and 16 | 1
    // = 17 makes a group end a separator, so a test for kIsDisabled or kIsSeparator alone also
    // matches them.
    kIsGroupStart = 1 << 3 | kIsDisabled,
    kIsGroupEnd = 1 << 4 | kIsSeparator
  };
  String128 name;
  // tag is the value an IContextMenuTarget's executeMenuItem receives for this item.
  int32 tag;
  int32 flags;
};
static_assert(sizeof(IContextMenuItem) == 264 && offsetof(IContextMenuItem, tag) == 256 &&
                  offsetof(IContextMenuItem, flags) == 260,
              "IContextMenuItem");

class IContextMenuTarget : public FUnknown
{
public:
  virtual tresult PLUGIN_API executeMenuItem(int32 tag) = 0; // 3
  VST3_DECLARE_IID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D)

protected:
  ~IContextMenuTarget() = default;
};

class IContextMenu : public FUnknown
{
public:
  using Item = IContextMenuItem;
  virtual int32 PLUGIN_API getItemCount() = 0;                                              // 3
  virtual tresult PLUGIN_API getItem(int32 index, Item& item, IContextMenuTarget** target) = 0; // 4
  virtual tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) = 0;     // 5
  virtual tresult PLUGIN_API removeItem(const Item& item, IContextMenuTarget* target) = 0;  // 6
  virtual tresult PLUGIN_API popup(UCoord x, UCoord y) = 0;                                 // 7
  VST3_DECLARE_IID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D)

protected:
  ~IContextMenu() = default;
};

class IComponentHandler3 : public FUnknown
{
public:
  // paramID may be null; the caller owns one reference to the menu.
  virtual IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0; // 3
  VST3_DECLARE_IID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB)

protected:
  ~IComponentHandler3() = default;
};

class IUnitHandler : public FUnknown
{
public:
  virtual tresult PLUGIN_API notifyUnitSelection(UnitID unitId) = 0;                               // 3
  virtual tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0; // 4
  VST3_DECLARE_IID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56)

protected:
  ~IUnitHandler() = default;
};

class IAttributeList : public FUnknown
{
public:
  using AttrID = const char*;
  // Each value is stored under a C-string key; getString's size is in bytes, not characters, so a
  // String128 buffer is passed as 256.
  virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;                                  // 3
  virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;                                 // 4
  virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;                               // 5
  virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;                              // 6
  virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;                       // 7
  virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;          // 8
  virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;      // 9
  virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;    // 10
  VST3_DECLARE_IID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)

protected:
  ~IAttributeList() = default;
};

class IMessage : public FUnknown
{
public:
  virtual FIDString PLUGIN_API getMessageID() = 0;         // 3
  virtual void PLUGIN_API setMessageID(FIDString id) = 0;  // 4
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;  // 5: not add-ref'ed
  VST3_DECLARE_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)

protected:
  ~IMessage() = default;
};

class IConnectionPoint : public FUnknown
{
public:
  virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;    // 3
  virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0; // 4
  virtual tresult PLUGIN_API notify(IMessage* message) = 0;          // 5
  VST3_DECLARE_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)

protected:
  ~IConnectionPoint() = default;
};

class IHostApplication : public FUnknown
{
public:
  virtual tresult PLUGIN_API getName(String128 name) = 0;                          // 3
  // Unlike IPluginFactory::createInstance, which takes FIDString ids, this one takes TUIDs.
  virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;   // 4
  VST3_DECLARE_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)

protected:
  ~IHostApplication() = default;
};

// --- Plug-in side --------------------------------------------------------------------------
class IEditController : public IPluginBase
{
public:
  // Slots begin at 5 because IPluginBase's initialize and terminate take 3 and 4.
  virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;                                      // 5
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;                                               // 6
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;                                               // 7
  virtual int32 PLUGIN_API getParameterCount() = 0;                                                       // 8
  virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;                 // 9
  // getParamStringByValue and getParamValueByString convert between a normalized value and its
  // display text; normalizedParamToPlain and plainParamToNormalized convert between normalized and
  // plain values.
  virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0; // 10
  virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;   // 11
  virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;       // 12
  virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;            // 13
  virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;                                       // 14
  virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;                        // 15
  virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;                         // 16
  virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;                                           // 17
  VST3_DECLARE_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)

protected:
  ~IEditController() = default;
};

// Starts again at slot 3 because it derives from FUnknown, not from IEditController, so it is a
// separate interface with a vtable of its own.
class IEditController2 : public FUnknown
{
public:
  virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;  // 3
  virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;   // 4
  virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0; // 5
  VST3_DECLARE_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)

protected:
  ~IEditController2() = default;
};

class IEditControllerHostEditing : public FUnknown
{
public:
  virtual tresult PLUGIN_API beginEditFromHost(ParamID paramID) = 0; // 3
  virtual tresult PLUGIN_API endEditFromHost(ParamID paramID) = 0;   // 4
  VST3_DECLARE_IID(0xC1271208, 0x70594098, 0xB9DD34B3, 0x6BB0195E)

protected:
  ~IEditControllerHostEditing() = default;
};

class IUnitInfo : public FUnknown
{
public:
  virtual int32 PLUGIN_API getUnitCount() = 0;                                                            // 3
  virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;                            // 4
  virtual int32 PLUGIN_API getProgramListCount() = 0;                                                     // 5
  virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;              // 6
  virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0; // 7
  virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) = 0;                                // 8
  virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;          // 9
  virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;                                     // 10
  virtual UnitID PLUGIN_API getSelectedUnit() = 0;                                                        // 11
  virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;                                               // 12
  virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;                                            // 13
  // listOrUnitId is a single int32 that holds either a program list id or a unit id.
  virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0; // 14
  VST3_DECLARE_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)

protected:
  ~IUnitInfo() = default;
};

class IMidiMapping : public FUnknown
{
public:
  // midiControllerNumber may be one of the ControllerNumbers above 127 as well as a plain
  // controller, and the mapped parameter comes back through id.
  virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                         ParamID& id) = 0; // 3
  VST3_DECLARE_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)

protected:
  ~IMidiMapping() = default;
};

namespace ChannelContext
{
// Keys of the channel-context attribute list.
constexpr IAttributeList::AttrID kChannelUIDKey = "channel uid";
// Each length key goes with the string key before it and gives that string's length:
// kChannelUIDKey goes with kChannelUIDLengthKey, and kChannelNameKey with kChannelNameLengthKey.
constexpr IAttributeList::AttrID kChannelUIDLengthKey = "channel uid length";
constexpr IAttributeList::AttrID kChannelNameKey = "channel name";
constexpr IAttributeList::AttrID kChannelNameLengthKey = "channel name length";
constexpr IAttributeList::AttrID kChannelColorKey = "channel color";
constexpr IAttributeList::AttrID kChannelIndexKey = "channel index";
constexpr IAttributeList::AttrID kChannelIndexNamespaceOrderKey = "channel index namespace order";
constexpr IAttributeList::AttrID kChannelIndexNamespaceKey = "channel index namespace";
constexpr IAttributeList::AttrID kChannelIndexNamespaceLengthKey = "channel index namespace length";
constexpr IAttributeList::AttrID kChannelImageKey = "channel image";
constexpr IAttributeList::AttrID kChannelPluginLocationKey = "channel plugin location";

class IInfoListener : public FUnknown
{
public:
  // The list it receives is keyed by the ChannelContext names above.
  virtual tresult PLUGIN_API setChannelContextInfos(IAttributeList* list) = 0; // 3
  VST3_DECLARE_IID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0)

protected:
  ~IInfoListener() = default;
};
} // namespace ChannelContext

} // namespace Vst
} // namespace Steinberg
