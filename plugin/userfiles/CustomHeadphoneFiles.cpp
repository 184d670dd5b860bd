#include "CustomHeadphoneFiles.h"

#include "CorrectionBandRanges.h"
#include "UserFileIO.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr std::string_view kHeadphoneEnding = ".headphone";

// A filter held to the band parameters' ranges, so the page lists what the
// bands play.
EqPoint HeldToBandRanges(EqPoint point)
{
  point.freq = std::clamp(point.freq, kBandFreqMinHz, kBandFreqMaxHz);
  constexpr float kGainLimit = static_cast<float>(kBandGainLimitDb);
  point.gain = std::clamp(point.gain, -kGainLimit, kGainLimit);
  point.q = std::clamp(point.q, static_cast<float>(kBandQMin), static_cast<float>(kBandQMax));
  return point;
}

// Filter `number` (from 1) of a file; a wrongly typed value throws, and
// `reads` names it.
EqPoint ReadFileFilter(const nlohmann::json& value, size_t number, userfiles::ValueReads& reads)
{
  const std::string filter = "filter " + std::to_string(number);
  const nlohmann::json& entry = reads.Object(value, filter);
  EqPoint point; // the defaults for every absent key
  if (const auto it = entry.find("enabled"); it != entry.end())
    point.enabled = reads.Bool(*it, "\"enabled\" of " + filter);
  if (const auto it = entry.find("type"); it != entry.end())
    point.type = reads.IntOrBool(*it, "\"type\" of " + filter);
  if (const auto it = entry.find("freq"); it != entry.end())
    point.freq = reads.IntOrBool(*it, "\"freq\" of " + filter);
  if (const auto it = entry.find("gain"); it != entry.end())
    point.gain = reads.FloatOrBool(*it, "\"gain\" of " + filter);
  if (const auto it = entry.find("q"); it != entry.end())
    point.q = reads.FloatOrBool(*it, "\"q\" of " + filter);
  return HeldToBandRanges(point);
}

std::string HeadphoneFilePath(const std::string& settingsFolder, const std::string& stem)
{
  return settingsFolder + "/" + stem + std::string(kHeadphoneEnding);
}

// The k-th of the names a profile's file may take (k = 1 to 9): "<stem>",
// then "<stem> (2)" to "<stem> (9)". False past kMaxEncodedStemBytes.
bool NumberedStem(const std::string& stem, int k, std::string& numbered)
{
  numbered = k == 1 ? stem : stem + " (" + std::to_string(k) + ")";
  return numbered.size() <= kMaxEncodedStemBytes;
}

// How near a file's name is to the one a save of `profile` writes (lower is
// nearer): 0 to 8 for "<brand> <model>.headphone" and its "(2)" to "(9)"
// forms, as a save takes the first of them that holds the profile; 9 and
// 10 for the model's names of earlier saves (encoded, then with "/" and "\\"
// made "_"), which a save removes once it has written its own; 11 for any
// other name.
int NameRank(std::string_view entryName, const HeadphoneModel& profile)
{
  const auto named = [entryName](const std::string& stem)
  { return entryName == stem + std::string(kHeadphoneEnding); };
  std::string stem, numbered;
  if (EncodeFileStem(profile.FullName(), stem))
    for (int k = 1; k <= 9 && NumberedStem(stem, k, numbered); ++k)
      if (named(numbered))
        return k - 1;
  if (EncodeFileStem(profile.model, stem) && named(stem))
    return 9;
  if (MakeSafeFileStem(profile.model, stem) && named(stem))
    return 10;
  return 11;
}

// The profile a file holds, when it holds one.
bool ReadProfileFile(const std::string& path, HeadphoneModel& profile)
{
  std::string text;
  return ReadSettingsFile(path, text) &&
         ParseCustomHeadphoneFile(text, profile) == HeadphoneFileParse::kProfile;
}

