#include "RoomPresetFiles.h"

#include "ConsoleLine.h"
#include "UserFileIO.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <algorithm>
#include <cerrno>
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

// The file stem of a preset name: its reversible encoding, for UTF-8 names
// of 1 to kMaxPresetNameBytes bytes (the page's list and the preferences are
// JSON, which holds nothing else).
bool RoomPresetStem(std::string_view name, std::string& stem)
{
  stem.clear();
  return name.size() <= kMaxPresetNameBytes && IsValidUtf8(name) && EncodeFileStem(name, stem);
}

// The stem a name had before the encoding (the name itself), when that was a
// safe stem and differs from today's. A stem that is the encoding of a name
// ("a%3Ab" of "a:b", "Mix%20" of "Mix ") is that name's file, listed as it:
// never this one's.
bool LegacyPresetStem(std::string_view name, const std::string& stem, std::string& legacy)
{
  std::string owner;
  if (name == stem || name.size() > kMaxPresetNameBytes || !IsSafeFileStem(name) ||
      DecodeFileStem(name, owner))
    return false;
  legacy.assign(name);
  return true;
}

// False when the folder surely holds no entry of exactly the name `path`
// ends in: on a file system that ignores case, the old stem "a%3ab" opens
// "a%3Ab.json", the file of "a:b". True when it does, or cannot tell.
bool MayBeLegacyFile(const std::string& path)
{
  return IsEntryOfItsFolder(path) || (errno != ENOENT && errno != ENOTDIR);
}

