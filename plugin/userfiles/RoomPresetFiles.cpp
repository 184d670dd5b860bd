#include "RoomPresetFiles.h"

#include "ConsoleLine.h"
#include "UserFileIO.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace
{
constexpr std::string_view kPresetEnding = ".json";

std::string PresetPath(const std::string& settingsFolder, const std::string& stem)
{
  return RoomPresetsFolder(settingsFolder) + "/" + stem + std::string(kPresetEnding);
}

bool IsFiniteChoice(double value)
{
  return std::isfinite(value) && std::fabs(value) < static_cast<double>(std::numeric_limits<int32_t>::max());
}
} // namespace

std::string RoomPresetsFolder(const std::string& settingsFolder)
{
  return settingsFolder + "/RoomPresets";
}

bool SerializeRoomPreset(const RoomPresetSettings& settings, std::string& text)
{
  text.clear();
  if (!IsFiniteChoice(settings.roomSize) || !IsFiniteChoice(settings.simType) ||
      !std::isfinite(settings.ambiencePercent) || !std::isfinite(settings.listenerPositionPercent) ||
      !std::isfinite(settings.speakerDistPercent))
    return false;
  try
  {
    nlohmann::json doc = nlohmann::json::object();
    doc["ambience"] = settings.ambiencePercent;
    doc["listenerPosition"] = settings.listenerPositionPercent;
    doc["roomSize"] = static_cast<int>(settings.roomSize); // cut toward zero
    doc["simType"] = static_cast<int>(settings.simType);
    doc["speakerDist"] = settings.speakerDistPercent;
    doc["speakerModel"] = settings.speakerModel;
    text = userfiles::DumpUserJson(doc, 4);
    return true;
  }
  catch (const nlohmann::json::exception&)
  {
    text.clear();
    return false;
  }
}

RoomPresetParse ParseRoomPreset(std::string_view text, RoomPresetValues& values)
{
  values = RoomPresetValues{};
  try
  {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    if (!doc.is_object())
      return RoomPresetParse::kNotObject;
    // Collected into a local record first: one wrongly typed key refuses the
    // whole file, so a preset is applied whole or not at all.
    RoomPresetValues read;
    if (const auto it = doc.find("speakerModel"); it != doc.end())
      read.speakerModel = userfiles::ReadString(*it);
    if (const auto it = doc.find("listenerPosition"); it != doc.end())
      read.listenerPositionPercent = userfiles::ReadNumber(*it);
    if (const auto it = doc.find("speakerDist"); it != doc.end())
      read.speakerDistPercent = userfiles::ReadNumber(*it);
    if (const auto it = doc.find("roomSize"); it != doc.end())
      read.roomSize = userfiles::ReadIntOrBool(*it);
    if (const auto it = doc.find("simType"); it != doc.end())
      read.simType = userfiles::ReadIntOrBool(*it);
    if (const auto it = doc.find("ambience"); it != doc.end())
      read.ambiencePercent = userfiles::ReadNumber(*it);
    values = std::move(read);
    return RoomPresetParse::kObject;
  }
  catch (const nlohmann::json::exception&)
  {
    values = RoomPresetValues{};
    return RoomPresetParse::kUnparseable;
  }
}

RoomPresetSaveResult SaveRoomPresetFile(const std::string& settingsFolder, std::string_view requestedName,
                                        const RoomPresetSettings& settings) noexcept
{
  RoomPresetSaveResult result;
  try
  {
    std::string stem;
    if (!MakeSafeFileStem(requestedName.empty() ? std::string_view("Untitled") : requestedName, stem))
      return result;
    result.nameAccepted = true;
    result.name = stem;
    if (settingsFolder.empty())
      return result; // no folder from the platform: never write at the file-system root

    const std::string folder = RoomPresetsFolder(settingsFolder);
    EnsureUserFolder(folder);
    const std::string path = PresetPath(settingsFolder, stem);
    iplug::ConsoleLine("Saving Room Preset to: %s", PrintableName(path).c_str());

    std::string text;
    if (!SerializeRoomPreset(settings, text))
      return result;
    result.written = WriteFileAtomically(path, text);
  }
  catch (...)
  {
    result.written = false; // out of memory: report the save as failed
  }
  return result;
}

RoomPresetLoadStatus LoadRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                        RoomPresetValues& values) noexcept
{
  values = RoomPresetValues{};
  try
  {
    const std::string nameText(name);
    // The name comes from the page or the preferences as it is: a terminal
    // escape in it must not reach the terminal.
    iplug::ConsoleLine("Loading Room Preset: %s", PrintableName(nameText).c_str());
    if (!IsSafeFileStem(nameText))
      return RoomPresetLoadStatus::kRejectedName;
    if (settingsFolder.empty())
      return RoomPresetLoadStatus::kMissing;
    std::string text;
    if (!ReadWholeFile(PresetPath(settingsFolder, nameText), text))
      return RoomPresetLoadStatus::kMissing;
    switch (ParseRoomPreset(text, values))
    {
    case RoomPresetParse::kObject:
      return RoomPresetLoadStatus::kLoaded;
    case RoomPresetParse::kNotObject:
      return RoomPresetLoadStatus::kNotObject;
    case RoomPresetParse::kUnparseable:
      break;
    }
  }
  catch (...)
  {
  }
  values = RoomPresetValues{};
  return RoomPresetLoadStatus::kUnparseable;
}

void ApplyRoomPreset(const RoomPresetValues& values, RoomPresetSink& sink)
{
  if (values.speakerModel)
    sink.ApplySpeakerModel(*values.speakerModel);
  if (values.listenerPositionPercent)
    sink.ApplyListenerPosition(*values.listenerPositionPercent);
  if (values.speakerDistPercent)
    sink.ApplySpeakerDistance(*values.speakerDistPercent);
  if (values.roomSize)
    sink.ApplyRoomSize(*values.roomSize);
  if (values.simType)
    sink.ApplySimulationType(*values.simType);
  if (values.ambiencePercent)
    sink.ApplyAmbience(*values.ambiencePercent);
}

bool RoomPresetNameFromEntry(std::string_view entryName, std::string& presetName)
{
  if (entryName.size() <= kPresetEnding.size() ||
      entryName.substr(entryName.size() - kPresetEnding.size()) != kPresetEnding)
    return false;
  const std::string_view stem = entryName.substr(0, entryName.size() - kPresetEnding.size());
  if (!IsSafeFileStem(stem))
    return false;
  presetName.assign(stem);
  return true;
}

RoomPresetDeleteStatus DeleteRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                            const std::vector<std::string>& listedNames) noexcept
{
  try
  {
    const std::string nameText(name);
    if (!IsSafeFileStem(nameText))
      return RoomPresetDeleteStatus::kRejectedName;
    if (std::find(listedNames.begin(), listedNames.end(), nameText) == listedNames.end())
      return RoomPresetDeleteStatus::kNotListed;
    if (settingsFolder.empty())
      return RoomPresetDeleteStatus::kMissing;
    return RemoveUserFile(PresetPath(settingsFolder, nameText)) ? RoomPresetDeleteStatus::kRemoved
                                                                : RoomPresetDeleteStatus::kMissing;
  }
  catch (...)
  {
    return RoomPresetDeleteStatus::kMissing;
  }
}