bool SameProfileName(const HeadphoneModel& a, const std::string& brand, const std::string& model)
{
  return a.brand == brand && a.model == model;
}

// Earlier forms named a file by the model alone: first with "/" and "\\"
// made "_" ("A/B" in A_B.headphone), then encoded (A%2FB.headphone). When
// such a file holds this profile, the file written now replaces it:
// otherwise the older profile could come back at the next start, read after
// the new one. Files of another brand with the same model stay, and so does
// a file that holds no profile or cannot be read. The files of this
// profile, but `written`, the one played first (encoded) first.
std::vector<std::string> OlderFormFiles(const std::string& settingsFolder, const std::string& brand,
                                        const std::string& model, const std::string& written)
{
  std::string older[2];
  const bool made[2] = {EncodeFileStem(model, older[0]), MakeSafeFileStem(model, older[1])};
  std::vector<std::string> files;
  for (int i = 0; i < 2; ++i)
  {
    const std::string path = HeadphoneFilePath(settingsFolder, older[i]);
    if (!made[i] || path == written || (i == 1 && older[1] == older[0]))
      continue;
    HeadphoneModel old;
    if (ReadProfileFile(path, old) && SameProfileName(old, brand, model))
      files.push_back(path);
  }
  return files;
}

// The files of the folder but `written` (nor a link to it) that hold the
// profile of `brand` and `model`, in name order.
std::vector<std::string> OtherFilesOfProfile(const std::string& settingsFolder, const std::string& brand,
                                             const std::string& model, const std::string& written)
{
  std::vector<std::string> entries, others;
  if (!ListFolderEntries(settingsFolder, entries))
    return others;
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries)
  {
    const std::string path = settingsFolder + "/" + entry;
    HeadphoneModel there;
    if (IsCustomHeadphoneFileName(entry) && path != written && ReadProfileFile(path, there) &&
        SameProfileName(there, brand, model) && !IsSameFile(path, written))
      others.push_back(path);
  }
  return others;
}

// What a file at one of the names a profile's file may take holds.
enum class NameHolds
{
  kNothing,      // no file there: free
  kThisProfile,  // this very profile: it is rewritten
  kSameFullName, // another profile of the same full name, split elsewhere: taken
  kOtherProfile, // a profile of another full name (an earlier form's file): free once it is moved
  kNoProfile,    // a file that holds no profile or cannot be read: in the way
  kUnreachable,  // the folder's files cannot be reached (errno says why): nothing can be saved
};

NameHolds ReadName(const std::string& path, const std::string& brand, const std::string& model,
                   HeadphoneModel& there, std::string& text)
{
  if (!ReadSettingsFile(path, text))
  {
    const int why = errno;
    if (why == ENOENT)
      return NameHolds::kNothing;
    // A file there that cannot be read is in the way (also one its folder
    // lists but may not be searched for). A folder that may be neither
    // searched nor listed, or lists no such entry, holds none the save could
    // replace, and takes none either: the read's cause says why.
    const bool there = IsEntryOfItsFolder(path);
    errno = why;
    return there ? NameHolds::kNoProfile : NameHolds::kUnreachable;
  }
  if (ParseCustomHeadphoneFile(text, there) != HeadphoneFileParse::kProfile)
    return NameHolds::kNoProfile;
  if (SameProfileName(there, brand, model))
    return NameHolds::kThisProfile;
  return there.FullName() == brand + ' ' + model ? NameHolds::kSameFullName : NameHolds::kOtherProfile;
}

// The file's choice, below.
enum class FileChoice
{
  kChosen,
  kNoFreeName, // all nine hold other profiles of this full name
  kInTheWay,   // the name taken holds what no save may replace: `path` names that file
  kFailed,     // a profile could not be moved away, or the folder's files cannot be reached (errno says why)
};

