// The plug-in's side of its page: editor hooks, the idle tick, the data
// senders and the page's model-selection messages.
#include "VirizuZividiz2.h"

#include "AudioThreadMark.h"
#include "ConsoleLine.h"
#include "DataDocuments.h"
#include "DecimalText.h"
#include "EmbeddedPage.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SpeakerTable.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace
{

// A page payload as text: the bytes up to the first NUL or the size.
std::string PayloadText(int dataSize, const void* data)
{
  if (!data || dataSize <= 0)
    return std::string();
  const char* bytes = static_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, static_cast<size_t>(dataSize));
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size_t(dataSize);
  return std::string(bytes, length);
}

// A decimal index read as the C library's atoi reads it (leading space, a
// sign, the digits; 0 without digits), held to the int range.
int DecimalIndex(const std::string& text)
{
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

// The page's messages that are answered with tag 6: its saves, its loads
// and its preference changes.
bool IsAnsweredTag(int tag)
{
  return tag == kSaveCustomHeadphone || tag == kSaveRoomPreset || tag == kLoadRoomPreset ||
         tag == kSetDefaultRoomPreset || tag == kSetDefaultHeadphone || tag == kUpdatePreferences;
}

// A name in an alert, in quotes; bytes that are no text there are written
// as "\xHH".
std::string QuotedName(const std::string& name)
{
  return "\"" + PrintableName(name) + "\"";
}

// Why a preset could not be loaded, for the page: "The preset "X" could not
// be loaded: ..." (`what` names the preset).
std::string PresetNotLoadedAlert(const std::string& what, const std::string& name,
                                 const VirizuZividiz2::PageMessageOutcome& outcome,
                                 const std::string& settingsFolder)
{
  using Result = VirizuZividiz2::PageMessageResult;
  const std::string start = what + " " + QuotedName(name) + " could not be loaded: ";
  switch (outcome.result)
  {
  case Result::kNoSuchPreset:
    return start + "it has no file in " + QuotedName(RoomPresetsFolder(settingsFolder)) + ".";
  case Result::kPresetNotRead:
  case Result::kUnreadablePreset:
    return start + QuotedName(outcome.problem.path) + " " +
           (outcome.result == Result::kPresetNotRead ? "cannot be read" : "holds no room preset") + " (" +
           outcome.problem.reason + ").";
  case Result::kUnusableName:
    return start + "no preset can have this name (1 to " + std::to_string(kMaxPresetNameBytes) +
           " bytes of UTF-8).";
  default:
    return start + outcome.detail + ".";
  }
}

// A room preset loaded without the speaker it names, which is not here: what
// it names and which speaker stays. `what` names the preset ("The preset
// "X"").
std::string PresetSpeakerAlert(const std::string& what, const VirizuZividiz2::PageMessageOutcome& outcome,
                               bool atStart)
{
  const bool none = outcome.keptSpeaker.empty() || outcome.keptSpeaker == VirizuZividiz2::kNoModelName;
  const std::string start =
      what + " names the speaker " + QuotedName(*outcome.missingSpeaker) + ", which is not here: ";
  if (atStart)
    return start + "the plug-in started with its other settings and " +
           (none ? std::string("no speaker.") : "the speaker " + QuotedName(outcome.keptSpeaker) + ".");
  return start + "its other settings are loaded, and " +
         (none ? std::string("still no speaker is chosen.")
               : QuotedName(outcome.keptSpeaker) + " stays the speaker.");
}

} // namespace

