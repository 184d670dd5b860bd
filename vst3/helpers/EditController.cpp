/*
 * Implements the controller's host calls by looking each parameter id up in the parameter
 * container and passing the call to that Parameter's virtual methods, and relays edits to the
 * component handler the host sets. The handler and its IComponentHandler2 view are each held as a
 * counted reference and dropped together by releaseComponentHandler, which runs on terminate, on a
 * handler change and in the destructor. EditControllerEx1 keeps an ordered list of units with
 * distinct ids and answers IUnitInfo from it; its program-list and bus calls answer kResultFalse.
 * Both terminate overrides clear their own data before calling their base's terminate.
 */
#include "EditController.h"

#include "Strings.h"

namespace Steinberg
{
namespace Vst
{

// Covers a controller released without terminate; after terminate both handler pointers are
// already null, so nothing is released twice.
EditController::~EditController()
{
  releaseComponentHandler();
}

// Drops the reference that queryInterface added for the IComponentHandler2 view and the one
// setComponentHandler added for the handler; nulling both makes a second call a no-op.
void EditController::releaseComponentHandler()
{
  if (mComponentHandler2)
    mComponentHandler2->release();
  if (mComponentHandler)
    mComponentHandler->release();
  mComponentHandler2 = nullptr;
  mComponentHandler = nullptr;
}

tresult PLUGIN_API EditController::terminate()
{
  // Drops the container's reference to each parameter; a parameter still referenced elsewhere
  // outlives this.
  parameters.removeAll();
  releaseComponentHandler();
  // Own state goes first, then ComponentBase, which succeeds even without an earlier initialize.
  return ComponentBase::terminate();
}

// No component state is read here; the call answers kNotImplemented.
tresult PLUGIN_API EditController::setComponentState(IBStream*)
{
  return kNotImplemented;
}
tresult EditController::controllerSetState(IBStream*)
{
  return kNotImplemented;
}
tresult EditController::controllerGetState(IBStream*)
{
  return kNotImplemented;
}

// Indexes follow the order of addParameter; a negative or too large index gives null and so
// kInvalidArgument.
tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  const Parameter* p = parameters.getParameterByIndex(paramIndex);
  if (!p)
    return kInvalidArgument;
  info = p->getInfo();
  return kResultOk;
}

// The parameter's own toString is used, so a StringListParameter shows its entry text rather than
// a number.
tresult PLUGIN_API EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  const Parameter* p = parameters.getParameter(id);
  if (!p || !string)
    return kResultFalse;
  p->toString(valueNormalized, string);
  return kResultOk;
}

// On a failed parse valueNormalized is left as the caller passed it, since Parameter::fromString
// writes it only on success.
tresult PLUGIN_API EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  const Parameter* p = parameters.getParameter(id);
  if (!p || !string)
    return kResultFalse;
  return p->fromString(string, valueNormalized) ? kResultOk : kResultFalse;
}

// An unknown id passes the value through unchanged, as a ParamValue return has no error slot; the
// same holds for the inverse below.
ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  const Parameter* p = parameters.getParameter(id);
  return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  const Parameter* p = parameters.getParameter(id);
  return p ? p->toNormalized(plainValue) : plainValue;
}

// An unknown id reads as 0.0, which is indistinguishable from a real value of 0.
ParamValue PLUGIN_API EditController::getParamNormalized(ParamID id)
{
  const Parameter* p = parameters.getParameter(id);
  return p ? p->getNormalized() : 0.0;
}

// Answers kResultOk whenever the id exists, whatever setNormalized returned (value unchanged, or
// NaN refused).
tresult PLUGIN_API EditController::setParamNormalized(ParamID id, ParamValue value)
{
  Parameter* p = parameters.getParameter(id);
  if (!p)
    return kResultFalse;
  p->setNormalized(value);
  return kResultOk;
}

// Setting the same handler again returns early so its reference is not dropped and retaken; a null
// handler only clears the old one.
tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler)
{
  if (handler == mComponentHandler)
    return kResultOk;
  // The old handler and its IComponentHandler2 are released before the new one is stored, so both
  // pointers always come from one handler.
  releaseComponentHandler();
  mComponentHandler = handler;
  if (mComponentHandler)
  {
    mComponentHandler->addRef();
    void* obj = nullptr;
    // IComponentHandler2 is asked once here; a host without it leaves mComponentHandler2 null and
    // the group edits answer kResultFalse.
    if (mComponentHandler->queryInterface(IComponentHandler2::iid, &obj) == kResultOk && obj)
      mComponentHandler2 = static_cast<IComponentHandler2*>(obj);
  }
  return kResultOk;
}

// No editor view is offered for any name.
IPlugView* PLUGIN_API EditController::createView(FIDString)
{
  return nullptr;
}