// A file of the earlier form can bear the name this profile's file takes
// ("Acme Test Phones 1.headphone" holding the model "Acme Test Phones 1" of
// the brand "Custom", at `path`). That profile (`other`, read from `text`)
// is first copied to a file of its own name, so it is kept; when that name holds
// anything else (the profile as the user keeps it now, another profile, a
// damaged file), nothing is copied and the name stays in the way.
FileChoice MoveOtherProfileAway(const std::string& settingsFolder, const std::string& path,
                                const HeadphoneModel& other, const std::string& text)
{
  std::string otherStem;
  if (!EncodeFileStem(other.FullName(), otherStem))
    return FileChoice::kInTheWay;
  const std::string otherPath = HeadphoneFilePath(settingsFolder, otherStem);
  std::string there;
  if (ReadSettingsFile(otherPath, there))
    return there == text ? FileChoice::kChosen : FileChoice::kInTheWay; // a copy is there already
  if (errno != ENOENT)
    return FileChoice::kInTheWay;
  // The copy opens for whoever may open the file at `path`.
  return WriteCopyOfFile(otherPath, path, text) ? FileChoice::kChosen : FileChoice::kFailed;
}

// The file of a profile: named by its full name, brand, one space, model,
// encoded ("Acme Test Phones 1.headphone"), so two brands with one model name
// keep two files. Of "<name>", "<name> (2)" ... "<name> (9)" it takes the one
// that holds the profile already, else the first that holds no other profile
// of the same full name (a brand and model split elsewhere, "Acme Test" and
// "Phones 1"); a file of the earlier form there moves away first. A file
// there that holds no profile, or cannot be read, is never replaced: it may
// be one the user can mend. Each candidate is read once.
FileChoice ChooseProfileFile(const std::string& settingsFolder, const std::string& brand,
                             const std::string& model, std::string& path)
{
  std::string stem;
  if (!EncodeFileStem(brand + ' ' + model, stem))
    return FileChoice::kNoFreeName;
  std::string free, freeText;
  NameHolds freeHolds = NameHolds::kNothing;
  HeadphoneModel freeProfile;
  std::string numbered;
  for (int k = 1; k <= 9 && NumberedStem(stem, k, numbered); ++k)
  {
    const std::string candidate = HeadphoneFilePath(settingsFolder, numbered);
    HeadphoneModel there;
    std::string text;
    const NameHolds holds = ReadName(candidate, brand, model, there, text);
    if (holds == NameHolds::kUnreachable)
      return FileChoice::kFailed;
    if (holds == NameHolds::kThisProfile)
    {
      path = candidate;
      return FileChoice::kChosen;
    }
    if (free.empty() && holds != NameHolds::kSameFullName)
    {
      free = candidate;
      freeHolds = holds;
      freeProfile = std::move(there);
      freeText = std::move(text);
    }
  }
  if (free.empty())
    return FileChoice::kNoFreeName;
  path = free;
  switch (freeHolds)
  {
  case NameHolds::kNoProfile:
    return FileChoice::kInTheWay;
  case NameHolds::kOtherProfile:
    return MoveOtherProfileAway(settingsFolder, free, freeProfile, freeText);
  default:
    return FileChoice::kChosen;
  }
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

// A message's filter held to the band ranges, in the record and in the
// document that becomes the file, so the profile the page sent plays, is
// saved and reads back as one (only values the ranges changed are rewritten).
EqPoint HoldMessageFilter(nlohmann::json& entry)
{
  const EqPoint read = ReadMessageFilter(entry);
  const EqPoint held = HeldToBandRanges(read);
  if (held.freq != read.freq)
    entry["freq"] = held.freq;
  // A limit is written as the range states it ("q": 0.1, not the float
  // 0.1 widened, 0.10000000149011612); it reads back as the same float.
  if (held.gain != read.gain)
    entry["gain"] = held.gain > 0.0f ? kBandGainLimitDb : -kBandGainLimitDb;
  if (held.q != read.q)
    entry["q"] = held.q > 1.0f ? kBandQMax : kBandQMin;
  return held;
}
} // namespace

