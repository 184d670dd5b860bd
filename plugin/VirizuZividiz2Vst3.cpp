// What the VST3 build tells hosts about the product: the factory's vendor
// and the class (name, version, sub-category, the codes its class id is made
// from), and the instance factory the VST3 factory calls.
#if defined(VZ_API_VST3)
#include "IPlugVST3_Factory.h"
#include "VirizuZividiz2.h"

namespace iplug
{

const VST3ClassDescription& GetVST3ClassDescription()
{
  static const VST3ClassDescription description{
      "Razoda",            // vendor
      "",                  // web address: none published
      "",                  // contact address: none published
      "VirizuZividiz2",    // class name
      "2.0.5",             // version
      "Fx",                // sub-category
      "VST 3.7.12",        // interface version the class was built for
      FourCC("ZeVe"),      // maker code
      FourCC("zE8Z"),      // product code
      Steinberg::kSimpleModeSupported};
  return description;
}

IPlugVST3* MakeVST3Instance()
{
  return MakePluginInstance();
}

} // namespace iplug
#endif
