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

Preferences ParsePreferences(std::string_view text, std::string* problem)
{
  Preferences prefs;
  std::string why;
  userfiles::ValueReads reads;
  try
  {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    if (!doc.is_object())
      why = "it is not a JSON object";
    else if (const auto dark = doc.find("dark"); dark == doc.end())
      why = "\"dark\" is missing";
    else
    {
      prefs.dark = reads.IntOrBool(*dark, "\"dark\"");
      const auto room = doc.find("defaultRoomPreset");
      if (room != doc.end())
        SetPreferencesText(prefs.defaultRoomPreset, reads.String(*room, "\"defaultRoomPreset\""));
      const auto headphone = doc.find("defaultHeadphone");
      if (headphone != doc.end())
        SetPreferencesText(prefs.defaultHeadphone, reads.String(*headphone, "\"defaultHeadphone\""));
    }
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
    why = "it is not a preferences file";
  }
  if (problem)
    *problem = why;
  return why.empty() ? prefs : Preferences{};
}

Preferences ReadPreferencesFile(const std::string& settingsFolder, UserFileProblem* problem) noexcept
{
  if (problem)
    *problem = UserFileProblem{};
  // No folder from the platform: "" + "/preferences.json" would be a file at
  // the file-system root, so there is simply no file.
  if (settingsFolder.empty())
    return Preferences{};
  try
  {
    // Reading makes nothing: the folder is created by the first write.
    const std::string path = PreferencesPath(settingsFolder);
    std::string text, why;
    uint64_t size = 0;
    if (!ReadSettingsFile(path, text, &size))
    {
      // No file (or no folder) yet is the usual first start, not a problem.
      if (errno != ENOENT && errno != ENOTDIR)
        why = ReadErrorReason(errno, size);
    }
    else
    {
      const Preferences prefs = ParsePreferences(text, &why);
      if (why.empty())
        return prefs;
    }
    if (problem && !why.empty())
      *problem = UserFileProblem{path, why};
    return Preferences{};
  }
  catch (...)
  {
    return Preferences{}; // out of memory: start with the defaults rather than fail construction
  }
}

namespace
{
// Keeps the text of a preferences.json that does not hold preferences
// beside it, as the header describes. True when there was nothing to keep or
// it is kept (`kept` names the copy); false with errno when it cannot be.
bool KeepUnreadablePreferences(const std::string& path, std::string& kept)
{
  kept.clear();
  std::string text;
  uint64_t size = 0;
  if (!ReadSettingsFile(path, text, &size))
  {
    // No file, or a folder, a FIFO, a device: no text of the user's here (the
    // write rule decides about the kinds). A regular file that cannot be read
    // (one too large to be a settings file too, which the save's refusal
    // names) is not replaced, as its text could not be kept.
    if (errno == EFBIG && size > kMaxSettingsFileBytes)
      NoteTooLongToSaveOver(path, size);
    return errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ENODEV;
  }
  std::string problem;
  ParsePreferences(text, &problem);
  if (problem.empty() || text.empty())
    return true;
  for (int k = 1; k <= kMaxUnreadablePreferencesCopies; ++k)
  {
    const std::string copy = path + ".unreadable" + (k == 1 ? std::string() : "." + std::to_string(k));
    std::string there;
    if (ReadSettingsFile(copy, there))
    {
      if (there == text)
      {
        kept = copy; // kept by an earlier write already
        return true;
      }
      continue; // an earlier copy of another text: it stays
    }
    if (errno != ENOENT)
      continue; // something else holds the name: leave it be
    if (!WriteCopyOfFile(copy, path, text)) // opened by whoever may open the file
      return false;
    kept = copy;
    return true;
  }
  errno = EEXIST;
  return false;
}
} // namespace

bool WritePreferencesFile(const std::string& settingsFolder, const Preferences& prefs,
                          std::string* kept) noexcept
{
  if (kept)
    kept->clear();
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
    SaveFolders folders;
    if (!folders.Ensure(settingsFolder))
      return false;
    const std::string path = PreferencesPath(settingsFolder);
    // A file no save writes (not a regular file, one the program keeps off
    // limits) is refused before any copy of it is kept.
    if (!MaySaveTo(path))
      return false;
    std::string copy;
    if (!KeepUnreadablePreferences(path, copy))
      return false;
    if (kept)
      *kept = copy;
    if (!WriteFileAtomically(path, text))
      return false;
    folders.Keep();
    return true;
  }
  catch (...)
  {
    return false;
  }
}

bool UpdatePreferencesFile(const std::string& settingsFolder, const Preferences& own,
                           const std::function<void(Preferences&)>& change, Preferences& result,
                           std::string* kept) noexcept
{
  if (kept)
    kept->clear();
  result = own;
  try
  {
    std::string text, why;
    if (!settingsFolder.empty() && ReadSettingsFile(PreferencesPath(settingsFolder), text))
    {
      const Preferences onDisk = ParsePreferences(text, &why);
      if (why.empty())
        result = onDisk;
    }
    change(result);
  }
  catch (...)
  {
    errno = ENOMEM;
    return false;
  }
  return WritePreferencesFile(settingsFolder, result, kept);
}
