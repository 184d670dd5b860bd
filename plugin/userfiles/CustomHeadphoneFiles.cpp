#include "CustomHeadphoneFiles.h"

#include "UserFileIO.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr std::string_view kHeadphoneEnding = ".headphone";

// The ranges of the band parameters "Eq Freq", "Eq Gain" and "Eq Q": a file's
// values are held to them, so the page lists what the bands play.
constexpr int kBandFreqMinHz = 20;
constexpr int kBandFreqMaxHz = 20000;
constexpr float kBandGainLimitDb = 20.0f;
constexpr float kBandQMin = 0.1f;
constexpr float kBandQMax = 8.0f;

EqPoint HeldToBandRanges(EqPoint point)
{
  point.freq = std::clamp(point.freq, kBandFreqMinHz, kBandFreqMaxHz);
  point.gain = std::clamp(point.gain, -kBandGainLimitDb, kBandGainLimitDb);
  point.q = std::clamp(point.q, kBandQMin, kBandQMax);
  return point;
}

EqPoint ReadFileFilter(const nlohmann::json& entry)
{
  if (!entry.is_object())
    throw nlohmann::json::type_error::create(302, "filter entry must be an object", &entry);
  EqPoint point; // the defaults for every absent key
  if (const auto it = entry.find("enabled"); it != entry.end())
    point.enabled = userfiles::ReadBool(*it);
  if (const auto it = entry.find("type"); it != entry.end())
    point.type = userfiles::ReadIntOrBool(*it);
  if (const auto it = entry.find("freq"); it != entry.end())
    point.freq = userfiles::ReadIntOrBool(*it);
  if (const auto it = entry.find("gain"); it != entry.end())
    point.gain = userfiles::ReadFloatOrBool(*it);
  if (const auto it = entry.find("q"); it != entry.end())
    point.q = userfiles::ReadFloatOrBool(*it);
  return HeldToBandRanges(point);
}

std::string HeadphoneFilePath(const std::string& settingsFolder, const std::string& stem)
{
  return settingsFolder + "/" + stem + std::string(kHeadphoneEnding);
}

// Before the encoding a model was stored under its name with "/" and "\"
// made "_" ("A/B" in A_B.headphone, "50%" in 50%.headphone). When that file
// holds this model, the file just written replaces it: otherwise the older
// profile could come back at the next start, read after the new one.
void RemoveLegacyHeadphoneFile(const std::string& settingsFolder, const std::string& model,
                               const std::string& stem)
{
  std::string legacy;
  if (!MakeSafeFileStem(model, legacy) || legacy == stem)
    return;
  const std::string path = HeadphoneFilePath(settingsFolder, legacy);
  std::string text;
  HeadphoneModel old;
  if (ReadWholeFile(path, text) && ParseCustomHeadphoneFile(text, old) == HeadphoneFileParse::kProfile &&
      old.model == model)
    RemoveUserFile(path);
}

// The message rules: all five keys required.
EqPoint ReadMessageFilter(const nlohmann::json& entry)
{
  if (!entry.is_object())
    throw nlohmann::json::type_error::create(302, "filter entry must be an object", &entry);
  EqPoint point;
  point.enabled = userfiles::ReadBool(entry.at("enabled"));
  point.type = userfiles::ReadIntOrBool(entry.at("type"));
  point.freq = userfiles::ReadIntOrBool(entry.at("freq"));
  point.gain = userfiles::ReadFloatOrBool(entry.at("gain"));
  point.q = userfiles::ReadFloatOrBool(entry.at("q"));
  return point;
}
} // namespace

bool IsCustomHeadphoneFileName(std::string_view entryName)
{
  return entryName.size() > kHeadphoneEnding.size() &&
         entryName.substr(entryName.size() - kHeadphoneEnding.size()) == kHeadphoneEnding;
}

