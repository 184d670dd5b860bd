#pragma once
// The AAX editor: the GUI object the host pairs with an IPlugAAX instance.
// It opens the plug-in's web-view editor in the host's view container,
// reports its size and closes it again. [UI thread]
#include "AAX_CEffectGUI.h"

namespace iplug
{

class IPlugAAX;

class AAX_CEffectGUI_IPLUG : public AAX_CEffectGUI
{
public:
  // Creation procedure 1 of the description: a new GUI object, or null.
  static AAX_IEffectGUI* AAX_CALLBACK NewEffectGUI();

  AAX_CEffectGUI_IPLUG() = default;
  ~AAX_CEffectGUI_IPLUG() override = default;

  // The editor's size when the plug-in has one (size untouched otherwise).
  AAX_Result GetViewSize(AAX_Point* viewSize) const override;
  // Nothing: the editor follows parameters through the plug-in's idle timer.
  AAX_Result ParameterUpdated(AAX_CParamID identifier) override;
  // -20001 without a native editor object (always so in this framework).
  AAX_Result SetControlHighlightInfo(AAX_CParamID identifier, AAX_CBoolean isHighlighted,
                                     AAX_EHighlightColor color) override;

  IPlugAAX* Plug() const { return mPlug; }

protected:
  // mPlug = the effect-parameters object, when it is an IPlugAAX.
  void CreateViewContents() override;
  // Opens the editor in the container's native window.
  void CreateViewContainer() override;
  void DeleteViewContainer() override;

private:
  IPlugAAX* mPlug = nullptr;
};

} // namespace iplug
