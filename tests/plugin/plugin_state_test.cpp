// A new instance writes "None Flat", an empty picture, 59 parameters by name, "2.0.5" and no speaker, behind
// a little-endian count. Round trip: values (stepped and clamped), headphone name, speaker name and twelve
// filters; the speaker's preamp comes from the table. A restore keeps every parameter as saved (a profile's
// bands edited after choosing it, a changed gain, a shape the band does not take, the values of a band that
// is off) and takes only the headphone's name and picture from the table: the restored instance writes the
// same bytes and renders the same samples; a fresh instance's state goes round unchanged; a headphone this
// machine does not have keeps its name, picture and bands. Framing table: positions past the end, short
// chunks, negative and oversized counts give -1 without overflow; a NUL ends the text. A state of 16 MiB is
// taken. A chunk that does not carry this plug-in's state (not JSON, another plug-in's document, zeros, a
// bare value, nesting deeper than a state, a count above 16 MiB) is refused: -1 and nothing changes
// (parameters, names, speaker, preset slot), and the headless host does not finish a restore. This plug-in's
// state with fields missing (an older version's) is taken as the failure rules say: "params" missing sets
// correction amount 100 and the named headphone's gain and bands (a name this machine lacks keeps them, and
// one console line names it), taken by that restore only, and its save goes round unchanged; a wrongly typed
// value still runs every hook (values and DSP agree); the first such chunk fills the one preset slot
// ("Empty"), a second does not. A picture that is not a PNG data URL is dropped; an unknown speaker name
// splits into brand and model. A speaker filter number outside the float range makes the chunk incomplete,
// never an infinite filter value.
// Whether a restore read the whole state is told afterwards.
// vz-label: threaded-cases (none marked: each drives one thread through the state reader and writer)
#include "ConsoleLine.h"
#include "HeadphoneTable.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"
#include "StateTexts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using vztest::FramedState;
using vztest::HostSet;
using vztest::MakePlugin;

namespace
{
iplug::StateChunk Chunk(const std::string& bytes)
{
  iplug::StateChunk c;
  c.Append(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

constexpr int kMaxState = iplug::IPluginBase::kMaxStateChunkBytes;

// This plug-in's state, with no headphone, padded with a key no version
// reads to `bytes` bytes.
std::string StateOfLength(int bytes)
{
  const std::string head = "{" + std::string(vztest::kMinimalStateFields) + R"(,"padding":")";
  return head + std::string(static_cast<size_t>(bytes) - head.size() - 2, ' ') + "\"}";
}

nlohmann::json Document(VirizuZividiz2& plug)
{
  iplug::StateChunk chunk;
  EXPECT_TRUE(plug.WriteState(chunk));
  int32_t n = 0;
  std::memcpy(&n, chunk.Bytes(), 4);
  EXPECT_EQ(n + 4, chunk.GetSize());
  return nlohmann::json::parse(
      std::string(reinterpret_cast<const char*>(chunk.Bytes()) + 4, static_cast<size_t>(n)));
}
} // namespace

TEST(PluginState, FreshInstanceDocument)
{
  auto plug = MakePlugin();
  iplug::StateChunk chunk;
  ASSERT_TRUE(plug->WriteState(chunk));
  const std::string text(reinterpret_cast<const char*>(chunk.Bytes()) + 4,
                         static_cast<size_t>(chunk.GetSize() - 4));
  EXPECT_EQ(text.rfind("{\"headphones\":\"None Flat\",\"headphonesImg\":\"\",\"params\":[{\"name\":", 0), 0u);
  EXPECT_NE(text.find("\"value\":1000.0}"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 20), "],\"version\":\"2.0.5\"}");
  const nlohmann::json doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc["params"].size(), 59u);
  EXPECT_EQ(doc["params"][58]["name"], "Room Size");
  EXPECT_FALSE(doc.contains("speakers"));
  EXPECT_FALSE(doc.contains("speakersEQ"));
}

