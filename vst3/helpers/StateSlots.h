#pragma once
// IComponent::getState/setState (slots 13/12) and IEditController::
// getState/setState (slots 7/6) have identical C++ signatures: in a class
// that inherits both, one override would fill both vtables, and the host's
// controller-state calls would land in the component-state code. These two
// adapters each take one pair of slots and forward it to its own, differently
// named virtual, so one object can answer the two pairs differently.
#include "../Vst3Controller.h"

namespace Steinberg
{
namespace Vst
{

class ComponentStateSlots : public IComponent
{
public:
  tresult PLUGIN_API setState(IBStream* state) final { return componentSetState(state); }
  tresult PLUGIN_API getState(IBStream* state) final { return componentGetState(state); }
  // The component's state (the whole processing state). [host's main thread]
  virtual tresult componentSetState(IBStream* state) = 0;
  virtual tresult componentGetState(IBStream* state) = 0;

protected:
  ~ComponentStateSlots() = default;
};

class ControllerStateSlots : public IEditController
{
public:
  tresult PLUGIN_API setState(IBStream* state) final { return controllerSetState(state); }
  tresult PLUGIN_API getState(IBStream* state) final { return controllerGetState(state); }
  // The controller's own state. [host's main thread]
  virtual tresult controllerSetState(IBStream* state) = 0;
  virtual tresult controllerGetState(IBStream* state) = 0;

protected:
  ~ControllerStateSlots() = default;
};

} // namespace Vst
} // namespace Steinberg
