/*
 * Implements the identity texts, the default state hooks and the parameter helpers of the plug-in
 * base. The constructor allocates the preset slots and the destructor frees them. WriteState and
 * ReadState default to the parameter block that WriteParamValues and ReadParamValues write and
 * read: one little-endian double per parameter, in index order. The default, randomise and print
 * helpers all go through VisitParamRange or VisitParamGroup, which skip indices with no parameter.
 */
#include "IPluginBase.h"

#include "PresetFiles.h"
#include "TextField.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace iplug
{

IPluginBase::IPluginBase(int nParams, int nPresets) : WebViewEditorDelegate(nParams)
{
  for (int i = 0; i < nPresets; ++i)
  {
    PresetSlot* slot = new PresetSlot;
    // If the list cannot grow, the slot it did not take is deleted and no further slots are made,
    // so NPresets() can end up below nPresets.
    if (!mPresets.Add(slot))
    {
      delete slot;
      break;
    }
  }
}

IPluginBase::~IPluginBase()
{
  mPresets.Clear(true);
}

int IPluginBase::Unpack(int version, bool decimal)
{
  if (!decimal)
    return version;
  // Decimal form, e.g. 0x00020005 (2.0.5): major 2, minor 0, patch 5 gives 20005.
  const int major = (version >> 16) & 0xFFFF;
  const int minor = (version >> 8) & 0xFF;
  const int patch = version & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

void IPluginBase::VersionText(GrowString& out) const
{
  out.PrintF(32, "v%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
}

void IPluginBase::HostVersionText(GrowString& out) const
{
  out.PrintF(32, "v%d.%d.%d", (mHostVersion >> 16) & 0xFFFF, (mHostVersion >> 8) & 0xFF, mHostVersion & 0xFF);
}

const char* IPluginBase::ApiName() const
{
  static const char* const kNames[] = {"VST2", "VST3", "AU", "AUv3", "AAX", "APP", "WAM", "WEB", "CLAP"};
  // Indexed by the PluginApiKind values 0..8; any other value gives an empty text.
  return (mAPI >= 0 && mAPI <= 8) ? kNames[mAPI] : "";
}

void IPluginBase::BuildInfoText(GrowString& out, const char* date, const char* time) const
{
  GrowString version;
  VersionText(version);
  // %.5s keeps the first five characters of the time text, the hh:mm of an "hh:mm:ss" text; null
  // date or time prints as empty.
  out.PrintF(256, "%s %s (%s), built on %s at %.5s ", version.Get(), ApiName(), ArchitectureName(),
             date ? date : "", time ? time : "");
}

bool IPluginBase::WriteState(StateChunk& chunk)
{
  return WriteParamValues(chunk);
}

int IPluginBase::ReadState(const StateChunk& chunk, int startPos)
{
  return ReadParamValues(chunk, startPos);
}

bool IPluginBase::WriteParamValues(StateChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    uint8_t bytes[8];
    presetfile::PutDoubleLE(bytes, GetParam(i)->Value());
    if (!chunk.Append(bytes, 8))
      return false;
  }
  return true;
}

int IPluginBase::ReadParamValues(const StateChunk& chunk, int startPos)
{
  // pos is 64-bit so startPos plus 8 per parameter cannot overflow before it is compared with the
  // chunk size.
  int64_t pos = startPos;
  if (NParams() > 0 && startPos >= 0)
  {
    for (int i = 0; i < NParams(); ++i)
    {
      // Advancing first and comparing the end with the size proves all 8 bytes exist before
      // reading at pos - 8; e.g. startPos 0, three parameters, a 20-byte chunk: values at 0 and 8
      // are applied, then 24 > 20 gives -1.
      pos += 8;
      if (pos > chunk.GetSize())
      {
        pos = -1;
        break;
      }
      GetParam(i)->Set(presetfile::GetDoubleLE(chunk.Bytes() + pos - 8));
    }
  }
  // Runs also for a negative startPos or a short chunk, reporting whatever values were applied.
  OnAllParamsChanged(kFromRecall);
  return static_cast<int>(pos);
}

void IPluginBase::SetUpParamRange(int startIdx, int endIdx, int countStart, const char* nameFormat,
                                  double defaultValue, double minValue, double maxValue, double step,
                                  const char* label, int flags, const char* group, const IParam::Shape& shape,
                                  ParamUnit unit, IParam::DisplayFunc displayFunc)
{
  GrowString name;
  for (int i = startIdx; i <= endIdx; ++i)
  {
    IParam* param = GetParam(i);
    if (!param)
      continue;
    // nameFormat receives one int: countStart 1 over indices 4..6 numbers the names 1, 2, 3.
    name.PrintF(32, nameFormat ? nameFormat : "", countStart + (i - startIdx));
    param->SetupDouble(name.Get(), defaultValue, minValue, maxValue, step, label, flags, group, shape, unit,
                       displayFunc);
  }
}

void IPluginBase::DuplicateParamRange(int cloneStartIdx, int cloneEndIdx, int startIdx,
                                      const char* searchText, const char* replaceText, const char* newGroup)
{
  for (int k = 0; cloneStartIdx + k <= cloneEndIdx; ++k)
  {
    IParam* source = GetParam(cloneStartIdx + k);
    IParam* dest = GetParam(startIdx + k);
    if (!source || !dest)
      continue;
    dest->SetupFromParam(*source, searchText, replaceText, newGroup);
    // The source's value is set after the setup has given the destination the source's range.
    dest->Set(source->Value());
  }
}

void IPluginBase::CopyParamValuesByIndex(int sourceStartIdx, int destStartIdx, int count)
{
  for (int k = 0; k < count; ++k)
  {
    IParam* source = GetParam(sourceStartIdx + k);
    IParam* dest = GetParam(destStartIdx + k);
    if (source && dest)
      dest->Set(source->Value());
  }
}

void IPluginBase::CopyParamValuesByGroup(const char* sourceGroup, const char* destGroup)
{
  if (!sourceGroup || !destGroup)
    return;
  std::vector<IParam*> sources, dests;
  for (int i = 0; i < NParams(); ++i)
  {
    IParam* p = GetParam(i);
    // A group named as both source and destination fills only sources, so nothing is copied.
    if (std::strcmp(p->GetGroup(), sourceGroup) == 0)
      sources.push_back(p);
    else if (std::strcmp(p->GetGroup(), destGroup) == 0)
      dests.push_back(p);
  }
  for (size_t j = 0; j < sources.size() && j < dests.size(); ++j)
    dests[j]->Set(sources[j]->Value());
}

void IPluginBase::VisitParamRange(int startIdx, int endIdx, const ParamVisitor& visitor)
{
  for (int i = startIdx; i <= endIdx; ++i)
    if (IParam* p = GetParam(i))
      visitor(i, *p);
}

void IPluginBase::VisitParamGroup(const char* group, const ParamVisitor& visitor)
{
  if (!group)
    return;
  for (int i = 0; i < NParams(); ++i)
    if (IParam* p = GetParam(i); p && std::strcmp(p->GetGroup(), group) == 0)
      visitor(i, *p);
}

void IPluginBase::DefaultParamValues()
{
  // With no parameters the range is 0..-1 and nothing is visited.
  DefaultParamValues(0, NParams() - 1);
}

void IPluginBase::DefaultParamValues(int startIdx, int endIdx)
{
  VisitParamRange(startIdx, endIdx, [](int, IParam& p) { p.SetUnconstrained(p.GetDefault()); });
}

void IPluginBase::DefaultParamValues(const char* group)
{
  VisitParamGroup(group, [](int, IParam& p) { p.SetUnconstrained(p.GetDefault()); });
}

namespace
{
void Randomise(IParam& p)
{
  // rand() is scaled by 1 / (RAND_MAX + 1) in float to give a normalized value; the sequence
  // follows the process-wide rand() seed.
  const float r = static_cast<float>(std::rand()) * (1.0f / (static_cast<float>(RAND_MAX) + 1.0f));
  p.SetNormalized(static_cast<double>(r));
}
} // namespace

void IPluginBase::RandomiseParamValues()
{
  RandomiseParamValues(0, NParams() - 1);
}

void IPluginBase::RandomiseParamValues(int startIdx, int endIdx)
{
  VisitParamRange(startIdx, endIdx, [](int, IParam& p) { Randomise(p); });
}

void IPluginBase::RandomiseParamValues(const char* group)
{
  VisitParamGroup(group, [](int, IParam& p) { Randomise(p); });
}

void IPluginBase::PrintParamValues()
{
  VisitParamRange(0, NParams() - 1, [](int, IParam& p) { p.PrintDetails(); });
}

} // namespace iplug
