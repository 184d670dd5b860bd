// The effect description, against a recording collection:
//  - the product's "2-2" description, call by call and property by
//    property, as a golden list written out step by step (not generated);
//  - name lines, stem formats by channel count, auxiliary output stems and
//    side-chain configurations on other channel-I/O texts;
//  - failures: no descriptor, a failing AddName/AddCategory/AddProcPtr
//    (effect not added, reported), a failing call inside an algorithm (the
//    description ends with its code, nothing thrown);
//  - the product's description data and the creation procedures.
#include "FakeAAXHost.h"
#include "IPlugAAX.h"
#include "IPlugAAX_Describe.h"
#include "IPlugAAX_GUI.h"

#include <gtest/gtest.h>

using namespace aaxtest;
using iplug::AAXEffectInfo;

namespace
{

AAXEffectInfo ProductInfo()
{
  AAXEffectInfo info;
  info.pluginName = "VirizuZividiz2";
  info.channelIOText = "2-2";
  info.effectID = "com.Razoda.aax.VirizuZividiz2";
  info.mfrName = "Razoda";
  info.packageVersion = 0x00020005;
  info.mfrID = 0x5A655665;     // 'ZeVe'
  info.productID = 0x7A45385A; // 'zE8Z'
  info.midiNodeName = "VirizuZividiz2 Midi";
  return info;
}

// The calls of one algorithm of a one-bus-in, one-bus-out configuration
// without MIDI, meters or side chain, written out from the description
// rules: the global, input and output MIDI fields (6, 4, 5) as 4-byte
// placeholders, the transport node at 7, fifteen placeholders at 8..22,
// audio in/out, buffer length and clock (0..3), a meter placeholder at 24,
// the private data at 23 (8 bytes) and the packet port at 25 (8 bytes, type
// 1), then the property map.
std::vector<std::string> AlgorithmCalls(uint32_t inStem, uint32_t outStem, uint32_t nativeID,
                                        uint32_t suiteID)
{
  std::vector<std::string> calls = {
      "effect.NewComponentDescriptor",
      "component.AddPrivateData 6 4 0",
      "component.AddPrivateData 4 4 0",
      "component.AddPrivateData 5 4 0",
      "component.AddMIDINode 7 3 Transport 0x0000FFFF",
  };
  for (int i = 0; i < 15; ++i)
    calls.push_back("component.AddPrivateData " + std::to_string(8 + i) + " 4 0");
  const std::vector<std::string> rest = {
      "component.AddAudioIn 0",
      "component.AddAudioOut 1",
      "component.AddAudioBufferLength 2",
      "component.AddClock 3",
      "component.AddPrivateData 24 4 0",
      "component.AddPrivateData 23 8 0",
      "component.AddDataInPort 25 8 1",
      "component.NewPropertyMap",
      "properties.AddProperty 56 0x00000000",
      "properties.AddProperty 51 " + Hex(inStem),
      "properties.AddProperty 52 " + Hex(outStem),
      "properties.AddProperty 60 0x00000001",
      "properties.AddProperty 300 0x00000001",
      "properties.AddProperty 306 0x00000001",
      "properties.AddProperty 11 0x5A655665", // 'ZeVe'
      "properties.AddProperty 12 0x7A45385A", // 'zE8Z'
      "properties.AddProperty 13 " + Hex(nativeID),
      "properties.AddProperty 14 " + Hex(suiteID),
      "component.AddProcessProc_Native",
      "effect.AddComponent",
  };
  calls.insert(calls.end(), rest.begin(), rest.end());
  return calls;
}

constexpr uint32_t kIEF1 = 0x49454631;
constexpr uint32_t kIEA1 = 0x49454131;
constexpr uint32_t kIEF2 = 0x49454632;
constexpr uint32_t kIEA2 = 0x49454132;

std::vector<std::string> ProductGolden()
{
  std::vector<std::string> golden = {
      "collection.NewDescriptor",
      "effect.AddName VirizuZividiz2",
      "collection.AddPackageName VirizuZividiz2",
      "effect.AddCategory 0",
  };
  const auto algorithm = AlgorithmCalls(0x00010002, 0x00010002, kIEF1, kIEA1);
  golden.insert(golden.end(), algorithm.begin(), algorithm.end());
  const std::vector<std::string> tail = {
      "effect.AddProcPtr 0",
      "effect.AddProcPtr 1",
      "collection.AddEffect com.Razoda.aax.VirizuZividiz2",
      "collection.SetManufacturerName Razoda",
      "collection.SetPackageVersion 0x00020005",
  };
  golden.insert(golden.end(), tail.begin(), tail.end());
  return golden;
}

void ExpectCalls(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "call " << i;
}

} // namespace