std::string VirizuZividiz2::PageAlertText(int tag, const std::string& text, const PageMessageOutcome& outcome,
                                          const std::string& settingsFolder)
{
  using Result = VirizuZividiz2::PageMessageResult;
  if (outcome.result == Result::kDone && outcome.missingSpeaker && (tag == kLoadRoomPreset || tag == 0))
    return PresetSpeakerAlert((tag == 0 ? "The default room preset " : "The preset ") + QuotedName(text),
                              outcome, tag == 0);
  if (outcome.result == Result::kDone || outcome.result == Result::kSavedAs)
    return std::string();
  const std::string why = outcome.detail.empty() ? std::string() : ": " + outcome.detail;
  if (outcome.result == Result::kFailed && tag != 0)
    return "That could not be done" + why + ".";
  const std::string bytes = std::to_string(text.size());
  switch (tag)
  {
  case kSaveCustomHeadphone:
    switch (outcome.result)
    {
    case Result::kUnusableName:
      if (outcome.detail.empty())
        return "The profile was not saved: it has no name.";
      return "The profile " + QuotedName(outcome.detail) +
             " was not saved: its name is too long for a file name (the brand, a space and the name take " +
             std::to_string(kMaxEncodedStemBytes) + " bytes at most there).";
    case Result::kNameTaken:
      return "The profile was not saved: " + QuotedName(outcome.detail) + " and " +
             QuotedName(outcome.detail + " (2)") + " to " + QuotedName(outcome.detail + " (9)") +
             " all name other profiles.";
    case Result::kFileInTheWay:
      return "The profile was not saved: its file name is taken by " + QuotedName(outcome.detail) +
             ", which holds another profile or cannot be read and is left as it is.";
    case Result::kNotSaved:
      return "The profile could not be saved" + why + ".";
    default:
      return "The profile was not saved: it is not a profile the plug-in can read.";
    }
  case kSaveRoomPreset:
    if (outcome.result == Result::kUnusableName)
      return "The preset was not saved: a preset name has at most " + std::to_string(kMaxPresetNameBytes) +
             " bytes, and " + QuotedName(outcome.detail) + " has " + std::to_string(outcome.detail.size()) +
             (IsValidUtf8(outcome.detail) ? "." : " and is not UTF-8.");
    return "The preset " + QuotedName(text) + " could not be saved" + why + ".";
  case kLoadRoomPreset:
    return PresetNotLoadedAlert("The preset", text, outcome, settingsFolder);
  case kSetDefaultRoomPreset:
    switch (outcome.result)
    {
    case Result::kUnusableName:
      return "The default was not set: a preset name has at most " + std::to_string(kMaxPresetNameBytes) +
             " bytes, and " + QuotedName(text) + " has " + bytes + ".";
    case Result::kNoSuchPreset:
    case Result::kPresetNotRead:
      return "The default was not set: " + PresetNotLoadedAlert("the preset", text, outcome, settingsFolder);
    case Result::kNotSaved:
      return "The default preset could not be saved in the preferences" + why + ".";
    default:
      return "The default was not set" + why + ".";
    }
  case kSetDefaultHeadphone:
    switch (outcome.result)
    {
    case Result::kUnusableName:
      return "The default was not set: a default headphone's name has at most " +
             std::to_string(kPreferencesTextBytes) + " bytes, and " + QuotedName(text) + " has " + bytes +
             ".";
    case Result::kNoSuchHeadphone:
      return "The default was not set: there is no headphone " + QuotedName(text) + ".";
    case Result::kNotSaved:
      return "The default headphone could not be saved in the preferences" + why + ".";
    default:
      return "The default was not set" + why + ".";
    }
  case kUpdatePreferences:
    if (outcome.result == Result::kNotSaved)
      return "The colour mode could not be saved in the preferences" + why + ".";
    return "The colour mode was not changed" + why + ".";
  case 0:
    return PresetNotLoadedAlert("The default room preset", text, outcome, settingsFolder);
  default:
    return std::string();
  }
}

std::string VirizuZividiz2::PageNoteText(int tag, const PageMessageOutcome& outcome)
{
  if (tag != kSaveCustomHeadphone || outcome.sameProfileFiles.empty() ||
      (outcome.result != PageMessageResult::kDone && outcome.result != PageMessageResult::kSavedAs))
    return std::string();
  const std::vector<std::string>& others = outcome.sameProfileFiles;
  std::string named;
  for (size_t i = 0; i < others.size(); ++i)
    named += (i == 0 ? "" : i + 1 < others.size() ? ", " : " and ") + QuotedName(others[i]);
  return "The profile was saved in " + QuotedName(outcome.savedFile) + ", which is played from now on; " +
         named +
         (others.size() == 1 ? " also holds this profile and is left out."
                             : " also hold this profile and are left out.");
}

