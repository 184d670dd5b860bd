// Program header bytes for 'zE8Z' 2.0.5 with 59 parameters (292 bytes); chunk-form byte size 68 + S and chunk
// length 8 + S; names cut at 27 bytes. Bank headers: version 2, program count, current program, 124 reserved
// zero bytes; byte sizes of both forms. Round trips through files in a temporary folder, program and bank,
// chunk and parameter forms. The golden table of well-formed, truncated and malformed files
// (tools/gen_preset_file_fixtures.py): accepted with the expected values and names, or rejected with nothing
// changed. A parameter-form bank puts program g into slot g even when slot g's old state cannot be recalled.
// Saving: failure of the state writer, a write, the close or the rename is reported, and leaves neither a
// partial file under the final name nor a temporary file. Loading: null, empty, missing and directory paths
// are false.
#include "PresetFiles.h"
#include "PresetTestPlugin.h"
#include "Utf8File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace iplug;
using vztest::MakePresetPlugin;
using vztest::PresetSnapshot;
using vztest::PresetTestPlugin;

namespace
{
std::vector<uint8_t> Bytes(const GrowBuffer& b)
{
  return std::vector<uint8_t>(b.Bytes(), b.Bytes() + b.GetSize());
}

uint32_t BE32At(const std::vector<uint8_t>& b, size_t at)
{
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

std::unique_ptr<PresetTestPlugin> Plugin59(bool chunks)
{
  PlugConfig c = vztest::MakeTestConfig(59, 1);
  c.plugDoesChunks = chunks;
  auto p = std::make_unique<PresetTestPlugin>(c);
  for (int i = 0; i < 59; ++i)
    p->GetParam(i)->SetupDouble("p", 0, -100, 100, 0.001);
  return p;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s)
  {
    if (ch == sep)
    {
      out.push_back(cur);
      cur.clear();
    }
    else
      cur += ch;
  }
  out.push_back(cur);
  return out;
}
} // namespace

TEST(PresetFiles, ProgramHeaderBytes)
{
  auto p = Plugin59(false);
  p->StoreCurrentAsPresets("A name of forty characters, long enough", 1);
  ASSERT_EQ(std::strlen(p->GetPresetName(0)), 39u);
  GrowBuffer image(4096);
  ASSERT_TRUE(p->MakeProgramFileImage(image));
  const std::vector<uint8_t> b = Bytes(image);
  ASSERT_EQ(b.size(), 292u);
  const std::vector<uint8_t> head = {'C', 'c', 'n', 'K', 0,   0,   0, 0, 'F',  'x',  'C', 'k', 0, 0,
                                     0,   1,   'z', 'E', '8', 'Z', 0, 0, 0x4E, 0x25, 0,   0,   0, 0x3B};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 28), head);
  // The name: its first 27 bytes and a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28]), 27), std::string(p->GetPresetName(0), 27));
  EXPECT_EQ(b[55], 0);
  // Values: normalized floats, big-endian (0 in -100..100 is 0.5).
  EXPECT_EQ(BE32At(b, 56), 0x3F000000u);

  // Chunk form: byte size 68 + S, chunk length 8 + S, "tffp" and 1.0.
  auto c = Plugin59(true);
  ASSERT_TRUE(c->MakeProgramFileImage(image));
  const std::vector<uint8_t> cb = Bytes(image);
  const uint32_t S = 59 * 8;
  ASSERT_EQ(cb.size(), 68 + S);
  EXPECT_EQ(std::string(cb.begin() + 8, cb.begin() + 12), "FPCh");
  EXPECT_EQ(BE32At(cb, 4), 68 + S);
  EXPECT_EQ(BE32At(cb, 56), 8 + S);
  EXPECT_EQ(std::vector<uint8_t>(cb.begin() + 60, cb.begin() + 68),
            (std::vector<uint8_t>{'t', 'f', 'f', 'p', 0x00, 0x00, 0x01, 0x00}));
  // Name cut on a character boundary: "é" straddling byte 27 is left out whole.
  auto u = Plugin59(false);
  const std::string accented = std::string(26, 'a') + "\xC3\xA9" + "z";
  u->StoreCurrentAsPresets(accented.c_str(), 1);
  ASSERT_TRUE(u->MakeProgramFileImage(image));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Bytes() + 28)), std::string(26, 'a'));
}

