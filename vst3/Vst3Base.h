/*
 * Declares the VST3 interfaces a plug-in and its host call each other through, as pure abstract
 * classes whose layout is what matters: each virtual method's place in the vtable and each
 * record's byte offsets must match what the other side was built with. Every interface derives
 * from FUnknown, lists its methods in slot order and declares its IID through VST3_DECLARE_IID.
 * The view pair is a handshake: the host hands IPlugView a frame through setFrame, and the view
 * calls resizeView on that frame. The Linux interfaces let an editor register descriptors and
 * timers with the host's loop and be called back.
 */
#pragma once
// Core interfaces outside the audio layer: plug-in base, byte stream,
// factories and their records, the editor view and its frame, and the Linux
// run-loop interfaces. Slot numbers and record offsets are asserted or noted
// beside each declaration.
#include "Vst3Types.h"

#include <cstddef>

namespace Steinberg
{

// Methods start at slot 3 because FUnknown's three come first; IEditController, which derives from
// this class, therefore numbers its own from 5.
class IPluginBase : public FUnknown
{
public:
  virtual tresult PLUGIN_API initialize(FUnknown* context) = 0; // slot 3: context is the host application
  virtual tresult PLUGIN_API terminate() = 0;                   // slot 4
  VST3_DECLARE_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)

protected:
  // Protected, so no caller can delete an object through this interface, and non-virtual, so it
  // takes no vtable slot; a virtual destructor would shift every method after it and break the
  // slot numbers the other side calls by. Each interface below keeps the same pattern for the same
  // reason.
  ~IPluginBase() = default;
};

class IBStream : public FUnknown
{
public:
  // The values 0, 1 and 2 are set explicitly because seek receives the mode as a plain int32, not
  // as this enum, so the numbers themselves are what crosses the interface.
  enum IStreamSeekMode
  {
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2
  };
  // numBytesRead / numBytesWritten / result may be null.
  virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;          // 3
  // Default arguments bind to the static type of the pointer, so a call through an IBStream
  // pointer passes nullptr for the count whatever defaults an implementing class declares.
  virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;      // 4
  virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) = 0;                       // 5
  virtual tresult PLUGIN_API tell(int64* pos) = 0;                                                           // 6
  VST3_DECLARE_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)

protected:
  ~IBStream() = default;
};

// --- Factory records ---------------------------------------------------------------------
struct PFactoryInfo
{
  // Single bits OR'ed into flags; bit 2 has no name here, so kComponentNonDiscardable is 8 and
  // kUnicode is 16.
  enum FactoryFlags
  {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4
  };
  enum
  {
    kURLSize = 256,
    kEmailSize = 128,
    kNameSize = 64
  };
  // Fixed char8 arrays with no length field beside them: text is bounded by kNameSize, kURLSize
  // and kEmailSize, 64, 256 and 128 bytes, and has no other room in the record.
  char8 vendor[kNameSize];
  char8 url[kURLSize];
  char8 email[kEmailSize];
  int32 flags;
};
// Worked layout: 64 + 256 + 128 bytes of text put flags at 448, and its 4 bytes make 452; no field
// needs more than 4-byte alignment, so no padding enters.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4, "PFactoryInfo");
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
                  offsetof(PFactoryInfo, flags) == 448,
              "PFactoryInfo offsets");

struct PClassInfo
{
  enum ClassCardinality
  {
    kManyInstances = 0x7FFFFFFF
  };
  enum
  {
    kCategorySize = 32,
    kNameSize = 64
  };
  TUID cid;
  int32 cardinality;
  char8 category[kCategorySize];
  char8 name[kNameSize];
};
// The cardinality offset of 16 shows cid filling the first 16 bytes; category runs from 20 to 51
// and name from 52 to 115, giving 116.
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4, "PClassInfo");
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
                  offsetof(PClassInfo, name) == 52,
              "PClassInfo offsets");

struct PClassInfo2
{
  enum
  {
    kVendorSize = 64,
    kVersionSize = 64,
    kSubCategoriesSize = 128
  };
  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize];
  char8 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[kSubCategoriesSize];
  char8 vendor[kVendorSize];
  char8 version[kVersionSize];
  char8 sdkVersion[kVersionSize];
};
// PClassInfo2 repeats PClassInfo's first 116 bytes field by field instead of embedding it, then
// adds classFlags at 116, 128 bytes of subCategories up to 248, and three 64-byte strings up to
// 440.
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4, "PClassInfo2");
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
                  offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
                  offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 offsets");

