/*
 * Holds one reference on the host context from initialize until terminate or destruction.
 */
#include "ComponentBase.h"

namespace Steinberg
{
namespace Vst
{

ComponentBase::~ComponentBase()
{
  if (mHostContext)
    mHostContext->release();
}

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context)
{
  // A second initialize changes nothing and returns kResultFalse; terminate resets the flag so
  // initialize may run again.
  if (mInitialized)
    return kResultFalse;
  mInitialized = true;
  mHostContext = context;
  if (mHostContext)
    mHostContext->addRef();
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate()
{
  if (mHostContext)
    mHostContext->release();
  mHostContext = nullptr;
  mInitialized = false;
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID iid, void** obj)
{
  // IPluginBase is tried first; anything else goes to FObject.
  if (obj && answer<IPluginBase>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

bool ComponentBase::isTypeOf(const char* name, bool askBaseClass) const
{
  // The base class is asked only when askBaseClass is true.
  return nameIs(name, "ComponentBase") || (askBaseClass && FObject::isTypeOf(name, true));
}

} // namespace Vst
} // namespace Steinberg
