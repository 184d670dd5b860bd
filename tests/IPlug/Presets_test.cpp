// Recall numbers empty slots "user preset N" (counting names that contain the text), fails outside the list,
// by name only on an exact name. Store, fill and prune: free slots in order, "Empty" for no name, pruning
// keeps order; a current index past the list is harmless. A failing state writer leaves an empty slot empty
// (no partial chunk); a slot filled after being emptied holds no stale bytes. The preset bank: its exact
// bytes (A empty, Bee initialised), round trip, more or fewer slots than the plug-in. Malformed banks (name
// length negative or past the end, missing or invalid flag, short state) are rejected with nothing changed.
// Makers: variadic values by parameter type, the not-given mark, blobs, no free slot.
// Source writers: exact texts, escaped names, value texts with non-finite values, blob text sized from the
// chunk.
#include "Base64.h"
#include "PresetTestPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace iplug;
using vztest::MakePresetPlugin;
using vztest::PresetSnapshot;
using vztest::PresetTestPlugin;

namespace
{
// The source writers append text lines (mode "a"): read back as text, so a
// line ends in "\n" on every platform (on disk "\r\n" on Windows).
std::string ReadText(const std::string& path)
{
  std::string text;
  if (FILE* f = vztest::OpenFile(path, "r"))
  {
    int c;
    while ((c = std::fgetc(f)) != EOF)
      text.push_back(static_cast<char>(c));
    std::fclose(f);
  }
  return text;
}

std::vector<uint8_t> ChunkBytes(const StateChunk& c)
{
  return std::vector<uint8_t>(c.Bytes(), c.Bytes() + c.GetSize());
}

void AppendLE32(StateChunk& c, int32_t v)
{
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  c.Append(b, 4);
}

void AppendBlock(StateChunk& c, double a, double b, double d)
{
  const double v[3] = {a, b, d};
  c.Append(v, sizeof v); // little-endian host
}

void AppendEntry(StateChunk& c, const char* name, bool withState, double a = 0, double b = 0, double d = 0)
{
  AppendLE32(c, static_cast<int32_t>(std::strlen(name)));
  c.Append(name, static_cast<int>(std::strlen(name)));
  const uint8_t flag = withState ? 1 : 0;
  c.Append(&flag, 1);
  if (withState)
    AppendBlock(c, a, b, d);
}
} // namespace

TEST(Presets, RecallNumbersUserPresets)
{
  auto p = MakePresetPlugin(false, 3);
  EXPECT_STREQ(p->GetPresetName(-1), "");
  EXPECT_STREQ(p->GetPresetName(3), "");
  EXPECT_TRUE(p->RecallPreset(1));
  EXPECT_STREQ(p->GetPresetName(1), "user preset 1");
  EXPECT_EQ(p->GetCurrentPresetIdx(), 1);
  EXPECT_EQ(p->currentPresetChanged, 1);
  EXPECT_TRUE(p->RecallPreset(2));
  EXPECT_STREQ(p->GetPresetName(2), "user preset 2");

  // A hand-given name containing the text counts too.
  auto q = MakePresetPlugin(false, 3);
  std::strcpy(q->MutableSlot(0)->mName, "my user preset");
  EXPECT_TRUE(q->RecallPreset(1));
  EXPECT_STREQ(q->GetPresetName(1), "user preset 2");
  EXPECT_TRUE(q->RecallPreset(2));
  EXPECT_STREQ(q->GetPresetName(2), "user preset 3");

  // Outside the list: false, nothing changed.
  auto one = MakePresetPlugin(false, 1);
  const PresetSnapshot before = PresetSnapshot::Of(*one);
  EXPECT_FALSE(one->RecallPreset(1));
  EXPECT_FALSE(one->RecallPreset(-1));
  EXPECT_TRUE(PresetSnapshot::Of(*one) == before);

  // Recall restores the stored state; by name only on the exact name.
  EXPECT_TRUE(p->RecallPreset(1)); // holds 0.25, 3, 7
  p->GetParam(1)->Set(-9.0);
  EXPECT_FALSE(p->RecallPresetByName(""));
  EXPECT_FALSE(p->RecallPresetByName(nullptr));
  EXPECT_FALSE(p->RecallPresetByName("User preset 1"));
  EXPECT_TRUE(p->RecallPresetByName("user preset 1"));
  EXPECT_EQ(p->GetParam(1)->Value(), 3.0);

  // A stored state the reader rejects: false, current index kept.
  p->MutableSlot(2)->mChunk.SetSize(5);
  EXPECT_FALSE(p->RecallPreset(2));
  EXPECT_EQ(p->GetCurrentPresetIdx(), 1);
}