HeadphoneFileParse ParseCustomHeadphoneFile(std::string_view text, HeadphoneModel& profile)
{
  try
  {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    if (!doc.is_object())
      return HeadphoneFileParse::kNoModel;
    HeadphoneModel read;
    read.brand = "Custom";
    if (const auto it = doc.find("brand"); it != doc.end())
      read.brand = userfiles::ReadString(*it);
    const auto model = doc.find("model");
    if (model == doc.end())
      return HeadphoneFileParse::kNoModel;
    read.model = userfiles::ReadString(*model);
    if (const auto it = doc.find("image"); it != doc.end())
      read.image = userfiles::ReadString(*it);
    if (const auto it = doc.find("preamp"); it != doc.end())
      read.preamp = userfiles::ReadFloatOrBool(*it);
    const auto filters = doc.find("filters");
    for (size_t i = 0; i < read.filters.size(); ++i)
    {
      if (filters != doc.end() && filters->is_array() && filters->size() > i)
        read.filters[i] = ReadFileFilter((*filters)[i]);
      else
        read.filters[i] = EqPoint{};
    }
    profile = std::move(read);
    return HeadphoneFileParse::kProfile;
  }
  catch (const nlohmann::json::exception&)
  {
    return HeadphoneFileParse::kInvalid;
  }
}

int LoadCustomHeadphoneFiles(const std::string& settingsFolder, HeadphoneTable& table) noexcept
{
  try
  {
    if (settingsFolder.empty())
      return -1; // no folder from the platform: never list the current folder
    std::vector<std::string> entries;
    if (!ListFolderEntries(settingsFolder, entries))
      return -1;
    int entered = 0;
    for (const std::string& entry : entries)
    {
      if (!IsCustomHeadphoneFileName(entry))
        continue;
      std::string text;
      if (!ReadWholeFile(settingsFolder + "/" + entry, text))
        continue;
      HeadphoneModel profile;
      if (ParseCustomHeadphoneFile(text, profile) != HeadphoneFileParse::kProfile)
        continue;
      table.AddOrReplace(profile);
      ++entered;
    }
    return entered;
  }
  catch (...)
  {
    return 0; // out of memory part-way: keep what entered, construction goes on
  }
}

bool ParseCustomHeadphoneMessage(std::string_view payload, nlohmann::json& document, HeadphoneModel& profile)
{
  try
  {
    nlohmann::json doc = nlohmann::json::parse(payload.begin(), payload.end());
    if (!doc.is_object())
      return false;
    HeadphoneModel read;
    read.brand = "Custom";
    if (const auto it = doc.find("brand"); it != doc.end())
      read.brand = userfiles::ReadString(*it);
    read.model = userfiles::ReadString(doc.at("model"));
    if (const auto it = doc.find("image"); it != doc.end())
      read.image = userfiles::ReadString(*it);
    read.preamp = userfiles::ReadFloatOrBool(doc.at("preamp"));
    // An absent "filters" is written back as null, as the page's document
    // has always been stored.
    nlohmann::json& filters = doc["filters"];
    if (filters.is_array())
    {
      for (size_t i = 0; i < read.filters.size() && i < filters.size(); ++i)
        read.filters[i] = ReadMessageFilter(filters[i]);
    }
    else if (!filters.is_null() && !(filters.is_object() && filters.empty()))
      return false;
    document = std::move(doc);
    profile = std::move(read);
    return true;
  }
  catch (const nlohmann::json::exception&)
  {
    return false;
  }
}

HeadphoneFileWrite WriteCustomHeadphoneFile(const std::string& settingsFolder,
                                            const nlohmann::json& document) noexcept
{
  try
  {
    // Serialised first: a text the strict writer refuses ends the message
    // before anything is touched, whatever the name.
    std::string text;
    try
    {
      text = userfiles::DumpUserJson(document, 4);
    }
    catch (const nlohmann::json::exception&)
    {
      return HeadphoneFileWrite::kNotUtf8;
    }
    if (!document.is_object())
      return HeadphoneFileWrite::kRejectedName;
    const auto model = document.find("model");
    if (model == document.end() || !model->is_string())
      return HeadphoneFileWrite::kRejectedName;
    const std::string modelText = model->get<std::string>();
    std::string stem;
    if (!EncodeFileStem(modelText, stem))
      return HeadphoneFileWrite::kRejectedName;
    if (settingsFolder.empty())
      return HeadphoneFileWrite::kFailed;
    if (!WriteFileAtomically(HeadphoneFilePath(settingsFolder, stem), text))
      return HeadphoneFileWrite::kFailed;
    RemoveLegacyHeadphoneFile(settingsFolder, modelText, stem);
    return HeadphoneFileWrite::kWritten;
  }
  catch (...)
  {
    return HeadphoneFileWrite::kFailed;
  }
}
