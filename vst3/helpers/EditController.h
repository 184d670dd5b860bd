/*
 * Declares the controller that combines ComponentBase's lifecycle, ControllerStateSlots and
 * IEditController2 over a ParameterContainer, plus Unit and EditControllerEx1, which adds an
 * ordered unit list and a selected unit for IUnitInfo. Hosts reach parameters by index through
 * getParameterInfo and by id through every other parameter call; both lookups go to the protected
 * `parameters` member. Edits made in the controller go out through beginEdit, performEdit and
 * endEdit to the handler the host supplied with setComponentHandler.
 */
#pragma once
// EditController: the host-facing controller with its parameter container
// and the host's component handler; EditControllerEx1 adds units
// (IUnitInfo).
//
// The handler is counted while kept; IComponentHandler2 is asked of it once
// when it is set. beginEdit/performEdit/endEdit and the group edits answer
// kResultFalse while no handler is set. [host's main thread / UI thread]
#include "ComponentBase.h"
#include "Parameter.h"
#include "StateSlots.h"

#include <memory>
#include <vector>

namespace Steinberg
{
namespace Vst
{

// Three base chains meet here, so reference counting and identity are re-declared below to reach
// every vtable.
class EditController : public ComponentBase, public ControllerStateSlots, public IEditController2
{
public:
  EditController() = default;

  // --- IPluginBase ---
  tresult PLUGIN_API initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
  // Releases parameters and the handler before ComponentBase::terminate.
  tresult PLUGIN_API terminate() override;

  // --- IEditController ---
  tresult PLUGIN_API setComponentState(IBStream* state) override;
  // These two state calls answer kNotImplemented in this class.
  tresult controllerSetState(IBStream* state) override;
  tresult controllerGetState(IBStream* state) override;
  // Counts parameters in the container, which are the indexes getParameterInfo accepts.
  int32 PLUGIN_API getParameterCount() override { return parameters.getParameterCount(); }
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
  // Returns null for every view name.
  IPlugView* PLUGIN_API createView(FIDString name) override;

  // --- IEditController2 ---
  tresult PLUGIN_API setKnobMode(KnobMode mode) override;
  tresult PLUGIN_API openHelp(TBool onlyCheck) override;
  tresult PLUGIN_API openAboutBox(TBool onlyCheck) override;

  // --- Edits towards the host ---
  tresult beginEdit(ParamID id);
  // Sends a normalized value to the host; the VST3 convention is to wrap it in beginEdit and
  // endEdit for the same id.
  tresult performEdit(ParamID id, ParamValue valueNormalized);
  tresult endEdit(ParamID id);
  // Both group calls need IComponentHandler2 from the handler, otherwise kResultFalse.
  tresult startGroupEdit();
  tresult finishGroupEdit();
  // Borrowed pointer with no added reference; null until a handler is set and after terminate.
  IComponentHandler* getComponentHandler() const { return mComponentHandler; }
  KnobMode getKnobMode() const { return mKnobMode; }

  // Borrowed from the container; valid until removeAll releases it, as terminate does.
  Parameter* getParameterObject(ParamID id) const { return parameters.getParameter(id); }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  // Counting goes to ComponentBase so the object keeps one reference count across all its bases.
  VST3_REFCOUNT_METHODS(ComponentBase)
  FUnknown* unknownIdentity() override { return static_cast<IEditController*>(this); }
  const char* isA() const override { return "EditController"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~EditController() override;
  // Safe to call repeatedly; it nulls both pointers after releasing them.
  void releaseComponentHandler();

  // Owns one reference to each parameter; filled by this class's descendants through this
  // protected member.
  ParameterContainer parameters;

private:
  // Holds one reference while set.
  IComponentHandler* mComponentHandler = nullptr;
  // Holds the reference added by queryInterface; null when the host's handler lacks this
  // interface.
  IComponentHandler2* mComponentHandler2 = nullptr;
  // Stays kCircularMode until setKnobMode accepts another mode.
  KnobMode mKnobMode = kCircularMode;
};

// One unit of the unit tree.
struct Unit
{
  // Value-initialized so fields the constructor does not set start at zero.
  UnitInfo info{};
  // Without parent or program list arguments the unit hangs off the root unit and has no program
  // list.
  Unit(const char* name, UnitID id, UnitID parentId = kRootUnitId, ProgramListID programListId = kNoProgramListId);
};

// Adds IUnitInfo on top of EditController; units live only in this object and are freed on
// terminate.
class EditControllerEx1 : public EditController, public IUnitInfo
{
public:
  EditControllerEx1() = default;

  // Takes the unit; false when its id is already there.
  bool addUnit(std::unique_ptr<Unit> unit);
  // Leaves the selected unit as it was.
  void removeAllUnits() { mUnits.clear(); }

  // --- IUnitInfo ---
  int32 PLUGIN_API getUnitCount() override { return static_cast<int32>(mUnits.size()); }
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
  // Zero lists, so every program-list call answers kResultFalse.
  int32 PLUGIN_API getProgramListCount() override { return 0; }
  tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
  tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
  tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                    String128 attributeValue) override;
  tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
  tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                         String128 name) override;
  // Returns whatever selectUnit last stored, kRootUnitId at first.
  UnitID PLUGIN_API getSelectedUnit() override { return mSelectedUnit; }
  tresult PLUGIN_API selectUnit(UnitID unitId) override;
  tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                  UnitID& unitId) override;
  tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

  // Clears units before EditController::terminate.
  tresult PLUGIN_API terminate() override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  // Counting continues through EditController, keeping one count for the object.
  VST3_REFCOUNT_METHODS(EditController)
  const char* isA() const override { return "EditControllerEx1"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  // Protected so the object is freed only through release.
  ~EditControllerEx1() override = default;

private:
  // Order of addUnit; ids are distinct because addUnit refuses repeats.
  std::vector<std::unique_ptr<Unit>> mUnits;
  // Starts at the root unit.
  UnitID mSelectedUnit = kRootUnitId;
};

} // namespace Vst
} // namespace Steinberg
