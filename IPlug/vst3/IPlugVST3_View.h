#pragma once
// IPlugVST3View: the editor view a VST3 host gets from createView. It
// forwards attach and removal to the editor delegate (which opens or closes
// the web view in the host's window), answers size queries from the editor
// size, lets the delegate constrain sizes, passes the content scale on and
// turns the host's keys into IKeyEvents. It holds a reference to the
// plug-in object; when it goes, it tells the object to forget it.
// [host's UI thread]
//
// The platform type is the build's ("HWND" on Windows, "NSView" on macOS);
// Linux has no web view, so there the binding makes no view (createView
// answers null) and only tests make one, with a type of their choosing.
#include "IPlugStructs.h"
#include "PluginView.h"

#include <cstring>

namespace iplug
{

#if defined(_WIN32)
constexpr const char* kEditorPlatformType = Steinberg::kPlatformTypeHWND;
#elif defined(__APPLE__)
constexpr const char* kEditorPlatformType = Steinberg::kPlatformTypeNSView;
#else
constexpr const char* kEditorPlatformType = nullptr;
#endif

// VST3 virtual key code to the Windows key code of an IKeyEvent; codes 0 and
// 57 take it from the key's first text byte.
int VirtualKeyToWindowsKey(int vstCode, char firstByte);
// The key event of a host key (character, VST3 code, modifier bits).
IKeyEvent VstKeyToKeyEvent(char16_t key, int16_t code, int16_t modifiers);

template <class Plug> class IPlugVST3View : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  IPlugVST3View(Plug& owner, const char* platformType) : mOwner(owner), mPlatformType(platformType)
  {
    mOwner.addRef();
  }

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override
  {
    return mOwner.HasUI() && TypeMatches(type) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override
  {
    if (!mOwner.HasUI())
      return Steinberg::kResultFalse;
    if (!TypeMatches(type))
    {
#if defined(_WIN32)
      return Steinberg::kResultOk; // nothing opened
#else
      return Steinberg::kResultFalse;
#endif
    }
    mOwner.OpenEditorWindow(parent);
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API removed() override
  {
    if (mOwner.HasUI())
      mOwner.CloseEditorWindow();
    return CPluginView::removed();
  }

  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 code, Steinberg::int16 mods) override
  {
    IKeyEvent event;
    if (!MakeKey(key, code, mods, event))
      return Steinberg::kResultFalse;
    return mOwner.OnKeyPressed(event) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 code, Steinberg::int16 mods) override
  {
    IKeyEvent event;
    if (!MakeKey(key, code, mods, event))
      return Steinberg::kResultFalse;
    return mOwner.OnKeyReleased(event) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override
  {
    if (!mOwner.HasUI() || !size)
      return Steinberg::kResultFalse;
    *size = Steinberg::ViewRect(0, 0, mOwner.GetEditorWidth(), mOwner.GetEditorHeight());
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override
  {
    if (!newSize || !mOwner.GetHostResizeEnabled())
      return Steinberg::kResultFalse;
    mRect = *newSize;
    mOwner.OnParentResized(newSize->getWidth(), newSize->getHeight());
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API canResize() override
  {
    return mOwner.HasUI() && mOwner.GetHostResizeEnabled() ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override
  {
    if (!rect)
      return Steinberg::kInvalidArgument;
    int w = rect->getWidth();
    int h = rect->getHeight();
    if (!mOwner.ClampEditorSize(w, h))
    {
      rect->right = rect->left + w;
      rect->bottom = rect->top + h;
    }
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override
  {
#if defined(_WIN32)
    mOwner.ApplyContentScale(factor);
#else
    (void)factor;
#endif
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (obj && answer<Steinberg::IPlugViewContentScaleSupport>(iid, obj, this))
      return Steinberg::kResultOk;
    return CPluginView::queryInterface(iid, obj);
  }
  VST3_REFCOUNT_METHODS(CPluginView)

  const char* isA() const override { return "IPlugVST3View"; }

protected:
  ~IPlugVST3View() override
  {
    mOwner.OnViewDestroyed(this);
    mOwner.release();
  }

private:
  bool TypeMatches(const char* type) const
  {
    return mPlatformType && type && std::strcmp(type, mPlatformType) == 0;
  }
  // False when the host's key is not for the plug-in (Reaper: only space).
  bool MakeKey(Steinberg::char16 key, Steinberg::int16 code, Steinberg::int16 mods, IKeyEvent& event) const
  {
    if (mOwner.GetHost() == 1) // reaper
    {
      if (code != 7)
        return false;
      event = VstKeyToKeyEvent(u' ', 7, mods);
      event.VK = 32;
      return true;
    }
    event = VstKeyToKeyEvent(key, code, mods);
    return true;
  }

  Plug& mOwner;
  const char* mPlatformType;
};

} // namespace iplug
