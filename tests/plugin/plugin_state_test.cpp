// A new instance writes "None Flat", an empty picture, 59 parameters by name, "2.0.5" and no speaker, behind
// a little-endian count. Round trip: values (stepped and clamped), headphone name, speaker name and twelve
// filters; the speaker's preamp comes from the table. Framing table: positions past the end, short chunks,
// negative and oversized counts give -1 without overflow; a NUL ends the text. "params" missing sets
// correction amount 100; a wrongly typed value still runs every hook (values and DSP agree). A picture that
// is not a PNG data URL is dropped; an unknown speaker name splits into brand and model. The first unreadable
// chunk fills the one preset slot ("Empty"); a second does not. A speaker filter number outside the float
// range makes the chunk unreadable, never an infinite filter value. Whether a restore read the whole state
// is told afterwards (a written chunk yes; {}, NaN, a bad count, nesting deeper than a state no); a text
// nested 200 000 deep, alone or inside a state, is refused while parsing, with what a failed restore does.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "HeadphoneTable.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstring>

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

std::string Framed(const std::string& text, int32_t count)
{
  std::string out(4, '\0');
  const uint32_t v = static_cast<uint32_t>(count);
  for (int i = 0; i < 4; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out + text;
}

std::string Framed(const std::string& text)
{
  return Framed(text, static_cast<int32_t>(text.size()));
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
    EXPECT_DOUBLE_EQ(b->GetParam(i)->Value(), a->GetParam(i)->Value()) << i;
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
      {Framed(doc), 0, static_cast<int>(doc.size()) + 4},
      {"xx" + Framed(doc), 2, static_cast<int>(doc.size()) + 6},
      {Framed(doc), 100, -1},
      {Framed(doc), -1, -1},
      {"abc", 0, -1},
      {Framed("0123456789", 1000), 0, -1},      // count past the end
      {Framed("0123456789", -5), 0, -1},        // negative count
      {Framed("0123456789", INT32_MAX), 0, -1}, // no overflow
      {Framed("", 0), 0, 4},                    // empty text: a JSON error, framing fine
      {Framed(doc + std::string(1, '\0') + "junk"), 0, static_cast<int>(doc.size()) + 9},
  };
  for (const Case& c : cases)
  {
    auto plug = MakePlugin();
    const iplug::StateChunk chunk = Chunk(c.bytes);
    EXPECT_EQ(plug->ReadState(chunk, c.startPos), c.expected) << c.startPos << " " << c.bytes.size();
  }
  auto plug = MakePlugin();
  EXPECT_EQ(plug->ReadState(Chunk(Framed(doc)), INT_MAX - 1), -1);
}

TEST(PluginState, ParamsRules)
{
  auto plug = MakePlugin();
  HostSet(*plug, kHeadphoneCorrectionAmount, 40.0);
  HostSet(*plug, kRoomAmbience, 20.0);
  const std::string doc = R"({"headphones":"None Flat","headphonesImg":"","params":[)"
                          R"({"name":"Room Size","value":1.6},{"name":"Listener position","value":250},)"
                          R"({"name":"No such parameter","value":"x"}]})";
  const iplug::StateChunk chunk = Chunk(Framed(doc));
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
  other->ReadState(Chunk(Framed(bad)), 0);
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
    const std::string doc = R"({"headphones":"Gone Model","headphonesImg":")" + image +
                            R"(","speakers":"Brand Two Words","speakersEQ":)" + eq + "}";
    plug->ReadState(Chunk(Framed(doc)), 0);
    EXPECT_EQ(plug->HeadphoneImage(), image == "data:image/png;base64,QUJD" ? image : "");
    EXPECT_EQ(plug->SelectedSpeaker(), "Brand Two Words");
    const SpeakerModel s = plug->PendingSpeakerCopy();
    EXPECT_EQ(s.brand, "Brand");
    EXPECT_EQ(s.model, "Two Words");
    EXPECT_EQ(s.filters[11].freq, 111);
    EXPECT_EQ(s.filters[0].type, 2);
    plug->AfterStateLoaded(); // the name is in no table: no headphone
    EXPECT_EQ(plug->SelectedHeadphone(), "None Flat");
    EXPECT_DOUBLE_EQ(plug->GetParam(kHeadphoneGain)->Value(), 0.0);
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
    plug->ReadState(Chunk(Framed(doc)), 0);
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

TEST(PluginState, UnreadableChunkFillsPresetSlotOnce)
{
  auto plug = MakePlugin();
  EXPECT_STREQ(plug->GetPresetName(0), "empty"); // not yet initialised
  const iplug::StateChunk junk = Chunk(Framed("not json at all"));
  EXPECT_EQ(plug->ReadState(junk, 0), 19);
  EXPECT_STREQ(plug->GetPresetName(0), "Empty");
  HostSet(*plug, kRoomSize, 2);
  plug->ReadState(junk, 0);
  EXPECT_TRUE(plug->RecallPreset(0));
  EXPECT_DOUBLE_EQ(plug->GetParam(kRoomSize)->Value(), 0.0); // the slot kept the first state
}

TEST(PluginState, TellsWhetherTheWholeStateWasRead)
{
  auto source = MakePlugin();
  source->SelectHeadphone(5);
  iplug::StateChunk written;
  ASSERT_TRUE(source->WriteState(written));
  const std::string minimal = R"("headphones":"None Flat","headphonesImg":"")";
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  struct Case
  {
    const char* name;
    std::string bytes;
    bool complete;
  } cases[] = {
      {"written", std::string(reinterpret_cast<const char*>(written.Bytes()), size_t(written.GetSize())),
       true},
      {"minimal", Framed("{" + minimal + "}"), true},
      {"nested as deep as allowed",
       Framed("{" + minimal + ",\"x\":" + std::string(15, '[') + std::string(15, ']') + "}"), true},
      {"empty object", Framed("{}"), false},
      {"NaN", Framed("{" + minimal + R"(,"params":[{"name":"Headphone gain","value":NaN}]})"), false},
      {"count past the end", Framed("{" + minimal + "}", 1000), false},
      {"nested one level too deep",
       Framed("{" + minimal + ",\"x\":" + std::string(16, '[') + std::string(16, ']') + "}"), false},
      {"deep array", Framed(deep), false},
      {"deep inside a state", Framed("{" + minimal + ",\"x\":" + deep + "}"), false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto plug = MakePlugin();
    HostSet(*plug, kRoomSize, 1);
    const iplug::StateChunk chunk = Chunk(c.bytes);
    const int read = plug->ReadState(chunk, 0);
    EXPECT_EQ(plug->LastStateReadComplete(), c.complete);
    if (c.bytes.size() >= 4 && std::string(c.name) != "count past the end")
    {
      EXPECT_EQ(read, static_cast<int>(c.bytes.size())) << "the framing answers as always";
    }
    // A refused text goes the way of every unreadable chunk: the state at
    // that moment fills the preset slot.
    EXPECT_STREQ(plug->GetPresetName(0), c.complete ? "empty" : "Empty");
  }
}