TEST(PluginState, RoundTrip)
{
  auto a = MakePlugin();
  a->SelectHeadphone(5);
  a->SelectSpeaker(4);
  HostSet(*a, kRoomSize, 2);
  HostSet(*a, kListenerPosition, 63.0);
  HostSet(*a, kHeadphoneCorrectionAmount, 80.0);
  const nlohmann::json doc = Document(*a);
  ASSERT_TRUE(doc.contains("speakersEQ"));
  EXPECT_EQ(doc["speakersEQ"].size(), 12u);
  EXPECT_EQ(doc["speakersEQ"][0].begin().key(), "enabled");

  iplug::StateChunk chunk;
  ASSERT_TRUE(a->WriteState(chunk));
  auto b = MakePlugin();
  b->SelectSpeaker(7); // another speaker pending before the restore
  EXPECT_EQ(b->LoadState(chunk), chunk.GetSize());
  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* pa = a->GetParam(i);
    const iplug::IParam* pb = b->GetParam(i);
    ASSERT_TRUE(pa && pb) << i;
    EXPECT_DOUBLE_EQ(pb->Value(), pa->Value()) << i;
  }
  EXPECT_EQ(b->SelectedHeadphone(), a->SelectedHeadphone());
  EXPECT_EQ(b->HeadphoneImage(), a->HeadphoneImage());
  EXPECT_EQ(b->SelectedSpeaker(), a->SelectedSpeaker());
  const SpeakerModel pa = a->PendingSpeakerCopy();
  const SpeakerModel pb = b->PendingSpeakerCopy();
  EXPECT_FLOAT_EQ(pb.preamp, gSpeakerModels[4].preamp); // the saved level, not speaker 7's
  for (size_t k = 0; k < 12; ++k)
  {
    EXPECT_EQ(pb.filters[k].type, pa.filters[k].type);
    EXPECT_EQ(pb.filters[k].freq, pa.filters[k].freq);
    EXPECT_FLOAT_EQ(pb.filters[k].gain, pa.filters[k].gain);
    EXPECT_FLOAT_EQ(pb.filters[k].q, pa.filters[k].q);
    EXPECT_EQ(pb.filters[k].enabled, pa.filters[k].enabled);
  }
  EXPECT_EQ(b->SimpleRoom().roomDepth(), 700); // the hooks ran
}

TEST(PluginState, Framing)
{
  const std::string doc = R"({"headphones":"None Flat","headphonesImg":""})";
  struct Case
  {
    std::string bytes;
    int startPos;
    int expected;
  } cases[] = {
      {FramedState(doc), 0, static_cast<int>(doc.size()) + 4},
      {"xx" + FramedState(doc), 2, static_cast<int>(doc.size()) + 6},
      {FramedState(doc), 100, -1},
      {FramedState(doc), -1, -1},
      {"abc", 0, -1},
      {FramedState("0123456789", 1000), 0, -1},      // count past the end
      {FramedState("0123456789", -5), 0, -1},        // negative count
      {FramedState("0123456789", INT32_MAX), 0, -1}, // no overflow
      {FramedState("", 0), 0, -1},                   // empty text: no state to restore
      {FramedState(doc + std::string(1, '\0') + "junk"), 0, static_cast<int>(doc.size()) + 9},
  };
  for (const Case& c : cases)
  {
    auto plug = MakePlugin();
    const iplug::StateChunk chunk = Chunk(c.bytes);
    EXPECT_EQ(plug->ReadState(chunk, c.startPos), c.expected) << c.startPos << " " << c.bytes.size();
  }
  auto plug = MakePlugin();
  EXPECT_EQ(plug->ReadState(Chunk(FramedState(doc)), INT_MAX - 1), -1);
}

