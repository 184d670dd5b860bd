#pragma once
// The SDK's base of an effect's editor: keeps the effect-parameters object
// and the host's view container, and turns the host's calls into three
// hooks: CreateViewContents (once, when paired), CreateViewContainer (a
// container arrived: open the editor in it) and DeleteViewContainer (the
// container goes: close the editor). [UI thread]
#include "AAX_IEffectGUI.h"

class AAX_CEffectGUI : public AAX_IEffectGUI
{
public:
  AAX_CEffectGUI() = default;
  ~AAX_CEffectGUI() override = default;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // Keeps the object, then CreateViewContents().
  AAX_Result Initialize(AAX_IEffectParameters* effectParameters) override;
  // Closes an open editor (DeleteViewContainer) and lets go of the object.
  AAX_Result Uninitialize() override;
  // A new container: DeleteViewContainer() for the one before, then
  // CreateViewContainer(). Null: DeleteViewContainer() and none is kept.
  AAX_Result SetViewContainer(AAX_IViewContainer* viewContainer) override;
  AAX_Result GetViewSize(AAX_Point*) const override { return AAX_SUCCESS; }
  AAX_Result ParameterUpdated(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result SetControlHighlightInfo(AAX_CParamID, AAX_CBoolean, AAX_EHighlightColor) override
  {
    return AAX_SUCCESS;
  }

protected:
  virtual void CreateViewContents() = 0;
  virtual void CreateViewContainer() = 0;
  virtual void DeleteViewContainer() = 0;

  AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }
  // The container's native parent window; null without a container.
  void* GetViewContainerPtr() const;

private:
  AAX_IEffectParameters* mEffectParameters = nullptr;
  AAX_IViewContainer* mViewContainer = nullptr;
};
