#pragma once
// The host's container of the plug-in's editor: a native parent window and
// its size. [UI thread]
#include "AAX.h"

class AAX_IViewContainer
{
public:
  virtual ~AAX_IViewContainer() = default;
  // The native parent (an HWND on Windows, an NSView on macOS).
  virtual void* GetPtr() = 0;
  virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
};