std::string VirizuZividiz2::CustomHeadphoneFileAlertText(const UserFileProblem& problem)
{
  const std::string file = QuotedName(problem.path);
  switch (problem.kind)
  {
  case UserFileProblem::Kind::kReadInPart:
    return "The custom headphone file " + file + " is played in part: " + problem.reason + ".";
  case UserFileProblem::Kind::kSameProfile:
    return "The custom headphone files " + file + " and " + QuotedName(problem.other) +
           " both hold the profile " + QuotedName(problem.reason) + "; " + QuotedName(problem.other) +
           " is played, " + file + " is left out.";
  case UserFileProblem::Kind::kUnreadable:
    break;
  }
  return "The custom headphone file " + file + " cannot be read (" + problem.reason +
         "); its profile is left out.";
}

std::string VirizuZividiz2::PreferencesFileAlertText(const UserFileProblem& problem)
{
  return "The preferences file " + QuotedName(problem.path) + " cannot be read (" + problem.reason +
         "); the plug-in starts with the default preferences.";
}

std::string VirizuZividiz2::MissingDefaultHeadphoneAlertText(const std::string& name)
{
  return "The default headphone " + QuotedName(name) +
         " could not be chosen: there is no headphone of this name.";
}

bool VirizuZividiz2::IsMissingDefaultHeadphone(const std::string& name, const HeadphoneTable& table)
{
  return !name.empty() && name != kNoModelName && table.FindByFullName(name) < 0;
}

void VirizuZividiz2::AddStartupAlert(const std::string& text)
{
  mStartupAlert += (mStartupAlert.empty() ? "" : "\n") + text;
}

// ---------------------------------------------------------------------------
// Editor hooks and idle
// ---------------------------------------------------------------------------

void VirizuZividiz2::PushAllParamsToUI()
{
  for (int i = 0; i < kParamCount; ++i)
    if (const iplug::IParam* p = GetParam(i))
      PushParamValueToUI(i, p->GetNormalized(), true);
}

void VirizuZividiz2::OnEditorOpened()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  mPageUp.store(true);
  try
  {
    PushAllParamsToUI();
    if (GetHost() == kHostLogic)
      SetTailLength(kLongTailSamples);
    mIdleTicks = 512;
    SendAllUIData();
  }
  catch (...)
  {
    // A page that misses a data set asks again with its ready message.
  }
}

void VirizuZividiz2::OnEditorClosed() {}

void VirizuZividiz2::LoadEmbeddedPage()
{
  // Decoded for the hand-over only: the web view keeps its own copy, so an
  // instance holds no decoded page between loads.
  const std::unique_ptr<char[]> page = DecodeEmbeddedPage();
  LoadHtmlString(page.get());
}

void* VirizuZividiz2::OpenEditorWindow(void* parent)
{
  mPageUp.store(true);
  return VirizuZividiz2Base::OpenEditorWindow(parent);
}

void VirizuZividiz2::CloseEditorWindow()
{
  mPageUp.store(false);
  VirizuZividiz2Base::CloseEditorWindow();
}

void VirizuZividiz2::OnEditorIdle()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  try
  {
    // Room geometry the audio thread could not send itself.
    if (mRoomSimDataPending.exchange(false))
      SendRoomSimData();

    // Another instance of this process changed the settings folder.
    if (mPageUp.load() && SettingsFolderChangeCount() != mSettingsChangesSeen)
      ReadSettingsFolderAgain();

    // Two scans finishing between ticks give one list.
    if (mPresetScanner.TakeScanDone())
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      SendRoomPresetsList();
    }
    if (mIdleTicks < 512)
    {
      ++mIdleTicks;
      return;
    }
    if (mHeadphoneResponsePending.exchange(false))
      SendPendingHeadphoneCurve();
  }
  catch (...)
  {
    // Nothing may unwind through the timer; the next tick tries again.
  }
}

// ---------------------------------------------------------------------------
// Senders
// ---------------------------------------------------------------------------