TEST(Presets, StoreFillPrune)
{
  auto one = MakePresetPlugin(false, 1);
  one->StoreCurrentAsPresets(nullptr, 1);
  EXPECT_STREQ(one->GetPresetName(0), "Empty");
  EXPECT_TRUE(one->GetPresetSlot(0)->mInitialized);
  EXPECT_EQ(one->GetPresetSlot(0)->mChunk.GetSize(), 24);
  one->GetParam(0)->Set(0.9);
  const PresetSnapshot stored = PresetSnapshot::Of(*one);
  one->StoreCurrentAsPresets("Again", 1); // no free slot
  one->StoreCurrentAsPresets("Again", 0);
  EXPECT_TRUE(PresetSnapshot::Of(*one) == stored);

  auto p = MakePresetPlugin(false, 5);
  p->StoreCurrentAsPresets("Mine", 2);
  EXPECT_STREQ(p->GetPresetName(0), "Mine");
  EXPECT_STREQ(p->GetPresetName(1), "Mine");
  EXPECT_FALSE(p->GetPresetSlot(2)->mInitialized);
  EXPECT_TRUE(p->RecallPreset(3)); // "user preset 1"
  p->PruneEmptyPresetSlots();
  ASSERT_EQ(p->NPresets(), 3);
  EXPECT_STREQ(p->GetPresetName(2), "user preset 1");

  // The current index (3) now names no slot: every operation stays safe.
  EXPECT_EQ(p->GetCurrentPresetIdx(), 3);
  const PresetSnapshot pruned = PresetSnapshot::Of(*p);
  p->UpdateCurrentPreset("x");
  EXPECT_TRUE(PresetSnapshot::Of(*p) == pruned);
  vztest::TempFolder dir;
  EXPECT_FALSE(p->WriteBlobPresetSource(dir.File("blob.txt").c_str()));
  EXPECT_TRUE(dir.Files().empty());
  EXPECT_TRUE(p->WriteMakePresetSource(dir.File("make.txt").c_str()));
  EXPECT_EQ(ReadText(dir.File("make.txt")), "MakePreset(\"\", 0.250000, 3.000000, 7);\n");

  auto f = MakePresetPlugin(false, 3);
  f->RecallPreset(1);
  f->FillEmptyPresetSlots();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(f->GetPresetSlot(i)->mInitialized);
  EXPECT_STREQ(f->GetPresetName(0), "Empty");
  EXPECT_STREQ(f->GetPresetName(1), "user preset 1");
  EXPECT_STREQ(f->GetPresetName(2), "Empty");

  // Long names are cut to 255 bytes.
  auto l = MakePresetPlugin(false, 1);
  const std::string longName(300, 'x');
  l->StoreCurrentAsPresets(longName.c_str(), 1);
  EXPECT_EQ(std::strlen(l->GetPresetName(0)), 255u);
}

