/*
 * Turns the host's calls into the editor hooks, in a fixed order, while keeping the
 * effect-parameters object and the view container pointer.
 */
#include "AAX_CEffectGUI.h"

#include "AAX_IViewContainer.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* effectParameters)
{
  if (!effectParameters)
    return AAX_ERROR_NULL_OBJECT;
  mEffectParameters = effectParameters;
  CreateViewContents();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
  if (mViewContainer)
    SetViewContainer(nullptr);
  mEffectParameters = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* viewContainer)
{
  if (mViewContainer)
  {
    // Runs while mViewContainer still points at the old container, so the hook can still reach it
    // through GetViewContainer before the pointer is cleared.
    DeleteViewContainer();
    mViewContainer = nullptr;
  }
  if (viewContainer)
  {
    // Stored before the hook runs, so CreateViewContainer finds the new container through
    // GetViewContainer and GetViewContainerPtr.
    mViewContainer = viewContainer;
    CreateViewContainer();
  }
  return AAX_SUCCESS;
}

void* AAX_CEffectGUI::GetViewContainerPtr() const
{
  return mViewContainer ? mViewContainer->GetPtr() : nullptr;
}