TEST(PresetFiles, BankHeaderBytes)
{
  auto p = MakePresetPlugin(false, 3);
  p->StoreCurrentAsPresets("S", 3);
  p->RecallPreset(2);
  GrowBuffer image(4096);
  ASSERT_TRUE(p->MakeBankFileImage(image));
  std::vector<uint8_t> b = Bytes(image);
  ASSERT_EQ(b.size(), 156u + 3 * (56 + 4 * 3));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
  EXPECT_EQ(BE32At(b, 4), 0u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FxBk");
  EXPECT_EQ(BE32At(b, 12), 2u);
  EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "zE8Z");
  EXPECT_EQ(BE32At(b, 20), 20005u);
  EXPECT_EQ(BE32At(b, 24), 3u);
  EXPECT_EQ(BE32At(b, 28), 2u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32, b.begin() + 156), std::vector<uint8_t>(124, 0));
  EXPECT_EQ(std::string(b.begin() + 156, b.begin() + 160), "CcnK");
  EXPECT_EQ(std::string(b.begin() + 164, b.begin() + 168), "FxCk");
  EXPECT_EQ(BE32At(b, 156 + 12), 1u);

  auto c = MakePresetPlugin(true, 2);
  c->StoreCurrentAsPresets("S", 1);
  ASSERT_TRUE(c->MakeBankFileImage(image));
  b = Bytes(image);
  StateChunk bank;
  ASSERT_TRUE(c->WritePresetBank(bank));
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FBCh");
  EXPECT_EQ(b.size(), 160u + 8 + bank.GetSize());
  EXPECT_EQ(BE32At(b, 4), b.size());
  EXPECT_EQ(BE32At(b, 156), 8u + bank.GetSize());
  EXPECT_EQ(std::string(b.begin() + 160, b.begin() + 164), "tffp");
}

TEST(PresetFiles, RoundTripsThroughFiles)
{
  vztest::TempFolder dir;
  for (bool chunks : {true, false})
  {
    SCOPED_TRACE(chunks ? "chunk forms" : "parameter forms");
    auto p = MakePresetPlugin(chunks, 2);
    p->GetParam(0)->Set(0.625);
    p->GetParam(1)->Set(-2.5);
    p->GetParam(2)->Set(9);
    p->StoreCurrentAsPresets("First", 1);
    p->GetParam(0)->Set(0.125);
    p->StoreCurrentAsPresets("Second", 1);
    p->RecallPreset(1);

    const std::string prog = dir.File(chunks ? "a.fxp" : "b.fxp");
    const std::string bank = dir.File(chunks ? "a.fxb" : "b.fxb");
    ASSERT_TRUE(p->SaveProgramFile(prog.c_str()));
    ASSERT_TRUE(p->SaveBankFile(bank.c_str()));
    EXPECT_EQ(vztest::ReadFileBytes(prog).size(), chunks ? 60u + 8 + 24 : 56u + 12);

    auto q = MakePresetPlugin(chunks, 2);
    ASSERT_TRUE(q->LoadProgramFile(prog.c_str()));
    EXPECT_EQ(q->presetFileLoaded, 1);
    EXPECT_EQ(q->GetParam(0)->Value(), 0.125);
    EXPECT_EQ(q->GetParam(1)->Value(), -2.5);
    EXPECT_EQ(q->GetParam(2)->Value(), 9.0);
    // The fresh plug-in's slot 0 was empty: the recall that ends the load
    // fills it and names it.
    EXPECT_STREQ(q->GetPresetName(0), "user preset 1");

    auto r = MakePresetPlugin(chunks, 2);
    ASSERT_TRUE(r->LoadBankFile(bank.c_str()));
    EXPECT_EQ(r->presetFileLoaded, 1);
    EXPECT_STREQ(r->GetPresetName(0), "First");
    EXPECT_STREQ(r->GetPresetName(1), "Second");
    EXPECT_EQ(r->GetPresetSlot(0)->mInitialized, true);
    // Parameter forms carry float values: 0.625 and 0.125 are exact.
    EXPECT_EQ(Bytes(r->GetPresetSlot(0)->mChunk), Bytes(p->GetPresetSlot(0)->mChunk));
    EXPECT_EQ(Bytes(r->GetPresetSlot(1)->mChunk), Bytes(p->GetPresetSlot(1)->mChunk));
    // The chunk bank recalls the loading plug-in's current preset (0); the
    // parameter bank the saved one (1).
    EXPECT_EQ(r->GetParam(0)->Value(), chunks ? 0.625 : 0.125);
  }
  // Saving replaced nothing but the final files.
  EXPECT_EQ(dir.Files().size(), 4u);
}