// Reads the first of a preset's files that can be read, its encoded file
// (`stem`) before the one it had before the encoding (`legacy`; either may
// be null), into `text`, and names it in `path`. The first file that is there
// but cannot be read is named in `unread` with the reason; no file is not.
bool ReadPresetText(const std::string& settingsFolder, const std::string* stem, const std::string* legacy,
                    std::string& text, std::string& path, UserFileProblem& unread)
{
  for (const std::string* candidate : {stem, legacy})
  {
    if (!candidate)
      continue;
    const std::string candidatePath = PresetPath(settingsFolder, *candidate);
    uint64_t size = 0;
    const bool read = ReadSettingsFile(candidatePath, text, &size);
    const int error = errno;
    if ((read || (error != ENOENT && error != ENOTDIR)) && candidate == legacy &&
        !MayBeLegacyFile(candidatePath))
      continue;
    if (read)
    {
      path = candidatePath;
      return true;
    }
    if (error != ENOENT && error != ENOTDIR && unread.path.empty())
      unread = UserFileProblem{candidatePath, ReadErrorReason(error, size)};
  }
  return false;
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

RoomPresetParse ParseRoomPreset(std::string_view text, RoomPresetValues& values, std::string* problem)
{
  values = RoomPresetValues{};
  if (problem)
    problem->clear();
  userfiles::ValueReads reads;
  std::string why;
  try
  {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    if (!doc.is_object())
    {
      if (problem)
        *problem = "it is not a JSON object";
      return RoomPresetParse::kNotObject;
    }
    // Collected into a local record first: one wrongly typed key refuses the
    // whole file, so a preset is applied whole or not at all.
    RoomPresetValues read;
    if (const auto it = doc.find("speakerModel"); it != doc.end())
      read.speakerModel = reads.String(*it, "\"speakerModel\"");
    if (const auto it = doc.find("listenerPosition"); it != doc.end())
      read.listenerPositionPercent = reads.Number(*it, "\"listenerPosition\"");
    if (const auto it = doc.find("speakerDist"); it != doc.end())
      read.speakerDistPercent = reads.Number(*it, "\"speakerDist\"");
    if (const auto it = doc.find("roomSize"); it != doc.end())
      read.roomSize = reads.IntOrBool(*it, "\"roomSize\"");
    if (const auto it = doc.find("simType"); it != doc.end())
      read.simType = reads.IntOrBool(*it, "\"simType\"");
    if (const auto it = doc.find("ambience"); it != doc.end())
      read.ambiencePercent = reads.Number(*it, "\"ambience\"");
    values = std::move(read);
    return RoomPresetParse::kObject;
  }
  catch (const nlohmann::json::parse_error& e)
  {
    why = userfiles::NotJsonReason(e, text);
  }
  catch (const nlohmann::json::type_error&)
  {
    why = reads.Refusal();
  }
  catch (const nlohmann::json::exception&)
  {
    why = "it is not a room preset";
  }
  values = RoomPresetValues{};
  if (problem)
    *problem = std::move(why);
  return RoomPresetParse::kUnparseable;
}

RoomPresetSaveResult SaveRoomPresetFile(const std::string& settingsFolder, std::string_view requestedName,
                                        const RoomPresetSettings& settings) noexcept
{
  RoomPresetSaveResult result;
  try
  {
    const std::string_view name = requestedName.empty() ? std::string_view("Untitled") : requestedName;
    std::string stem;
    if (!RoomPresetStem(name, stem))
      return result;
    result.nameAccepted = true;
    result.name.assign(name);
    if (settingsFolder.empty())
      return result; // no folder from the platform: never write at the file-system root

    const std::string folder = RoomPresetsFolder(settingsFolder);
    SaveFolders folders;
    const bool folderMade = folders.Ensure(folder);
    const int folderError = errno;
    const std::string path = PresetPath(settingsFolder, stem);
    iplug::ConsoleLine("Saving Room Preset to: %s", PrintableName(path).c_str());

    std::string text;
    if (!SerializeRoomPreset(settings, text))
    {
      result.error = EINVAL;
      return result;
    }
    if (!folderMade)
    {
      result.error = folderError;
      return result;
    }
    // The file of the same name saved before the encoding is replaced by
    // this one, below: when it is a file the program keeps off limits,
    // nothing is written (LastSaveRefusal says which file).
    std::string legacy;
    const bool hasLegacy =
        LegacyPresetStem(result.name, stem, legacy) && MayBeLegacyFile(PresetPath(settingsFolder, legacy));
    if (hasLegacy && !MayRemoveUserFile(PresetPath(settingsFolder, legacy)))
    {
      result.error = errno;
      return result;
    }
    // Where the encoded name is free, the file of before the encoding takes
    // it, and keeps who may open it (a link is written through).
    result.written = hasLegacy ? WriteFileTakingPlaceOf(path, PresetPath(settingsFolder, legacy), text)
                               : WriteFileAtomically(path, text);
    if (result.written)
      folders.Keep();
    else
      result.error = errno;
    // The same name saved before the encoding, under the name itself, where
    // the encoded file was there already: the new file replaces it, so the
    // list holds the name once.
    if (result.written && hasLegacy)
      RemoveUserFile(PresetPath(settingsFolder, legacy));
  }
  catch (...)
  {
    result.written = false; // out of memory: report the save as failed
  }
  return result;
}

RoomPresetLoadStatus LoadRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                        RoomPresetValues& values, UserFileProblem* problem) noexcept
{
  try
  {
    // The name comes from the page or the preferences as it is: a terminal
    // escape in it must not reach the terminal.
    iplug::ConsoleLine("Loading Room Preset: %s", PrintableName(name).c_str());
  }
  catch (...)
  {
  }
  return ReadRoomPresetFile(settingsFolder, name, values, problem);
}

