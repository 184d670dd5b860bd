/*
 * Default IPlugView behaviour for editor views: the host's attach and remove calls set or clear
 * the parent window and then run the attachedToParent and removedFromParent hooks, while getSize
 * and onSize share the one stored rectangle.
 */
#include "PluginView.h"

namespace Steinberg
{

CPluginView::CPluginView(const ViewRect* rect)
{
  if (rect)
    mRect = *rect;
}

tresult PLUGIN_API CPluginView::isPlatformTypeSupported(FIDString)
{
  return kResultFalse;
}

tresult PLUGIN_API CPluginView::attached(void* parent, FIDString type)
{
  // The base isPlatformTypeSupported refuses every type, so attached succeeds only when a derived
  // class overrides it.
  if (isPlatformTypeSupported(type) != kResultOk)
    return kResultFalse;
  // Stored before the hook, so isAttached() is already true inside attachedToParent; removed()
  // clears it before removedFromParent, so there it is already false.
  mSystemWindow = parent;
  attachedToParent();
  return kResultOk;
}

tresult PLUGIN_API CPluginView::removed()
{
  mSystemWindow = nullptr;
  removedFromParent();
  return kResultOk;
}

tresult PLUGIN_API CPluginView::onWheel(float)
{
  return kResultFalse;
}
tresult PLUGIN_API CPluginView::onKeyDown(char16, int16, int16)
{
  return kResultFalse;
}
tresult PLUGIN_API CPluginView::onKeyUp(char16, int16, int16)
{
  return kResultFalse;
}

tresult PLUGIN_API CPluginView::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  *size = mRect;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::onSize(ViewRect* newSize)
{
  if (!newSize)
    return kInvalidArgument;
  mRect = *newSize;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::onFocus(TBool)
{
  return kResultFalse;
}

tresult PLUGIN_API CPluginView::setFrame(IPlugFrame* frame)
{
  mPlugFrame = frame;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::canResize()
{
  return kResultFalse;
}

tresult PLUGIN_API CPluginView::checkSizeConstraint(ViewRect*)
{
  return kResultFalse;
}

tresult PLUGIN_API CPluginView::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<IPlugView>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

} // namespace Steinberg
