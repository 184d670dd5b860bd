/*
 * Builds the controller half of the VST3 binding on top of the SDK's parameter container and
 * units. ExportParameters runs first and fixes the id scheme the other methods rely on: framework
 * parameters at their index, Bypass at kBypassParamID, MIDI controller parameters from
 * kFirstMidiParamID on. SetParamNormalizedFromHost carries host edits into the IParams, and
 * RefreshFromPlugin copies values the other way after a state load. SetChannelContextInfos fills
 * the channel fields that IPlugVST3's track queries read.
 */
#include "IPlugVST3_ControllerBase.h"

#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace iplug
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Names of the MIDI controller parameters: numbers, as no configuration of
// this product exports them.
void MidiControllerName(int n, char* out, size_t size)
{
  std::snprintf(out, size, "Controller %d", n);
}
} // namespace

void IPlugVST3ControllerBase::ExportParameters(EditControllerEx1& controller, ParameterContainer& params,
                                               IPlugAPIBase& plug, bool plugIsInstrument, bool takesMidiInput)
{
  // The root unit goes first so every later unit can name kRootUnitId as its parent.
  controller.addUnit(std::make_unique<Unit>("Root", kRootUnitId, kNoParentUnitId, kNoProgramListId));
  // Instruments get no Bypass, so for them RefreshFromPlugin skips it and GetBypassParameter
  // answers null.
  if (!plugIsInstrument)
    mBypassParameter = params.addParameter(new IPlugVST3BypassParameter);

  // The group list belongs to the plug-in, and a group's position in it plus one is its unit id:
  // position 0 becomes unit 1, because the SDK's root unit holds 0.
  GrowPtrList<const char>& groups = plug.GetParamGroups();
  for (int i = 0; i < plug.NParams(); ++i)
  {
    IParam* param = plug.GetParam(i);
    UnitID unit = kRootUnitId;
    const char* group = param->GetGroup();
    if (group && group[0])
    {
      int found = -1;
      for (int g = 0; g < groups.GetSize() && found < 0; ++g)
        if (std::strcmp(groups.Get(g), group) == 0)
          found = g;
      // If Add fails, found stays -1 and the unit below becomes 0, so the parameter falls back to
      // the root unit.
      if (found < 0 && groups.Add(group))
      {
        found = groups.GetSize() - 1;
        controller.addUnit(std::make_unique<Unit>(group, found + 1, kRootUnitId, kNoProgramListId));
      }
      unit = found + 1;
    }
    // The parameter id is the IParam's index, which SetParamNormalizedFromHost and the processor
    // read back as an index.
    params.addParameter(new IPlugVST3Parameter(*param, static_cast<ParamID>(i), unit));
  }

  if (takesMidiInput)
  {
    // Unit ids follow the unit count: with the root and two groups the count is 3, so the CC unit
    // is 4 and the channel unit 5, clear of group ids 1 and 2.
    const UnitID ccUnit = controller.getUnitCount() + 1;
    controller.addUnit(std::make_unique<Unit>("MIDI CCs", ccUnit, kRootUnitId, kNoProgramListId));
    const UnitID chUnit = controller.getUnitCount() + 1;
    controller.addUnit(std::make_unique<Unit>("CH1", chUnit, ccUnit, kNoProgramListId));
    char name[64];
    for (int n = 0; n < 128; ++n)
    {
      MidiControllerName(n, name, sizeof name);
      // Controllers 0..127 take contiguous ids from kFirstMidiParamID.
      params.addParameter(new Parameter(name, kFirstMidiParamID + static_cast<ParamID>(n), nullptr, 0.0, 0, 0, chUnit));
    }
    // Aftertouch and pitch bend use the SDK's controller numbers as offsets, which end the range
    // at kLastMidiParamID; pitch bend defaults to 0.5, its centre.
    params.addParameter(new Parameter("Channel Aftertouch", kFirstMidiParamID + kAfterTouch, nullptr, 0.0, 0, 0, chUnit));
    params.addParameter(new Parameter("Pitch Bend", kFirstMidiParamID + kPitchBend, nullptr, 0.5, 0, 0, chUnit));
  }
}