TEST(AAXDescribe, ProductStereoDescriptionCallByCall)
{
  ScopedHostServices services;
  FakeCollection collection;
  ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
  ExpectCalls(collection.log.calls, ProductGolden());
  EXPECT_TRUE(services.Take().empty());

  // The registered procedures.
  ASSERT_EQ(collection.descriptors.size(), 1u);
  FakeEffectDescriptor& effect = *collection.descriptors[0];
  EXPECT_EQ(effect.procs[0], reinterpret_cast<void*>(&iplug::IPlugAAX::NewEffectParameters));
  EXPECT_EQ(effect.procs[1], reinterpret_cast<void*>(&iplug::AAX_CEffectGUI_IPLUG::NewEffectGUI));
  ASSERT_EQ(effect.components.size(), 1u);
  FakeComponentDescriptor& component = *effect.components[0];
  EXPECT_EQ(component.processProc,
            reinterpret_cast<AAX_CProcessProc>(&iplug::AAX_CIPlugParameters::RenderCallback));
  EXPECT_EQ(component.processProperties, component.propertyMaps[0].get());
  EXPECT_FALSE(component.extrasGiven);
  EXPECT_EQ(effect.added[0], &component);
  EXPECT_EQ(collection.effects["com.Razoda.aax.VirizuZividiz2"], &effect);
}

TEST(AAXDescribe, ProductDataIsTheConfiguration)
{
  const AAXEffectInfo& module = iplug::ModuleAAXEffectInfo();
  const AAXEffectInfo want = ProductInfo();
  EXPECT_STREQ(module.pluginName, want.pluginName);
  EXPECT_STREQ(module.channelIOText, want.channelIOText);
  EXPECT_STREQ(module.effectID, want.effectID);
  EXPECT_STREQ(module.mfrName, want.mfrName);
  EXPECT_EQ(module.packageVersion, want.packageVersion);
  EXPECT_EQ(module.mfrID, want.mfrID);
  EXPECT_EQ(module.productID, want.productID);
  EXPECT_STREQ(module.midiNodeName, want.midiNodeName);
}

TEST(AAXDescribe, NameLines)
{
  struct Case
  {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"A\nB", {"A", "B"}}, {"A\nB\n", {"A", "B"}},
      {"A\n\nB", {"A"}}, // the walk stops at the first empty line
      {"\nA", {}},          {"", {}},
  };
  for (const Case& c : cases)
  {
    AAXEffectInfo info = ProductInfo();
    info.pluginName = c.text;
    FakeCollection collection;
    ASSERT_EQ(iplug::DescribeEffect(&collection, info), AAX_SUCCESS) << c.text;
    std::vector<std::string> expected;
    for (const std::string& name : c.names)
    {
      expected.push_back("effect.AddName " + name);
      expected.push_back("collection.AddPackageName " + name);
    }
    const std::vector<std::string> head(collection.log.calls.begin() + 1,
                                        collection.log.calls.begin() + 1 +
                                            static_cast<long>(expected.size()));
    EXPECT_EQ(head, expected) << c.text;
    EXPECT_EQ(collection.log.calls[1 + expected.size()], "effect.AddCategory 0") << c.text;
  }
}

TEST(AAXDescribe, StemFormatsByChannelCount)
{
  const uint32_t none = 0xFF9C0000;
  const uint32_t table[17] = {none,       0x00000001, 0x00010002, 0x00020003, 0x000E0004, 0x00050005,
                              0x00060006, 0x000B0007, 0x000C0008, 0x00120009, 0x000D000A, none,
                              0x001A000C, none,       none,       none,       0x00130010};
  for (int n = 0; n <= 16; ++n)
    EXPECT_EQ(static_cast<uint32_t>(iplug::StemFormatForChannelCount(n)), table[n]) << n;
  for (int n : {-1, -64, 17, 64})
    EXPECT_EQ(static_cast<uint32_t>(iplug::StemFormatForChannelCount(n)), none) << n;

  // Through the description: the first bus of each side.
  struct Case
  {
    const char* io;
    uint32_t in, out;
  };
  const Case cases[] = {{"1-2", 0x00000001, 0x00010002},
                        {"11-13", none, none},
                        {"14-15", none, none},
                        {"*-2", none, 0x00010002},
                        {"6-8", 0x00060006, 0x000C0008}};
  for (const Case& c : cases)
  {
    AAXEffectInfo info = ProductInfo();
    info.channelIOText = c.io;
    FakeCollection collection;
    ASSERT_EQ(iplug::DescribeEffect(&collection, info), AAX_SUCCESS) << c.io;
    const auto& props = collection.descriptors[0]->components[0]->propertyMaps[0]->properties;
    std::map<int32_t, uint32_t> byId;
    for (const auto& p : props)
      byId[p.first] = static_cast<uint32_t>(p.second);
    EXPECT_EQ(byId[51], c.in) << c.io;
    EXPECT_EQ(byId[52], c.out) << c.io;
  }
}

