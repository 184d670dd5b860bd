// The full data set, call by call: plug-in information (-2), room geometry (1), the preset list (13, sent at
// once because the list is current), the headphone list in pieces (8) closed by "DONE" (2), the speaker list
// (7), the correction curve (3) and the picture (4), nothing else, and the curve and picture once more at the
// next idle tick. The page's ready message (tag 16) first shows the current headphone again by name
// (every parameter value 0 to 58 as the user left it, then curve and picture) and then sends that same
// data set; with no headphone, or "None Flat", it shows none.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "DataDocuments.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <nlohmann/json.hpp>

using vztest::HostSet;
using vztest::PostTagged;

namespace
{
// Each page call as "P<index>" (a parameter value) or "D<tag>" (a data
// message); anything else as "?".
std::vector<std::string> Sequence(const std::vector<iplug::PageCall>& calls)
{
  std::vector<std::string> out;
  for (const iplug::PageCall& c : calls)
  {
    if (c.kind == iplug::PageCall::kSPVFD)
      out.push_back("P" + std::to_string(c.index));
    else if (c.kind == iplug::PageCall::kSAMFD)
      out.push_back("D" + std::to_string(c.msgTag));
    else
      out.push_back("?");
  }
  return out;
}

std::vector<iplug::PageCall> Recorded(VirizuZividiz2& plug)
{
  return iplug::DecodePageCalls(plug.WebView().EvaluatedScripts());
}

std::string HeadphoneListText(VirizuZividiz2& plug)
{
  std::string text;
  vzdoc::DumpCompact(
      vzdoc::MakeHeadphoneList(gHeadphoneModels, plug.SelectedHeadphone(), plug.PrefsCopy().defaultHeadphone),
      text);
  return text;
}

// The calls the full data set is made of, for the plug-in's current state.
std::vector<std::string> DataSetSequence(VirizuZividiz2& plug)
{
  std::vector<std::string> out = {"D-2", "D1", "D13"};
  const size_t listBytes = HeadphoneListText(plug).size();
  for (size_t piece = 0; piece * kHeadphonesJsonChunkSize < listBytes; ++piece)
    out.push_back("D8");
  for (const char* tail : {"D2", "D7", "D3", "D4"})
    out.push_back(tail);
  return out;
}

// Checks the payloads of a data set that starts at calls[first].
void ExpectDataSetPayloads(VirizuZividiz2& plug, const std::vector<iplug::PageCall>& calls, size_t first)
{
  ASSERT_GE(calls.size(), first + 8);
  const nlohmann::json info = nlohmann::json::parse(calls[first].Text());
  EXPECT_EQ(info["name"], "VirizuZividiz2");
  EXPECT_EQ(info["dark"], plug.PrefsCopy().dark);

  const nlohmann::json geometry = nlohmann::json::parse(calls[first + 1].Text());
  EXPECT_EQ(geometry["width"], plug.SimpleRoom().roomWidth());
  double spkMax, spkDst, lstMin, lstMax, lstDst;
  plug.RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  EXPECT_EQ(geometry["lstDstWall"], lstDst);

  const nlohmann::json list = nlohmann::json::parse(calls[first + 2].Text());
  EXPECT_EQ(list["presets"], nlohmann::json::array());
  EXPECT_EQ(list["selected"], plug.SelectedRoomPreset());

  std::string joined;
  size_t i = first + 3;
  for (; i < calls.size() && calls[i].msgTag == kHeadphonesJsonChunk; ++i)
    joined.append(calls[i].bytes.begin(), calls[i].bytes.end());
  EXPECT_EQ(joined, HeadphoneListText(plug));
  ASSERT_EQ(calls.size(), i + 4);
  EXPECT_EQ(calls[i].Text(), "DONE");
  EXPECT_EQ(nlohmann::json::parse(calls[i + 1].Text())["selected"], plug.SelectedSpeaker());

  nlohmann::json curve;
  plug.MakeHeadphoneResponse(curve);
  EXPECT_EQ(nlohmann::json::parse(calls[i + 2].Text()), curve);
  EXPECT_EQ(std::string(calls[i + 3].bytes.begin(), calls[i + 3].bytes.end()), plug.HeadphoneImage());
}

// An open page whose preset list is current, so the data set sends it at
// once; records cleared.
std::unique_ptr<VirizuZividiz2> OpenWithCurrentList()
{
  auto plug = vztest::MakePlugin();
  vztest::OpenPage(*plug);
  EXPECT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList)); // the scan the page load started
  plug->PumpIdle(); // the curve and picture the page load left for the next tick
  plug->WebView().ClearRecords();
  return plug;
}