TEST(PluginState, ParamsRules)
{
  auto plug = MakePlugin();
  HostSet(*plug, kHeadphoneCorrectionAmount, 40.0);
  HostSet(*plug, kRoomAmbience, 20.0);
  const std::string doc = R"({"headphones":"None Flat","headphonesImg":"","params":[)"
                          R"({"name":"Room Size","value":1.6},{"name":"Listener position","value":250},)"
                          R"({"name":"No such parameter","value":"x"}]})";
  const iplug::StateChunk chunk = Chunk(FramedState(doc));
  plug->ReadState(chunk, 0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 2.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kListenerPosition)->Value(), 100.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneCorrectionAmount)->Value(), 100.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomAmbience)->Value(), 20.0);
  EXPECT_EQ(plug->SelectedSpeaker(), "None Flat");

  // A wrongly typed value: the values stored before it reach the DSP too.
  auto other = MakePlugin();
  const std::string bad = R"({"headphones":"None Flat","headphonesImg":"","params":[)"
                          R"({"name":"Room Size","value":2},{"name":"Listener position","value":"70"}]})";
  other->ReadState(Chunk(FramedState(bad)), 0);
  EXPECT_DOUBLE_EQ(other->GetParam(kRoomSize)->Value(), 2.0);
  EXPECT_EQ(other->SimpleRoom().roomDepth(), 700);
  EXPECT_DOUBLE_EQ(other->ParamValueCopy(kRoomSize), 2.0);
}

TEST(PluginState, PictureAndUnknownSpeaker)
{
  std::string eq = "[";
  for (int k = 0; k < 12; ++k)
    eq += std::string(k ? "," : "") + R"({"enabled":true,"freq":)" + std::to_string(100 + k) +
          R"(,"gain":1.5,"q":0.7,"type":2.9})";
  eq += "]";
  for (const std::string& image :
       {std::string("javascript:alert(1)"), std::string("data:image/png;base64,QUJD"),
        std::string("data:image/png;base64,<svg>")})
  {
    auto plug = MakePlugin();
    const std::string doc =
        R"({"headphones":"Gone Model","headphonesImg":")" + image +
        R"(","params":[{"name":"Headphone gain","value":-3.5}],"speakers":"Brand Two Words","speakersEQ":)" +
        eq + "}";
    plug->ReadState(Chunk(FramedState(doc)), 0);
    const std::string kept = image == "data:image/png;base64,QUJD" ? image : "";
    EXPECT_EQ(plug->HeadphoneImage(), kept);
    EXPECT_EQ(plug->SelectedSpeaker(), "Brand Two Words");
    const SpeakerModel s = plug->PendingSpeakerCopy();
    EXPECT_EQ(s.brand, "Brand");
    EXPECT_EQ(s.model, "Two Words");
    EXPECT_EQ(s.filters[11].freq, 111);
    EXPECT_EQ(s.filters[0].type, 2);
    // The name is in no table on this machine (a custom headphone whose file
    // is elsewhere): name, picture and gain stay as saved.
    plug->AfterStateLoaded();
    EXPECT_EQ(plug->SelectedHeadphone(), "Gone Model");
    EXPECT_EQ(plug->HeadphoneImage(), kept);
    EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneGain)->Value(), -3.5);
  }
}

TEST(PluginState, SpeakerNumberOutsideFloatRangeIsUnreadable)
{
  // A speaker filter's gain or q too large for a float is a value of the wrong
  // type, as in the user files: the chunk counts as unreadable and no filter
  // takes an infinite (or undefined) value.
  for (const std::string bad : {R"("gain":1e39,"q":0.7)", R"("gain":1.5,"q":-1e300)"})
  {
    SCOPED_TRACE(bad);
    std::string eq = "[";
    for (int k = 0; k < 12; ++k)
      eq += std::string(k ? "," : "") + R"({"enabled":true,"freq":)" + std::to_string(100 + k) + "," +
            (k == 5 ? bad : std::string(R"("gain":1.5,"q":0.7)")) + R"(,"type":2})";
    eq += "]";
    auto plug = MakePlugin();
    const std::string doc = R"({"headphones":"None Flat","headphonesImg":"","speakers":"Yamaha NS10",)"
                            R"("speakersEQ":)" +
                            eq + "}";
    plug->ReadState(Chunk(FramedState(doc)), 0);
    EXPECT_STREQ(plug->GetPresetName(0), "Empty");
    const SpeakerModel s = plug->PendingSpeakerCopy();
    EXPECT_EQ(s.filters[4].freq, 104); // the filters before it stay
    for (const EqPoint& f : s.filters)
    {
      EXPECT_TRUE(std::isfinite(f.gain));
      EXPECT_TRUE(std::isfinite(f.q));
    }
  }
}

