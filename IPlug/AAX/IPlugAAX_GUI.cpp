/*
 * Binds the AAX GUI object to the plug-in instance. CreateViewContents stores the
 * effect-parameters object in mPlug when it is an IPlugAAX. Every later call reads the plug-in
 * through that pointer and does little or nothing while it is null, so the editor opens and closes
 * only once it is set.
 */
#include "IPlugAAX_GUI.h"

#include "CallbackGuard.h"
#include "IPlugAAX.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

namespace iplug
{

AAX_IEffectGUI* AAX_CALLBACK AAX_CEffectGUI_IPLUG::NewEffectGUI()
{
  // With nothrow new, a failed allocation hands the host null instead of throwing out of the
  // callback.
  return new (std::nothrow) AAX_CEffectGUI_IPLUG();
}

void AAX_CEffectGUI_IPLUG::CreateViewContents()
{
  mPlug = dynamic_cast<IPlugAAX*>(GetEffectParameters());
}

void AAX_CEffectGUI_IPLUG::CreateViewContainer()
{
  void* parent = GetViewContainerPtr();
  if (!parent || !mPlug || !mPlug->HasUI())
    return;
  RunCatching("AAX CreateViewContainer",
              [&]
              {
                // The editor opens first, and only then does the native editor object, if any,
                // learn the container; DeleteViewContainer undoes the two steps in reverse order.
                mPlug->OpenEditorWindow(parent);
                if (AAXNativeEditor* editor = mPlug->GetAAXNativeEditor())
                  editor->mViewContainer = GetViewContainer();
              });
}

void AAX_CEffectGUI_IPLUG::DeleteViewContainer()
{
  if (!mPlug)
    return;
  RunCatching("AAX DeleteViewContainer",
              [&]
              {
                if (AAXNativeEditor* editor = mPlug->GetAAXNativeEditor())
                  editor->mViewContainer = nullptr;
                mPlug->CloseEditorWindow();
              });
}

AAX_Result AAX_CEffectGUI_IPLUG::GetViewSize(AAX_Point* viewSize) const
{
  if (mPlug && viewSize && mPlug->HasUI())
  {
    viewSize->horz = static_cast<float>(mPlug->GetEditorWidth());
    viewSize->vert = static_cast<float>(mPlug->GetEditorHeight());
  }
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::ParameterUpdated(AAX_CParamID /*identifier*/)
{
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::SetControlHighlightInfo(AAX_CParamID identifier, AAX_CBoolean isHighlighted,
                                                         AAX_EHighlightColor color)
{
  AAXNativeEditor* editor = mPlug ? mPlug->GetAAXNativeEditor() : nullptr;
  if (!editor)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  // The identifier as a decimal number, held to the int range: a number no
  // int holds is beyond every parameter, never one wrapped onto a parameter
  // ("4294967297" is not parameter 1).
  const long read = identifier ? std::strtol(identifier, nullptr, 10) : 0;
  // The lower bound INT_MIN + 1 keeps number - 1 below from overflowing. For example, "42" gives
  // index 41, while null, "0" or text without digits give 0.
  const int number = static_cast<int>(std::clamp<long>(read, INT_MIN + 1L, INT_MAX));
  // Identifiers count from 1, so 0 highlights nothing and the call still returns success.
  if (number != 0)
    RunCatching(
        "AAX SetControlHighlightInfo",
        [&] { editor->SetControlHighlight(number - 1, isHighlighted != 0, static_cast<int32_t>(color)); });
  return AAX_SUCCESS;
}

} // namespace iplug
