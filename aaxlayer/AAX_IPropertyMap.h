#pragma once
// The properties of one algorithm (identity, stem formats, features).
#include "AAX.h"
#include "AAX_Properties.h"

class AAX_IPropertyMap
{
public:
  virtual ~AAX_IPropertyMap() = default;
  virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;
};
