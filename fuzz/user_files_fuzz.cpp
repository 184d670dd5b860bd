// Fuzzes the readers of the user's own files and of the names that become
// file names: preferences.json, room preset files (then applied in order to
// a checking sink), custom headphone files, the custom headphone message,
// and the reversible file-name encoding.
//
// Input: one control byte (its value modulo 5 chooses the reader, as
// FuzzInputs.h names them), then the text.
// Checks: nothing throws; every value read is what the type rules allow
// (texts NUL-terminated and UTF-8, choices whole numbers); what is read
// serialises and reads back to the same record; a name's stem is a safe
// stem that decodes back to the name, and a stem that decodes encodes back
// to itself.
#include "CustomHeadphoneFiles.h"
#include "FuzzInputs.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "UserFileNames.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

bool Terminated(const char (&field)[kPreferencesTextBytes + 1])
{
  return std::memchr(field, 0, sizeof field) != nullptr;
}

void FuzzPreferences(std::string_view text)
{
  const Preferences prefs = ParsePreferences(text);
  Check(Terminated(prefs.defaultRoomPreset) && Terminated(prefs.defaultHeadphone));
  std::string written;
  if (!SerializePreferences(prefs, written))
    return;
  const Preferences again = ParsePreferences(written);
  Check(again.dark == prefs.dark);
  Check(std::strcmp(again.defaultRoomPreset, prefs.defaultRoomPreset) == 0);
  Check(std::strcmp(again.defaultHeadphone, prefs.defaultHeadphone) == 0);
}

// Records the calls ApplyRoomPreset makes: each key once, in the fixed order.
class OrderSink final : public RoomPresetSink
{
public:
  void ApplySpeakerModel(const std::string&) override { Step(1); }
  void ApplyListenerPosition(double v) override { Step(2), Check(std::isfinite(v)); }
  void ApplySpeakerDistance(double v) override { Step(3), Check(std::isfinite(v)); }
  void ApplyRoomSize(int) override { Step(4); }
  void ApplySimulationType(int) override { Step(5); }
  void ApplyAmbience(double v) override { Step(6), Check(std::isfinite(v)); }

private:
  void Step(int step)
  {
    Check(step > mLast);
    mLast = step;
  }
  int mLast = 0;
};

void FuzzRoomPreset(std::string_view text)
{
  RoomPresetValues values;
  if (ParseRoomPreset(text, values) != RoomPresetParse::kObject)
  {
    Check(!values.speakerModel && !values.roomSize && !values.ambiencePercent);
    return;
  }
  OrderSink sink;
  ApplyRoomPreset(values, sink);
}

void FuzzHeadphoneFile(std::string_view text)
{
  HeadphoneModel profile;
  if (ParseCustomHeadphoneFile(text, profile) != HeadphoneFileParse::kProfile)
    return;
  Check(IsValidUtf8(profile.brand) && IsValidUtf8(profile.model) && IsValidUtf8(profile.image));
  HeadphoneTable table;
  const int row = table.AddOrReplace(profile);
  Check(row == 0 && table.Size() == 1 && table.AddOrReplace(profile) == 0 && table.Size() == 1);
}

void FuzzHeadphoneMessage(std::string_view text)
{
  nlohmann::json document;
  HeadphoneModel profile;
  if (!ParseCustomHeadphoneMessage(text, document, profile))
    return;
  Check(document.is_object() && document.contains("filters"));
  Check(document["model"].get<std::string>() == profile.model);
  // The file text of the message reads back as the same profile.
  std::string written;
  try
  {
    written = document.dump(4);
  }
  catch (const nlohmann::json::exception&)
  {
    return; // not UTF-8: the writer refuses it
  }
  HeadphoneModel back;
  Check(ParseCustomHeadphoneFile(written, back) == HeadphoneFileParse::kProfile);
  Check(back.brand == profile.brand && back.model == profile.model && back.image == profile.image);
  for (size_t i = 0; i < profile.filters.size(); ++i)
  {
    Check(back.filters[i].enabled == profile.filters[i].enabled);
    Check(back.filters[i].type == profile.filters[i].type && back.filters[i].freq == profile.filters[i].freq);
  }
}

void FuzzNames(std::string_view text)
{
  std::string stem;
  if (EncodeFileStem(text, stem))
  {
    Check(IsSafeFileStem(stem) && stem.size() <= kMaxEncodedStemBytes);
    std::string name;
    Check(DecodeFileStem(stem, name) && name == text);
  }
  else
  {
    Check(text.empty() || text.size() * 3 > kMaxEncodedStemBytes);
  }
  std::string name;
  if (DecodeFileStem(text, name))
  {
    std::string again;
    Check(EncodeFileStem(name, again) && again == text);
  }
  std::string entryName;
  const std::string entry = std::string(text) + ".json";
  if (RoomPresetNameFromEntry(entry, entryName))
    Check(IsRoomPresetName(entryName) && IsValidUtf8(entryName));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 16))
    return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % vzfuzz::kUserFileReaders)
  {
  case vzfuzz::kPreferencesReader:
    FuzzPreferences(text);
    break;
  case vzfuzz::kRoomPresetReader:
    FuzzRoomPreset(text);
    break;
  case vzfuzz::kHeadphoneFileReader:
    FuzzHeadphoneFile(text);
    break;
  case vzfuzz::kHeadphoneMessageReader:
    FuzzHeadphoneMessage(text);
    break;
  default:
    FuzzNames(text);
    break;
  }
  return 0;
}
