#pragma once
// The host's collection of the module's effects, filled by
// GetEffectDescriptions when the host registers the module.
#include "AAX.h"

class AAX_IEffectDescriptor;

class AAX_ICollection
{
public:
  virtual ~AAX_ICollection() = default;
  // Owned by the collection; null when none could be made.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* effectDescriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* packageManufacturer) = 0;
  virtual AAX_Result AddPackageName(const char* packageName) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// The module's description entry, defined by the plug-in. [the host's
// registration thread]
AAX_Result GetEffectDescriptions(AAX_ICollection* outCollection);
