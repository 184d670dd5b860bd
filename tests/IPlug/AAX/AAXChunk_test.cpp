// The product's one chunk through the AAX binding:
//  - its id and index, and the errors for other ids and indices;
//  - its bytes are exactly the state writer's (count, then compact JSON);
//  - a round trip into a fresh instance: values, selections and the bytes
//    come back, the host is told every value, the state hook runs;
//  - restoring re-written state (the bytes the writer makes, not the ones
//    given);
//  - an edited session (a profile's bands and gain changed after choosing
//    it, a shape the band does not take, a band switched off) set into a
//    fresh instance reads back as the same bytes, and so does a fresh
//    instance's own chunk;
//  - chunks that do not carry the plug-in's state (malformed, short, not
//    JSON, another plug-in's document, zeros) and a size no state comes near
//    are refused (AAX_ERROR_MALFORMED_CHUNK): nothing changes and the host is
//    told nothing;
//  - a state grown since the host sized its record: refused, nothing written
//    past it;
//  - comparison against freshly written state: equal, changed, another id,
//    a short chunk, and parameter values laid out as doubles (never read as
//    numbers).
#include "AAXProductHost.h"
#include "HeadphoneTable.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>

using namespace aaxtest;

namespace
{
constexpr AAX_CTypeID kChunkID = 0x7A45385A; // 'zE8Z'

std::vector<uint8_t> WriterBytes(VirizuZividiz2& plug)
{
  iplug::StateChunk chunk;
  EXPECT_TRUE(plug.WriteState(chunk));
  return std::vector<uint8_t>(chunk.Bytes(), chunk.Bytes() + chunk.GetSize());
}

AAX_CBoolean Compare(AAX_IEffectParameters& effect, AAX_CTypeID id, const std::vector<uint8_t>& bytes)
{
  ChunkRecord record(id, bytes);
  AAX_CBoolean equal = 7;
  EXPECT_EQ(effect.CompareActiveChunk(record.Get(), &equal), AAX_SUCCESS);
  return equal;
}

void SetHost(ProductHost& host, int index, double normalized)
{
  const std::string id = std::to_string(index + 1);
  ASSERT_EQ(host.effect->UpdateParameterNormalizedValue(id.c_str(), normalized, AAX_eUpdateSource_Parameter),
            AAX_SUCCESS);
}

// A chunk's bytes: the little-endian count, then the text.
std::vector<uint8_t> Framed(const std::string& text)
{
  const std::string framed = vztest::FramedState(text);
  return std::vector<uint8_t>(framed.begin(), framed.end());
}

// A state different from the defaults in parameters and in both models.
void ChangeState(ProductHost& host)
{
  SetHost(host, kHeadphoneGain, 0.8);
  SetHost(host, kRoomSize, 1.0);
  SetHost(host, kListenerPosition, 0.3);
  SetHost(host, EqParamIndex(3, kEqGain), 0.2);
  host.product->SelectHeadphone(12);
  host.product->SelectSpeaker(3);
}
} // namespace