bool IsCustomHeadphoneFileName(std::string_view entryName)
{
  return entryName.size() > kHeadphoneEnding.size() &&
         entryName.substr(entryName.size() - kHeadphoneEnding.size()) == kHeadphoneEnding;
}

HeadphoneFileParse ParseCustomHeadphoneFile(std::string_view text, HeadphoneModel& profile,
                                            std::string* problem)
{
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
      return HeadphoneFileParse::kNoModel;
    }
    HeadphoneModel read;
    read.brand = "Custom";
    if (const auto it = doc.find("brand"); it != doc.end())
      read.brand = reads.String(*it, "\"brand\"");
    const auto model = doc.find("model");
    if (model == doc.end())
    {
      if (problem)
        *problem = "\"model\" is missing";
      return HeadphoneFileParse::kNoModel;
    }
    read.model = reads.String(*model, "\"model\"");
    if (const auto it = doc.find("image"); it != doc.end())
      read.image = reads.String(*it, "\"image\"");
    if (const auto it = doc.find("preamp"); it != doc.end())
      read.preamp = reads.FloatOrBool(*it, "\"preamp\"");
    const auto filters = doc.find("filters");
    for (size_t i = 0; i < read.filters.size(); ++i)
    {
      if (filters != doc.end() && filters->is_array() && filters->size() > i)
        read.filters[i] = ReadFileFilter((*filters)[i], i + 1, reads);
      else
        read.filters[i] = EqPoint{};
    }
    static_assert(std::tuple_size<HeadphoneFilters>::value == 10, "the words below say ten");
    if (problem && filters != doc.end() && filters->is_array() && filters->size() > read.filters.size())
      *problem = "it holds " + std::to_string(filters->size()) + " filters; only the first ten are played";
    profile = std::move(read);
    return HeadphoneFileParse::kProfile;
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
    why = "it is not a headphone profile";
  }
  if (problem)
    *problem = std::move(why);
  return HeadphoneFileParse::kInvalid;
}

int LoadCustomHeadphoneFiles(const std::string& settingsFolder, HeadphoneTable& table,
                             std::vector<UserFileProblem>* problems) noexcept
{
  if (settingsFolder.empty())
    return -1; // no folder from the platform: never list the current folder
  std::vector<std::string> entries;
  try
  {
    if (!ListFolderEntries(settingsFolder, entries))
      return -1;
  }
  catch (...)
  {
    return 0; // out of memory: construction goes on without the profiles
  }
  return EnterCustomHeadphoneFiles(settingsFolder, std::move(entries), table, problems);
}

