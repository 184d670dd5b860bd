#include "IPlugAAX_GUI.h"

#include "CallbackGuard.h"
#include "IPlugAAX.h"

#include <cstdlib>
#include <new>

namespace iplug
{

AAX_IEffectGUI* AAX_CALLBACK AAX_CEffectGUI_IPLUG::NewEffectGUI()
{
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
  const int number = identifier ? std::atoi(identifier) : 0;
  if (number != 0)
    RunCatching(
        "AAX SetControlHighlightInfo",
        [&] { editor->SetControlHighlight(number - 1, isHighlighted != 0, static_cast<int32_t>(color)); });
  return AAX_SUCCESS;
}

} // namespace iplug
