/*
 * Host-side objects that a test host hands to a plug-in, each recording what the plug-in does with
 * it: parameter queues and an event list filled in call order, a host context that logs every
 * interface id it is asked for, a context menu and component handler that log their calls, and a
 * frame that records resize requests and applies them to the view. Containers hold their elements
 * by reference count and release them in clear() or their destructors.
 */
#include "HostObjects.h"

#include "../helpers/Strings.h"

namespace Steinberg
{
namespace TestHost
{

// Gives the interface id as text so HostContext can keep the ids it was asked for after the call
// returns.
std::string IidText(const char* iid)
{
  char text[33];
  TuidToString(iid, text);
  return text;
}

// --- ParamValueQueue / ParameterChanges -----------------------------------------------------

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
  if (index < 0 || index >= getPointCount())
    return kResultFalse;
  sampleOffset = mPoints[static_cast<size_t>(index)].offset;
  value = mPoints[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
  // Points are appended in call order without sorting or merging equal offsets; the returned index
  // is the new point's position.
  index = static_cast<int32>(mPoints.size());
  mPoints.push_back(Point{sampleOffset, value});
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<Vst::IParamValueQueue>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  return index >= 0 && index < getParameterCount() ? mQueues[static_cast<size_t>(index)] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
  // A linear search keeps one queue per parameter id: add(5, 0, 0.5) then add(5, 64, 1.0) gives
  // one queue with two points, not two queues.
  for (size_t i = 0; i < mQueues.size(); ++i)
    if (mQueues[i] && mQueues[i]->getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return mQueues[i];
    }
  index = static_cast<int32>(mQueues.size());
  // The list keeps this queue until clear() releases it.
  mQueues.push_back(new ParamValueQueue(id));
  return mQueues.back();
}

void ParameterChanges::add(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
  int32 index = 0;
  Vst::IParamValueQueue* queue = addParameterData(id, index);
  // index is reused here for the point's position, which the caller does not need.
  queue->addPoint(sampleOffset, value, index);
}

void ParameterChanges::clear()
{
  for (ParamValueQueue* q : mQueues)
    if (q)
      q->release();
  mQueues.clear();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<Vst::IParameterChanges>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

// --- EventList ---------------------------------------------------------------------------------

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e)
{
  if (index < 0 || index >= getEventCount())
    return kResultFalse;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e)
{
  mEvents.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<Vst::IEventList>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

// --- HostContext ---------------------------------------------------------------------------------

HostContext::HostContext(const char* name, bool offerApplication)
    : mName(name ? name : ""), mOfferApplication(offerApplication)
{
}

tresult PLUGIN_API HostContext::getName(Vst::String128 name)
{
  // Counted before the null check, so refused calls are counted too.
  ++mNameRequests;
  if (!name)
    return kInvalidArgument;
  Text::Utf8ToUtf16(mName.c_str(), name, 128);
  return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj)
{
  if (obj)
    *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // Every id asked for is logged, including the ones refused below.
  mQueried.push_back(IidText(iid));
  // FUnknown is handed to FObject instead of being gated by mOfferApplication.
  if (IidEqual(iid, FUnknown::iid))
    return FObject::queryInterface(iid, obj);
  if (mOfferApplication && answer<Vst::IHostApplication>(iid, obj, this))
    return kResultOk;
  *obj = nullptr;
  return kResultFalse; // as Ardour 7.3's context answers what it lacks
}

// --- ContextMenu ----------------------------------------------------------------------------------

ContextMenu::~ContextMenu()
{
  for (auto& entry : mItems)
    if (entry.second)
      entry.second->release();
}

tresult PLUGIN_API ContextMenu::getItem(int32 index, Item& item, Vst::IContextMenuTarget** target)
{
  if (index < 0 || index >= getItemCount())
    return kResultFalse;
  item = mItems[static_cast<size_t>(index)].first;
  if (target)
    *target = mItems[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::addItem(const Item& item, Vst::IContextMenuTarget* target)
{
  // The menu holds a reference to each target until removeItem or the destructor releases it.
  if (target)
    target->addRef();
  mItems.emplace_back(item, target);
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::removeItem(const Item& item, Vst::IContextMenuTarget* target)
{
  for (auto it = mItems.begin(); it != mItems.end(); ++it)
    if (it->first.tag == item.tag && it->second == target)
    {
      if (target)
        target->release();
      mItems.erase(it);
      return kResultOk;
    }
  return kResultFalse;
}

tresult PLUGIN_API ContextMenu::popup(UCoord x, UCoord y)
{
  // No menu is shown; the coordinates are only recorded.
  mPopups.push_back(Popup{x, y});
  return kResultOk;
}

tresult PLUGIN_API ContextMenu::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<Vst::IContextMenu>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

// --- ComponentHandler -------------------------------------------------------------------------

ComponentHandler::ComponentHandler(int level) : mLevel(level) {}

ComponentHandler::~ComponentHandler()
{
  // Releases the handler's own reference to each menu it created; the caller's reference is
  // separate.
  for (ContextMenu* m : mMenus)
    m->release();
}

int ComponentHandler::count(Kind kind) const
{
  int n = 0;
  for (const Call& c : mCalls)
    n += c.kind == kind;
  return n;
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
  // Each handler method only appends a Call, so a test reads the order of edits and restarts from
  // mCalls.
  mCalls.push_back(Call{Kind::kBegin, id, 0.0, 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue normalized)
{
  mCalls.push_back(Call{Kind::kPerform, id, normalized, 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
  mCalls.push_back(Call{Kind::kEnd, id, 0.0, 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  mCalls.push_back(Call{Kind::kRestart, Vst::kNoParamId, 0.0, flags, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::setDirty(TBool state)
{
  // The TBool is kept as its number in the value field.
  mCalls.push_back(Call{Kind::kDirty, Vst::kNoParamId, static_cast<double>(state), 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString)
{
  mCalls.push_back(Call{Kind::kOpenEditor, Vst::kNoParamId, 0.0, 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
  mCalls.push_back(Call{Kind::kStartGroup, Vst::kNoParamId, 0.0, 0, nullptr});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
  mCalls.push_back(Call{Kind::kFinishGroup, Vst::kNoParamId, 0.0, 0, nullptr});
  return kResultOk;
}

Vst::IContextMenu* PLUGIN_API ComponentHandler::createContextMenu(IPlugView* plugView, const Vst::ParamID* paramID)
{
  // The plug view pointer is recorded only for comparison; the handler does not call it.
  mCalls.push_back(Call{Kind::kContextMenu, paramID ? *paramID : Vst::kNoParamId, 0.0, 0, plugView});
  auto* menu = new ContextMenu;
  menu->addRef(); // the handler keeps one, the caller owns the other
  mMenus.push_back(menu);
  return menu;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // mLevel gates the newer handler interfaces: level 2 answers IComponentHandler and
  // IComponentHandler2 but not IComponentHandler3, which then falls through to FObject.
  if (answer<Vst::IComponentHandler>(iid, obj, this) ||
      (mLevel >= 2 && answer<Vst::IComponentHandler2>(iid, obj, this)) ||
      (mLevel >= 3 && answer<Vst::IComponentHandler3>(iid, obj, this)))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

// --- PlugFrame ----------------------------------------------------------------------------------

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
  if (!view || !newSize)
    return kInvalidArgument;
  // The request is logged first, then applied through onSize; with the CPluginView default the
  // view's rectangle becomes newSize. The result of onSize is not passed back.
  mResizes.push_back(Resize{view, *newSize});
  view->onSize(newSize);
  return kResultOk;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<IPlugFrame>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

} // namespace TestHost
} // namespace Steinberg