int EnterCustomHeadphoneFiles(const std::string& settingsFolder, std::vector<std::string> entries,
                              HeadphoneTable& table, std::vector<UserFileProblem>* problems) noexcept
{
  try
  {
    // Read in the byte order of the names, so that every file system gives
    // the same table and the same notes.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const std::string& name) { return !IsCustomHeadphoneFileName(name); }),
                  entries.end());
    std::sort(entries.begin(), entries.end());
    struct FileRead
    {
      std::string path;
      HeadphoneModel profile;
      bool holdsProfile = false;
      std::string why; // unreadable: why; a profile: what of it is not played
    };
    std::vector<FileRead> files(entries.size());
    // The file that plays each profile, by brand and model: of several, the
    // one whose name is nearest to the one a save writes, then the last in
    // name order.
    std::map<std::pair<std::string, std::string>, size_t> played;
    for (size_t i = 0; i < entries.size(); ++i)
    {
      FileRead& file = files[i];
      file.path = settingsFolder + "/" + entries[i];
      std::string text;
      uint64_t size = 0;
      if (!ReadSettingsFile(file.path, text, &size))
      {
        file.why = ReadErrorReason(errno, size); // listed, so there: a link to nowhere says so too
        continue;
      }
      file.holdsProfile =
          ParseCustomHeadphoneFile(text, file.profile, &file.why) == HeadphoneFileParse::kProfile;
      if (!file.holdsProfile)
        continue;
      const auto [it, first] = played.try_emplace({file.profile.brand, file.profile.model}, i);
      if (!first &&
          NameRank(entries[i], file.profile) <= NameRank(entries[it->second], files[it->second].profile))
        it->second = i;
    }
    int entered = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
      const FileRead& file = files[i];
      if (!file.holdsProfile)
      {
        if (problems)
          problems->push_back(UserFileProblem{file.path, file.why});
        continue;
      }
      const size_t player = played.at({file.profile.brand, file.profile.model});
      if (player != i)
      {
        if (problems)
          problems->push_back(UserFileProblem{file.path, file.profile.FullName(),
                                              UserFileProblem::Kind::kSameProfile, files[player].path});
        continue;
      }
      table.AddOrReplace(file.profile);
      ++entered;
      if (problems && !file.why.empty())
        problems->push_back(UserFileProblem{file.path, file.why, UserFileProblem::Kind::kReadInPart});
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
      // The profile has ten bands, and the file keeps what was sent: more
      // filters would be saved and never played.
      if (filters.size() > read.filters.size())
        return false;
      for (size_t i = 0; i < filters.size(); ++i)
        read.filters[i] = HoldMessageFilter(filters[i]);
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

HeadphoneFileWrite WriteCustomHeadphoneFile(const std::string& settingsFolder, const nlohmann::json& document,
                                            std::string* inTheWay, HeadphoneFileSaved* saved) noexcept
{
  try
  {
    if (inTheWay)
      inTheWay->clear();
    if (saved)
      *saved = HeadphoneFileSaved{};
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
    if (text.size() > kMaxSavedSettingsFileBytes)
      return HeadphoneFileWrite::kTooLarge;
    if (!document.is_object())
      return HeadphoneFileWrite::kRejectedName;
    const auto model = document.find("model");
    if (model == document.end() || !model->is_string())
      return HeadphoneFileWrite::kRejectedName;
    const std::string modelText = model->get<std::string>();
    const auto brand = document.find("brand");
    const std::string brandText =
        brand != document.end() && brand->is_string() ? brand->get<std::string>() : std::string("Custom");
    std::string stem;
    if (!EncodeFileStem(brandText + ' ' + modelText, stem) || modelText.empty())
      return HeadphoneFileWrite::kRejectedName;
    if (settingsFolder.empty())
      return HeadphoneFileWrite::kFailed;
    SaveFolders folders;
    if (!folders.Ensure(settingsFolder))
      return HeadphoneFileWrite::kFailed;
    std::string path;
    switch (ChooseProfileFile(settingsFolder, brandText, modelText, path))
    {
    case FileChoice::kChosen:
      break;
    case FileChoice::kNoFreeName:
      return HeadphoneFileWrite::kNoFileName;
    case FileChoice::kInTheWay:
      if (inTheWay)
        *inTheWay = path;
      return HeadphoneFileWrite::kFileInTheWay;
    case FileChoice::kFailed:
      return HeadphoneFileWrite::kFailed;
    }
    // Where its name is free, the earlier form's file of this profile takes
    // it, and keeps who may open it (a link is written through); any other
    // is removed once the file is written.
    const std::vector<std::string> older = OlderFormFiles(settingsFolder, brandText, modelText, path);
    if (!(older.empty() ? WriteFileAtomically(path, text)
                        : WriteFileTakingPlaceOf(path, older.front(), text)))
      return HeadphoneFileWrite::kFailed;
    folders.Keep();
    for (const std::string& file : older)
      RemoveUserFile(file);
    if (saved)
      *saved = HeadphoneFileSaved{path, OtherFilesOfProfile(settingsFolder, brandText, modelText, path)};
    return HeadphoneFileWrite::kWritten;
  }
  catch (...)
  {
    return HeadphoneFileWrite::kFailed;
  }
}
