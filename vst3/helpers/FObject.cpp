/*
 * Implements FObject's atomic reference count, its FUnknown answer and the module-wide tally of
 * live objects kept by the constructor and destructor.
 */
#include "FObject.h"

#include <cstring>

namespace Steinberg
{
namespace
{
std::atomic<int32> gLiveObjects{0};
}

FObject::FObject()
{
  gLiveObjects.fetch_add(1);
}

FObject::~FObject()
{
  gLiveObjects.fetch_sub(1);
}

int32 FObject::liveObjects()
{
  return gLiveObjects.load();
}

tresult PLUGIN_API FObject::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (IidEqual(iid, FUnknown::iid))
  {
    // A successful answer always adds one reference for the caller.
    addRef();
    *obj = unknownIdentity();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API FObject::addRef()
{
  // fetch_add yields the old count, so one is added to return the new one.
  return mRefCount.fetch_add(1) + 1;
}

uint32 PLUGIN_API FObject::release()
{
  const uint32 left = mRefCount.fetch_sub(1) - 1;
  // Deletes on reaching zero; members must not be touched after this point.
  if (left == 0)
    delete this;
  return left;
}

bool FObject::nameIs(const char* a, const char* b)
{
  // A null name never matches, not even another null.
  return a && b && std::strcmp(a, b) == 0;
}

bool FObject::isTypeOf(const char* name, bool /*askBaseClass*/) const
{
  return nameIs(name, "FObject");
}

} // namespace Steinberg