TEST(PluginState, IncompleteStateFillsPresetSlotOnce)
{
  // This plug-in's state without its picture (an older version's): what it
  // holds is restored, and the first such chunk fills the preset slot.
  auto plug = MakePlugin();
  EXPECT_STREQ(plug->GetPresetName(0), "empty"); // not yet initialised
  const std::string doc = R"({"headphones":"None Flat"})";
  const iplug::StateChunk older = Chunk(FramedState(doc));
  EXPECT_EQ(plug->ReadState(older, 0), static_cast<int>(doc.size()) + 4);
  EXPECT_FALSE(plug->LastStateReadComplete());
  EXPECT_STREQ(plug->GetPresetName(0), "Empty");
  HostSet(*plug, kRoomSize, 2);
  plug->ReadState(older, 0);
  EXPECT_TRUE(plug->RecallPreset(0));
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 0.0); // the slot kept the first state
}

namespace
{
// Everything a refused chunk must leave as it was.
struct Snapshot
{
  std::vector<double> values;
  std::string headphone, image, speaker, preset, bytes;
  explicit Snapshot(VirizuZividiz2& plug)
  {
    for (int i = 0; i < kParamCount; ++i)
      values.push_back(plug.GetParam(i)->Value());
    headphone = plug.SelectedHeadphone();
    image = plug.HeadphoneImage();
    speaker = plug.SelectedSpeaker();
    preset = plug.GetPresetName(0);
    iplug::StateChunk chunk;
    EXPECT_TRUE(plug.WriteState(chunk));
    bytes.assign(reinterpret_cast<const char*>(chunk.Bytes()), static_cast<size_t>(chunk.GetSize()));
  }
  bool operator==(const Snapshot& o) const
  {
    return values == o.values && headphone == o.headphone && image == o.image && speaker == o.speaker &&
           preset == o.preset && bytes == o.bytes;
  }
};
} // namespace

TEST(PluginState, RefusesChunksThatDoNotCarryItsState)
{
  const std::string deep = vztest::DeeplyNestedJson();
  const std::string minimal = vztest::kMinimalStateFields;
  const struct
  {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not JSON", FramedState("not json at all")},
      {"unparseable JSON", FramedState(R"({"headphones":"None Flat",)")},
      {"zeros", FramedState(std::string(64, '\0'))},
      {"a stream of zeros", std::string(4096, '\0')},
      {"empty object", FramedState("{}")},
      {"a bare value", FramedState("null")},
      {"an array", FramedState(R"([{"name":"Room Size","value":2}])")},
      {"another plug-in's document",
       FramedState(R"({"plugin":"Other","params":[{"name":"Drive","value":0.5}],)"
                   R"("headphones":7})")},
      {"NaN", FramedState("{" + minimal + R"(,"params":[{"name":"Headphone gain","value":NaN}]})")},
      {"nested one level too deep",
       FramedState("{" + minimal + ",\"x\":" + std::string(16, '[') + std::string(16, ']') + "}")},
      {"deep array", FramedState(deep)},
      {"deep inside a state", FramedState("{" + minimal + ",\"x\":" + deep + "}")},
      {"count past the end", FramedState("{" + minimal + "}", 1000)},
      {"negative count", FramedState("{" + minimal + "}", -3)},
      {"a count above 16 MiB", FramedState(StateOfLength(kMaxState + 1))},
  };
  auto plug = MakePlugin();
  plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  plug->SelectSpeaker(FindSpeakerByFullName("Yamaha NS10"));
  HostSet(*plug, kRoomSize, 1);
  HostSet(*plug, EqParamIndex(2, kEqGain), 7.0);
  const Snapshot before(*plug);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plug->ReadState(Chunk(c.bytes), 0), -1);
    EXPECT_FALSE(plug->LastStateReadComplete());
    EXPECT_TRUE(Snapshot(*plug) == before) << "a refused chunk changed the plug-in";
    // The headless host does not finish a restore that did not happen.
    EXPECT_EQ(plug->LoadState(Chunk(c.bytes)), -1);
    EXPECT_TRUE(Snapshot(*plug) == before) << "a refused load changed the plug-in";
  }
}