RoomPresetLoadStatus ReadRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                        RoomPresetValues& values, UserFileProblem* problem) noexcept
{
  values = RoomPresetValues{};
  if (problem)
    *problem = UserFileProblem{};
  try
  {
    const std::string nameText(name);
    // A name listed from a file of old may be too long to encode: its
    // old file is still found.
    std::string stem;
    std::string legacy;
    const bool encoded = RoomPresetStem(nameText, stem);
    const bool hasLegacy = LegacyPresetStem(nameText, stem, legacy);
    if (!encoded && !hasLegacy)
      return RoomPresetLoadStatus::kRejectedName;
    if (settingsFolder.empty())
      return RoomPresetLoadStatus::kMissing;
    std::string text;
    std::string path;
    UserFileProblem unread;
    if (!ReadPresetText(settingsFolder, encoded ? &stem : nullptr, hasLegacy ? &legacy : nullptr, text, path,
                        unread))
    {
      if (problem)
        *problem = std::move(unread);
      return RoomPresetLoadStatus::kMissing;
    }
    std::string why;
    const RoomPresetParse parse = ParseRoomPreset(text, values, &why);
    if (problem && parse != RoomPresetParse::kObject)
      *problem = UserFileProblem{path, why};
    switch (parse)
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

bool RoomPresetFileExists(const std::string& settingsFolder, std::string_view name,
                          UserFileProblem* problem) noexcept
{
  if (problem)
    *problem = UserFileProblem{};
  try
  {
    std::string stem;
    std::string legacy;
    const bool encoded = RoomPresetStem(name, stem);
    const bool hasLegacy = LegacyPresetStem(name, stem, legacy);
    if (settingsFolder.empty())
      return false;
    std::string text;
    std::string path;
    UserFileProblem unread;
    if (ReadPresetText(settingsFolder, encoded ? &stem : nullptr, hasLegacy ? &legacy : nullptr, text, path,
                       unread))
      return true;
    if (problem)
      *problem = std::move(unread);
    return false;
  }
  catch (...)
  {
    return false;
  }
}

bool PresetNamesNoSpeaker(std::string_view speakerModel)
{
  return speakerModel.empty() || speakerModel == "None Flat";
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
  std::string name;
  if (!DecodeFileStem(stem, name))
  {
    // Named before the encoding (or by hand): the stem is the name.
    if (!IsSafeFileStem(stem))
      return false;
    name.assign(stem);
  }
  if (name.size() > kMaxPresetNameBytes || !IsValidUtf8(name))
    return false;
  presetName = std::move(name);
  return true;
}

bool IsRoomPresetName(std::string_view name)
{
  std::string stem;
  std::string legacy;
  return RoomPresetStem(name, stem) || LegacyPresetStem(name, stem, legacy);
}

RoomPresetDeleteStatus DeleteRoomPresetFile(const std::string& settingsFolder, std::string_view name) noexcept
{
  try
  {
    const std::string nameText(name);
    std::string stem;
    std::string legacy;
    const bool encoded = RoomPresetStem(nameText, stem);
    const bool hasLegacy = LegacyPresetStem(nameText, stem, legacy);
    if (!encoded && !hasLegacy)
      return RoomPresetDeleteStatus::kRejectedName;
    if (settingsFolder.empty())
      return RoomPresetDeleteStatus::kMissing;
    std::vector<std::string> files;
    if (encoded)
      files.push_back(PresetPath(settingsFolder, stem));
    if (hasLegacy && MayBeLegacyFile(PresetPath(settingsFolder, legacy)))
      files.push_back(PresetPath(settingsFolder, legacy));
    // A file the program keeps off limits stays, and so does the name's
    // other file: nothing is removed (errno EPERM, LastSaveRefusal says
    // which file).
    for (const std::string& path : files)
      if (!MayRemoveUserFile(path))
        return RoomPresetDeleteStatus::kNotRemoved;
    // A file there that could not be removed (a folder the user may not
    // change) is not called missing.
    int error = 0;
    bool removed = false;
    for (const std::string& path : files)
    {
      if (RemoveUserFile(path))
        removed = true;
      else if (errno != ENOENT && errno != ENOTDIR && error == 0)
        error = errno;
    }
    if (removed)
      return RoomPresetDeleteStatus::kRemoved;
    errno = error;
    return error != 0 ? RoomPresetDeleteStatus::kNotRemoved : RoomPresetDeleteStatus::kMissing;
  }
  catch (...)
  {
    return RoomPresetDeleteStatus::kMissing;
  }
}