tresult PLUGIN_API EditController::setKnobMode(KnobMode mode)
{
  // Only modes from kCircularMode to kLinearMode inclusive are kept; any other leaves the stored
  // mode unchanged.
  if (mode < kCircularMode || mode > kLinearMode)
    return kResultFalse;
  mKnobMode = mode;
  return kResultOk;
}
tresult PLUGIN_API EditController::openHelp(TBool)
{
  return kResultFalse;
}
tresult PLUGIN_API EditController::openAboutBox(TBool)
{
  return kResultFalse;
}

// Each edit is passed to the host's handler and its result returned; with no handler set it
// answers kResultFalse.
tresult EditController::beginEdit(ParamID id)
{
  return mComponentHandler ? mComponentHandler->beginEdit(id) : kResultFalse;
}
tresult EditController::performEdit(ParamID id, ParamValue valueNormalized)
{
  return mComponentHandler ? mComponentHandler->performEdit(id, valueNormalized) : kResultFalse;
}
tresult EditController::endEdit(ParamID id)
{
  return mComponentHandler ? mComponentHandler->endEdit(id) : kResultFalse;
}
// Group edits need the IComponentHandler2 view, not just a handler.
tresult EditController::startGroupEdit()
{
  return mComponentHandler2 ? mComponentHandler2->startGroupEdit() : kResultFalse;
}
tresult EditController::finishGroupEdit()
{
  return mComponentHandler2 ? mComponentHandler2->finishGroupEdit() : kResultFalse;
}

tresult PLUGIN_API EditController::queryInterface(const TUID iid, void** obj)
{
  // IPluginBase is reached through both ComponentBase and IEditController, so the cast names the
  // IEditController path to make the pointer unambiguous.
  if (obj && (answer<IPluginBase>(iid, obj, static_cast<IEditController*>(this)) ||
              answer<IEditController>(iid, obj, this) || answer<IEditController2>(iid, obj, this)))
    return kResultOk;
  return ComponentBase::queryInterface(iid, obj);
}

bool EditController::isTypeOf(const char* name, bool askBaseClass) const
{
  // A name matches this class or, with askBaseClass, any name the base chain accepts.
  return nameIs(name, "EditController") || (askBaseClass && ComponentBase::isTypeOf(name, true));
}

// --- Units ------------------------------------------------------------------------------------

Unit::Unit(const char* name, UnitID id, UnitID parentId, ProgramListID programListId)
{
  info.id = id;
  info.parentUnitId = parentId;
  // The UTF-8 name is copied bounded into the 128-unit UnitInfo name.
  Text::ToString128(name, info.name);
  info.programListId = programListId;
}

bool EditControllerEx1::addUnit(std::unique_ptr<Unit> unit)
{
  // A null unit or a repeated id is refused; the refused unit is freed when the argument goes out
  // of scope.
  if (!unit)
    return false;
  for (const auto& u : mUnits)
    if (u->info.id == unit->info.id)
      return false;
  // Insertion order becomes the unit index that getUnitInfo uses.
  mUnits.push_back(std::move(unit));
  return true;
}

tresult PLUGIN_API EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  // Indexes outside 0..count-1 answer kResultFalse and leave info untouched.
  if (unitIndex < 0 || unitIndex >= getUnitCount())
    return kResultFalse;
  info = mUnits[static_cast<size_t>(unitIndex)]->info;
  return kResultOk;
}

// Matches getProgramListCount of 0: no list, program name or pitch name is available.
tresult PLUGIN_API EditControllerEx1::getProgramListInfo(int32, ProgramListInfo&)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramName(ProgramListID, int32, String128)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramInfo(ProgramListID, int32, CString, String128)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::hasProgramPitchNames(ProgramListID, int32)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramPitchName(ProgramListID, int32, int16, String128)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::selectUnit(UnitID unitId)
{
  // Any id is stored, even one no added unit has.
  mSelectedUnit = unitId;
  return kResultOk;
}
tresult PLUGIN_API EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
  return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::setUnitProgramData(int32, int32, IBStream*)
{
  return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::terminate()
{
  // Units are cleared before the controller's own terminate releases parameters and the handler.
  mUnits.clear();
  return EditController::terminate();
}

tresult PLUGIN_API EditControllerEx1::queryInterface(const TUID iid, void** obj)
{
  // Only IUnitInfo is added here; every other iid goes on to EditController.
  if (obj && answer<IUnitInfo>(iid, obj, this))
    return kResultOk;
  return EditController::queryInterface(iid, obj);
}

bool EditControllerEx1::isTypeOf(const char* name, bool askBaseClass) const
{
  return nameIs(name, "EditControllerEx1") || (askBaseClass && EditController::isTypeOf(name, true));
}

} // namespace Vst
} // namespace Steinberg
