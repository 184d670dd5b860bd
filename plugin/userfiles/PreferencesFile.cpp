#include "PreferencesFile.h"

#include "UserFileIO.h"
#include "UserFileJson.h"
#include "RoomPresetFiles.h"
#include "UserFileNames.h"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

void SetPreferencesText(char (&field)[kPreferencesTextBytes + 1], std::string_view text)
{
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos)
    text = text.substr(0, nul);
  const std::string cut = CutUtf8(text, kPreferencesTextBytes);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, cut.data(), cut.size());
}

bool IsAcceptableDefaultRoomPreset(std::string_view name)
{
  return name.empty() || IsRoomPresetName(name);
}

std::string PreferencesPath(const std::string& settingsFolder)
{
  return settingsFolder + "/preferences.json";
}

namespace
{
std::string_view FieldText(const char (&field)[kPreferencesTextBytes + 1])
{
  return std::string_view(field, strnlen(field, sizeof field));
}
} // namespace

bool SerializePreferences(const Preferences& prefs, std::string& text)
{
  text.clear();
  try
  {
    nlohmann::json doc = nlohmann::json::object();
    doc["dark"] = prefs.dark;
    doc["defaultRoomPreset"] = std::string(FieldText(prefs.defaultRoomPreset));
    doc["defaultHeadphone"] = std::string(FieldText(prefs.defaultHeadphone));
    text = userfiles::DumpUserJson(doc, -1);
    return true;
  }
  catch (const nlohmann::json::exception&)
  {
    text.clear();
    return false;
  }
}

Preferences ParsePreferences(std::string_view text)
{
  Preferences prefs;
  try
  {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    if (!doc.is_object())
      return Preferences{};
    const auto dark = doc.find("dark");
    if (dark == doc.end())
      return Preferences{};
    prefs.dark = userfiles::ReadIntOrBool(*dark);
    const auto room = doc.find("defaultRoomPreset");
    if (room != doc.end())
      SetPreferencesText(prefs.defaultRoomPreset, userfiles::ReadString(*room));
    const auto headphone = doc.find("defaultHeadphone");
    if (headphone != doc.end())
      SetPreferencesText(prefs.defaultHeadphone, userfiles::ReadString(*headphone));
  }
  catch (const nlohmann::json::exception&)
  {
    return Preferences{};
  }
  return prefs;
}

Preferences ReadPreferencesFile(const std::string& settingsFolder) noexcept
{
  // No folder from the platform: "" + "/preferences.json" would be a file at
  // the file-system root, so there is simply no file.
  if (settingsFolder.empty())
    return Preferences{};
  try
  {
    // Reading makes nothing: the folder is created by the first write.
    std::string text;
    ReadWholeFile(PreferencesPath(settingsFolder), text); // a missing file or folder reads as empty input
    return ParsePreferences(text);
  }
  catch (...)
  {
    return Preferences{}; // out of memory: start with the defaults rather than fail construction
  }
}

bool WritePreferencesFile(const std::string& settingsFolder, const Preferences& prefs) noexcept
{
  if (settingsFolder.empty())
    return false;
  try
  {
    std::string text;
    if (!SerializePreferences(prefs, text))
    {
      errno = EILSEQ;
      return false;
    }
    return EnsureUserFolder(settingsFolder) && WriteFileAtomically(PreferencesPath(settingsFolder), text);
  }
  catch (...)
  {
    return false;
  }
}
