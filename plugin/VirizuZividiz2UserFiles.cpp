// The plug-in's side of its user files: preferences, room presets, custom
// headphone profiles and the preset-folder scan. The file work itself is in
// plugin/userfiles/; here it is called with the plug-in's values, never while
// the DSP mutex is held (the audio thread tries that mutex every block).
#include "VirizuZividiz2.h"

#include "CustomHeadphoneFiles.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PictureDataUrl.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SpeakerTable.h"
#include "UserFileIO.h"
#include "UserFileNames.h"
#include "UserFileProblem.h"

#include "ConsoleLine.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

// A loaded room preset reaches the parameters through this sink, in the
// order ApplyRoomPreset calls it. The host is told nothing; the page gets
// each new value.
class VirizuZividiz2::PresetSink final : public RoomPresetSink
{
public:
  explicit PresetSink(VirizuZividiz2& plug) : mPlug(plug) {}

  // The speaker the preset named that is not here, if any.
  std::optional<std::string> missingSpeaker;

  void ApplySpeakerModel(const std::string& fullName) override
  {
    // No speaker ("None Flat", or the empty name a save writes when none
    // was ever chosen) keeps the preamp and filters; a name the table does
    // not hold, in any letter case, keeps the speaker and is noted. Either
    // way the next block applies the pending speaker again and the speaker
    // list is rebuilt.
    const bool none = PresetNamesNoSpeaker(fullName);
    const int row = none ? -1 : FindSpeakerByName(fullName);
    if (row >= 0 || none)
    {
      mPlug.SelectSpeaker(row);
    }
    else
    {
      mPlug.RearmPendingSpeaker();
      missingSpeaker = fullName;
    }
  }

  void ApplyListenerPosition(double percent) override { Apply(kListenerPosition, percent); }
  void ApplySpeakerDistance(double percent) override { Apply(kSpeakerDistanceFromWall, percent); }
  void ApplyRoomSize(int roomSize) override { Apply(kRoomSize, roomSize); }
  void ApplySimulationType(int simType) override { Apply(kRoomSimulationType, simType); }
  void ApplyAmbience(double percent) override { Apply(kRoomAmbience, percent); }

private:
  // The value, its hook (the rooms follow), then the page.
  void Apply(int index, double value)
  {
    iplug::IParam* p = mPlug.GetParam(index);
    p->Set(value);
    mPlug.OnParamValueChanged(index);
    mPlug.PushParamValueToUI(index, p->GetNormalized(), true);
  }

  VirizuZividiz2& mPlug;
};

void VirizuZividiz2::RearmPendingSpeaker()
{
  std::lock_guard<std::mutex> lock(mDspMutex);
  mSpeakersJsonDirty = true;
  mSpeakerPending.store(true, std::memory_order_release);
}

Preferences VirizuZividiz2::ReadPreferences(UserFileProblem* problem)
{
  return ReadPreferencesFile(mSettingsFolder, problem);
}

Preferences VirizuZividiz2::PrefsCopy()
{
  std::lock_guard<std::mutex> lock(mDspMutex);
  return mPrefs;
}

void VirizuZividiz2::LoadCustomHeadphones()
{
  std::vector<UserFileProblem> problems;
  if (LoadCustomHeadphoneFiles(mSettingsFolder, gHeadphoneModels, &problems) >= 0)
    mHeadphonesJsonDirty = true;
  for (const UserFileProblem& problem : problems)
  {
    iplug::ConsoleLine("%s", UserFileProblemLine(problem).c_str());
    AddStartupAlert(CustomHeadphoneFileAlertText(problem));
  }
}

RoomPresetLoadStatus VirizuZividiz2::LoadRoomPreset(const std::string& name, UserFileProblem* problem,
                                                    std::optional<std::string>* missingSpeaker)
{
  if (missingSpeaker)
    missingSpeaker->reset();
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  RoomPresetValues values;
  const RoomPresetLoadStatus status = LoadRoomPresetFile(mSettingsFolder, name, values, problem);
  if (status != RoomPresetLoadStatus::kLoaded)
  {
    // Nothing of it is in force: the preset that is stays selected, and the
    // page, whose list shows the one chosen, gets the list again, listed
    // afresh (the file may be gone since the last listing).
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      mPresetScanner.MarkStaleLocked();
    }
    RefreshRoomPresets();
    return status;
  }
  {
    std::lock_guard<std::mutex> lock(mDspMutex); // the preset list reads it under this lock
    mSelectedRoomPreset = name;
  }
  PresetSink sink(*this);
  ApplyRoomPreset(values, sink);
  if (missingSpeaker)
    *missingSpeaker = sink.missingSpeaker;
  SendAllUIData();
  return status;
}