TEST(PluginState, TellsWhetherTheWholeStateWasRead)
{
  auto source = MakePlugin();
  source->SelectHeadphone(5);
  iplug::StateChunk written;
  ASSERT_TRUE(source->WriteState(written));
  const std::string minimal = vztest::kMinimalStateFields;
  struct Case
  {
    const char* name;
    std::string bytes;
    bool complete;
  } cases[] = {
      {"written", std::string(reinterpret_cast<const char*>(written.Bytes()), size_t(written.GetSize())),
       true},
      {"minimal", FramedState("{" + minimal + "}"), true},
      {"nested as deep as allowed",
       FramedState("{" + minimal + ",\"x\":" + std::string(15, '[') + std::string(15, ']') + "}"), true},
      {"no picture (an older state)", FramedState(R"({"headphones":"None Flat"})"), false},
      {"parameters only", FramedState(R"({"params":[{"name":"Room Size","value":2}]})"), false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto plug = MakePlugin();
    HostSet(*plug, kRoomSize, 1);
    const iplug::StateChunk chunk = Chunk(c.bytes);
    EXPECT_EQ(plug->ReadState(chunk, 0), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(plug->LastStateReadComplete(), c.complete);
    // This plug-in's state with a field missing goes the way the failure
    // rules say: the state at that moment fills the preset slot.
    EXPECT_STREQ(plug->GetPresetName(0), c.complete ? "empty" : "Empty");
  }
}

namespace
{
// An instance with a profile chosen and then edited, as a user leaves it:
// band 2's gain, frequency and Q moved, band 9 set to a shape the band does
// not take, band 4 to another shelf, band 7 switched off and moved while off,
// the gain changed, a speaker and the ray-traced room.
void EditedSession(VirizuZividiz2& plug)
{
  plug.SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  plug.SelectSpeaker(FindSpeakerByFullName("Yamaha NS10"));
  HostSet(plug, EqParamIndex(2, kEqGain), 7.0);
  HostSet(plug, EqParamIndex(2, kEqFreq), 3000);
  HostSet(plug, EqParamIndex(2, kEqQ), 2.5);
  HostSet(plug, EqParamIndex(9, kEqShape), kEqNotch);
  HostSet(plug, EqParamIndex(4, kEqShape), kEqLSButter);
  HostSet(plug, EqParamIndex(7, kEqOnOff), 0);
  HostSet(plug, EqParamIndex(7, kEqFreq), 4321);
  HostSet(plug, kHeadphoneGain, -4.5);
  HostSet(plug, kRoomSimulationType, 1);
  HostSet(plug, kRoomSize, 1);
}

std::string Bytes(const iplug::StateChunk& chunk)
{
  return std::string(reinterpret_cast<const char*>(chunk.Bytes()), static_cast<size_t>(chunk.GetSize()));
}

std::vector<double> Noise(size_t n, uint32_t seed)
{
  std::vector<double> v(n);
  for (double& x : v)
  {
    seed = seed * 1664525u + 1013904223u;
    x = 0.5 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
  }
  return v;
}
} // namespace

TEST(PluginState, RestoreKeepsEveryParameterAndTheSound)
{
  auto a = MakePlugin();
  EditedSession(*a);
  EXPECT_DOUBLE_EQ(a->GetParam(EqParamIndex(2, kEqGain))->Value(), 7.0);
  iplug::StateChunk saved;
  ASSERT_TRUE(a->SaveState(saved));

  // The restoring instance traced other rooms before (each to its end): what
  // it plays does not depend on that.
  auto b = MakePlugin();
  HostSet(*b, kRoomSimulationType, 1);
  for (int size : {2, 0})
  {
    HostSet(*b, kRoomSize, size);
    ASSERT_TRUE(b->AdvancedRoom().waitUntilIdle(60.0));
  }
  ASSERT_EQ(b->LoadState(saved), saved.GetSize());
  EXPECT_TRUE(b->LastStateReadComplete());
  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* pa = a->GetParam(i);
    const iplug::IParam* pb = b->GetParam(i);
    ASSERT_TRUE(pa && pb) << i;
    EXPECT_EQ(pb->Value(), pa->Value()) << pb->GetParamName();
  }
  EXPECT_EQ(b->SelectedHeadphone(), "Sennheiser HD 600");
  EXPECT_EQ(b->HeadphoneImage(), a->HeadphoneImage());
  iplug::StateChunk again;
  ASSERT_TRUE(b->SaveState(again));
  EXPECT_EQ(Bytes(again), Bytes(saved));

  // Both play the same: offline, each block plays the room traced from the
  // same settings.
  a->SetRenderingOffline(true);
  b->SetRenderingOffline(true);
  const std::vector<double> left = Noise(48000 / 4, 1), right = Noise(48000 / 4, 2);
  std::vector<double> aL, aR, bL, bR;
  vztest::RenderSignal(*a, left, right, aL, aR);
  vztest::RenderSignal(*b, left, right, bL, bR);
  EXPECT_EQ(aL, bL);
  EXPECT_EQ(aR, bR);
  EXPECT_GT(vztest::CheckBoth(aL, aR).peak, 0.05);
}

TEST(PluginState, FreshStateGoesRoundUnchanged)
{
  auto a = MakePlugin();
  iplug::StateChunk fresh;
  ASSERT_TRUE(a->SaveState(fresh));
  auto b = MakePlugin();
  ASSERT_EQ(b->LoadState(fresh), fresh.GetSize());
  iplug::StateChunk again;
  ASSERT_TRUE(b->SaveState(again));
  EXPECT_EQ(Bytes(again), Bytes(fresh));
  EXPECT_DOUBLE_EQ(b->GetParam(EqParamIndex(0, kEqQ))->Value(), 1.0);
}

// A picture too large for a state the hosts restore (a hand-edited custom
// headphone file can hold one) is left out of the save, so the save still
// comes back: every parameter and the headphone's name.
TEST(PluginState, PictureTooLargeToRestoreIsLeftOutOfTheSave)
{
  // The largest state a host hands over (16 MiB), one parameter in it, its
  // picture's base64 as long as that leaves room for; with all 59
  // parameters its save passes the limit.
  const std::string head = R"({"headphones":"Hand Edited","headphonesImg":")";
  const std::string tail = R"(","params":[{"name":"Headphone gain","value":-3.5}]})";
  const std::string png = "data:image/png;base64,";
  const size_t room = kMaxState - head.size() - tail.size() - png.size();
  const std::string image = png + std::string(room / 4 * 4, 'A');
  auto a = MakePlugin();
  const std::string doc = head + image + tail + std::string(room % 4, ' ');
  ASSERT_EQ(doc.size(), static_cast<size_t>(kMaxState));
  ASSERT_GT(a->ReadState(Chunk(FramedState(doc)), 0), 0);
  ASSERT_EQ(a->HeadphoneImage(), image);
  HostSet(*a, EqParamIndex(2, kEqGain), 4.5);
  const nlohmann::json saved = Document(*a);
  EXPECT_EQ(saved.at("headphones"), "Hand Edited");
  EXPECT_EQ(saved.at("headphonesImg"), "");
  iplug::StateChunk chunk;
  ASSERT_TRUE(a->SaveState(chunk));
  EXPECT_LE(chunk.GetSize(), 4 + iplug::IPluginBase::kMaxStateChunkBytes);

  auto b = MakePlugin();
  ASSERT_EQ(b->LoadState(chunk), chunk.GetSize());
  EXPECT_EQ(b->SelectedHeadphone(), "Hand Edited");
  for (int i = 0; i < kParamCount; ++i)
  {
    const iplug::IParam* pa = a->GetParam(i);
    const iplug::IParam* pb = b->GetParam(i);
    ASSERT_TRUE(pa && pb) << i;
    EXPECT_EQ(pb->Value(), pa->Value()) << pb->GetParamName();
  }
}

