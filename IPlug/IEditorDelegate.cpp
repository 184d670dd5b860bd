/*
 * Supplies default behaviour for the editor delegate. The constructor fills the parameter list,
 * and the push, open and state-load methods fall through to the overridable hooks, so a plug-in
 * that overrides only those hooks still sees every update. The free functions at the end build an
 * IKeyEvent from a key code, text and modifier flags.
 */
#include "IEditorDelegate.h"

#include "TextField.h"

#include <algorithm>

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
  for (int i = 0; i < nParams; ++i)
  {
    IParam* param = new IParam;
    // When the list cannot take another entry, the new parameter is freed and the loop stops, so
    // NParams() can end up lower than nParams.
    if (!mParams.Add(param))
    {
      delete param;
      break;
    }
  }
}

IEditorDelegate::~IEditorDelegate()
{
  mParams.Clear(true);
}

void IEditorDelegate::SetSizeConstraints(int minW, int maxW, int minH, int maxH)
{
  mMinWidth = std::min(minW, maxW);
  mMaxWidth = std::max(minW, maxW);
  mMinHeight = std::min(minH, maxH);
  mMaxHeight = std::max(minH, maxH);
}

void* IEditorDelegate::OpenEditorWindow(void*)
{
  OnEditorOpened();
  return nullptr;
}

void IEditorDelegate::CloseEditorWindow()
{
  OnEditorClosed();
}

void IEditorDelegate::OnEditorOpened()
{
  for (int i = 0; i < NParams(); ++i)
    PushParamValueToUI(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnParamValueChangedFrom(int index, ParamChangeSource, int)
{
  OnParamValueChanged(index);
}

void IEditorDelegate::OnAllParamsChanged(ParamChangeSource source)
{
  for (int i = 0; i < NParams(); ++i)
  {
    OnParamValueChangedFrom(i, source, -1);
    OnEditorParamChanged(i, source);
  }
}

void IEditorDelegate::AfterStateLoaded()
{
  // The base version is named explicitly so that a plug-in's own OnEditorOpened override does not
  // run after a state load; only the parameter values are resent.
  IEditorDelegate::OnEditorOpened();
}

void IEditorDelegate::PushControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data)
{
  HandleUIMessage(msgTag, ctrlTag, dataSize, data);
}

void IEditorDelegate::PushArbitraryMsgToUI(int msgTag, int dataSize, const void* data)
{
  HandleUIMessage(msgTag, -1, dataSize, data);
}

void IEditorDelegate::PushMidiEventToUI(const IMidiEvent& event)
{
  OnEditorMidiEvent(event);
}

void IEditorDelegate::PushSysExToUI(const ISysExEvent& event)
{
  OnEditorSysEx(event);
}

void IEditorDelegate::PushParamValueToUI(int index, double, bool)
{
  // The value arguments are unused here; only the index reaches the editor hook, tagged
  // kFromDelegate.
  OnEditorParamChanged(index, kFromDelegate);
}

void IEditorDelegate::ApplyParamFromUI(int index, double normalized)
{
  IParam* param = GetParam(index);
  if (!param)
    return;
  param->SetNormalized(normalized);
  OnEditorParamChanged(index, kFromUI);
}

bool IEditorDelegate::ClampEditorSize(int& w, int& h)
{
  if (w >= mMinWidth && w <= mMaxWidth && h >= mMinHeight && h <= mMaxHeight)
    return true;
  // With the default limits, a request of 5 x 200000 becomes 10 x 100000.
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  return false;
}

// --- Keys ------------------------------------------------------------------------

int KeyCodeToVirtualKey(int keyCode)
{
  if (keyCode == 8 || keyCode == 9 || keyCode == 13 || (keyCode >= 16 && keyCode <= 20) || keyCode == 27 ||
      (keyCode >= 32 && keyCode <= 40) || keyCode == 45 || keyCode == 46 ||
      (keyCode >= 48 && keyCode <= 57) || (keyCode >= 65 && keyCode <= 90) ||
      (keyCode >= 112 && keyCode <= 123))
    return keyCode;
  // Keypad digits 96..105 fold onto 48..57, so 100 gives 52; codes outside every accepted set give
  // 0.
  if (keyCode >= 96 && keyCode <= 105)
    return keyCode - 96 + 48;
  return 0;
}

IKeyEvent MakeKeyEvent(int keyCode, const char* utf8, bool shift, bool control, bool alt)
{
  IKeyEvent key;
  key.VK = KeyCodeToVirtualKey(keyCode);
  CopyToField(key.utf8, sizeof(key.utf8), utf8);
  key.S = shift;
  key.C = control;
  key.A = alt;
  return key;
}

} // namespace iplug
