#pragma once
// Property identifiers of an algorithm's property map (AAX_IPropertyMap).
// Only the identity and stem-format properties are named here; the
// description passes its other properties by number.
#include <cstdint>

enum AAX_EProperty : int32_t
{
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52
};
