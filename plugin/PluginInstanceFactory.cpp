// The plug-in's side of the instance factory, shared by every build.
#include "PluginInstanceFactory.h"

#include "VirizuZividiz2.h"

iplug::IPlugAPIBase* MakePluginInstance(const iplug::InstanceInfo& info)
{
  return iplug::ConstructPluginInstance<VirizuZividiz2>(info);
}

VirizuZividiz2* MakePluginInstance()
{
  return static_cast<VirizuZividiz2*>(MakePluginInstance(iplug::InstanceInfo{}));
}