struct PClassInfoW
{
  TUID cid;
  int32 cardinality;
  char8 category[PClassInfo::kCategorySize]; // 8-bit
  char16 name[PClassInfo::kNameSize];
  uint32 classFlags;
  char8 subCategories[PClassInfo2::kSubCategoriesSize]; // 8-bit
  char16 vendor[PClassInfo2::kVendorSize];
  char16 version[PClassInfo2::kVersionSize];
  char16 sdkVersion[PClassInfo2::kVersionSize];
};
// With name as 64 char16 values (128 bytes), classFlags moves from 116 to 180, and each 64-char16
// string after subCategories takes 128 bytes: 312, 440 and 568, ending at 696.
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4, "PClassInfoW");
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
                  offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
                  offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW offsets");

// Class flags of PClassInfo2 / PClassInfoW.
enum ComponentFlags : uint32
{
  kDistributable = 1 << 0,
  kSimpleModeSupported = 1 << 1
};

class IPluginFactory : public FUnknown
{
public:
  virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;                           // 3
  virtual int32 PLUGIN_API countClasses() = 0;                                                 // 4
  virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;                  // 5
  virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;      // 6
  VST3_DECLARE_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)

protected:
  ~IPluginFactory() = default;
};

// Each factory generation extends the one before, so the slots continue: 7 here, 8 and 9 in
// IPluginFactory3. A caller holding only an IPluginFactory pointer can still use slots 3 to 6 on
// any of them.
class IPluginFactory2 : public IPluginFactory
{
public:
  virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0; // 7
  VST3_DECLARE_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)

protected:
  ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
  virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0; // 8
  virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;                   // 9
  VST3_DECLARE_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)

protected:
  ~IPluginFactory3() = default;
};

// --- Editor view ------------------------------------------------------------------------
struct ViewRect
{
  // Stores edges, not origin and size: width and height are differences, so ViewRect(10, 20, 410,
  // 320) is 400 wide and 300 high, and a right edge left of the left edge gives a negative width.
  int32 left = 0;
  int32 top = 0;
  int32 right = 0;
  int32 bottom = 0;
  ViewRect() = default;
  ViewRect(int32 l, int32 t, int32 r, int32 b) : left(l), top(t), right(r), bottom(b) {}
  int32 getWidth() const { return right - left; }
  int32 getHeight() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4, "ViewRect");

constexpr FIDString kPlatformTypeHWND = "HWND";
constexpr FIDString kPlatformTypeHIView = "HIView";
constexpr FIDString kPlatformTypeNSView = "NSView";
constexpr FIDString kPlatformTypeUIView = "UIView";
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Declared ahead because IPlugView::setFrame names it before its definition below.
class IPlugFrame;

class IPlugView : public FUnknown
{
public:
  virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;          // 3
  virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;            // 4
  virtual tresult PLUGIN_API removed() = 0;                                         // 5
  virtual tresult PLUGIN_API onWheel(float distance) = 0;                           // 6
  virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0; // 7
  virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;   // 8
  virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;                           // 9
  virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;                         // 10
  virtual tresult PLUGIN_API onFocus(TBool state) = 0;                              // 11
  virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;                       // 12
  virtual tresult PLUGIN_API canResize() = 0;                                       // 13
  virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;               // 14
  VST3_DECLARE_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)

protected:
  ~IPlugView() = default;
};

class IPlugFrame : public FUnknown
{
public:
  virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0; // 3
  VST3_DECLARE_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)

protected:
  ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
  using ScaleFactor = float;
  virtual tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) = 0; // 3
  VST3_DECLARE_IID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F)

protected:
  ~IPlugViewContentScaleSupport() = default;
};

// --- Linux run loop (for editors with X11 timers and file descriptors) --------------------
namespace Linux
{
using FileDescriptor = int;
using TimerInterval = uint64; // ms

class IEventHandler : public FUnknown
{
public:
  virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0; // 3
  VST3_DECLARE_IID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)

protected:
  ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown
{
public:
  virtual void PLUGIN_API onTimer() = 0; // 3
  VST3_DECLARE_IID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)

protected:
  ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown
{
public:
  virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0; // 3
  virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;                  // 4
  virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0; // 5
  virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;                         // 6
  VST3_DECLARE_IID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)

protected:
  ~IRunLoop() = default;
};
} // namespace Linux

} // namespace Steinberg
