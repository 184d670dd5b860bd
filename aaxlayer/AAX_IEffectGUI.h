#pragma once
// An effect's editor as the host drives it. [UI thread]
#include "AAX.h"

class AAX_IEffectParameters;
class AAX_IViewContainer;

class AAX_IEffectGUI
{
public:
  virtual ~AAX_IEffectGUI() = default;
  // The host pairs the GUI with its effect-parameters object.
  virtual AAX_Result Initialize(AAX_IEffectParameters* effectParameters) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // The host's container for the editor, or null when the host takes it
  // away (the editor closes).
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* viewContainer) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* viewSize) const = 0;
  virtual AAX_Result ParameterUpdated(AAX_CParamID identifier) = 0;
  virtual AAX_Result SetControlHighlightInfo(AAX_CParamID identifier, AAX_CBoolean isHighlighted,
                                             AAX_EHighlightColor color) = 0;
};