int FirstModelWithBandOn()
{
  HeadphoneModel m;
  for (int i = 0; gHeadphoneModels.Get(i, m); ++i)
    if (m.filters[0].enabled && m.preamp != 0.0f && !m.image.empty())
      return i;
  return -1;
}
} // namespace

TEST(PluginUI, DataSetOrderAndPayloads)
{
  auto plug = OpenWithCurrentList();
  plug->SendAllUIData();
  const auto calls = Recorded(*plug);
  EXPECT_EQ(Sequence(calls), DataSetSequence(*plug));
  ExpectDataSetPayloads(*plug, calls, 0);

  // The curve and picture go once more at the next tick, then not again.
  plug->WebView().ClearRecords();
  plug->PumpIdle();
  EXPECT_EQ(Sequence(Recorded(*plug)), (std::vector<std::string>{"D3", "D4"}));
  plug->WebView().ClearRecords();
  plug->PumpIdle();
  EXPECT_TRUE(Recorded(*plug).empty());
}

namespace
{
std::vector<std::string> Keys(const nlohmann::json& object)
{
  std::vector<std::string> keys;
  for (const auto& item : object.items())
    keys.push_back(item.key());
  return keys;
}
} // namespace

// The documents of a data set, key by key, against the values the page
// protocol fixes (not against the builders that made them).
TEST(PluginUI, DataSetDocumentsHoldTheProtocolsKeysAndValues)
{
  auto plug = OpenWithCurrentList();
  // A default room preset must be one there is; its file, put there behind
  // the scan's back, leaves the listed names as they were.
  const std::string presetFolder = vztest::DefaultSettingsFolder() + "/RoomPresets";
  ASSERT_TRUE(vztest::MakeFolder(presetFolder) || vztest::Exists(presetFolder));
  ASSERT_TRUE(vztest::WriteText(presetFolder + "/Studio.json", "{}"));
  PostTagged(*plug, kSelectSpeaker, "19");
  PostTagged(*plug, kSetDefaultRoomPreset, "Studio");
  ASSERT_TRUE(vztest::RemoveFile(presetFolder + "/Studio.json")); // later instances find the default without it
  PostTagged(*plug, kSetDefaultHeadphone, "None Flat");
  PostTagged(*plug, kSelectHeadphone, "-1");
  ASSERT_TRUE(vztest::PumpUntilSent(*plug, kRoomPresetsList));
  plug->WebView().ClearRecords();
  plug->SendAllUIData();
  std::map<int, std::vector<iplug::PageCall>> byTag;
  for (const auto& c : Recorded(*plug))
    if (c.kind == iplug::PageCall::kSAMFD)
      byTag[c.msgTag].push_back(c);

  ASSERT_EQ(byTag[kPlugInfo].size(), 1u);
  const std::string infoText = byTag[kPlugInfo][0].Text();
  const nlohmann::json info = nlohmann::json::parse(infoText);
  EXPECT_EQ(Keys(info), (std::vector<std::string>{"buildDate", "copyright", "dark", "height", "manufacturer",
                                                  "name", "version", "width"}));
  EXPECT_EQ(info["manufacturer"], "Razoda");
  EXPECT_EQ(info["name"], "VirizuZividiz2");
  EXPECT_EQ(info["version"], "2.0.5");
  EXPECT_EQ(info["width"], 800);
  EXPECT_EQ(info["height"], 600);
  EXPECT_EQ(info["dark"], 0);
  EXPECT_TRUE(
      std::regex_match(info["buildDate"].get<std::string>(),
                       std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}")))
      << info["buildDate"];
  EXPECT_FALSE(info["copyright"].get<std::string>().empty());
  EXPECT_EQ(infoText.rfind("{\"buildDate\":\"", 0), 0u) << "compact, keys in order: " << infoText;
  EXPECT_NE(infoText.find("\"manufacturer\":\"Razoda\",\"name\":\"VirizuZividiz2\",\"version\":\"2.0.5\","
                          "\"width\":800}"),
            std::string::npos)
      << infoText;

  ASSERT_EQ(byTag[kRoomPresetsList].size(), 1u);
  const nlohmann::json presets = nlohmann::json::parse(byTag[kRoomPresetsList][0].Text());
  EXPECT_EQ(Keys(presets), (std::vector<std::string>{"default", "presets", "selected"}));
  EXPECT_EQ(presets["default"], "Studio");
  EXPECT_EQ(presets["presets"], nlohmann::json::array());
  EXPECT_EQ(presets["selected"], "");

  std::string joined;
  for (const auto& piece : byTag[kHeadphonesJsonChunk])
  {
    EXPECT_LE(piece.bytes.size(), 16384u);
    joined.append(piece.bytes.begin(), piece.bytes.end());
  }
  ASSERT_EQ(byTag[kHeadphonesJson].size(), 1u);
  EXPECT_EQ(byTag[kHeadphonesJson][0].Text(), "DONE");
  const nlohmann::json headphones = nlohmann::json::parse(joined);
  EXPECT_EQ(Keys(headphones), (std::vector<std::string>{"default", "models", "selected"}));
  EXPECT_EQ(headphones["default"], "None Flat");
  EXPECT_EQ(headphones["selected"], "None Flat");
  ASSERT_GE(headphones["models"].size(), 333u);
  size_t pictures = 0;
  for (const auto& model : headphones["models"])
  {
    ASSERT_EQ(Keys(model), (std::vector<std::string>{"brand", "filters", "image", "model", "preamp"}));
    ASSERT_EQ(model["filters"].size(), 10u);
    for (const auto& filter : model["filters"])
    {
      ASSERT_EQ(Keys(filter), (std::vector<std::string>{"enabled", "freq", "gain", "q", "type"}));
      ASSERT_TRUE(filter["enabled"].is_boolean() && filter["freq"].is_number_integer() &&
                  filter["type"].is_number_integer());
      // Floats widened to double: the number is exactly a float's value.
      const double gain = filter["gain"].get<double>();
      ASSERT_EQ(gain, static_cast<double>(static_cast<float>(gain)));
    }
    const std::string image = model["image"].get<std::string>();
    ASSERT_TRUE(image.empty() || image.rfind("data:image/png;base64,", 0) == 0) << image.substr(0, 40);
    pictures += !image.empty();
  }
  EXPECT_GE(pictures, 333u);

  ASSERT_EQ(byTag[kSpeakersJson].size(), 1u);
  const nlohmann::json speakers = nlohmann::json::parse(byTag[kSpeakersJson][0].Text());
  EXPECT_EQ(Keys(speakers), (std::vector<std::string>{"models", "selected"}));
  ASSERT_EQ(speakers["models"].size(), 20u);
  EXPECT_EQ(speakers["models"][0], nlohmann::json({{"brand", "Adam"}, {"model", "A7X"}}));
  EXPECT_EQ(speakers["models"][19], nlohmann::json({{"brand", "Yamaha"}, {"model", "NS10"}}));
  EXPECT_EQ(speakers["selected"], "Yamaha NS10");

  ASSERT_EQ(byTag[kHeadphoneResponse].size(), 1u);
  const nlohmann::json curve = nlohmann::json::parse(byTag[kHeadphoneResponse][0].Text());
  ASSERT_EQ(curve.size(), 1998u);
  for (const auto& v : curve)
    EXPECT_EQ(v, 0.0) << "no headphone: a flat curve";
  ASSERT_EQ(byTag[kHeadphoneImage].size(), 1u);
  EXPECT_TRUE(byTag[kHeadphoneImage][0].bytes.empty());
}

// With the editor closed nothing is built for the page; what changed then
// reaches the page with its next load, and a closed editor gets nothing.
TEST(PluginUI, ChangesWhileClosedReachTheNextPage)
{
  auto plug = vztest::MakePlugin();
  const int model = FirstModelWithBandOn();
  ASSERT_GE(model, 0);
  plug->SelectHeadphone(model);
  PostTagged(*plug, kSelectSpeaker, "19");
  HostSet(*plug, kRoomSize, 2);
  EXPECT_TRUE(plug->WebView().EvaluatedScripts().empty());

  plug->OpenEditor();
  plug->WebView().ClearRecords();
  plug->FinishPageLoad();
  nlohmann::json curve;
  plug->MakeHeadphoneResponse(curve);
  const auto curves = vztest::SentWithTag(*plug, kHeadphoneResponse);
  ASSERT_FALSE(curves.empty());
  EXPECT_EQ(nlohmann::json::parse(curves.back().Text()), curve);
  const auto images = vztest::SentWithTag(*plug, kHeadphoneImage);
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(std::string(images.back().bytes.begin(), images.back().bytes.end()), plug->HeadphoneImage());
  EXPECT_FALSE(plug->HeadphoneImage().empty());
  const auto speakers = vztest::SentWithTag(*plug, kSpeakersJson);
  ASSERT_FALSE(speakers.empty());
  EXPECT_EQ(nlohmann::json::parse(speakers.back().Text())["selected"], "Yamaha NS10");
  const auto rooms = vztest::SentWithTag(*plug, kRoomSimData);
  ASSERT_FALSE(rooms.empty());
  EXPECT_EQ(nlohmann::json::parse(rooms.back().Text())["width"], 600);

  plug->CloseEditor();
  plug->WebView().ClearRecords();
  plug->SelectHeadphone(-1);
  plug->SendAllUIData();
  EXPECT_TRUE(plug->WebView().EvaluatedScripts().empty());
  // Only the parameter values the framework pushes reach the closed view;
  // no document was formatted for it.
  EXPECT_EQ(plug->WebView().DroppedScripts(), kParamCount);
}

TEST(PluginUI, ReadyMessageShowsTheCorrectionAsItIsThenSendsDataSet)
{
  const int model = FirstModelWithBandOn();
  ASSERT_GE(model, 0);
  HeadphoneModel profile;
  ASSERT_TRUE(gHeadphoneModels.Get(model, profile));

  // "" : never selected; "-1": "None Flat"; a model: that model again.
  for (const std::string& choice : {std::string(), std::string("-1"), std::to_string(model)})
  {
    SCOPED_TRACE("selection " + choice);
    auto plug = OpenWithCurrentList();
    if (!choice.empty())
      PostTagged(*plug, kSelectHeadphone, choice);
    const bool haveModel = choice == std::to_string(model);
    const std::string name = haveModel ? profile.brand + " " + profile.model : std::string("None Flat");

    // The user moves the correction away from the profile.
    HostSet(*plug, kHeadphoneGain, 7.0);
    HostSet(*plug, EqParamIndex(0, kEqOnOff), haveModel ? 0.0 : 1.0);
    HostSet(*plug, EqParamIndex(0, kEqGain), 11.0);
    plug->WebView().ClearRecords();
    const int reportsBefore = plug->HostReports();

    PostTagged(*plug, kUIReady, "READY");

    // A page that opens (again) keeps what the user set.
    EXPECT_EQ(plug->SelectedHeadphone(), name);
    EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneGain)->Value(), 7.0);
    EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(0, kEqOnOff))->Value(), haveModel ? 0.0 : 1.0);
    EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(0, kEqGain))->Value(), 11.0);
    EXPECT_EQ(plug->HostReports(), reportsBefore) << "nothing changed for the host";

    std::vector<std::string> expected;
    for (int i = 0; i < kParamCount; ++i)
      expected.push_back("P" + std::to_string(i));
    expected.push_back("D3");
    expected.push_back("D4");
    const size_t dataSetStart = expected.size();
    for (const std::string& call : DataSetSequence(*plug))
      expected.push_back(call);
    const size_t dataSetEnd = expected.size();
    // A default room preset the instance could not load at construction (an
    // earlier case leaves one) is told after the first ready message.
    if (plug->PrefsCopy().defaultRoomPreset[0] != '\0' && plug->RoomPresetLoadedAtStart().empty())
      expected.push_back("D6");

    const auto calls = Recorded(*plug);
    ASSERT_EQ(Sequence(calls), expected);
    for (int i = 0; i < kParamCount; ++i)
      EXPECT_NEAR(calls[static_cast<size_t>(i)].value, plug->GetParam(i)->GetNormalized(), 5e-7)
          << i; // six decimals
    // The selection's own curve and picture equal those of the data set.
    EXPECT_EQ(calls[kParamCount].bytes, calls[dataSetEnd - 2].bytes);
    EXPECT_EQ(calls[kParamCount + 1].bytes, calls[dataSetEnd - 1].bytes);
    EXPECT_EQ(plug->HeadphoneImage(), haveModel ? profile.image : std::string());
    ExpectDataSetPayloads(*plug, std::vector<iplug::PageCall>(calls.begin(), calls.begin() + dataSetEnd),
                          dataSetStart);
    if (calls.size() > dataSetEnd)
    {
      const nlohmann::json told = nlohmann::json::parse(calls.back().Text());
      EXPECT_EQ(told["answers"], 0);
      EXPECT_NE(told["alert"].get<std::string>().find(plug->PrefsCopy().defaultRoomPreset), std::string::npos)
          << told;
    }
    EXPECT_EQ(nlohmann::json::parse(HeadphoneListText(*plug))["selected"], name);
  }
}
