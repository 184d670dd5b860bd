#pragma once
// CPluginFactory: the module's factory, answering IPluginFactory,
// IPluginFactory2 and IPluginFactory3. Classes are registered with their
// PClassInfo2 and a create function; getClassInfoUnicode gives the same
// texts as UTF-16. createInstance makes the object, asks it for the
// requested interface and hands the caller exactly one reference.
//
// Nothing thrown by a create function reaches the host: createInstance
// then answers kOutOfMemory (std::bad_alloc) or kInternalError.
#include "../Vst3Base.h"
#include "FObject.h"

#include <mutex>
#include <vector>

namespace Steinberg
{

class CPluginFactory : public FObject, public IPluginFactory3
{
public:
  // Returns a new object holding one reference, or null; context is the
  // value given at registration.
  using CreateFunction = FUnknown* (*)(void* context);

  // registry: the process's factory slot (GetPluginFactory keeps its factory
  // there); it is cleared, under registryLock, when this factory goes.
  explicit CPluginFactory(const PFactoryInfo& info, CPluginFactory** registry = nullptr,
                          std::mutex* registryLock = nullptr);

  // False when the class id is already registered or the list cannot grow.
  bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
  bool isClassRegistered(const char* cid) const;

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<IPluginFactory*>(this); }
  const char* isA() const override { return "CPluginFactory"; }

protected:
  ~CPluginFactory() override;

private:
  struct ClassEntry
  {
    PClassInfo2 info;
    CreateFunction create;
    void* context;
  };
  const ClassEntry* entryAt(int32 index) const;

  PFactoryInfo mInfo;
  std::vector<ClassEntry> mClasses;
  FUnknown* mHostContext = nullptr;
  CPluginFactory** mRegistry;
  std::mutex* mRegistryLock;
};

// The one factory of a module, made on first use by make() and kept in a
// slot that its destructor clears. get() answers it with one more reference
// for the caller, or makes a new one when none lives. [any thread]
class PluginFactorySlot
{
public:
  using MakeFunction = CPluginFactory* (*)(CPluginFactory** registry, std::mutex* registryLock);
  explicit PluginFactorySlot(MakeFunction make) : mMake(make) {}
  IPluginFactory* get();

private:
  MakeFunction mMake;
  std::mutex mLock;
  CPluginFactory* mFactory = nullptr;
};

} // namespace Steinberg
