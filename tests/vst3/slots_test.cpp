// Vtable slot order of our VST3 interfaces, checked against the sheet's
// slot numbers: each probe implements an interface with methods that answer
// their own slot number, and the test calls through the raw vtable at slot
// n, as a host does. An extra or misplaced virtual (a destructor, an
// overload, a reordering) moves the answers.
#include "Vst3Controller.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// FUnknown's three methods answer 0, 1 and 2, their slot numbers. Each probe then continues from
// 3.
#define PROBE_FUNKNOWN                                                                                 \
  tresult PLUGIN_API queryInterface(const TUID, void**) override { return 0; }                        \
  uint32 PLUGIN_API addRef() override { return 1; }                                                    \
  uint32 PLUGIN_API release() override { return 2; }

// The slot's answer, called through the vtable with no arguments (every
// probe method ignores its arguments; x86-64 passes them in registers).
intptr_t CallSlot(void* iface, int slot)
{
  using Fn = intptr_t (*)(void*);
  // Reads the object's first word as its vtable pointer and takes entry slot, typed as a function
  // of this alone.
  Fn fn = reinterpret_cast<Fn>((*static_cast<void***>(iface))[slot]);
  // A 32-bit return fills only the low half of the x86-64 return register. Narrowing to int32_t
  // drops the unspecified upper half.
  return static_cast<int32_t>(fn(iface));
}
// ParamValue results come back in a floating-point register, so they must be called through a
// function type returning double. Read through CallSlot, they would give an unrelated integer
// register.
double CallDoubleSlot(void* iface, int slot)
{
  using Fn = double (*)(void*);
  Fn fn = reinterpret_cast<Fn>((*static_cast<void***>(iface))[slot]);
  return fn(iface);
}

// initialize and terminate take slots 3 and 4, ahead of IComponent's own nine methods at 5 to 13.
struct ComponentProbe : IComponent
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API initialize(FUnknown*) override { return 3; }
  tresult PLUGIN_API terminate() override { return 4; }
  tresult PLUGIN_API getControllerClassId(TUID) override { return 5; }
  tresult PLUGIN_API setIoMode(IoMode) override { return 6; }
  int32 PLUGIN_API getBusCount(MediaType, BusDirection) override { return 7; }
  tresult PLUGIN_API getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return 8; }
  tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return 9; }
  tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return 10; }
  tresult PLUGIN_API setActive(TBool) override { return 11; }
  tresult PLUGIN_API setState(IBStream*) override { return 12; }
  tresult PLUGIN_API getState(IBStream*) override { return 13; }
};

// Eight methods of its own, at slots 3 to 10.
struct ProcessorProbe : IAudioProcessor
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return 3; }
  tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return 4; }
  tresult PLUGIN_API canProcessSampleSize(int32) override { return 5; }
  uint32 PLUGIN_API getLatencySamples() override { return 6; }
  tresult PLUGIN_API setupProcessing(ProcessSetup&) override { return 7; }
  tresult PLUGIN_API setProcessing(TBool) override { return 8; }
  tresult PLUGIN_API process(ProcessData&) override { return 9; }
  uint32 PLUGIN_API getTailSamples() override { return 10; }
};

// initialize and terminate take slots 3 and 4. Slots 12 to 14 return ParamValue and need the
// double call. createView returns its slot number as a pointer so it can be checked like the
// others.
struct ControllerProbe : IEditController
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API initialize(FUnknown*) override { return 3; }
  tresult PLUGIN_API terminate() override { return 4; }
  tresult PLUGIN_API setComponentState(IBStream*) override { return 5; }
  tresult PLUGIN_API setState(IBStream*) override { return 6; }
  tresult PLUGIN_API getState(IBStream*) override { return 7; }
  int32 PLUGIN_API getParameterCount() override { return 8; }
  tresult PLUGIN_API getParameterInfo(int32, ParameterInfo&) override { return 9; }
  tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128) override { return 10; }
  tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return 11; }
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue) override { return 12; }
  ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue) override { return 13; }
  ParamValue PLUGIN_API getParamNormalized(ParamID) override { return 14; }
  tresult PLUGIN_API setParamNormalized(ParamID, ParamValue) override { return 15; }
  tresult PLUGIN_API setComponentHandler(IComponentHandler*) override { return 16; }
  IPlugView* PLUGIN_API createView(FIDString) override { return reinterpret_cast<IPlugView*>(17); }
};