RoomPresetSaveResult VirizuZividiz2::SaveRoomPreset(const std::string& name)
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  RoomPresetSettings settings;
  settings.ambiencePercent = GetParam(kRoomAmbience)->Value();
  settings.listenerPositionPercent = GetParam(kListenerPosition)->Value();
  settings.roomSize = GetParam(kRoomSize)->Value();
  settings.simType = GetParam(kRoomSimulationType)->Value();
  settings.speakerDistPercent = GetParam(kSpeakerDistanceFromWall)->Value();
  settings.speakerModel = SelectedSpeaker();

  // A preset that could not be stored is not selected: the page would show
  // a name that loads nothing.
  const RoomPresetSaveResult result = SaveRoomPresetFile(mSettingsFolder, name, settings);
  if (!result.written)
    return result;
  NoteSettingsFolderChanged();
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mSelectedRoomPreset = result.name;
    mPresetScanner.MarkStaleLocked();
  }
  RefreshRoomPresets();
  return result;
}

RoomPresetDeleteStatus VirizuZividiz2::DeleteRoomPreset(const std::string& name)
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  const RoomPresetDeleteStatus status = DeleteRoomPresetFile(mSettingsFolder, name);
  const int error = errno;
  if (status == RoomPresetDeleteStatus::kRemoved)
    NoteSettingsFolderChanged();
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mPresetScanner.MarkStaleLocked();
  }
  RefreshRoomPresets();
  errno = error;
  return status;
}

void VirizuZividiz2::RefreshRoomPresets()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  // The list is for the page only: with the editor closed the folder is not
  // listed; the page's load refreshes it.
  if (!mPageUp.load())
    return;
  // Without a settings folder there is nothing to list (and the root's
  // RoomPresets is not ours to read).
  const std::string folder = mSettingsFolder.empty() ? std::string() : RoomPresetsFolder(mSettingsFolder);
  std::lock_guard<std::mutex> lock(mDspMutex);
  if (mPresetScanner.RefreshLocked(folder) == RoomPresetScanner::Refresh::kListCurrent)
    SendRoomPresetsList();
}

namespace
{
// Changes made to settings folders by the instances of this process (saves
// of room presets and preferences, deletes), counted: each instance compares
// the count with the one it took in at its idle tick.
std::atomic<uint64_t> gSettingsFolderChanges{0};
} // namespace

uint64_t VirizuZividiz2::SettingsFolderChangeCount()
{
  return gSettingsFolderChanges.load(std::memory_order_acquire);
}

void VirizuZividiz2::NoteSettingsFolderChanged()
{
  // The count moves on from the one this instance has taken in; when others
  // moved it meanwhile, this instance reads the folder again too.
  uint64_t expected = mSettingsChangesSeen;
  if (gSettingsFolderChanges.compare_exchange_strong(expected, expected + 1, std::memory_order_acq_rel))
    mSettingsChangesSeen = expected + 1;
  else
    gSettingsFolderChanges.fetch_add(1, std::memory_order_acq_rel);
}

void VirizuZividiz2::ReadSettingsFolderAgain()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  mSettingsChangesSeen = SettingsFolderChangeCount();
  // A change of this instance's that the file lacks stays in force, as the
  // page shows it; so do the preferences in force when the file cannot be
  // read.
  if (!mPrefsUnsaved)
  {
    UserFileProblem problem;
    const Preferences stored = ReadPreferences(&problem);
    if (problem.path.empty())
      TakePreferences(PrefsCopy(), stored, kRoomPresetsList);
  }
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mPresetScanner.MarkStaleLocked();
  }
  RefreshRoomPresets();
}

