#pragma once
// ComponentBase: the part shared by a component and an edit controller:
// it keeps the host context that initialize() brings.
//
// initialize and terminate may each come twice (hosts call them through the
// component and again through the controller pointer of one object): a
// second initialize answers kResultFalse and changes nothing; a terminate
// without an initialize does nothing and succeeds.
#include "../Vst3Base.h"
#include "FObject.h"

namespace Steinberg
{
namespace Vst
{

class ComponentBase : public FObject, public IPluginBase
{
public:
  ComponentBase() = default;

  // [host's main thread]
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<IPluginBase*>(this); }

  // The host context (borrowed from this object; null before initialize).
  FUnknown* getHostContext() const { return mHostContext; }
  bool isInitialized() const { return mInitialized; }

  const char* isA() const override { return "ComponentBase"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override;

protected:
  ~ComponentBase() override;

private:
  FUnknown* mHostContext = nullptr;
  bool mInitialized = false;
};

} // namespace Vst
} // namespace Steinberg