TEST(PluginState, UnknownHeadphoneKeepsNamePictureAndBands)
{
  // A state naming a custom headphone this machine does not have: the next
  // save writes back what was saved.
  auto a = MakePlugin();
  a->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  HostSet(*a, EqParamIndex(5, kEqGain), -2.5);
  iplug::StateChunk saved;
  ASSERT_TRUE(a->SaveState(saved));
  nlohmann::json doc = nlohmann::json::parse(Bytes(saved).substr(4));
  doc["headphones"] = "Nowhere Custom One";
  const std::string text = doc.dump();
  const iplug::StateChunk custom = Chunk(FramedState(text));

  auto b = MakePlugin();
  ASSERT_EQ(b->LoadState(custom), custom.GetSize());
  EXPECT_EQ(b->SelectedHeadphone(), "Nowhere Custom One");
  EXPECT_EQ(b->HeadphoneImage(), a->HeadphoneImage());
  EXPECT_DOUBLE_EQ(b->GetParam(EqParamIndex(5, kEqGain))->Value(), -2.5);
  EXPECT_DOUBLE_EQ(b->GetParam(kHeadphoneGain)->Value(), a->GetParam(kHeadphoneGain)->Value());
  iplug::StateChunk again;
  ASSERT_TRUE(b->SaveState(again));
  EXPECT_EQ(Bytes(again), Bytes(custom));
}