// Twelve methods of its own, at slots 3 to 14.
struct UnitInfoProbe : IUnitInfo
{
  PROBE_FUNKNOWN
  int32 PLUGIN_API getUnitCount() override { return 3; }
  tresult PLUGIN_API getUnitInfo(int32, UnitInfo&) override { return 4; }
  int32 PLUGIN_API getProgramListCount() override { return 5; }
  tresult PLUGIN_API getProgramListInfo(int32, ProgramListInfo&) override { return 6; }
  tresult PLUGIN_API getProgramName(ProgramListID, int32, String128) override { return 7; }
  tresult PLUGIN_API getProgramInfo(ProgramListID, int32, CString, String128) override { return 8; }
  tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32) override { return 9; }
  tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, String128) override { return 10; }
  UnitID PLUGIN_API getSelectedUnit() override { return 11; }
  tresult PLUGIN_API selectUnit(UnitID) override { return 12; }
  tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return 13; }
  tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return 14; }
};

struct ViewProbe : IPlugView
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API isPlatformTypeSupported(FIDString) override { return 3; }
  tresult PLUGIN_API attached(void*, FIDString) override { return 4; }
  tresult PLUGIN_API removed() override { return 5; }
  tresult PLUGIN_API onWheel(float) override { return 6; }
  tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return 7; }
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return 8; }
  tresult PLUGIN_API getSize(ViewRect*) override { return 9; }
  tresult PLUGIN_API onSize(ViewRect*) override { return 10; }
  tresult PLUGIN_API onFocus(TBool) override { return 11; }
  tresult PLUGIN_API setFrame(IPlugFrame*) override { return 12; }
  tresult PLUGIN_API canResize() override { return 13; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return 14; }
};

// The four IPluginFactory methods take 3 to 6, getClassInfo2 takes 7, and the two IPluginFactory3
// methods take 8 and 9.
struct FactoryProbe : IPluginFactory3
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo*) override { return 3; }
  int32 PLUGIN_API countClasses() override { return 4; }
  tresult PLUGIN_API getClassInfo(int32, PClassInfo*) override { return 5; }
  tresult PLUGIN_API createInstance(FIDString, FIDString, void**) override { return 6; }
  tresult PLUGIN_API getClassInfo2(int32, PClassInfo2*) override { return 7; }
  tresult PLUGIN_API getClassInfoUnicode(int32, PClassInfoW*) override { return 8; }
  tresult PLUGIN_API setHostContext(FUnknown*) override { return 9; }
};

// read, write, seek and tell, at slots 3 to 6.
struct StreamProbe : IBStream
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API read(void*, int32, int32*) override { return 3; }
  tresult PLUGIN_API write(void*, int32, int32*) override { return 4; }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return 5; }
  tresult PLUGIN_API tell(int64*) override { return 6; }
};

// Four methods at slots 3 to 6. Handler2Probe, QueueProbe and the others below follow the same
// pattern.
struct HandlerProbe : IComponentHandler
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API beginEdit(ParamID) override { return 3; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return 4; }
  tresult PLUGIN_API endEdit(ParamID) override { return 5; }
  tresult PLUGIN_API restartComponent(int32) override { return 6; }
};

struct Handler2Probe : IComponentHandler2
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API setDirty(TBool) override { return 3; }
  tresult PLUGIN_API requestOpenEditor(FIDString) override { return 4; }
  tresult PLUGIN_API startGroupEdit() override { return 5; }
  tresult PLUGIN_API finishGroupEdit() override { return 6; }
};

struct QueueProbe : IParamValueQueue
{
  PROBE_FUNKNOWN
  ParamID PLUGIN_API getParameterId() override { return 3; }
  int32 PLUGIN_API getPointCount() override { return 4; }
  tresult PLUGIN_API getPoint(int32, int32&, ParamValue&) override { return 5; }
  tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return 6; }
};