TEST(Presets, FailingStateWriterAndStaleChunks)
{
  auto p = MakePresetPlugin(false, 2);
  p->failWriteState = true;
  const PresetSnapshot before = PresetSnapshot::Of(*p);
  EXPECT_FALSE(p->RecallPreset(0));
  p->StoreCurrentAsPresets("X", 1);
  p->FillEmptyPresetSlots();
  EXPECT_TRUE(PresetSnapshot::Of(*p) == before);
  StateChunk bank;
  EXPECT_EQ(p->ReadPresetBank(bank, 0), -1); // cannot keep the live state to roll back to

  // UpdateCurrentPreset keeps the old state when the writer fails.
  p->failWriteState = false;
  p->StoreCurrentAsPresets("Kept", 1);
  const std::vector<uint8_t> kept = ChunkBytes(p->GetPresetSlot(0)->mChunk);
  p->failWriteState = true;
  p->UpdateCurrentPreset("Renamed");
  EXPECT_EQ(ChunkBytes(p->GetPresetSlot(0)->mChunk), kept);
  EXPECT_STREQ(p->GetPresetName(0), "Kept");
  p->failWriteState = false;

  // A slot a bank marks empty drops its old chunk; filling it again writes
  // exactly the current state.
  StateChunk b;
  AppendEntry(b, "Was", false);
  AppendEntry(b, "Other", true, 0.5, 1, 2);
  p->StoreCurrentAsPresets("Full", 1);
  p->SetCurrentPresetIdx(1); // so the recall after the bank leaves slot 0 alone
  ASSERT_GT(p->ReadPresetBank(b, 0), 0);
  EXPECT_EQ(p->GetPresetSlot(0)->mChunk.GetSize(), 0);
  EXPECT_FALSE(p->GetPresetSlot(0)->mInitialized);
  p->GetParam(0)->Set(0.875);
  ASSERT_TRUE(p->RecallPreset(0));
  StateChunk live;
  p->WriteState(live);
  EXPECT_EQ(ChunkBytes(p->GetPresetSlot(0)->mChunk), ChunkBytes(live));
}

