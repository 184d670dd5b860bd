/*
 * Builds at construction a list of every problem met while loading the settings folder's custom
 * headphones, preferences and default room preset, in the order read, plus why the folder could
 * not be listed. Warn turns each entry into one warning line and marks the file's console line as
 * already said. CheckHeadphone and CheckStateHeadphone search the same entries to turn a missing
 * headphone into an error that names the unreadable file. CheckRoomPreset is static: it reads its
 * preset again and uses none of this state.
 */
#include "SettingsFileReport.h"

#include "CliText.h"
#include "RenderCli.h"
#include "RenderJob.h"
#include "VirizuZividiz2.h"

#include "CustomHeadphoneFiles.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SpeakerTable.h"
#include "UserFileNames.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace vzrender
{
namespace
{
constexpr std::string_view kHeadphoneEnding = ".headphone";

// The profile name a custom headphone file's name stands for: its stem
// decoded, or the stem itself for a file not named by the encoding.
std::string HeadphoneFileName(const std::string& path)
{
  const size_t slash = path.rfind('/');
  std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
  // The ending is cut by its length alone. For "/a/Foo.headphone" the stem "Foo.headphone" (13
  // characters) loses 10 and becomes "Foo". A stem of 10 characters or fewer is kept whole.
  if (stem.size() > kHeadphoneEnding.size())
    stem.resize(stem.size() - kHeadphoneEnding.size());
  std::string name;
  // When DecodeFileStem rejects the stem, the raw stem is used, so a file named outside the
  // encoding still matches a headphone spelled like its stem.
  return DecodeFileStem(stem, name) ? name : stem;
}
} // namespace

SettingsFileReport::SettingsFileReport(const std::string& folder, HeadphoneTable& table)
{
  // With no folder, mNoted and mUnlisted stay empty, so Warn prints nothing and CheckHeadphone
  // never throws.
  if (folder.empty())
    return;
  mFolder = folder;
  std::vector<UserFileProblem> headphones;
  // A folder that is not there (or is no folder) holds no profile; one
  // that is there and cannot be listed hides them all.
  if (LoadCustomHeadphoneFiles(folder, table, &headphones) < 0 && errno != ENOENT && errno != ENOTDIR)
    mUnlisted = std::strerror(errno);
  // The headphone problems go in first, in the order LoadCustomHeadphoneFiles gave them, and Warn
  // prints them in that order.
  for (UserFileProblem& problem : headphones)
    mNoted.push_back(Noted{Kind::kHeadphone, std::move(problem), std::string(), std::string()});
  // A non-empty path is the only sign that a file raised a problem. This same object is handed on
  // to ReadRoomPresetFile.
  UserFileProblem problem;
  const Preferences prefs = ReadPreferencesFile(folder, &problem);
  if (!problem.path.empty())
    mNoted.push_back(Noted{Kind::kPreferences, problem, std::string(), std::string()});
  // An empty preset name in the preferences means there is no default room preset, so no preset
  // file is read.
  if (prefs.defaultRoomPreset[0] != '\0')
  {
    RoomPresetValues values;
    const RoomPresetLoadStatus status = ReadRoomPresetFile(folder, prefs.defaultRoomPreset, values, &problem);
    // Only one case is noted, in this priority: an unreadable file; else a preset that is not
    // there; else a loaded preset naming a speaker that PresetNamesNoSpeaker does not accept and
    // FindSpeakerByName does not find.
    if (!problem.path.empty())
      mNoted.push_back(Noted{Kind::kDefaultRoomPreset, problem, prefs.defaultRoomPreset, std::string()});
    else if (status == RoomPresetLoadStatus::kMissing)
      mNoted.push_back(
          Noted{Kind::kMissingDefaultRoomPreset, UserFileProblem{}, prefs.defaultRoomPreset, std::string()});
    else if (status == RoomPresetLoadStatus::kLoaded && values.speakerModel &&
             !PresetNamesNoSpeaker(*values.speakerModel) && FindSpeakerByName(*values.speakerModel) < 0)
      mNoted.push_back(Noted{Kind::kDefaultRoomPresetSpeaker, UserFileProblem{}, prefs.defaultRoomPreset,
                             *values.speakerModel});
  }
  // Checked against `table` after the custom files were entered into it, so a custom profile
  // counts as present.
  if (VirizuZividiz2::IsMissingDefaultHeadphone(prefs.defaultHeadphone, table))
    mNoted.push_back(
        Noted{Kind::kMissingDefaultHeadphone, UserFileProblem{}, prefs.defaultHeadphone, std::string()});
}

void SettingsFileReport::Warn(std::ostream& err, ConsoleRedirect& console) const
{
  // The unlisted folder has no entry in mNoted and is warned about before every noted file.
  if (!mUnlisted.empty())
    err << "vz2-render: warning: cannot list the settings folder " << Quoted(mFolder) << ": " << mUnlisted
        << "; its custom headphones are left out\n";
  for (const Noted& noted : mNoted)
  {
    const UserFileProblem& p = noted.problem;
    err << "vz2-render: warning: ";
    switch (noted.kind)
    {
    case Kind::kHeadphone:
      // The problem's kind picks the wording. For kSameProfile, `reason` carries the profile name
      // and `other` the file that is kept.
      switch (p.kind)
      {
      case UserFileProblem::Kind::kUnreadable:
        err << "cannot read the custom headphone file " << Quoted(p.path) << ": " << p.reason
            << "; its profile is left out";
        break;
      case UserFileProblem::Kind::kReadInPart:
        err << "the custom headphone file " << Quoted(p.path) << " is played in part: " << p.reason;
        break;
      case UserFileProblem::Kind::kSameProfile:
        err << "the custom headphone files " << Quoted(p.path) << " and " << Quoted(p.other)
            << " both hold the profile " << Quoted(p.reason) << "; " << Quoted(p.other) << " is played, "
            << Quoted(p.path) << " is left out";
        break;
      }
      break;
    case Kind::kPreferences:
      err << "cannot read the preferences file " << Quoted(p.path) << ": " << p.reason
          << "; the plug-in starts with the default preferences";
      break;
    case Kind::kDefaultRoomPreset:
      err << "cannot read the default room preset " << Quoted(noted.name) << " from its file "
          << Quoted(p.path) << ": " << p.reason << "; the room starts without it";
      break;
    case Kind::kMissingDefaultRoomPreset:
      // The plug-in still says "Loading Room Preset: <name>" as it starts.
      err << "the default room preset " << Quoted(noted.name) << " of the preferences is not in "
          << Quoted(RoomPresetsFolder(mFolder)) << "; the room keeps its settings";
      break;
    case Kind::kDefaultRoomPresetSpeaker:
      err << "the default room preset " << Quoted(noted.name) << " of the preferences names the speaker "
          << Quoted(noted.speaker)
          << ", which is not here (see --list-speakers); the plug-in starts with its other settings and no "
             "speaker";
      break;
    case Kind::kMissingDefaultHeadphone:
      err << "the default headphone " << Quoted(noted.name)
          << " of the preferences is not here (see --list-headphones); the plug-in starts with no "
             "headphone profile";
      break;
    }
    // Each noted entry ends with exactly one line break, so it is always one line.
    err << "\n";
    // Entries for something missing (a preset, speaker or headphone) carry an empty
    // UserFileProblem, so they give no console line.
    if (!p.path.empty())
      console.AlreadySaid(UserFileProblemLine(p));
  }
}

std::string SettingsFileReport::UnlistedNote() const
{
  if (mUnlisted.empty())
    return std::string();
  return " (the custom headphones of the settings folder " + Quoted(mFolder) +
         " could not be listed: " + mUnlisted + ")";
}

void SettingsFileReport::CheckHeadphone(const std::string& name) const
{
  const Noted* found = nullptr;
  // The first pass needs an exact match and the second ignores case. With files decoding to "Foo"
  // and then "foo", asking for "foo" names the second file.
  for (int pass = 0; pass < 2 && !found; ++pass)
    for (const Noted& noted : mNoted)
    {
      // Only unreadable files are searched; a file read in part, or left out for sharing a
      // profile, is not reported as the cause here.
      if (noted.kind != Kind::kHeadphone || noted.problem.kind != UserFileProblem::Kind::kUnreadable)
        continue;
      const std::string fileName = HeadphoneFileName(noted.problem.path);
      if (pass == 0 ? fileName == name : Lowered(fileName) == Lowered(name))
      {
        found = &noted;
        break;
      }
    }
  if (found)
    throw SettingsFileError("cannot read the custom headphone " + Quoted(name) + " from its file " +
                            Quoted(found->problem.path) + ": " + found->problem.reason);
}

void SettingsFileReport::CheckStateHeadphone(const std::string& stateFile,
                                             const std::vector<uint8_t>& chunk) const
{
  bool hasParams = false;
  std::string name;
  // Returns silently for a chunk that does not parse, one with params, one naming nothing or
  // kNoModelName, or one naming a profile that gHeadphoneModels finds.
  if (!VirizuZividiz2::ReadStateOutline(chunk.data(), chunk.size(), hasParams, name) || hasParams ||
      name.empty() || name == VirizuZividiz2::kNoModelName || gHeadphoneModels.FindByFullName(name) >= 0)
    return;
  // An unreadable custom file of that name throws here first, with its own cause. Otherwise the
  // error below names the closest profiles.
  CheckHeadphone(name);
  throw SettingsFileError(
      "the state file " + Quoted(stateFile) + " has no \"params\" and names the headphone " + Quoted(name) +
      ", which is not here" + UnlistedNote() +
      "; closest: " + JoinSuggestions(ClosestNames(name, HeadphoneNames())) + " (see --list-headphones)");
}

void SettingsFileReport::CheckRoomPreset(const std::string& folder, const std::string& name)
{
  // Nothing is checked without both a folder and a name.
  if (folder.empty() || name.empty())
    return;
  RoomPresetValues values;
  UserFileProblem problem;
  // The status is not looked at: a file that is not there leaves `problem` without a path, and
  // this returns for the caller to report.
  ReadRoomPresetFile(folder, name, values, &problem);
  if (!problem.path.empty())
    throw SettingsFileError("cannot read the room preset " + Quoted(name) + " from its file " +
                            Quoted(problem.path) + ": " + problem.reason);
}

} // namespace vzrender