void VirizuZividiz2::SendHeadphoneResponseAndImage()
{
  if (!mPageUp.load())
    return;
  nlohmann::json curve;
  MakeHeadphoneResponse(curve);
  std::string text;
  if (vzdoc::DumpCompact(curve, text))
    PushArbitraryMsgToUI(kHeadphoneResponse, static_cast<int>(text.size()), text.data());
  PushArbitraryMsgToUI(kHeadphoneImage, static_cast<int>(mHeadphoneImage.size()), mHeadphoneImage.data());
}

void VirizuZividiz2::SendRoomSimData()
{
  if (iplug::IsAudioThread())
  {
    // Building and sending a document allocates: the idle tick does it.
    mRoomSimDataPending.store(true);
    return;
  }
  if (!mPageUp.load())
    return;
  vzdoc::RoomGeometry g;
  RoomGeometryNow(g);
  std::string text;
  if (!vzdoc::DumpCompact(vzdoc::MakeRoomGeometry(g), text))
    return;
  if (mSendingRoomSimData.exchange(true))
    return; // another send is under way; the next one carries the news
  PushArbitraryMsgToUI(kRoomSimData, static_cast<int>(text.size()), text.data());
  mSendingRoomSimData.store(false);
}

void VirizuZividiz2::SendRoomPresetsList()
{
  // The caller holds mDspMutex: the scan publishes the names under it.
  if (!mPageUp.load())
    return;
  std::string text;
  if (vzdoc::DumpCompact(vzdoc::MakeRoomPresetList(mPresetScanner.NamesLocked(), mSelectedRoomPreset,
                                                   mPrefs.defaultRoomPreset),
                         text))
    PushArbitraryMsgToUI(kRoomPresetsList, static_cast<int>(text.size()), text.data());
}

namespace
{
// Tag 8 pieces of at most 16384 bytes, then "DONE" with tag 2 (also for an
// empty text).
void SendInPieces(iplug::IEditorDelegate& delegate, const std::string& text)
{
  for (const auto& piece : vzdoc::SplitIntoPieces(text.size(), kHeadphonesJsonChunkSize))
    delegate.PushArbitraryMsgToUI(kHeadphonesJsonChunk, static_cast<int>(piece.second),
                                  text.data() + piece.first);
  delegate.PushArbitraryMsgToUI(kHeadphonesJson, 4, "DONE");
}
} // namespace

void VirizuZividiz2::SendHeadphonesJson()
{
  // Rebuilt when marked, when the table changed (a profile added by any
  // instance) or when the selection or the default differs from the cached.
  if (!mPageUp.load())
    return;
  const uint64_t revision = gHeadphoneModels.Revision();
  const Preferences prefs = PrefsCopy();
  if (mHeadphonesJsonDirty || revision != mHeadphonesJsonRevision ||
      mSelectedHeadphone != mHeadphonesJsonSelected || mHeadphonesJsonDefault != prefs.defaultHeadphone)
  {
    // A text that is not UTF-8 cannot be dumped: the cache is then empty and
    // the page gets "DONE" alone rather than an exception.
    vzdoc::DumpCompact(vzdoc::MakeHeadphoneList(gHeadphoneModels, mSelectedHeadphone, prefs.defaultHeadphone),
                       mHeadphonesJson);
    mHeadphonesJsonDirty = false;
    mHeadphonesJsonRevision = revision;
    mHeadphonesJsonSelected = mSelectedHeadphone;
    mHeadphonesJsonDefault = prefs.defaultHeadphone;
  }
  SendInPieces(*this, mHeadphonesJson);
}

void VirizuZividiz2::SendSpeakersJson()
{
  if (!mPageUp.load())
    return;
  if (mSpeakersJsonDirty)
  {
    vzdoc::DumpCompact(vzdoc::MakeSpeakerList(SelectedSpeaker()), mSpeakersJson);
    mSpeakersJsonDirty = false;
  }
  PushArbitraryMsgToUI(kSpeakersJson, static_cast<int>(mSpeakersJson.size()), mSpeakersJson.data());
}

