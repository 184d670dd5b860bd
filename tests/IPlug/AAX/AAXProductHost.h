#pragma once
// The product on the AAX binding, created and initialised as an AAX host
// does it: the creation procedure of the description, then Initialize with
// the fake host's controller and automation. Every test program keeps the
// plug-in's user files in a fresh folder of its own.
#include "../../plugin/PluginSettingsEnvironment.h"
#include "FakeAAXHost.h"
#include "IPlugAAX.h"
#include "VirizuZividiz2.h"

#include <gtest/gtest.h>
#include <memory>

namespace aaxtest
{

struct ProductHost
{
  explicit ProductHost(float sampleRate = 48000.0f)
  {
    controller.sampleRate = sampleRate;
    effect.reset(iplug::IPlugAAX::NewEffectParameters());
    plug = dynamic_cast<iplug::IPlugAAX*>(effect.get());
    product = dynamic_cast<VirizuZividiz2*>(effect.get());
    if (effect)
      initResult = effect->Initialize(&controller, &automation);
  }
  FakeController controller;
  FakeAutomation automation;
  std::unique_ptr<AAX_IEffectParameters> effect;
  iplug::IPlugAAX* plug = nullptr;
  VirizuZividiz2* product = nullptr;
  AAX_Result initResult = -1;
};

// The chunk as the host reads it: size, then the record.
inline std::vector<uint8_t> ReadChunk(AAX_IEffectParameters& effect, AAX_CTypeID id = 0x7A45385A)
{
  uint32_t size = 0;
  EXPECT_EQ(effect.GetChunkSize(id, &size), AAX_SUCCESS);
  ChunkRecord record(size);
  EXPECT_EQ(effect.GetChunk(id, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(static_cast<uint32_t>(record.Get()->fSize), size);
  return record.Bytes();
}

} // namespace aaxtest
