/*
 * Publishes the module's single plug-in class to VST3 hosts. GetPluginFactory goes through a slot
 * that is made on first use, and the slot's maker builds one CPluginFactory carrying the vendor
 * data. That factory registers the class described by VST3ClassInfo, with CreatePluginInstance as
 * its create function. The class description and the slot are function-local statics.
 */
#include "IPlugVST3_Factory.h"

#include "ModuleEntry.h"
#include "PluginFactory.h"
#include "Strings.h"

namespace iplug
{
using namespace Steinberg;

const PClassInfo2& VST3ClassInfo()
{
  // A function-local static: made once, thread-safely, kept until unload.
  static const PClassInfo2 info = [] {
    const VST3ClassDescription& d = GetVST3ClassDescription();
    PClassInfo2 c{};
    const InterfaceId id = MakeVST3ClassId(d.mfrID, d.uniqueID);
    // The id is already built in platform order, so its bytes are copied as they are.
    std::memcpy(c.cid, id.bytes, sizeof c.cid);
    c.cardinality = PClassInfo::kManyInstances;
    Text::CopyAscii(c.category, sizeof c.category, "Audio Module Class");
    Text::CopyAscii(c.name, sizeof c.name, d.name);
    c.classFlags = d.classFlags;
    Text::CopyAscii(c.subCategories, sizeof c.subCategories, d.subCategories);
    // The class's vendor stays empty; the factory info built in MakeFactory carries the vendor.
    Text::CopyAscii(c.vendor, sizeof c.vendor, "");
    Text::CopyAscii(c.version, sizeof c.version, d.version);
    Text::CopyAscii(c.sdkVersion, sizeof c.sdkVersion, d.sdkVersion);
    return c;
  }();
  return info;
}

namespace
{
// The class's create function: the new object's IAudioProcessor, holding
// the one reference the factory hands on.
FUnknown* CreatePluginInstance(void* /*context*/)
{
  IPlugVST3* plug = MakeVST3Instance();
  // The object reaches FUnknown through several bases, so it is converted through IAudioProcessor
  // to give one unambiguous pointer.
  return plug ? static_cast<Vst::IAudioProcessor*>(plug) : nullptr;
}

CPluginFactory* MakeFactory(CPluginFactory** registry, std::mutex* registryLock)
{
  const VST3ClassDescription& d = GetVST3ClassDescription();
  PFactoryInfo info{};
  Text::CopyAscii(info.vendor, sizeof info.vendor, d.vendor);
  Text::CopyAscii(info.url, sizeof info.url, d.url);
  Text::CopyAscii(info.email, sizeof info.email, d.email);
  info.flags = PFactoryInfo::kUnicode;
  auto* factory = new CPluginFactory(info, registry, registryLock);
  factory->registerClass(VST3ClassInfo(), CreatePluginInstance);
  return factory;
}

PluginFactorySlot& FactorySlot()
{
  static PluginFactorySlot slot(MakeFactory);
  return slot;
}
} // namespace

} // namespace iplug

Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
  return iplug::FactorySlot().get();
}