void VirizuZividiz2::SendAllUIData()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  if (!mPageUp.load())
    return;
  std::string text;
  if (vzdoc::DumpCompact(vzdoc::MakePlugInfo(PrefsCopy().dark), text))
    PushArbitraryMsgToUI(kPlugInfo, static_cast<int>(text.size()), text.data());
  SendRoomSimData();
  RefreshRoomPresets();
  SendHeadphonesJson();
  SendSpeakersJson();
  for (const std::string& script : mAdditionalComponents)
    PushArbitraryMsgToUI(kAdditionalComponents, static_cast<int>(std::strlen(script.c_str())),
                         script.c_str());
  SendHeadphoneResponseAndImage();
  mHeadphoneResponsePending.store(true);
}

// ---------------------------------------------------------------------------
// Page messages
// ---------------------------------------------------------------------------

int VirizuZividiz2::SelectedHeadphoneIndex() const
{
  return mSelectedHeadphone == kNoModelName ? -1 : gHeadphoneModels.FindByFullName(mSelectedHeadphone);
}

bool VirizuZividiz2::HandleUIMessage(int msgTag, int /*ctrlTag*/, int dataSize, const void* data)
{
  // Nothing from a page message may reach the web view or the host: every
  // error ends the message here.
  try
  {
    std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
    mLastPageMessage = PageMessageOutcome{PageMessageResult::kFailed, "the message was dropped"};
    const std::string text = PayloadText(dataSize, data);
    mLastPageMessage = HandleUIMessageUnguarded(msgTag, text);
    if (IsAnsweredTag(msgTag))
      SendMessageAnswer(msgTag, PageAlertText(msgTag, text, mLastPageMessage, mSettingsFolder),
                        PageNoteText(msgTag, mLastPageMessage));
  }
  catch (const std::exception& e)
  {
    try
    {
      std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
      mLastPageMessage = PageMessageOutcome{PageMessageResult::kFailed, e.what()};
      // A dialog that waits for the answer gets one.
      if (IsAnsweredTag(msgTag))
        SendMessageAnswer(msgTag, PageAlertText(msgTag, std::string(), mLastPageMessage, mSettingsFolder));
    }
    catch (...)
    {
    }
  }
  catch (...)
  {
  }
  return true;
}

VirizuZividiz2::PageMessageOutcome VirizuZividiz2::LastPageMessageOutcome()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  return mLastPageMessage;
}

namespace
{
using Outcome = VirizuZividiz2::PageMessageOutcome;
using Result = VirizuZividiz2::PageMessageResult;

// A preset whose file is there but cannot be read: named with its cause,
// never called missing.
Outcome PresetFileNotRead(const std::string& name, const UserFileProblem& problem)
{
  Outcome outcome{Result::kPresetNotRead, name};
  outcome.problem = problem;
  return outcome;
}

// A select message's row: a whole number from -1 (none) to count - 1; the
// page sends only those, so any other text selects nothing.
Outcome ReadRow(const std::string& text, int count, int& row)
{
  long long value = 0;
  if (!ParseDecimalInteger(text, value))
    return Outcome{Result::kNotAnIndex, text};
  if (value < -1 || value >= count)
    return Outcome{Result::kNoSuchIndex, text};
  row = static_cast<int>(value);
  return Outcome{};
}
} // namespace

VirizuZividiz2::PageMessageOutcome VirizuZividiz2::LoadRoomPresetOutcome(const std::string& name)
{
  UserFileProblem problem;
  std::optional<std::string> missingSpeaker;
  switch (LoadRoomPreset(name, &problem, &missingSpeaker))
  {
  case RoomPresetLoadStatus::kRejectedName:
    return Outcome{Result::kUnusableName, name};
  case RoomPresetLoadStatus::kMissing:
    if (!problem.path.empty())
      return PresetFileNotRead(name, problem);
    return Outcome{Result::kNoSuchPreset, name};
  case RoomPresetLoadStatus::kUnparseable:
  case RoomPresetLoadStatus::kNotObject:
  {
    Outcome outcome{Result::kUnreadablePreset, name};
    outcome.problem = problem;
    return outcome;
  }
  case RoomPresetLoadStatus::kLoaded:
    break;
  }
  Outcome outcome;
  if (missingSpeaker)
  {
    outcome.missingSpeaker = std::move(missingSpeaker);
    outcome.keptSpeaker = SelectedSpeaker();
    if (outcome.keptSpeaker.empty())
      outcome.keptSpeaker = kNoModelName;
  }
  return outcome;
}