TEST(PresetFiles, GoldenTable)
{
  const std::string folder = std::string(VZ_SOURCE_DIR) + "/tests/IPlug/golden/presets/";
  std::ifstream list(folder + "cases.txt");
  ASSERT_TRUE(list.good());
  std::string line;
  int nCases = 0, nOk = 0;
  while (std::getline(list, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream in(line);
    std::string file, kind, expect, values, names;
    int chunks = 0;
    in >> file >> kind >> chunks >> expect >> values;
    std::getline(in >> std::ws, names); // the rest: names may hold blanks
    SCOPED_TRACE(file);
    ++nCases;

    auto p = MakePresetPlugin(chunks != 0, 2);
    p->StoreCurrentAsPresets("Before", 1);
    const PresetSnapshot before = PresetSnapshot::Of(*p);
    const std::string path = folder + file;
    const bool loaded = kind == "program" ? p->LoadProgramFile(path.c_str()) : p->LoadBankFile(path.c_str());
    if (expect == "reject")
    {
      EXPECT_FALSE(loaded);
      EXPECT_TRUE(PresetSnapshot::Of(*p) == before);
      EXPECT_EQ(p->presetFileLoaded, 0);
      continue;
    }
    ++nOk;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(p->presetFileLoaded, 1);
    const std::vector<std::string> v = Split(values, ',');
    ASSERT_EQ(v.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(p->GetParam(i)->Value(), std::stod(v[i])) << "parameter " << i;
    const std::vector<std::string> n = Split(names, '|');
    ASSERT_EQ(n.size(), 2u);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(p->GetPresetName(i), n[i]) << "slot " << i;
  }
  EXPECT_GE(nCases, 50);
  EXPECT_GE(nOk, 15);
}

TEST(PresetFiles, ParameterBankGoesToItsOwnSlots)
{
  // Slot 1 holds a state that cannot be recalled, so slot 0 stays current
  // while program 1 is read: program 1 must still land in slot 1.
  const std::string path = std::string(VZ_SOURCE_DIR) + "/tests/IPlug/golden/presets/bank_param.fxb";
  auto p = MakePresetPlugin(false, 2);
  p->StoreCurrentAsPresets("Before", 1);
  StateChunk broken;
  broken.Append("xyz", 3);
  p->MakePresetFromStateChunk("Broken", broken);
  ASSERT_TRUE(p->LoadBankFile(path.c_str()));
  EXPECT_STREQ(p->GetPresetName(0), "One");
  EXPECT_STREQ(p->GetPresetName(1), "Two");
  EXPECT_EQ(p->GetPresetSlot(1)->mChunk.GetSize(), 24);
  double slot0[3], slot1[3];
  std::memcpy(slot0, p->GetPresetSlot(0)->mChunk.Get(), 24);
  std::memcpy(slot1, p->GetPresetSlot(1)->mChunk.Get(), 24);
  EXPECT_DOUBLE_EQ(slot0[0], static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(slot1[0], static_cast<double>(0.6f));
}

TEST(PresetFiles, SaveFailuresLeaveNoPartialFile)
{
  vztest::TempFolder dir;
  const std::string path = dir.File("keep.fxp");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  vztest::WriteFileBytes(path, old);

  auto p = MakePresetPlugin(true, 2);
  p->failWriteState = true; // (a bank holds the slots' stored states: no writer call)
  EXPECT_FALSE(p->SaveProgramFile(path.c_str()));
  p->failWriteState = false;

  for (Utf8FileStep step : {Utf8FileStep::kWrite, Utf8FileStep::kClose, Utf8FileStep::kRename})
  {
    SCOPED_TRACE(static_cast<int>(step));
    Utf8FileFailNextAt(step);
    EXPECT_FALSE(p->SaveProgramFile(path.c_str()));
    Utf8FileFailNextAt(step);
    EXPECT_FALSE(p->SaveBankFile(path.c_str()));
  }
  EXPECT_EQ(vztest::ReadFileBytes(path), old);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"keep.fxp"});

  // A folder that does not exist, and no path at all.
  EXPECT_FALSE(p->SaveProgramFile(dir.File("missing/x.fxp").c_str()));
  EXPECT_FALSE(p->SaveBankFile(""));
  EXPECT_FALSE(p->SaveProgramFile(nullptr));

#if !defined(_WIN32) // POSIX file modes
  // A read-only folder (only meaningful when not running as root).
  if (geteuid() != 0)
  {
    vztest::TempFolder ro;
    chmod(ro.Path().c_str(), 0555);
    EXPECT_FALSE(p->SaveProgramFile(ro.File("x.fxp").c_str()));
    chmod(ro.Path().c_str(), 0755);
    EXPECT_TRUE(ro.Files().empty());
  }

  // Success replaces the old file and keeps its permission bits.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(p->SaveProgramFile(path.c_str()));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#else
  ASSERT_TRUE(p->SaveProgramFile(path.c_str()));
#endif
  EXPECT_EQ(vztest::ReadFileBytes(path).size(), 60u + 8 + 24);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"keep.fxp"});
}

TEST(PresetFiles, LoadPathsThatAreNotFiles)
{
  vztest::TempFolder dir;
  auto p = MakePresetPlugin(true, 2);
  const PresetSnapshot before = PresetSnapshot::Of(*p);
  EXPECT_FALSE(p->LoadProgramFile(nullptr));
  EXPECT_FALSE(p->LoadBankFile(""));
  EXPECT_FALSE(p->LoadProgramFile(dir.File("missing.fxp").c_str()));
  EXPECT_FALSE(p->LoadBankFile(dir.Path().c_str())); // a folder
  EXPECT_FALSE(p->LoadProgramFileImage(nullptr, 100));
  EXPECT_TRUE(PresetSnapshot::Of(*p) == before);
  EXPECT_EQ(p->presetFileLoaded, 0);
}