TEST(PluginState, StateWithoutParamsPlaysItsNamedHeadphone)
{
  // A state that names a headphone and carries no "params": the other
  // parameters stay as they were, and "Headphone gain" with the 50 band
  // parameters come from the named headphone, as choosing it then sets them.
  // A headphone this machine lacks keeps them all, and the console line
  // says which headphone could not be taken.
  const std::string longName(1 << 20, 'A');
  struct Case
  {
    const char* headphones;
    const char* reference; // the headphone whose settings it plays; null: as before the restore
    std::vector<std::string> lines;
  } cases[] = {
      {"AKG K701", "AKG K701", {}},
      {"None Flat", "None Flat", {}},
      {"Nowhere Custom One",
       nullptr,
       {"Could not take the headphone Nowhere Custom One that the restored state names: no profile of that "
        "name is here, so the parameters stay as they were"}},
      {"Nowhere\\u001b[31m",
       nullptr,
       {"Could not take the headphone Nowhere\\x1B[31m that the restored state names: no profile of that "
        "name is here, so the parameters stay as they were"}},
      // A name of megabytes is repeated only in part.
      {longName.c_str(),
       nullptr,
       {"Could not take the headphone " + std::string(200, 'A') +
        "... that the restored state names: no profile of that name is here, so the parameters stay as "
        "they were"}},
  };
  // The console lines of the restores (the page's traces left out).
  struct Lines
  {
    Lines() { iplug::SetConsoleSink(&Take, this); }
    ~Lines() { iplug::SetConsoleSink(nullptr, nullptr); }
    static void Take(void* context, const char* text, size_t length)
    {
      const std::string line(text, length);
      if (line.rfind("Could not take ", 0) == 0)
        static_cast<Lines*>(context)->said.push_back(line);
    }
    std::vector<std::string> said;
  };
  const auto session = [](VirizuZividiz2& plug)
  {
    plug.SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
    HostSet(plug, EqParamIndex(5, kEqGain), -2.5);
    HostSet(plug, kRoomAmbience, 30.0);
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.headphones);
    auto plug = MakePlugin();
    session(*plug);
    const std::string name = nlohmann::json::parse(std::string("\"") + c.headphones + "\"");
    const iplug::StateChunk chunk =
        Chunk(FramedState(std::string(R"({"headphones":")") + c.headphones + R"(","headphonesImg":""})"));
    {
      Lines lines;
      ASSERT_EQ(plug->LoadState(chunk), chunk.GetSize());
      EXPECT_EQ(lines.said, c.lines);
    }
    EXPECT_TRUE(plug->LastStateReadComplete());
    EXPECT_EQ(plug->SelectedHeadphone(), name);

    auto reference = MakePlugin();
    session(*reference);
    if (c.reference)
      reference->SelectHeadphone(gHeadphoneModels.FindByFullName(c.reference));
    for (int i = 0; i < kParamCount; ++i)
    {
      const iplug::IParam* got = plug->GetParam(i);
      const iplug::IParam* wanted = reference->GetParam(i);
      ASSERT_TRUE(got && wanted) << i;
      EXPECT_EQ(got->Value(), wanted->Value()) << got->GetParamName();
    }

    if (!c.reference)
      continue;
    // It sounds as the headphone chosen by hand.
    plug->SetRenderingOffline(true);
    reference->SetRenderingOffline(true);
    const std::vector<double> left = Noise(4800, 3), right = Noise(4800, 4);
    std::vector<double> aL, aR, bL, bR;
    vztest::RenderSignal(*plug, left, right, aL, aR);
    vztest::RenderSignal(*reference, left, right, bL, bR);
    EXPECT_EQ(aL, bL);
    EXPECT_EQ(aR, bR);
  }
}

