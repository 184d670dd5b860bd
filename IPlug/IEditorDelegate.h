#pragma once
// The editor side of the plug-in object: it owns the parameters and the
// editor's size and limits, and declares the hooks through which the
// plug-in, the page and the host talk about parameters, messages, keys and
// the editor window. WebViewEditorDelegate makes the editor an HTML page;
// the API base routes what the editor asks for towards the host.
//
// Hooks marked "plug-in" are meant to be overridden by the plug-in class.
// Unless a hook says otherwise it is called on the UI thread.
#include "GrowBuffer.h"
#include "IParam.h"
#include "IPlugStructs.h"

namespace iplug
{

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // --- Parameters [any thread for values; the list never changes] ----------
  int NParams() const { return mParams.GetSize(); }
  // Null when the index is not a parameter's.
  IParam* GetParam(int index) const { return mParams.Get(index); }

  // --- Editor size -----------------------------------------------------------
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  void SetEditorSize(int w, int h)
  {
    mEditorWidth = w;
    mEditorHeight = h;
  }
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  // Sets the limits; each pair is sorted, so limits given in the wrong order
  // still give minimum <= maximum.
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH);

  // --- Editor window [UI thread] ---------------------------------------------
  // Opens the editor in the host's parent window; returns the native view.
  virtual void* OpenEditorWindow(void* parent);
  virtual void CloseEditorWindow();
  virtual void OnParentResized(int /*w*/, int /*h*/) {}
  // plug-in. Default: sends every parameter's normalized value to the page.
  virtual void OnEditorOpened();
  // plug-in.
  virtual void OnEditorClosed() {}

  // --- Parameter hooks -------------------------------------------------------
  // plug-in. Reached through OnParamValueChangedFrom after every change of a
  // parameter value. [any thread: the audio thread for host changes that
  // come with a block, the UI thread for the page, the host's thread for
  // state recall]
  virtual void OnParamValueChanged(int /*index*/) {}
  // [any thread] Default: OnParamValueChanged(index).
  virtual void OnParamValueChangedFrom(int index, ParamChangeSource source, int sampleOffset);
  // plug-in. The editor-side hook. [UI thread, or the host's thread]
  virtual void OnEditorParamChanged(int /*index*/, ParamChangeSource /*source*/) {}
  // For every parameter in index order: OnParamValueChangedFrom(i, source,
  // -1), then OnEditorParamChanged(i, source). [calling thread]
  virtual void OnAllParamsChanged(ParamChangeSource source);
  virtual void OnEditorMidiEvent(const IMidiEvent& /*event*/) {}
  virtual void OnEditorSysEx(const ISysExEvent& /*event*/) {}
  // plug-in. A tagged message for the plug-in; true when handled.
  virtual bool HandleUIMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*data*/)
  {
    return false;
  }
  // plug-in. After a state or preset was loaded. Default: as OnEditorOpened.
  virtual void AfterStateLoaded();
  // Keys from the page or the host; true when handled.
  virtual bool OnKeyPressed(const IKeyEvent& /*key*/) { return false; }
  virtual bool OnKeyReleased(const IKeyEvent& /*key*/) { return false; }

  // --- Calls towards the page --------------------------------------------
  // The web-view delegate turns each into a page call (SCVFD, SCMFD, SAMFD,
  // SMMFD, SPVFD). [any thread: calls from another thread than the UI thread
  // are carried over to it by the idle tick, or dropped]
  virtual void PushControlValueToUI(int /*ctrlTag*/, double /*value*/) {}
  virtual void PushControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data);
  virtual void PushArbitraryMsgToUI(int msgTag, int dataSize, const void* data);
  virtual void PushMidiEventToUI(const IMidiEvent& event);
  virtual void PushSysExToUI(const ISysExEvent& event);
  virtual void PushParamValueToUI(int index, double value, bool normalized);

  // --- Calls from the editor towards the host [UI thread] -------------------
  virtual void ReportAllParamsToHost() {}
  virtual void BeginParamGestureFromUI(int index) = 0;
  // Default: the parameter takes the normalized value, then
  // OnEditorParamChanged(index, kFromUI). Indices outside the list are
  // ignored.
  virtual void ApplyParamFromUI(int index, double normalized);
  virtual void EndParamGestureFromUI(int index) = 0;
  virtual bool OnUIResizeRequest(int /*w*/, int /*h*/, bool /*resizeHostWindow*/) { return false; }
  virtual void ForwardMidiFromUI(const IMidiEvent& /*event*/) {}
  virtual void ForwardSysExFromUI(const ISysExEvent& /*event*/) {}
  virtual void DeliverUIMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*data*/) {}
  virtual void QueueMidiForProcessor(const IMidiEvent& /*event*/) {}
  virtual void QueueSysExForProcessor(const ISysExEvent& /*event*/) {}
  // True, unchanged, when w and h lie within the limits; otherwise clamps
  // both and answers false.
  virtual bool ClampEditorSize(int& w, int& h);
  virtual bool TrueHook() { return true; }
  virtual int IndexHook(int, int index) { return index; }
  // Called by the VST3 binding. Default: nothing.
  virtual void ApplyContentScale(float /*scale*/) {}

protected:
  GrowPtrList<IParam> mParams;
  int32_t mEditorWidth = 0;
  int32_t mEditorHeight = 0;
  int32_t mMinWidth = 10;
  int32_t mMaxWidth = 100000;
  int32_t mMinHeight = 10;
  int32_t mMaxHeight = 100000;
};

} // namespace iplug