VirizuZividiz2::PageMessageOutcome
VirizuZividiz2::ChangePreferences(int tag, const std::function<void(Preferences&)>& change)
{
  // The file as it is now takes the change: another instance on the same
  // folder may have stored the other preferences since this one read them.
  const Preferences before = PrefsCopy();
  Preferences changed;
  std::string kept;
  const bool written = UpdatePreferencesFile(mSettingsFolder, before, change, changed, &kept);
  const int error = mSettingsFolder.empty() ? 0 : errno;
  if (!kept.empty())
    iplug::ConsoleLine("Kept the text of %s, which could not be read, as %s",
                       PrintableName(PreferencesPath(mSettingsFolder)).c_str(), PrintableName(kept).c_str());
  // The change stays in force for this instance either way, as the page
  // shows it.
  mPrefsUnsaved = !written;
  if (written)
    NoteSettingsFolderChanged();
  TakePreferences(before, changed, tag);
  if (!written)
    return NotSaved(error);
  return Outcome{};
}

void VirizuZividiz2::TakePreferences(const Preferences& before, const Preferences& now, int tag)
{
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mPrefs = now;
  }
  // What another instance stored shows here too.
  if (now.dark != before.dark && tag != kUpdatePreferences)
  {
    std::string info;
    if (mPageUp.load() && vzdoc::DumpCompact(vzdoc::MakePlugInfo(now.dark), info))
      PushArbitraryMsgToUI(kPlugInfo, static_cast<int>(info.size()), info.data());
  }
  if (std::strcmp(now.defaultHeadphone, before.defaultHeadphone) != 0 && tag != kSetDefaultHeadphone)
    SendHeadphonesJson();
  if (std::strcmp(now.defaultRoomPreset, before.defaultRoomPreset) != 0 && tag != kSetDefaultRoomPreset &&
      tag != kRoomPresetsList)
    RefreshRoomPresets();
}

void VirizuZividiz2::SendMessageAnswer(int tag, const std::string& alert, const std::string& note)
{
  if (!mPageUp.load())
    return;
  nlohmann::json answer{{"alert", alert}, {"answers", tag}};
  if (!note.empty())
    answer["note"] = note;
  std::string text;
  if (vzdoc::DumpCompact(answer, text))
    PushArbitraryMsgToUI(kMessageAnswer, static_cast<int>(text.size()), text.data());
}

