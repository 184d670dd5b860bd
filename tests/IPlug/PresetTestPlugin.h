#pragma once
// The plug-in of the preset tests: the test plug-in with three parameters
// (double 0..1 default 0.5, double -10..10 default 0, int 0..10 default 2),
// unique id 'zE8Z', version 2.0.5, a switch that makes WriteState fail, and
// counters for the preset hooks. tools/gen_preset_file_fixtures.py writes
// its golden files for this plug-in.
#include "TestPlugin.h"
#include "Utf8Fs.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vztest
{

class PresetTestPlugin : public TestPlugin
{
public:
  explicit PresetTestPlugin(const iplug::PlugConfig& config) : TestPlugin(config) {}

  bool failWriteState = false;
  int presetFileLoaded = 0;
  int currentPresetChanged = 0;

  bool WriteState(iplug::StateChunk& chunk) override
  {
    if (failWriteState)
    {
      chunk.Append("junk", 4); // a failing writer may leave bytes behind
      return false;
    }
    return TestPlugin::WriteState(chunk);
  }
  void OnPresetFileLoaded() override { ++presetFileLoaded; }
  void OnCurrentPresetChanged() override { ++currentPresetChanged; }

  iplug::PresetSlot* MutableSlot(int index) { return mPresets.Get(index); }
  void SetCurrentPresetIdx(int index) { mCurrentPresetIdx = index; }
};

// nSlots slots, state chunks as given; the three parameters at 0.25, 3, 7.
inline std::unique_ptr<PresetTestPlugin> MakePresetPlugin(bool chunks, int nSlots = 2)
{
  iplug::PlugConfig c = MakeTestConfig(3, nSlots);
  c.plugDoesChunks = chunks;
  auto p = std::make_unique<PresetTestPlugin>(c);
  p->GetParam(0)->SetupDouble("a", 0.5, 0.0, 1.0, 0.001);
  p->GetParam(1)->SetupDouble("b", 0.0, -10.0, 10.0, 0.001);
  p->GetParam(2)->SetupInt("c", 2, 0, 10);
  p->GetParam(0)->Set(0.25);
  p->GetParam(1)->Set(3.0);
  p->GetParam(2)->Set(7.0);
  return p;
}

// Everything a preset operation can change.
struct PresetSnapshot
{
  std::vector<double> values;
  std::vector<std::string> names;
  std::vector<bool> flags;
  std::vector<std::vector<uint8_t>> chunks;
  int current = 0;

  static PresetSnapshot Of(const iplug::IPluginBase& p)
  {
    PresetSnapshot s;
    for (int i = 0; i < p.NParams(); ++i)
      s.values.push_back(p.GetParam(i)->Value());
    for (int i = 0; i < p.NPresets(); ++i)
    {
      const iplug::PresetSlot* slot = p.GetPresetSlot(i);
      s.names.push_back(slot->mName);
      s.flags.push_back(slot->mInitialized);
      s.chunks.emplace_back(slot->mChunk.Bytes(), slot->mChunk.Bytes() + slot->mChunk.GetSize());
    }
    s.current = p.GetCurrentPresetIdx();
    return s;
  }
  bool operator==(const PresetSnapshot& o) const
  {
    return values == o.values && names == o.names && flags == o.flags && chunks == o.chunks &&
           current == o.current;
  }
};

// A fresh folder under the system's temporary folder, removed with its
// files at the end of the scope.
class TempFolder
{
public:
  TempFolder() : mPath(MakeTempFolder("vz_presets_")) {}
  ~TempFolder()
  {
    for (const std::string& f : Files())
      RemoveFile(mPath + "/" + f);
    RemoveFolder(mPath);
  }
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  std::vector<std::string> Files() const { return ListFolder(mPath); }

private:
  std::string mPath;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
  std::vector<uint8_t> out;
  if (FILE* f = OpenFile(path, "rb"))
  {
    int c;
    while ((c = std::fgetc(f)) != EOF)
      out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  if (FILE* f = OpenFile(path, "wb"))
  {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

} // namespace vztest