struct MenuProbe : IContextMenu
{
  PROBE_FUNKNOWN
  int32 PLUGIN_API getItemCount() override { return 3; }
  tresult PLUGIN_API getItem(int32, Item&, IContextMenuTarget**) override { return 4; }
  tresult PLUGIN_API addItem(const Item&, IContextMenuTarget*) override { return 5; }
  tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*) override { return 6; }
  tresult PLUGIN_API popup(UCoord, UCoord) override { return 7; }
};

struct AttributesProbe : IAttributeList
{
  PROBE_FUNKNOWN
  tresult PLUGIN_API setInt(AttrID, int64) override { return 3; }
  tresult PLUGIN_API getInt(AttrID, int64&) override { return 4; }
  tresult PLUGIN_API setFloat(AttrID, double) override { return 5; }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return 6; }
  tresult PLUGIN_API setString(AttrID, const TChar*) override { return 7; }
  tresult PLUGIN_API getString(AttrID, TChar*, uint32) override { return 8; }
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return 9; }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return 10; }
};

struct ContextRequirementsProbe : IProcessContextRequirements
{
  PROBE_FUNKNOWN
  uint32 PLUGIN_API getProcessContextRequirements() override { return 3; }
};

// Calls every slot from 0 through last, FUnknown's included. Slots listed in doubleSlots go
// through the double-returning call.
template <class Probe, class Iface> void ExpectSlots(int last, std::initializer_list<int> doubleSlots = {})
{
  Probe probe;
  // The vtable is read through the interface pointer, the same one a host holding that interface
  // would use.
  Iface* iface = &probe;
  for (int slot = 0; slot <= last; ++slot)
  {
    bool isDouble = false;
    for (int d : doubleSlots)
      isDouble |= d == slot;
    if (isDouble)
      EXPECT_EQ(CallDoubleSlot(iface, slot), slot) << "slot " << slot;
    else
      EXPECT_EQ(CallSlot(iface, slot), slot) << "slot " << slot;
  }
}

TEST(Vst3Slots, InterfacesLayTheirMethodsInTheSheetsOrder)
{
  // The last slot for IComponent is 13: three FUnknown slots (0 to 2), two inherited ones (3 and
  // 4), and nine of its own (5 to 13).
  ExpectSlots<ComponentProbe, IComponent>(13);
  ExpectSlots<ProcessorProbe, IAudioProcessor>(10);
  // The controller's last slot is 17. Slots 12, 13 and 14 return ParamValue.
  ExpectSlots<ControllerProbe, IEditController>(17, {12, 13, 14});
  ExpectSlots<UnitInfoProbe, IUnitInfo>(14);
  ExpectSlots<ViewProbe, IPlugView>(14);
  ExpectSlots<FactoryProbe, IPluginFactory3>(9);
  ExpectSlots<StreamProbe, IBStream>(6);
  ExpectSlots<HandlerProbe, IComponentHandler>(6);
  ExpectSlots<Handler2Probe, IComponentHandler2>(6);
  ExpectSlots<QueueProbe, IParamValueQueue>(6);
  ExpectSlots<MenuProbe, IContextMenu>(7);
  ExpectSlots<AttributesProbe, IAttributeList>(10);
  ExpectSlots<ContextRequirementsProbe, IProcessContextRequirements>(3);
}

TEST(Vst3Slots, InterfacesCarryNothingButTheirVtable)
{
  // A size of one pointer means the only member is the vtable pointer, so no data sits between the
  // interface pointer and its vtable.
  EXPECT_EQ(sizeof(FUnknown), sizeof(void*));
  EXPECT_EQ(sizeof(IComponent), sizeof(void*));
  EXPECT_EQ(sizeof(IEditController), sizeof(void*));
  EXPECT_EQ(sizeof(IPluginFactory3), sizeof(void*));
  // Checked separately: a virtual destructor declared last would add vtable entries after the
  // final slot probed above, which the slot loop never reaches.
  EXPECT_FALSE(std::has_virtual_destructor<FUnknown>::value);
  EXPECT_FALSE(std::has_virtual_destructor<IComponent>::value);
  EXPECT_FALSE(std::has_virtual_destructor<IAudioProcessor>::value);
  EXPECT_FALSE(std::has_virtual_destructor<IEditController>::value);
  EXPECT_FALSE(std::has_virtual_destructor<IPlugView>::value);
}

} // namespace
