// Fuzzes the host's road into the plug-in's state on the AAX binding: the
// product, made by the binding's creation procedure and initialised with a
// host's controller and automation, gets the input as the chunk record of
// SetChunk, as an AAX host restoring a session hands it over (a record of
// exactly the header and its data bytes, so a read past them is caught).
// The host may compare the chunk first (CompareActiveChunk), and may answer
// the value requests the restore posts, as a host does.
//
// Input: one control byte (FuzzInputs.h), then the chunk's data.
// Checks after every restore: a chunk of another id is refused with
// AAX_ERROR_INVALID_CHUNK_ID; every parameter value is finite and inside its
// range. Every 16th input
// also reads the chunk back, restores it and reads it again: what the
// plug-in writes it restores, a restored chunk reads back unchanged, and
// CompareActiveChunk calls it equal.
#include "AAX_IAutomationDelegate.h"
#include "AAX_IController.h"
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "IPlugAAX.h"
#include "VirizuZividiz2.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using vzfuzz::Check;
namespace control = vzfuzz::aaxchunk;

constexpr AAX_CTypeID kChunkID = 0x7A45385A; // 'zE8Z', the plug-in's own id

class Controller : public AAX_IController
{
public:
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override
  {
    *rate = 48000.0f;
    return AAX_SUCCESS;
  }
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override
  {
    *format = AAX_eStemFormat_Stereo;
    return AAX_SUCCESS;
  }
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override
  {
    *format = AAX_eStemFormat_Stereo;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t) override { return AAX_SUCCESS; }
  AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override { return AAX_SUCCESS; }
};

// Keeps the value requests of the last call, which the host may answer.
class Automation : public AAX_IAutomationDelegate
{
public:
  AAX_Result PostSetValueRequest(AAX_CParamID id, double value) const override
  {
    requests.emplace_back(id ? id : "", value);
    return AAX_SUCCESS;
  }
  AAX_Result PostTouchRequest(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result PostReleaseRequest(AAX_CParamID) override { return AAX_SUCCESS; }

  mutable std::vector<std::pair<std::string, double>> requests;
};

struct Host
{
  Controller controller;
  Automation automation;
  std::unique_ptr<AAX_IEffectParameters> effect;
  VirizuZividiz2* product = nullptr;

  Host()
  {
    vzfuzz::TheSandbox();
    effect.reset(iplug::IPlugAAX::NewEffectParameters());
    product = dynamic_cast<VirizuZividiz2*>(effect.get());
    Check(product != nullptr);
    vzfuzz::QuietRoom(*product);
    Check(effect->Initialize(&controller, &automation) == AAX_SUCCESS);
    product->AdvancedRoom().waitUntilIdle(60.0);
  }
};

Host& TheHost()
{
  static Host host;
  return host;
}

// A chunk record as a host allocates it: the header and exactly the data.
class Record
{
public:
  Record(AAX_CTypeID id, const uint8_t* data, size_t size)
      : mStorage(new uint8_t[std::max(offsetof(AAX_SPlugInChunk, fData) + size, sizeof(AAX_SPlugInChunk))]())
  {
    Get()->fSize = static_cast<int32_t>(size);
    Get()->fChunkID = id;
    if (data && size > 0)
      std::memcpy(Get()->fData, data, size);
  }
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(mStorage.get()); }

private:
  std::unique_ptr<uint8_t[]> mStorage;
};

std::vector<uint8_t> ReadChunk(AAX_IEffectParameters& effect)
{
  uint32_t size = 0;
  Check(effect.GetChunkSize(kChunkID, &size) == AAX_SUCCESS);
  Record record(kChunkID, nullptr, size);
  Check(effect.GetChunk(kChunkID, record.Get()) == AAX_SUCCESS);
  Check(record.Get()->fSize == static_cast<int32_t>(size));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.Get()->fData);
  return std::vector<uint8_t>(bytes, bytes + size);
}

AAX_Result SetChunk(AAX_IEffectParameters& effect, const std::vector<uint8_t>& bytes)
{
  Record record(kChunkID, bytes.data(), bytes.size());
  return effect.SetChunk(kChunkID, record.Get());
}

void Answer(Host& host)
{
  auto requests = std::move(host.automation.requests);
  host.automation.requests.clear();
  for (const auto& r : requests)
    host.effect->UpdateParameterNormalizedValue(r.first.c_str(), r.second, AAX_eUpdateSource_Parameter);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 20))
    return 0;
  Host& host = TheHost();
  AAX_IEffectParameters& effect = *host.effect;
  const uint8_t flags = data[0];
  const AAX_CTypeID id = (flags & control::kIdMask) == control::kIdMask ? kChunkID ^ 0x20 : kChunkID;
  Record record(id, data + 1, size - 1);

  if (flags & control::kCompareFirst)
  {
    AAX_CBoolean equal = 0;
    Check(effect.CompareActiveChunk(record.Get(), &equal) == AAX_SUCCESS);
  }
  const AAX_Result result = effect.SetChunk(id, record.Get());
  Check(id == kChunkID || result == AAX_ERROR_INVALID_CHUNK_ID);
  if (flags & control::kHostApplies)
    Answer(host);
  host.automation.requests.clear();
  vzfuzz::CheckParams(*host.product, true);

  static unsigned inputs = 0;
  if (++inputs % 16 != 0)
    return 0;
  // The first restore of its own chunk settles the bands of the named
  // headphone; from then on the chunk goes round unchanged.
  Check(SetChunk(effect, ReadChunk(effect)) == AAX_SUCCESS);
  const std::vector<uint8_t> settled = ReadChunk(effect);
  Check(SetChunk(effect, settled) == AAX_SUCCESS);
  Check(ReadChunk(effect) == settled);
  Record same(kChunkID, settled.data(), settled.size());
  AAX_CBoolean equal = 0;
  Check(effect.CompareActiveChunk(same.Get(), &equal) == AAX_SUCCESS && equal);
  host.automation.requests.clear();
  vzfuzz::CheckParams(*host.product, true);
  return 0;
}
