#pragma once
// CPluginView: the base of an editor view handed to a host: reference
// counting, the view rectangle and the host's frame. The frame is borrowed
// (not counted), as hosts expect; a view clears it in setFrame(nullptr) or
// when the host removes the view.
//
// Defaults: no platform type is supported, attached() refuses unsupported
// types, keys and wheel are not handled, the size is the rectangle.
// [host's UI thread]
#include "../Vst3Base.h"
#include "FObject.h"

namespace Steinberg
{

class CPluginView : public FObject, public IPlugView
{
public:
  explicit CPluginView(const ViewRect* rect = nullptr);

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool state) override;
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override;
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

  const ViewRect& getRect() const { return mRect; }
  void setRect(const ViewRect& r) { mRect = r; }
  void* getSystemWindow() const { return mSystemWindow; }
  IPlugFrame* getFrame() const { return mPlugFrame; }
  bool isAttached() const { return mSystemWindow != nullptr; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<IPlugView*>(this); }
  const char* isA() const override { return "CPluginView"; }

protected:
  ~CPluginView() override = default;
  virtual void attachedToParent() {}
  virtual void removedFromParent() {}

  ViewRect mRect;
  void* mSystemWindow = nullptr;
  IPlugFrame* mPlugFrame = nullptr;
};

} // namespace Steinberg