namespace
{
// The model a new profile is saved under: its own, unless another row has
// the same full name split elsewhere ("Big Co" "X" beside "Big" "Co X"),
// which no name could then tell apart (the state, the preferences and the
// renderer choose by name). Such a profile takes the first of "<model> (2)"
// ... "<model> (9)" that is its own row already or names no row. False when
// all are taken.
bool ChooseProfileModel(const HeadphoneModel& profile, std::string& model)
{
  model = profile.model;
  if (gHeadphoneModels.Find(profile.brand, profile.model) >= 0 ||
      gHeadphoneModels.FindByFullName(profile.FullName()) < 0)
    return true;
  for (int k = 2; k <= 9; ++k)
  {
    const std::string numbered = profile.model + " (" + std::to_string(k) + ")";
    if (gHeadphoneModels.Find(profile.brand, numbered) >= 0 ||
        gHeadphoneModels.FindByFullName(profile.brand + ' ' + numbered) < 0)
    {
      model = numbered;
      return true;
    }
  }
  return false;
}
} // namespace

VirizuZividiz2::PageMessageOutcome VirizuZividiz2::NotSaved(int error, PageMessageResult result)
{
  PageMessageOutcome outcome{result, error != 0 ? std::strerror(error) : "there is no settings folder"};
  const SaveRefusal refusal = LastSaveRefusal();
  if (error != 0 && refusal.error == error)
    outcome.refusal = refusal;
  // A file too long to be read is refused by that rule, not by the file
  // size limit the system's words for EFBIG name.
  if (outcome.refusal.lock)
    outcome.detail =
        SettingsLockRefusalReason("\"" + PrintableName(refusal.path) + "\"", refusal.error, refusal.lockWait);
  else if (outcome.refusal.error == EFBIG)
    outcome.detail = "its file " + TooLongToSaveOverReason(refusal.bytes);
  return outcome;
}

VirizuZividiz2::PageMessageOutcome VirizuZividiz2::SaveCustomHeadphone(const std::string& text)
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  nlohmann::json document;
  HeadphoneModel profile;
  if (!ParseCustomHeadphoneMessage(text, document, profile))
  {
    const bool json = nlohmann::json::accept(text.begin(), text.end());
    return PageMessageOutcome{json ? PageMessageResult::kWrongDocument : PageMessageResult::kNotJson, text};
  }
  // The page shows the picture as it is: only a PNG data URL is kept, in the
  // table and in the file.
  if (!profile.image.empty() && !IsPngDataUrl(profile.image))
  {
    profile.image.clear();
    document["image"] = "";
  }
  std::string model;
  if (!ChooseProfileModel(profile, model))
    return PageMessageOutcome{PageMessageResult::kNameTaken, profile.FullName()};
  const bool renamed = model != profile.model;
  if (renamed)
  {
    profile.model = model;
    document["model"] = model;
  }
  // Only a profile that is on disk joins the table: one that is not would
  // be selected now and gone after a restart.
  std::string inTheWay;
  HeadphoneFileSaved saved;
  switch (WriteCustomHeadphoneFile(mSettingsFolder, document, &inTheWay, &saved))
  {
  case HeadphoneFileWrite::kWritten:
    break;
  case HeadphoneFileWrite::kRejectedName:
    return PageMessageOutcome{PageMessageResult::kUnusableName, profile.model};
  case HeadphoneFileWrite::kNotUtf8:
    return PageMessageOutcome{PageMessageResult::kWrongDocument, text};
  case HeadphoneFileWrite::kNoFileName:
    return PageMessageOutcome{PageMessageResult::kNameTaken, profile.FullName()};
  case HeadphoneFileWrite::kFileInTheWay:
    return PageMessageOutcome{PageMessageResult::kFileInTheWay, inTheWay};
  case HeadphoneFileWrite::kTooLarge:
    return PageMessageOutcome{PageMessageResult::kNotSaved,
                              "its file would be longer than the " +
                                  std::to_string(kMaxSavedSettingsFileBytes >> 20) +
                                  " MiB the program writes into a settings file"};
  case HeadphoneFileWrite::kFailed:
    return NotSaved(mSettingsFolder.empty() ? 0 : errno);
  }
  const int index = gHeadphoneModels.AddOrReplace(profile);
  SelectHeadphone(index);
  // The list with the default, as every list the page gets: its star shows
  // the default when it is chosen again. (The table's new revision has the
  // cached list rebuilt.)
  SendHeadphonesJson();
  PageMessageOutcome outcome;
  if (renamed)
    outcome = PageMessageOutcome{PageMessageResult::kSavedAs, profile.FullName()};
  outcome.savedFile = std::move(saved.path);
  outcome.sameProfileFiles = std::move(saved.sameProfile);
  return outcome;
}
