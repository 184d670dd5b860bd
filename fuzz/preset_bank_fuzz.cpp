// Fuzzes the readers of outside preset data: the preset bank chunk
// (ReadPresetBank), program and bank file images, and the file loaders, on
// a three-parameter test plug-in (whose slots, state-chunk flag and state
// reader the input chooses) and on the product's plug-in (its one slot and
// its JSON state, the editor closed, the room tracer replaced).
//
// Input: one control byte (FuzzInputs.h), then the data.
//   bits 0-1  0 bank chunk, 1 program image, 2 bank image, 3 program or bank
//             file (bit 2 of the data length chooses) through a real file
//   bit 2     the test plug-in stores state chunks
//   bits 3-4  the test plug-in's preset slots - 1 (1..4)
//   bit 5     the test plug-in's state reader is hostile: it returns the
//             position plus a length read from the data, unchecked
//   bit 6     the product's plug-in instead of the test plug-in
// The test plug-in has the three parameters of the preset tests (id 'zE8Z').
//
// After every load: all values are finite and inside their ranges, all slot
// names are terminated, and what the plug-in writes back it reads back (the
// product: every 16th input, as its reader restores a whole state each time).
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "IPlugAPIBase.h"
#include "PresetFiles.h"
#include "VirizuZividiz2.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
using namespace iplug;
using vzfuzz::Check;
namespace control = vzfuzz::presetbank;

class FuzzPlugin : public IPlugAPIBase
{
public:
  FuzzPlugin(const PlugConfig& config, bool hostileReader)
      : IPlugAPIBase(config, kAPIVST3), mHostile(hostileReader)
  {
    GetParam(0)->SetupDouble("a", 0.5, 0.0, 1.0, 0.001);
    GetParam(1)->SetupDouble("b", 0.0, -10.0, 10.0, 0.001);
    GetParam(2)->SetupInt("c", 2, 0, 10);
  }

  int ReadState(const StateChunk& chunk, int startPos) override
  {
    if (!mHostile || startPos < 0 || chunk.GetSize() - startPos < 4)
      return IPlugAPIBase::ReadState(chunk, startPos);
    // A reader that trusts a length in the data and reports a position
    // anywhere, even before startPos or past the end.
    return static_cast<int>(static_cast<uint32_t>(startPos) +
                            static_cast<uint32_t>(presetfile::GetLE32Signed(chunk.Bytes() + startPos)));
  }

  bool Hostile() const { return mHostile; }

private:
  bool mHostile;
};

void CheckInvariants(IPluginBase& p)
{
  for (int i = 0; i < p.NParams(); ++i)
  {
    const IParam& param = *p.GetParam(i);
    const double v = param.Value();
    Check(std::isfinite(v) && v >= param.GetMin() && v <= param.GetMax());
  }
  for (int i = 0; i < p.NPresets(); ++i)
    Check(std::memchr(p.GetPresetSlot(i)->mName, 0, PresetSlot::kNameSize) != nullptr);
}

// What the plug-in writes it must read back.
void CheckRoundTrip(IPluginBase& p)
{
  StateChunk bank;
  Check(p.WritePresetBank(bank));
  Check(p.ReadPresetBank(bank, 0) == bank.GetSize());
  GrowBuffer image(4096);
  Check(p.MakeProgramFileImage(image));
  Check(p.LoadProgramFileImage(image.Bytes(), image.GetSize()));
  Check(p.MakeBankFileImage(image));
  Check(p.LoadBankFileImage(image.Bytes(), image.GetSize()));
}

std::string TempFilePath()
{
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/vz_preset_fuzz_" + std::to_string(getpid()) + ".bin";
}

// Applies the data as the control byte says.
void Load(IPluginBase& p, uint8_t controlByte, const uint8_t* body, int len)
{
  switch (controlByte & control::kKindMask)
  {
  case control::kBankChunk:
  {
    StateChunk bank;
    if (!bank.Append(body, len))
      return;
    const int end = p.ReadPresetBank(bank, 0);
    Check(end == -1 || (end >= 0 && end <= len));
    break;
  }
  case control::kProgramImage:
    p.LoadProgramFileImage(body, len);
    break;
  case control::kBankImage:
    p.LoadBankFileImage(body, len);
    break;
  default:
  {
    static const std::string path = TempFilePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
      return;
    std::fwrite(body, 1, static_cast<size_t>(len), f);
    std::fclose(f);
    if (len & 4)
      p.LoadBankFile(path.c_str());
    else
      p.LoadProgramFile(path.c_str());
    std::remove(path.c_str());
    break;
  }
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 20))
    return 0;
  const uint8_t controlByte = data[0];
  const uint8_t* body = data + 1;
  const int len = static_cast<int>(size - 1);

  if (controlByte & control::kProduct)
  {
    VirizuZividiz2& plug = vzfuzz::Plugin();
    Load(plug, controlByte, body, len);
    CheckInvariants(plug);
    static unsigned count = 0;
    if (++count % 16 == 0)
    {
      CheckRoundTrip(plug);
      CheckInvariants(plug);
    }
    return 0;
  }

  PlugConfig c;
  c.nParams = 3;
  c.nPresets = 1 + ((controlByte >> control::kSlotsShift) & 3);
  c.channelIOStr = "2-2";
  c.pluginName = "Fuzz";
  c.vendorVersion = 0x00020005;
  c.uniqueID = FourCC("zE8Z");
  c.plugDoesChunks = (controlByte & control::kStoresChunks) != 0;
  FuzzPlugin p(c, (controlByte & control::kHostile) != 0);
  p.GetParam(0)->Set(0.25);
  p.GetParam(1)->Set(3.0);
  p.GetParam(2)->Set(7.0);
  p.StoreCurrentAsPresets("Before", 1);

  Load(p, controlByte, body, len);
  CheckInvariants(p);
  if (!p.Hostile())
    CheckRoundTrip(p);
  CheckInvariants(p);
  return 0;
}
