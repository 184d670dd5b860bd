#pragma once
// The host-side objects of the test host, each recording what the plug-in
// did with it:
//  - ParamValueQueue / ParameterChanges: a block's parameter changes;
//  - EventList: a block's events;
//  - HostContext: the initialize() context, offering IHostApplication with a
//    chosen name, or not at all; like Ardour 7.3 it answers interfaces it
//    lacks with kResultFalse;
//  - ComponentHandler: IComponentHandler, and IComponentHandler2/3 when
//    asked to offer them, with a ContextMenu that records its items and
//    popups;
//  - PlugFrame: records resizeView and passes the size on to the view.
// [test host, one thread unless a test says otherwise]
#include "../Vst3Controller.h"
#include "../helpers/FObject.h"

#include <string>
#include <vector>

namespace Steinberg
{
namespace TestHost
{

class ParamValueQueue : public FObject, public Vst::IParamValueQueue
{
public:
  explicit ParamValueQueue(Vst::ParamID id) : mId(id) {}
  Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IParamValueQueue*>(this); }

protected:
  ~ParamValueQueue() override = default;

private:
  struct Point
  {
    int32 offset;
    Vst::ParamValue value;
  };
  Vst::ParamID mId;
  std::vector<Point> mPoints;
};

class ParameterChanges : public FObject, public Vst::IParameterChanges
{
public:
  ParameterChanges() = default;
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override;

  // One point for id (its queue made on first use).
  void add(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value);
  // A queue slot that holds no queue (hosts may hand one out).
  void addMissingQueue() { mQueues.push_back(nullptr); }
  void clear();

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IParameterChanges*>(this); }

protected:
  ~ParameterChanges() override { clear(); }

private:
  std::vector<ParamValueQueue*> mQueues;
};

class EventList : public FObject, public Vst::IEventList
{
public:
  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(mEvents.size()); }
  tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override;
  tresult PLUGIN_API addEvent(Vst::Event& e) override;
  void clear() { mEvents.clear(); }
  const std::vector<Vst::Event>& events() const { return mEvents; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IEventList*>(this); }

protected:
  ~EventList() override = default;

private:
  std::vector<Vst::Event> mEvents;
};

class HostContext : public FObject, public Vst::IHostApplication
{
public:
  // offerApplication false: the context answers no IHostApplication.
  explicit HostContext(const char* name = "VZ Test Host", bool offerApplication = true);
  tresult PLUGIN_API getName(Vst::String128 name) override;
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

  // Interfaces the plug-in asked the context for, as 32-hex-digit texts.
  const std::vector<std::string>& queried() const { return mQueried; }
  int32 nameRequests() const { return mNameRequests; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IHostApplication*>(this); }

protected:
  ~HostContext() override = default;

private:
  std::string mName;
  bool mOfferApplication;
  std::vector<std::string> mQueried;
  int32 mNameRequests = 0;
};

class ContextMenu : public FObject, public Vst::IContextMenu
{
public:
  int32 PLUGIN_API getItemCount() override { return static_cast<int32>(mItems.size()); }
  tresult PLUGIN_API getItem(int32 index, Item& item, Vst::IContextMenuTarget** target) override;
  tresult PLUGIN_API addItem(const Item& item, Vst::IContextMenuTarget* target) override;
  tresult PLUGIN_API removeItem(const Item& item, Vst::IContextMenuTarget* target) override;
  tresult PLUGIN_API popup(UCoord x, UCoord y) override;

  struct Popup
  {
    UCoord x;
    UCoord y;
  };
  const std::vector<Popup>& popups() const { return mPopups; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IContextMenu*>(this); }

protected:
  ~ContextMenu() override;

private:
  std::vector<std::pair<Item, Vst::IContextMenuTarget*>> mItems;
  std::vector<Popup> mPopups;
};

class ComponentHandler : public FObject,
                         public Vst::IComponentHandler,
                         public Vst::IComponentHandler2,
                         public Vst::IComponentHandler3
{
public:
  // level 1, 2 or 3: the handler interfaces offered beyond the first.
  explicit ComponentHandler(int level = 1);

  tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
  tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue normalized) override;
  tresult PLUGIN_API endEdit(Vst::ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API setDirty(TBool state) override;
  tresult PLUGIN_API requestOpenEditor(FIDString name) override;
  tresult PLUGIN_API startGroupEdit() override;
  tresult PLUGIN_API finishGroupEdit() override;
  Vst::IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const Vst::ParamID* paramID) override;

  enum class Kind
  {
    kBegin,
    kPerform,
    kEnd,
    kRestart,
    kDirty,
    kOpenEditor,
    kStartGroup,
    kFinishGroup,
    kContextMenu
  };
  struct Call
  {
    Kind kind;
    Vst::ParamID id;      // edits; kNoParamId for a context menu without a parameter
    Vst::ParamValue value; // performEdit
    int32 flags;          // restartComponent
    IPlugView* view;      // createContextMenu
  };
  const std::vector<Call>& calls() const { return mCalls; }
  int count(Kind kind) const;
  void clear() { mCalls.clear(); }
  // The menus handed out, in order (kept alive by the handler).
  const std::vector<ContextMenu*>& menus() const { return mMenus; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<Vst::IComponentHandler*>(this); }

protected:
  ~ComponentHandler() override;

private:
  int mLevel;
  std::vector<Call> mCalls;
  std::vector<ContextMenu*> mMenus;
};

class PlugFrame : public FObject, public IPlugFrame
{
public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  struct Resize
  {
    IPlugView* view;
    ViewRect rect;
  };
  const std::vector<Resize>& resizes() const { return mResizes; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<IPlugFrame*>(this); }

protected:
  ~PlugFrame() override = default;

private:
  std::vector<Resize> mResizes;
};

// The 32-hex-digit text of 16 identifier bytes in this build's order.
std::string IidText(const char* iid);

} // namespace TestHost
} // namespace Steinberg