TEST(PluginState, StateWithoutParamsGoesRoundAndIsTakenOnce)
{
  // The save after a restore without "params" carries the headphone's
  // settings: it goes round a fresh instance in the same bytes and sound.
  const iplug::StateChunk bare = Chunk(FramedState(R"({"headphones":"AKG K701","headphonesImg":""})"));
  auto a = MakePlugin();
  ASSERT_EQ(a->LoadState(bare), bare.GetSize());
  iplug::StateChunk saved;
  ASSERT_TRUE(a->SaveState(saved));
  auto b = MakePlugin();
  ASSERT_EQ(b->LoadState(saved), saved.GetSize());
  iplug::StateChunk again;
  ASSERT_TRUE(b->SaveState(again));
  EXPECT_EQ(Bytes(again), Bytes(saved));
  a->SetRenderingOffline(true);
  b->SetRenderingOffline(true);
  const std::vector<double> left = Noise(4800, 5), right = Noise(4800, 6);
  std::vector<double> aL, aR, bL, bR;
  vztest::RenderSignal(*a, left, right, aL, aR);
  vztest::RenderSignal(*b, left, right, bL, bR);
  EXPECT_EQ(aL, bL);
  EXPECT_EQ(aR, bR);

  // The settings are taken by the restore that lacked them, once: a band
  // edited afterwards stays when the framework finishes another recall (an
  // empty preset slot takes the current state, then AfterStateLoaded runs).
  const int band = EqParamIndex(5, kEqGain);
  HostSet(*a, band, -2.5);
  ASSERT_STREQ(a->GetPresetName(0), "empty");
  ASSERT_TRUE(a->RecallPreset(0));
  EXPECT_DOUBLE_EQ(a->GetParam(band)->Value(), -2.5);

  // A restore read without its finish is forgotten by the next read, even
  // one that refuses its chunk.
  auto c = MakePlugin();
  ASSERT_EQ(c->ReadState(bare, 0), bare.GetSize());
  HostSet(*c, band, -2.5);
  ASSERT_EQ(c->ReadState(Chunk(FramedState("{}")), 0), -1);
  ASSERT_TRUE(c->RecallPreset(0));
  EXPECT_DOUBLE_EQ(c->GetParam(band)->Value(), -2.5);
}
