#pragma once
// Describes one effect: its names, category, algorithms and creation
// procedures.
#include "AAX.h"

class AAX_IComponentDescriptor;

class AAX_IEffectDescriptor
{
public:
  virtual ~AAX_IEffectDescriptor() = default;
  // Owned by the effect descriptor; null when none could be made.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* componentDescriptor) = 0;
  virtual AAX_Result AddName(const char* plugInName) = 0;
  virtual AAX_Result AddCategory(uint32_t category) = 0;
  // procPtr: a creation procedure taking nothing (AAX_EProcPtrID says which).
  virtual AAX_Result AddProcPtr(void* procPtr, AAX_CProcPtrID procID) = 0;
};