TEST(AAXDescribe, TwoConfigurationsTakeTheTypeIdsByPosition)
{
  AAXEffectInfo info = ProductInfo();
  info.channelIOText = "1-1 2-2";
  FakeCollection collection;
  ASSERT_EQ(iplug::DescribeEffect(&collection, info), AAX_SUCCESS);
  std::vector<std::string> expected = {"collection.NewDescriptor", "effect.AddName VirizuZividiz2",
                                       "collection.AddPackageName VirizuZividiz2", "effect.AddCategory 0"};
  for (const auto& a : {AlgorithmCalls(0x00000001, 0x00000001, kIEF1, kIEA1),
                        AlgorithmCalls(0x00010002, 0x00010002, kIEF2, kIEA2)})
    expected.insert(expected.end(), a.begin(), a.end());
  for (const char* t :
       {"effect.AddProcPtr 0", "effect.AddProcPtr 1", "collection.AddEffect com.Razoda.aax.VirizuZividiz2",
        "collection.SetManufacturerName Razoda", "collection.SetPackageVersion 0x00020005"})
    expected.push_back(t);
  ExpectCalls(collection.log.calls, expected);
}

TEST(AAXDescribe, AuxiliaryOutputStems)
{
  AAXEffectInfo info = ProductInfo();
  info.channelIOText = "2-2.1.6";
  FakeCollection collection;
  ASSERT_EQ(iplug::DescribeEffect(&collection, info), AAX_SUCCESS);
  std::vector<std::string> stems;
  for (const std::string& call : collection.log.calls)
    if (call.rfind("component.AddAuxOutputStem", 0) == 0)
      stems.push_back(call);
  EXPECT_EQ(stems, (std::vector<std::string>{"component.AddAuxOutputStem 0 0x00000001 Output 2",
                                             "component.AddAuxOutputStem 0 0x00060006 Output 3"}));
}

TEST(AAXDescribe, SideChainConfigurations)
{
  // A configuration with two input buses is a side chain: only the
  // one-input-bus configurations are described, each with a side-chain
  // input, type ids counted over the described ones.
  AAXEffectInfo info = ProductInfo();
  info.channelIOText = "2.1-2 2-2";
  FakeCollection collection;
  ASSERT_EQ(iplug::DescribeEffect(&collection, info), AAX_SUCCESS);
  FakeEffectDescriptor& effect = *collection.descriptors[0];
  ASSERT_EQ(effect.components.size(), 1u);
  int sideChainCalls = 0;
  for (const std::string& call : collection.log.calls)
    sideChainCalls += call == "component.AddSideChainIn 26";
  EXPECT_EQ(sideChainCalls, 1);
  std::map<int32_t, uint32_t> byId;
  for (const auto& p : effect.components[0]->propertyMaps[0]->properties)
    byId[p.first] = static_cast<uint32_t>(p.second);
  EXPECT_EQ(byId[116], 1u);
  EXPECT_EQ(byId[13], kIEF1);
  EXPECT_EQ(byId[14], kIEA1);
}

TEST(AAXDescribe, FailuresLeaveTheEffectUnregistered)
{
  // A failing AddName, AddCategory or AddProcPtr: the code comes back, the
  // effect is not added, "err == AAX_SUCCESS" is reported, and the
  // manufacturer and version are still set.
  for (const char* call : {"AddName", "AddCategory", "AddProcPtr"})
  {
    ScopedHostServices services;
    FakeCollection collection;
    collection.log.failures[call] = AAX_ERROR_NULL_OBJECT;
    EXPECT_EQ(GetEffectDescriptions(&collection), AAX_ERROR_NULL_OBJECT) << call;
    EXPECT_TRUE(collection.effects.empty()) << call;
    const auto& calls = collection.log.calls;
    EXPECT_EQ(calls[calls.size() - 2], "collection.SetManufacturerName Razoda") << call;
    EXPECT_EQ(calls.back(), "collection.SetPackageVersion 0x00020005") << call;
    const auto reports = services.Take();
    ASSERT_FALSE(reports.empty()) << call;
    for (const auto& r : reports)
    {
      EXPECT_EQ(r.note, "err == AAX_SUCCESS");
      EXPECT_EQ(r.file, "IPlug/AAX/IPlugAAX_Describe");
      EXPECT_EQ(r.flags, 1);
    }
  }
}

TEST(AAXDescribe, NoDescriptorGivesNullObject)
{
  FakeCollection collection;
  collection.log.failures["NewDescriptor"] = AAX_ERROR_NULL_OBJECT;
  EXPECT_EQ(GetEffectDescriptions(&collection), -20004);
  EXPECT_EQ(collection.log.calls, std::vector<std::string>{"collection.NewDescriptor"});
}

TEST(AAXDescribe, AFailingCallInsideTheAlgorithmEndsTheDescription)
{
  // The SDK's result error ends the description at the failing call; its
  // code comes back and nothing is thrown to the host.
  for (const char* call :
       {"AddClock", "AddProperty", "NewPropertyMap", "NewComponentDescriptor", "AddComponent"})
  {
    FakeCollection collection;
    const AAX_Result code = std::string(call).rfind("New", 0) == 0 ? AAX_ERROR_NULL_OBJECT : -20099;
    collection.log.failures[call] = code;
    AAX_Result result = AAX_SUCCESS;
    EXPECT_NO_THROW(result = GetEffectDescriptions(&collection)) << call;
    EXPECT_EQ(result, code) << call;
    EXPECT_TRUE(collection.effects.empty()) << call;
    const std::string last = collection.log.calls.back();
    EXPECT_NE(last.find(call), std::string::npos) << call << ": ended at " << last;
  }
}
