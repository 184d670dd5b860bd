/*
 * Implements the module's class factory: a list of class records, each with a create function and
 * context, reported to the host in three class-info forms, and createInstance, which builds a
 * record's object and hands back the interface asked for. A factory can be tied to a registry slot
 * and mutex; PluginFactorySlot::get makes one on the first call through mMake, passing that slot
 * and lock, and later calls return it with a reference added. The destructor clears the slot under
 * the lock when it still holds this factory, so the next get makes a new one. The host context is
 * held counted.
 */
#include "PluginFactory.h"

#include "Strings.h"

#include <new>

namespace Steinberg
{

// Registry and lock may each be null; the destructor checks both.
CPluginFactory::CPluginFactory(const PFactoryInfo& info, CPluginFactory** registry, std::mutex* registryLock)
    : mInfo(info), mRegistry(registry), mRegistryLock(registryLock)
{
}

CPluginFactory::~CPluginFactory()
{
  if (mRegistry)
  {
    // Locks only when a mutex was given.
    std::unique_lock<std::mutex> guard;
    if (mRegistryLock)
      guard = std::unique_lock<std::mutex>(*mRegistryLock);
    // Clears the slot only when it still points at this factory.
    if (*mRegistry == this)
      *mRegistry = nullptr;
  }
  if (mHostContext)
    mHostContext->release();
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
  // A null create function or an already registered cid is refused.
  if (!create || isClassRegistered(info.cid))
    return false;
  try
  {
    mClasses.push_back(ClassEntry{info, create, context});
  }
  catch (...)
  {
    // A failed push_back (for example out of memory) becomes false instead of an exception.
    return false;
  }
  return true;
}

bool CPluginFactory::isClassRegistered(const char* cid) const
{
  // Linear search; the first matching cid decides.
  for (const ClassEntry& e : mClasses)
    if (IidEqual(e.info.cid, cid))
      return true;
  return false;
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
  // Out-of-range indexes give null, which the info calls answer with kInvalidArgument.
  return index >= 0 && index < static_cast<int32>(mClasses.size()) ? &mClasses[static_cast<size_t>(index)] : nullptr;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  *info = mInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
  return static_cast<int32>(mClasses.size());
}

// The fields every class record starts with.
template <class Info> static void CopyClassHead(const PClassInfo2& from, Info& to)
{
  // The cid is copied whole; the category is copied bounded as ASCII.
  std::memcpy(to.cid, from.cid, sizeof to.cid);
  to.cardinality = from.cardinality;
  Text::CopyAscii(to.category, sizeof to.category, from.category);
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const ClassEntry* e = entryAt(index);
  if (!info || !e)
    return kInvalidArgument;
  CopyClassHead(e->info, *info);
  // The plain record's name stays ASCII, bounded to its field.
  Text::CopyAscii(info->name, sizeof info->name, e->info.name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const ClassEntry* e = entryAt(index);
  if (!info || !e)
    return kInvalidArgument;
  *info = e->info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const ClassEntry* e = entryAt(index);
  if (!info || !e)
    return kInvalidArgument;
  CopyClassHead(e->info, *info);
  // Names and version strings are converted from UTF-8 to UTF-16 within each field's size.
  Text::Utf8ToUtf16(e->info.name, info->name, PClassInfo::kNameSize);
  info->classFlags = e->info.classFlags;
  Text::CopyAscii(info->subCategories, sizeof info->subCategories, e->info.subCategories);
  Text::Utf8ToUtf16(e->info.vendor, info->vendor, PClassInfo2::kVendorSize);
  Text::Utf8ToUtf16(e->info.version, info->version, PClassInfo2::kVersionSize);
  Text::Utf8ToUtf16(e->info.sdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
  // addRef comes before release so setting the same context again does not drop it to zero.
  if (context)
    context->addRef();
  if (mHostContext)
    mHostContext->release();
  mHostContext = context;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  // *obj is already null, so every failure below leaves no stale pointer.
  if (!cid || !iid)
    return kInvalidArgument;
  for (const ClassEntry& e : mClasses)
  {
    if (!IidEqual(e.info.cid, cid))
      continue;
    FUnknown* instance = nullptr;
    try
    {
      // Exceptions from the create function become results, as none may reach the host.
      instance = e.create(e.context);
    }
    catch (const std::bad_alloc&)
    {
      return kOutOfMemory;
    }
    catch (...)
    {
      return kInternalError;
    }
    // A create function that returns null is reported as kOutOfMemory.
    if (!instance)
      return kOutOfMemory;
    // The new object holds one reference; the interface asked for takes a
    // second, then the creator's goes: the caller ends with exactly one.
    const tresult result = instance->queryInterface(iid, obj);
    instance->release();
    // On a failed query the object was already freed by the release above.
    if (result != kResultOk)
      *obj = nullptr;
    return result;
  }
  // An unknown cid answers kNoInterface.
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  // All three factory interfaces answer with the same object; other iids go to FObject.
  if (obj && (answer<IPluginFactory>(iid, obj, this) || answer<IPluginFactory2>(iid, obj, this) ||
              answer<IPluginFactory3>(iid, obj, this)))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

IPluginFactory* PluginFactorySlot::get()
{
  try
  {
    std::lock_guard<std::mutex> guard(mLock);
    if (mFactory)
    {
      // The existing factory gets one more reference, which belongs to the caller.
      mFactory->addRef();
      return mFactory;
    }
    // The new factory's single reference goes to the caller; the slot keeps an uncounted pointer
    // that the factory's destructor clears. A null result leaves the slot empty.
    mFactory = mMake(&mFactory, &mLock);
    return mFactory;
  }
  catch (...)
  {
    return nullptr; // nothing may unwind into the host
  }
}

} // namespace Steinberg
