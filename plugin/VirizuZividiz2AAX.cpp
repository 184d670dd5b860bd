// What the AAX description says about the plug-in (the AAX build only):
// from its configuration, plus the module's AAX identifier.
#if defined(VZ_API_AAX)
#include "IPlugAAX_Describe.h"
#include "VirizuZividiz2.h"

#include <string>

namespace
{
constexpr const char* kAAXEffectID = "com.Razoda.aax.VirizuZividiz2";
} // namespace

const iplug::AAXEffectInfo& iplug::ModuleAAXEffectInfo()
{
  static const std::string midiNodeName = std::string(VirizuZividiz2Config().pluginName) + " Midi";
  static const iplug::AAXEffectInfo info = []
  {
    const iplug::PlugConfig config = VirizuZividiz2Config();
    iplug::AAXEffectInfo i;
    i.pluginName = config.pluginName;
    i.channelIOText = config.channelIOStr;
    i.effectID = kAAXEffectID;
    i.mfrName = config.mfrName;
    i.packageVersion = static_cast<uint32_t>(config.vendorVersion);
    i.mfrID = static_cast<AAX_CTypeID>(config.mfrID);
    i.productID = static_cast<AAX_CTypeID>(config.uniqueID);
    i.midiNodeName = midiNodeName.c_str();
    return i;
  }();
  return info;
}
#endif