TEST(Presets, BankBytes)
{
  // Two slots: the first named A and empty, the second named Bee and
  // initialised with chunk X.
  auto p = MakePresetPlugin(false, 2);
  std::strcpy(p->MutableSlot(0)->mName, "A");
  StateChunk x;
  AppendBlock(x, 0.5, -1.0, 4.0);
  PresetSlot* bee = p->MutableSlot(1);
  bee->mInitialized = true;
  std::strcpy(bee->mName, "Bee");
  bee->mChunk.Append(x.Get(), x.GetSize());

  StateChunk bank;
  bank.Append("pre", 3);
  ASSERT_TRUE(p->WritePresetBank(bank));
  std::vector<uint8_t> expected = {'p',  'r', 'e', 0x01, 0,    0,    0,    0x41, 0x00,
                                   0x03, 0,   0,   0,    0x42, 0x65, 0x65, 0x01};
  const std::vector<uint8_t> xb = ChunkBytes(x);
  expected.insert(expected.end(), xb.begin(), xb.end());
  EXPECT_EQ(ChunkBytes(bank), expected);

  // A plug-in without slots writes nothing and succeeds.
  auto none = MakePresetPlugin(false, 0);
  StateChunk empty;
  EXPECT_TRUE(none->WritePresetBank(empty));
  EXPECT_EQ(empty.GetSize(), 0);

  // A bank that cannot grow is taken back to where it was: the big state
  // of slot 1 needs a growth, which fails.
  auto g = MakePresetPlugin(false, 2);
  g->MakePresetFromStateChunk("Small", x);
  StateChunk bigState;
  bigState.SetSize(20000);
  g->MakePresetFromStateChunk("Big", bigState);
  StateChunk partial;
  partial.Append("keep", 4);
  GrowBufferFailNextAllocations(2); // the resize and its fresh-block fallback
  EXPECT_FALSE(g->WritePresetBank(partial));
  GrowBufferFailNextAllocations(0);
  EXPECT_EQ(ChunkBytes(partial), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

  // Round trip into another plug-in: names, flags and states.
  auto q = MakePresetPlugin(false, 2);
  q->StoreCurrentAsPresets("Old", 2);
  q->GetParam(0)->Set(0.75);
  EXPECT_EQ(q->ReadPresetBank(bank, 3), bank.GetSize());
  EXPECT_STREQ(q->GetPresetName(0),
               "user preset 1"); // current slot 0 was empty in the bank: recalled, filled
  EXPECT_STREQ(q->GetPresetName(1), "Bee");
  EXPECT_EQ(ChunkBytes(q->GetPresetSlot(1)->mChunk), xb);
  EXPECT_EQ(q->GetParam(1)->Value(), -1.0); // the last state read stays live
}

TEST(Presets, BankSlotCounts)
{
  StateChunk three;
  AppendEntry(three, "One", true, 0.1, 1, 1);
  AppendEntry(three, "Two", true, 0.2, 2, 2);
  AppendEntry(three, "Three", true, 0.3, 3, 3);

  // More slots in the bank than the plug-in has: the extra one is left out
  // and no slot is written twice.
  auto p = MakePresetPlugin(false, 2);
  const int end = p->ReadPresetBank(three, 0);
  EXPECT_EQ(end, 2 * (4 + 3 + 1 + 24));
  EXPECT_STREQ(p->GetPresetName(0), "One");
  EXPECT_STREQ(p->GetPresetName(1), "Two");
  EXPECT_EQ(p->GetParam(0)->Value(), 0.1); // current preset 0 recalled at the end

  // Fewer: the slots after the bank's last one are left as they were.
  StateChunk one;
  AppendEntry(one, "Solo", true, 0.9, 9, 9);
  auto q = MakePresetPlugin(false, 3);
  q->StoreCurrentAsPresets("Keep", 3);
  const PresetSnapshot before = PresetSnapshot::Of(*q);
  EXPECT_EQ(q->ReadPresetBank(one, 0), one.GetSize());
  EXPECT_STREQ(q->GetPresetName(0), "Solo");
  const PresetSnapshot after = PresetSnapshot::Of(*q);
  for (int i = 1; i < 3; ++i)
  {
    EXPECT_EQ(after.names[i], before.names[i]);
    EXPECT_EQ(after.chunks[i], before.chunks[i]);
  }

  // A negative start reads nothing, recalls the current preset, and is
  // returned.
  q->GetParam(0)->Set(0.0);
  EXPECT_EQ(q->ReadPresetBank(one, -7), -7);
  EXPECT_EQ(q->GetParam(0)->Value(), 0.9);
}

TEST(Presets, MalformedBanksChangeNothing)
{
  struct Case
  {
    const char* what;
    std::vector<uint8_t> tail; // appended after a good first entry
    int startPos;
  };
  auto entry = [](const char* name, bool withState)
  {
    StateChunk c;
    AppendEntry(c, name, withState, 0.5, 5, 5);
    return ChunkBytes(c);
  };
  const std::vector<uint8_t> good = entry("Good", true);
  std::vector<uint8_t> shortState = entry("Cut", true);
  shortState.pop_back();
  const Case cases[] = {
      {"name length negative", {0xFD, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 1}, 0},
      {"name length INT32_MIN", {0x00, 0x00, 0x00, 0x80, 1}, 0},
      {"name length past the end", {0x10, 0, 0, 0, 'B', 'e', 'e'}, 0},
      {"name length cut", {0x03, 0x00}, 0},
      {"flag missing", {0x03, 0, 0, 0, 'B', 'e', 'e'}, 0},
      {"flag 2", {0x03, 0, 0, 0, 'B', 'e', 'e', 2}, 0},
      {"state short", shortState, 0},
      {"start past the end", {}, 1000},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto p = MakePresetPlugin(false, 2);
    p->StoreCurrentAsPresets("Before", 1);
    p->GetParam(1)->Set(-4.0); // live differs from the stored preset
    const PresetSnapshot before = PresetSnapshot::Of(*p);
    StateChunk bank;
    bank.Append(good.data(), static_cast<int>(good.size()));
    bank.Append(c.tail.data(), static_cast<int>(c.tail.size()));
    EXPECT_EQ(p->ReadPresetBank(bank, c.startPos), -1);
    EXPECT_TRUE(PresetSnapshot::Of(*p) == before);
  }
}

TEST(Presets, Makers)
{
  PlugConfig c = vztest::MakeTestConfig(4, 3);
  PresetTestPlugin p(c);
  p.GetParam(0)->SetupBool("on", false);
  p.GetParam(1)->SetupInt("n", 0, 0, 10);
  p.GetParam(2)->SetupEnumFromList("e", 0, {"x", "y", "z"});
  p.GetParam(3)->SetupDouble("d", 0, -100, 100, 0.001);
  p.GetParam(3)->Set(42.0);

  // Values as given, no stepping or clamping (the 500 is out of range).
  p.MakePreset("All", 1, 7, 2, 500.25);
  const PresetSlot* s = p.GetPresetSlot(0);
  ASSERT_TRUE(s->mInitialized);
  EXPECT_STREQ(s->mName, "All");
  ASSERT_EQ(s->mChunk.GetSize(), 32);
  double v[4];
  std::memcpy(v, s->mChunk.Get(), 32);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 7.0);
  EXPECT_EQ(v[2], 2.0);
  EXPECT_EQ(v[3], 500.25);

  // The not-given mark is exactly 9.999e-8; a parameter given it keeps its
  // current value.
  const double mark = 9.999e-8;
  uint64_t bits;
  std::memcpy(&bits, &mark, 8);
  EXPECT_EQ(bits, 0x3E7AD742AEBDA37DULL);
  p.MakePresetFromNamedParams("Named", 2, 1, 3, 3, mark);
  s = p.GetPresetSlot(1);
  std::memcpy(v, s->mChunk.Get(), 32);
  EXPECT_EQ(v[0], 0.0);  // not named: current
  EXPECT_EQ(v[1], 3.0);  // named
  EXPECT_EQ(v[3], 42.0); // given the mark: current

  // A pair naming no parameter ends the list; nothing is written outside.
  auto q = MakePresetPlugin(false, 1);
  q->MakePresetFromNamedParams("Bad", 2, 0, 0.5, 99, 1.0);
  std::memcpy(v, q->GetPresetSlot(0)->mChunk.Get(), 24);
  EXPECT_EQ(v[0], 0.5);
  EXPECT_EQ(v[1], 3.0);

  // Blob: decoded into size bytes, zero where the text runs out.
  p.MakePresetFromBlob("Blob", "AQID", 5);
  s = p.GetPresetSlot(2);
  EXPECT_EQ(ChunkBytes(s->mChunk), (std::vector<uint8_t>{1, 2, 3, 0, 0}));

  // No free slot: nothing (and the arguments are not read).
  const PresetSnapshot full = PresetSnapshot::Of(p);
  p.MakePreset("More");
  p.MakePresetFromNamedParams("More", 0);
  p.MakePresetFromBlob("More", "AQID", 3);
  p.MakePresetFromStateChunk("More", StateChunk());
  EXPECT_TRUE(PresetSnapshot::Of(p) == full);

  auto b = MakePresetPlugin(false, 2);
  b->MakePresetFromBlob("Zero", nullptr, -4);
  EXPECT_TRUE(b->GetPresetSlot(0)->mInitialized);
  EXPECT_EQ(b->GetPresetSlot(0)->mChunk.GetSize(), 0);
  StateChunk raw;
  raw.Append("xyz", 3);
  b->MakePresetFromStateChunk("Raw", raw);
  EXPECT_EQ(ChunkBytes(b->GetPresetSlot(1)->mChunk), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST(Presets, SourceWriters)
{
  vztest::TempFolder dir;
  PlugConfig c = vztest::MakeTestConfig(4, 1);
  PresetTestPlugin p(c);
  p.GetParam(0)->SetupBool("on", false);
  p.GetParam(1)->SetupInt("n", 0, -10, 10);
  p.GetParam(2)->SetupEnumFromList("e", 0, {"x", "y", "z"});
  p.GetParam(3)->SetupDouble("d", 0, -100, 100, 0.001);
  p.GetParam(0)->Set(1.0);
  p.GetParam(1)->Set(-3.0);
  p.GetParam(2)->Set(2.0);
  p.GetParam(3)->Set(-12.5);
  p.StoreCurrentAsPresets("Say \"hi\" \\ now\n?\?=", 1);

  const std::string make = dir.File("make.txt");
  ASSERT_TRUE(p.WriteMakePresetSource(make.c_str()));
  ASSERT_TRUE(p.WriteMakePresetSource(make.c_str())); // appends
  const std::string line = "MakePreset(\"Say \\\"hi\\\" \\\\ now\\n?\\?=\", true, -3, 2, -12.500000);\n";
  EXPECT_EQ(ReadText(make), line + line);

  const std::string named = dir.File("named.txt");
  const char* ids[] = {"kOn", "kNum", nullptr, "kDepth"};
  ASSERT_TRUE(p.WriteNamedParamsPresetSource(named.c_str(), ids));
  EXPECT_EQ(ReadText(named), "  MakePresetFromNamedParams(\"Say \\\"hi\\\" \\\\ now\\n?\\?=\", 4,\n"
                             "    kOn, true,\n    kNum, -3,\n    2, 2,\n    kDepth, -12.500000);\n");
  EXPECT_FALSE(p.WriteNamedParamsPresetSource(dir.File("none.txt").c_str(), nullptr));

  // Non-finite values are written as 0, never through the int conversion.
  p.GetParam(1)->SetUnconstrained(std::numeric_limits<double>::quiet_NaN());
  p.GetParam(2)->SetUnconstrained(std::numeric_limits<double>::infinity());
  p.GetParam(3)->SetUnconstrained(-std::numeric_limits<double>::infinity());
  p.GetParam(0)->SetUnconstrained(std::numeric_limits<double>::quiet_NaN());
  const std::string odd = dir.File("odd.txt");
  ASSERT_TRUE(p.WriteMakePresetSource(odd.c_str()));
  EXPECT_EQ(ReadText(odd), "MakePreset(\"Say \\\"hi\\\" \\\\ now\\n?\\?=\", false, 0, 0, 0.000000);\n");

  // A large value is written whole, not cut at 32 characters.
  auto wide = MakePresetPlugin(false, 1);
  wide->GetParam(1)->SetupDouble("w", 0, -1e300, 1e300, 0.001);
  wide->GetParam(1)->Set(1e40);
  const std::string widePath = dir.File("wide.txt");
  ASSERT_TRUE(wide->WriteMakePresetSource(widePath.c_str()));
  const std::string wideText = ReadText(widePath);
  const size_t at = wideText.find(", 1");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stod(wideText.substr(at + 2)), 1e40);

  // Control bytes become three-digit octal escapes.
  std::strcpy(p.MutableSlot(0)->mName, "a\x01"
                                       "7\x7f");
  const std::string ctl = dir.File("ctl.txt");
  ASSERT_TRUE(p.WriteBlobPresetSource(ctl.c_str()));
  EXPECT_EQ(ReadText(ctl).substr(0, 33), "MakePresetFromBlob(\"a\\0017\\177\", ");

  // A chunk far beyond 1533 bytes: the base64 text is complete.
  auto big = MakePresetPlugin(false, 1);
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  StateChunk chunk;
  chunk.Append(bytes.data(), 5000);
  big->MakePresetFromStateChunk("Big", chunk);
  const std::string blob = dir.File("blob.txt");
  ASSERT_TRUE(big->WriteBlobPresetSource(blob.c_str()));
  const std::string text = ReadText(blob);
  const std::string head = "MakePresetFromBlob(\"Big\", \"";
  ASSERT_EQ(text.substr(0, head.size()), head);
  const size_t close = text.find('"', head.size());
  ASSERT_NE(close, std::string::npos);
  const std::string b64 = text.substr(head.size(), close - head.size());
  EXPECT_EQ(b64.size(), 4u * ((5000 + 2) / 3));
  EXPECT_EQ(text.substr(close), "\", 5000);\n");
  std::vector<uint8_t> decoded(5000);
  Base64Decode(b64.c_str(), decoded.data(), 5000);
  EXPECT_EQ(decoded, bytes);

  // A file that cannot be opened: false, nothing written.
  EXPECT_FALSE(p.WriteMakePresetSource(dir.File("no/such/folder.txt").c_str()));
  EXPECT_FALSE(p.WriteMakePresetSource(""));
  EXPECT_FALSE(p.WriteMakePresetSource(nullptr));
}
