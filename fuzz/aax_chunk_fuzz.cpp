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
// range. Every 16th input also reads the chunk back, restores it and reads
// it again: what the plug-in writes it restores, a restored chunk reads back
// unchanged, and CompareActiveChunk calls the active chunk equal.
#include "FakeAAXHost.h"
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "IPlugAAX.h"
#include "VirizuZividiz2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using vzfuzz::Check;
namespace control = vzfuzz::aaxchunk;

constexpr AAX_CTypeID kChunkID = 0x7A45385A; // 'zE8Z', the plug-in's own id

struct Host
{
  aaxtest::FakeController controller;
  aaxtest::FakeAutomation automation;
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

// The chunk as the host reads it: the size, then a record of that size.
std::vector<uint8_t> ReadChunk(AAX_IEffectParameters& effect)
{
  uint32_t size = 0;
  Check(effect.GetChunkSize(kChunkID, &size) == AAX_SUCCESS);
  aaxtest::ChunkRecord record(size);
  Check(effect.GetChunk(kChunkID, record.Get()) == AAX_SUCCESS);
  Check(record.Get()->fSize == static_cast<int32_t>(size));
  return record.Bytes();
}

AAX_Result SetChunk(AAX_IEffectParameters& effect, const std::vector<uint8_t>& bytes)
{
  aaxtest::ChunkRecord record(kChunkID, bytes);
  return effect.SetChunk(kChunkID, record.Get());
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
  aaxtest::ChunkRecord record(id, std::vector<uint8_t>(data + 1, data + size));

  if (flags & control::kCompareFirst)
  {
    AAX_CBoolean equal = 0;
    Check(effect.CompareActiveChunk(record.Get(), &equal) == AAX_SUCCESS);
  }
  const AAX_Result result = effect.SetChunk(id, record.Get());
  Check(id == kChunkID || result == AAX_ERROR_INVALID_CHUNK_ID);
  if (flags & control::kHostApplies)
    host.automation.Apply(effect);
  host.automation.setRequests.clear();
  vzfuzz::CheckParams(*host.product, true);

  static unsigned inputs = 0;
  if (++inputs % 16 != 0)
    return 0;
  vzfuzz::CheckStateRoundTrip([&effect] { return ReadChunk(effect); },
                              [&effect](const std::vector<uint8_t>& bytes)
                              { return SetChunk(effect, bytes) == AAX_SUCCESS; });
  aaxtest::ChunkRecord active(kChunkID, ReadChunk(effect));
  AAX_CBoolean equal = 0;
  Check(effect.CompareActiveChunk(active.Get(), &equal) == AAX_SUCCESS && equal);
  host.automation.setRequests.clear();
  vzfuzz::CheckParams(*host.product, true);
  return 0;
}