TEST(AAXChunk, IdsAndErrors)
{
  ProductHost host;
  AAX_IEffectParameters& effect = *host.effect;
  int32_t count = 0;
  effect.GetNumberOfChunks(&count);
  EXPECT_EQ(count, 1);
  AAX_CTypeID id = 1;
  EXPECT_EQ(effect.GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kChunkID);
  EXPECT_EQ(effect.GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
  EXPECT_EQ(id, 0u);

  uint32_t size = 99;
  EXPECT_EQ(effect.GetChunkSize(0x41424344, &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  ChunkRecord record(16);
  EXPECT_EQ(effect.GetChunk(0x41424344, record.Get()), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(record.Get()->fSize, 16); // untouched
  EXPECT_EQ(effect.SetChunk(0x41424344, record.Get()), AAX_ERROR_INVALID_CHUNK_ID);
}

// The host sizes its record from GetChunkSize; when the state grows before
// GetChunk (here host values with long decimals), the chunk does not fit:
// -20007, and nothing is written past the record or into it. A record with
// room takes the state as it is now.
TEST(AAXChunk, StateGrownSinceItsSizeIsNotWrittenPastTheRecord)
{
  ProductHost host;
  uint32_t size = 0;
  ASSERT_EQ(host.effect->GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  for (int index : {int(kHeadphoneGain), int(kRoomAmbience), int(kListenerPosition), EqParamIndex(0, kEqGain)})
    SetHost(host, index, 0.123456789);
  const std::vector<uint8_t> grown = WriterBytes(*host.product);
  ASSERT_GT(grown.size(), size);

  // The record as the host allocated it, followed by bytes that are not its.
  constexpr size_t kGuard = 256;
  const size_t header = offsetof(AAX_SPlugInChunk, fData);
  std::vector<uint64_t> storage((header + size + kGuard) / sizeof(uint64_t) + 1);
  auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
  std::memset(bytes, 0xA5, storage.size() * sizeof(uint64_t));
  auto* record = reinterpret_cast<AAX_SPlugInChunk*>(bytes);
  record->fSize = static_cast<int32_t>(size);
  record->fChunkID = kChunkID;
  EXPECT_EQ(host.effect->GetChunk(kChunkID, record), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(record->fSize, static_cast<int32_t>(size));
  for (size_t i = header; i < storage.size() * sizeof(uint64_t); ++i)
    ASSERT_EQ(bytes[i], 0xA5) << "byte " << i - header << " of the data";

  ChunkRecord roomy(static_cast<uint32_t>(grown.size() + 100));
  ASSERT_EQ(host.effect->GetChunk(kChunkID, roomy.Get()), AAX_SUCCESS);
  EXPECT_EQ(roomy.Bytes(), grown);
}

TEST(AAXChunk, BytesAreTheStateWritersCountAndJson)
{
  ProductHost host;
  ChangeState(host);
  const std::vector<uint8_t> bytes = ReadChunk(*host.effect);
  EXPECT_EQ(bytes, WriterBytes(*host.product));
  ASSERT_GT(bytes.size(), 4u);
  const uint32_t count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
  EXPECT_EQ(count, bytes.size() - 4);
  const auto doc = nlohmann::json::parse(bytes.begin() + 4, bytes.end());
  EXPECT_TRUE(doc.is_object());
}

TEST(AAXChunk, RoundTripIntoAFreshInstance)
{
  ProductHost a;
  ChangeState(a);
  const std::vector<uint8_t> bytes = ReadChunk(*a.effect);

  ProductHost b;
  int32_t changesBefore = 0;
  b.effect->GetNumberOfChanges(&changesBefore);
  b.automation.setRequests.clear();
  ChunkRecord record(kChunkID, bytes);
  ASSERT_EQ(b.effect->SetChunk(kChunkID, record.Get()), AAX_SUCCESS);

  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* pa = a.product->GetParam(i);
    const iplug::IParam* pb = b.product->GetParam(i);
    ASSERT_TRUE(pa && pb) << i;
    EXPECT_EQ(pb->Value(), pa->Value()) << i;
  }
  EXPECT_EQ(b.product->SelectedHeadphone(), a.product->SelectedHeadphone());
  EXPECT_EQ(b.product->SelectedSpeaker(), a.product->SelectedSpeaker());
  EXPECT_EQ(ReadChunk(*b.effect), bytes);
  int32_t changes = 0;
  b.effect->GetNumberOfChanges(&changes);
  EXPECT_GT(changes, changesBefore);

  // The host was told every parameter's value, in order (the restored
  // headphone's own reports follow); once it applies them its own values
  // agree with the plug-in's.
  ASSERT_GE(b.automation.setRequests.size(), static_cast<size_t>(kParamCount));
  for (int i = 0; i < kParamCount; ++i)
  {
    EXPECT_EQ(b.automation.setRequests[static_cast<size_t>(i)].first, std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(b.automation.setRequests[static_cast<size_t>(i)].second,
                     b.product->GetParam(i)->GetNormalized());
  }
  b.automation.Apply(*b.effect);
  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* pa = a.product->GetParam(i);
    const iplug::IParam* pb = b.product->GetParam(i);
    ASSERT_TRUE(pa && pb) << i;
    double n = -1.0;
    b.effect->GetParameterNormalizedValue(std::to_string(i + 1).c_str(), &n);
    EXPECT_NEAR(n, pb->GetNormalized(), 1e-9) << i;
    EXPECT_EQ(pb->Value(), pa->Value()) << i;
  }
}

TEST(AAXChunk, RestoredStateReadsBackAsTheWriterWritesIt)
{
  ProductHost a;
  ChangeState(a);
  const std::vector<uint8_t> compact = ReadChunk(*a.effect);
  // The same state, indented: a valid chunk whose bytes differ.
  const std::string pretty = nlohmann::json::parse(compact.begin() + 4, compact.end()).dump(2);
  const std::vector<uint8_t> given = Framed(pretty);

  ProductHost b;
  ChunkRecord record(kChunkID, given);
  ASSERT_EQ(b.effect->SetChunk(kChunkID, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(ReadChunk(*b.effect), compact);
}

TEST(AAXChunk, EditedSessionReadsBackUnchanged)
{
  ProductHost a;
  a.product->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  auto set = [&a](int index, double value)
  {
    const iplug::IParam* p = a.product->GetParam(index);
    SetHost(a, index, p->ToNormalized(p->Constrain(value)));
  };
  set(EqParamIndex(2, kEqGain), 7.0);
  set(EqParamIndex(2, kEqFreq), 3000);
  set(EqParamIndex(2, kEqQ), 2.5);
  set(EqParamIndex(9, kEqShape), 12); // "Notch"
  set(EqParamIndex(6, kEqOnOff), 0);
  set(kHeadphoneGain, -4.5);
  const std::vector<uint8_t> bytes = ReadChunk(*a.effect);

  ProductHost b;
  ChunkRecord record(kChunkID, bytes);
  ASSERT_EQ(b.effect->SetChunk(kChunkID, record.Get()), AAX_SUCCESS);
  EXPECT_EQ(ReadChunk(*b.effect), bytes);
  EXPECT_DOUBLE_EQ(b.product->GetParam(kHeadphoneGain)->Value(), -4.5);
  EXPECT_DOUBLE_EQ(b.product->GetParam(EqParamIndex(2, kEqGain))->Value(), 7.0);
  EXPECT_DOUBLE_EQ(b.product->GetParam(EqParamIndex(9, kEqShape))->Value(), 12.0);
  EXPECT_EQ(b.product->SelectedHeadphone(), "Sennheiser HD 600");

  ProductHost fresh, other;
  const std::vector<uint8_t> untouched = ReadChunk(*fresh.effect);
  ChunkRecord freshRecord(kChunkID, untouched);
  ASSERT_EQ(other.effect->SetChunk(kChunkID, freshRecord.Get()), AAX_SUCCESS);
  EXPECT_EQ(ReadChunk(*other.effect), untouched);
}

TEST(AAXChunk, ChunksThatAreNotTheStateAreRefused)
{
  ProductHost host;
  ChangeState(host);
  const std::vector<uint8_t> before = ReadChunk(*host.effect);
  int32_t changesBefore = 0;
  host.effect->GetNumberOfChanges(&changesBefore);
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {'a', 'b'},
      {0xFF, 0xFF, 0xFF, 0x7F, '{'},
      {5, 0, 0, 0, 'n', 'u', 'l', 'l', '!'},
      Framed("not json"),
      Framed(R"({"other":"plug-in","params":[{"name":"Mix","value":1}]})"),
      Framed(std::string(200, '\0')),
      std::vector<uint8_t>(1000, 0),
  };
  for (const auto& bytes : cases)
  {
    host.automation.setRequests.clear();
    ChunkRecord record(kChunkID, bytes);
    EXPECT_EQ(host.effect->SetChunk(kChunkID, record.Get()), AAX_ERROR_MALFORMED_CHUNK) << bytes.size();
    EXPECT_TRUE(host.automation.setRequests.empty());
    EXPECT_EQ(ReadChunk(*host.effect), before);
  }
  // A record whose size is negative holds nothing.
  ChunkRecord negative(kChunkID, {1, 2, 3});
  negative.Get()->fSize = -8;
  EXPECT_EQ(host.effect->SetChunk(kChunkID, negative.Get()), AAX_ERROR_MALFORMED_CHUNK);
  // A state behind a size no state comes near: refused before it is read.
  std::vector<uint8_t> huge = before;
  huge.resize(4 + iplug::IPluginBase::kMaxStateChunkBytes + 1, ' ');
  ChunkRecord large(kChunkID, huge);
  EXPECT_EQ(host.effect->SetChunk(kChunkID, large.Get()), AAX_ERROR_MALFORMED_CHUNK);
  EXPECT_EQ(ReadChunk(*host.effect), before);
  int32_t changes = 0;
  host.effect->GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, changesBefore);
}

TEST(AAXChunk, CompareAgainstFreshlyWrittenState)
{
  ProductHost host;
  ChangeState(host);
  const std::vector<uint8_t> bytes = ReadChunk(*host.effect);
  EXPECT_EQ(Compare(*host.effect, kChunkID, bytes), 1);
  EXPECT_EQ(Compare(*host.effect, 0x41424344, {}), 1); // another chunk id
  EXPECT_EQ(Compare(*host.effect, 0x41424344, {'x'}), 1);

  std::vector<uint8_t> longer = bytes;
  longer.push_back(' ');
  EXPECT_EQ(Compare(*host.effect, kChunkID, longer), 0);
  std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_EQ(Compare(*host.effect, kChunkID, shorter), 0);
  EXPECT_EQ(Compare(*host.effect, kChunkID, {'{', '}'}), 0); // far shorter than a value per parameter
  EXPECT_EQ(Compare(*host.effect, kChunkID, {}), 0);

  // Every parameter's value as a little-endian double: what a comparison
  // reading the chunk as numbers would call equal. It is not this state.
  std::vector<uint8_t> doubles;
  for (int i = 0; i < kParamCount; ++i)
  {
    const double v = host.product->GetParam(i)->Value();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    doubles.insert(doubles.end(), b, b + sizeof v);
  }
  EXPECT_EQ(Compare(*host.effect, kChunkID, doubles), 0);

  SetHost(host, kHeadphoneGain, 0.1);
  EXPECT_EQ(Compare(*host.effect, kChunkID, bytes), 0);
}