VirizuZividiz2::PageMessageOutcome VirizuZividiz2::HandleUIMessageUnguarded(int msgTag,
                                                                            const std::string& text)
{
  // What an earlier message's save was refused for is not this one's.
  ForgetSaveRefusal();
  switch (msgTag)
  {
  case kSaveCustomHeadphone:
    return SaveCustomHeadphone(text);
  case kSaveRoomPreset:
  {
    // The name as typed: "Mix.json" is a preset of its own beside "Mix"
    // (its file "Mix.json.json", listed and loaded as "Mix.json").
    const RoomPresetSaveResult saved = SaveRoomPreset(text);
    if (!saved.nameAccepted)
      return Outcome{Result::kUnusableName, text};
    if (!saved.written)
      return NotSaved(saved.error);
    return Outcome{};
  }
  case kLoadRoomPreset:
    return LoadRoomPresetOutcome(text);
  case kDeleteRoomPreset:
    switch (DeleteRoomPreset(text))
    {
    case RoomPresetDeleteStatus::kRejectedName:
      return Outcome{Result::kUnusableName, text};
    case RoomPresetDeleteStatus::kMissing:
      return Outcome{Result::kNoSuchPreset, text};
    case RoomPresetDeleteStatus::kNotRemoved:
      return NotSaved(errno, Result::kNotRemoved);
    case RoomPresetDeleteStatus::kRemoved:
      break;
    }
    return Outcome{};
  case kRoomPresetsList:
    // The page asks as its preset list or a chooser opens: another instance
    // may have saved a preset or a preference since.
    ReadSettingsFolderAgain();
    return Outcome{};
  case kSetDefaultRoomPreset:
  {
    // A name that could never be loaded (or would make the preferences
    // unwritable) is not stored, nor one of no preset: the default is
    // loaded by every instance made from then on. The empty text clears it.
    if (!IsAcceptableDefaultRoomPreset(text))
      return Outcome{Result::kUnusableName, text};
    UserFileProblem problem;
    if (!text.empty() && !RoomPresetFileExists(mSettingsFolder, text, &problem))
      return problem.path.empty() ? Outcome{Result::kNoSuchPreset, text} : PresetFileNotRead(text, problem);
    Outcome outcome = ChangePreferences(msgTag, [&](Preferences& prefs)
                                        { SetPreferencesText(prefs.defaultRoomPreset, text); });
    RefreshRoomPresets();
    return outcome;
  }
  case kSetDefaultHeadphone:
  {
    // The empty text is the page's "unset": it clears the default. A name
    // longer than the preferences keep is refused rather than stored cut,
    // which would name no headphone. Either way the page gets the list
    // again: its star shows the default in force.
    Outcome outcome;
    if (!text.empty() && text != kNoModelName && gHeadphoneModels.FindByFullName(text) < 0)
      outcome = Outcome{Result::kNoSuchHeadphone, text};
    else if (text.size() > kPreferencesTextBytes)
      outcome = Outcome{Result::kUnusableName, text};
    else
      outcome = ChangePreferences(msgTag, [&](Preferences& prefs)
                                  { SetPreferencesText(prefs.defaultHeadphone, text); });
    // A default that changed has the cached list rebuilt; a refused one
    // sends the list as it is.
    SendHeadphonesJson();
    return outcome;
  }
  case kUIReady:
    // A page that (re)loads shows the correction as it is: opening the
    // editor never undoes the user's band edits or a restored session.
    RefreshSelectedHeadphone();
    if (!mStartupAlert.empty())
    {
      SendMessageAnswer(0, mStartupAlert);
      mStartupAlert.clear();
    }
    return Outcome{};
  case kSelectHeadphone:
  {
    int row = -1;
    Outcome outcome = ReadRow(text, gHeadphoneModels.Size(), row);
    if (outcome.result == Result::kDone)
      SelectHeadphone(row);
    return outcome;
  }
  case kSelectSpeaker:
  {
    int row = -1;
    Outcome outcome = ReadRow(text, static_cast<int>(gSpeakerModels.size()), row);
    if (outcome.result == Result::kDone)
      SelectSpeaker(row);
    return outcome;
  }
  case kUpdatePreferences:
  {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded())
      return Outcome{Result::kNotJson, text};
    if (!doc.is_object())
      return Outcome{Result::kWrongDocument, text};
    const auto it = doc.find("dark");
    if (it == doc.end() || !it->is_string())
      return Outcome{Result::kWrongDocument, text};
    const int dark = DecimalIndex(it->get<std::string>());
    return ChangePreferences(msgTag, [dark](Preferences& prefs) { prefs.dark = dark; });
  }
  case kResizeEditor:
  {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded())
      return Outcome{Result::kNotJson, text};
    if (!doc.is_object() || !doc.contains("x") || !doc.contains("y"))
      return Outcome{Result::kWrongDocument, text};
    // Numbers cut toward zero, or booleans; anything outside 32 bits throws.
    int w = 0, h = 0;
    try
    {
      w = userfiles::ReadIntOrBool(doc["x"]);
      h = userfiles::ReadIntOrBool(doc["y"]);
    }
    catch (const nlohmann::json::exception&)
    {
      return Outcome{Result::kWrongDocument, text};
    }
    ClampEditorSize(w, h);
    OnUIResizeRequest(w, h, true);
    return Outcome{};
  }
  default:
    return Outcome{Result::kUnknownTag, std::to_string(msgTag)}; // the VST3 editor message among them
  }
}