tresult IPlugVST3ControllerBase::SetParamNormalizedFromHost(ParameterContainer& params, IPlugAPIBase& plug, ParamID id,
                                                    ParamValue value)
{
  Parameter* p = params.getParameter(id);
  // A value that is no number is ignored, by the controller and by the
  // parameter alike.
  if (!p || !std::isfinite(value))
    return kResultFalse;
  p->setNormalized(value);
  // Only framework ids reach the IParams; Bypass and the MIDI ids change only the controller's
  // copy, and the processor acts on them when they arrive with a block.
  if (id < kBypassParamID && id < static_cast<ParamID>(plug.NParams()))
  {
    const int index = static_cast<int>(id);
    plug.GetParam(index)->SetNormalized(value);
    plug.OnEditorParamChanged(index, kFromHost);
    plug.PushParamValueToUI(index, value, true);
  }
  return kResultOk;
}

void IPlugVST3ControllerBase::RefreshFromPlugin(ParameterContainer& params, IPlugAPIBase& plug, int32_t bypassWord)
{
  for (int i = 0; i < plug.NParams(); ++i)
    if (Parameter* p = params.getParameter(static_cast<ParamID>(i)))
      p->setNormalized(plug.GetParam(i)->GetNormalized());
  // A word of 1 gives normalized 1.0, the "on" entry of the two-entry list.
  if (mBypassParameter)
    mBypassParameter->setNormalized(static_cast<double>(bypassWord));
}

tresult IPlugVST3ControllerBase::SetChannelContextInfos(IAttributeList* list)
{
  if (!list)
    return kResultFalse;
  // Texts arrive with a length from the host: read into a bounded buffer.
  static constexpr int64 kMaxUnits = 1024;
  auto readText = [list](IAttributeList::AttrID key, IAttributeList::AttrID lengthKey, GrowString& out) {
    int64 length = 0;
    // Without a length key the full buffer is offered.
    if (list->getInt(lengthKey, length) != kResultOk)
      length = kMaxUnits - 1;
    // Held to the buffer before the terminator is counted: a host's length
    // may be anything an int64 holds.
    const int64 units = std::clamp<int64>(length, 0, kMaxUnits - 1) + 1;
    // A length of 5 gives 6 units, so 12 bytes are asked for; a negative length gives one unit and
    // so an empty text.
    std::vector<char16> buffer(static_cast<size_t>(units), 0);
    // A failed read returns before out is touched, so the stored text stays.
    if (list->getString(key, buffer.data(), static_cast<uint32>(units * sizeof(char16))) != kResultOk)
      return;
    // The terminator is forced even when the host filled every unit.
    buffer.back() = 0;
    // Each UTF-16 unit becomes at most three UTF-8 bytes, plus one byte for the terminator.
    std::vector<char> utf8(static_cast<size_t>(units) * 3 + 1);
    Text::Utf16ToUtf8(buffer.data(), static_cast<int32>(units), utf8.data(), static_cast<int32>(utf8.size()));
    out.Set(utf8.data());
  };
  int64 number = 0;
  readText(ChannelContext::kChannelNameKey, ChannelContext::kChannelNameLengthKey, mChannelName);
  readText(ChannelContext::kChannelUIDKey, ChannelContext::kChannelUIDLengthKey, mChannelUID);
  // The 64-bit value is narrowed into the 32-bit field.
  if (list->getInt(ChannelContext::kChannelIndexKey, number) == kResultOk)
    mChannelIndex = static_cast<int32_t>(number);
  if (list->getInt(ChannelContext::kChannelColorKey, number) == kResultOk)
    mChannelColor = static_cast<uint32_t>(number);
  if (list->getInt(ChannelContext::kChannelIndexNamespaceOrderKey, number) == kResultOk)
    mChannelNamespaceIndex = static_cast<int32_t>(number);
  readText(ChannelContext::kChannelIndexNamespaceKey, ChannelContext::kChannelIndexNamespaceLengthKey,
           mChannelNamespace);
  return kResultOk;
}

} // namespace iplug
