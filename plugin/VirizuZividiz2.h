#pragma once
// VirizuZividiz2: the product's plug-in. Two branches run on a stereo pair,
// each switched by its own parameter:
//   speaker and room: twelve-band speaker equaliser, speaker preamp, the
//     simple or the advanced room simulator, DC blocker;
//   headphone correction: "Headphone gain", then the ten-band correction
//     equaliser set from a headphone profile.
//
// Threads (tags on every entry point):
//   [audio thread]  RenderBlock; the parameter hook too when a host delivers
//                   its changes with a block.
//   [UI thread]     page messages, editor hooks, the idle tick.
//   [reset thread]  OnProcessingReset: the host's set-up thread, or its
//                   audio thread when a longer block arrives.
// The DSP mutex guards the correction-band updates of the parameter hook and
// the hand-over of a chosen speaker (mPendingSpeaker, mSelectedSpeaker,
// mSpeakerPending) to the audio thread, which only ever tries it.
//
// Lifetime: construct through MakePluginInstance; the destructor stops the
// idle timer and tears the page down before anything of the plug-in goes.
#include "AdvancedRoomSimulator.h"
#include "EqBandChain.h"
#include "ModelRecords.h"
#include "ParamIndex.h"
#include "PluginBinding.h"
#include "SimpleRoomSimulator.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "RoomPresetScanner.h"
#include "UserFileIO.h"

class HeadphoneTable;

namespace vzdoc
{
struct RoomGeometry;
}

class VirizuZividiz2 : public VirizuZividiz2Base
{
public:
  // ln(10) / 20: a gain in dB becomes exp(dB * kDbToNeper).
  static constexpr double kDbToNeper = 0.1151292546497;
  // DC blocker pole at 44.1 kHz: corner near 35 Hz, well below the room's
  // 20 Hz low cut in effect, so it removes only the offset the room adds. At
  // other rates DcBlockerPoleFor gives the pole with the same corner.
  static constexpr double kDcBlockerPole = 0.995;
  static double DcBlockerPoleFor(int sampleRateHz);
  // Tail length reported to hosts that cut effects without one.
  static constexpr int kLongTailSamples = 0xFFFFFF;
  // Work-buffer frames reserved before any block length is known.
  static constexpr int kDefaultWorkFrames = 1024;
  static constexpr int kHostLogic = 21;
  // How long an offline block waits at most for the ray-traced room's trace
  // (a trace takes milliseconds; this only bounds a stuck one).
  static constexpr double kOfflineRoomTraceWaitSeconds = 30.0;
  // The name that stands for no headphone and no speaker model.
  static constexpr const char* kNoModelName = "None Flat";
  // The shapes a correction band takes from its "Eq Shape" parameter; it
  // keeps its shape when given another. [any thread]
  static bool IsCorrectionShape(int shape);
  // The band shape of a profile filter's EqPointType: low shelf "LS Reso",
  // peak "Bell", high shelf "HS Reso."; -1 for any other type (the band
  // keeps its shape). [any thread]
  static int ShapeForPointType(int32_t type);

  explicit VirizuZividiz2(const iplug::InstanceInfo& info);
  ~VirizuZividiz2() override;

  // --- Processing --------------------------------------------------------------
  // [audio thread] Routes the inputs (a mono input feeds both channels), runs
  // the room branch, then the headphone branch, writes the outputs. Offline
  // (the host says so), a block with the ray-traced room first waits for the
  // trace of the room's settings.
  void RenderBlock(double** inputs, double** outputs, int nFrames) override;
  // [reset thread] Applies the default headphone once, then brings rooms and
  // chains to the processor's rate. The next block plays what is set by
  // then from its first sample.
  void OnProcessingReset() override;

  // --- Parameters ----------------------------------------------------------------
  // The parameter hook. [any thread: see the header comment]
  void OnParamValueChanged(int index) override;
  // The editor-side hook: a change of 55 or 56 redraws the room. [UI thread]
  void OnEditorParamChanged(int index, iplug::ParamChangeSource source) override;

  // --- Editor and page -------------------------------------------------------------
  // Page documents are built and sent only while the editor is open: a
  // closed editor (a host restoring its project, say) costs none, and the
  // page's load gets the whole data set.
  void* OpenEditorWindow(void* parent) override; // [UI thread]
  void CloseEditorWindow() override;             // [UI thread]
  void OnEditorOpened() override;                // [UI thread]
  void OnEditorClosed() override;                // [UI thread]
  void OnEditorIdle() override;                  // [UI thread]
  // Never throws; answers true for every tag.
  bool HandleUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override; // [UI thread]

  // What a page message did. The page's saves, loads and preference
  // changes (tags 9, 10, 11, 14, 15, 999) are answered with tag 6
  // (kMessageAnswer), whose alert says in words why one had no effect; the
  // page is told nothing of other messages without effect (it sends only
  // what its lists offer). A tool that delivers the page's messages itself
  // (the command-line renderer) reads this after each one and words it for
  // its user.
  enum class PageMessageResult
  {
    kDone,          // the message took effect
    kSavedAs,       // tag 9: saved, under the full name in `detail`, as another profile has the name it gave
    kUnknownTag,    // no message of the page has this tag
    kNotAnIndex,    // tags 103, 105: the text is not a whole number
    kNoSuchIndex,   // tags 103, 105: a whole number that is no row of the list (nor -1)
    kNotJson,       // tags 9, 999, -99: the text is not JSON
    kWrongDocument, // tags 9, 999, -99: JSON, but not the document the tag takes
    kUnusableName,  // tags 9, 10, 11, 12, 14: a name no file can have (empty, too long, not UTF-8);
                    // tag 15: a headphone's name longer than the preferences keep (127 bytes)
    kNoSuchPreset,  // tags 11, 12, 14: no room preset of that name
    kUnreadablePreset, // tag 11: the preset's file holds no room preset; `problem` names it and why
    kPresetNotRead,    // tags 11, 14: the preset's file cannot be read; `problem` names it and why
    kNoSuchHeadphone,  // tag 15: no headphone of that name
    kNotSaved,         // tags 9, 10, 14, 15, 999: the file could not be written; `detail` says why
    kNotRemoved,       // tag 12: the preset's file is there but could not be removed; `detail` says why
    kNameTaken,        // tag 9: the full name and its forms "(2)" to "(9)" all name other profiles
    kFileInTheWay,     // tag 9: the profile's file name holds another profile, or a file that holds none
                       // or cannot be read, which a save never replaces; `detail` is that file's path
    kFailed,           // an error ended the message; `detail` says which
  };
  struct PageMessageOutcome
  {
    PageMessageOutcome() = default;
    PageMessageOutcome(PageMessageResult what, std::string text) : result(what), detail(std::move(text)) {}

    PageMessageResult result = PageMessageResult::kDone;
    std::string detail;
    // kNotSaved, kNotRemoved: the save's or the delete's own refusal of its
    // file (not a regular file, one the program keeps off limits, or one
    // too long to be read, which `detail` then names by its length), or of
    // the settings folder's lock it could not take (`detail` says so), when
    // that is why.
    SaveRefusal refusal;
    // kPresetNotRead, kUnreadablePreset: the preset's file and why it cannot
    // be read.
    UserFileProblem problem;
    // kDone of a room preset load (tag 11, and the default preset at
    // construction): the speaker the preset names when it is not here; then
    // `keptSpeaker` is the speaker left as it was ("None Flat" for none).
    std::optional<std::string> missingSpeaker;
    std::string keptSpeaker;
    // Tag 9 saved (kDone, kSavedAs): the file written, which is played from
    // then on, and the other files that hold the same profile, left out.
    std::string savedFile;
    std::vector<std::string> sameProfileFiles;
  };
  // The outcome of the last message HandleUIMessage took. [UI thread]
  PageMessageOutcome LastPageMessageOutcome();
  // What the page shows in an alert for `outcome` of its message of `tag`
  // with the text `text` (the answer of tag 6): empty when the message took
  // effect (kDone, kSavedAs), but for a room preset loaded without the
  // speaker it names (`missingSpeaker`). Tag 0: the default room preset
  // `text` as construction loaded it. [any thread]
  static std::string PageAlertText(int tag, const std::string& text, const PageMessageOutcome& outcome,
                                   const std::string& settingsFolder);
  // What the page is told besides of a message that took effect (the answer's
  // note, shown in an alert too): for a profile saved while other files hold
  // the same profile, which file is played from then on and which are left
  // out. Empty otherwise. [any thread]
  static std::string PageNoteText(int tag, const PageMessageOutcome& outcome);
  // What the page is told, beside a default room preset that could not be
  // loaded, of the rest the constructor could not apply: a custom headphone
  // file not played whole (as `problem.kind` says), a preferences.json that
  // cannot be read, a default headphone that is no headphone here. One
  // sentence each. [any thread]
  static std::string CustomHeadphoneFileAlertText(const UserFileProblem& problem);
  static std::string PreferencesFileAlertText(const UserFileProblem& problem);
  static std::string MissingDefaultHeadphoneAlertText(const std::string& name);
  // Whether the preferences' default headphone `name` names a headphone
  // `table` does not hold ("None Flat" and the empty text name none, and are
  // not missing). [any thread]
  static bool IsMissingDefaultHeadphone(const std::string& name, const HeadphoneTable& table);

  // --- State chunk [host's state thread or UI thread, never the audio thread] --
  // Appends a little-endian 32-bit byte count and the compact JSON state
  // document (parameters by name, headphone and picture, speaker and its
  // twelve filters, "version").
  bool WriteState(iplug::StateChunk& chunk) override;
  // Restores from the count at startPos; returns startPos + 4 + count. A
  // chunk that does not carry this plug-in's state (the count does not fit,
  // passes kMaxStateChunkBytes (16 MiB: refused before its text is read) or
  // points outside the chunk, the text is not JSON, is nested deeper than
  // any state, or is no document of this plug-in) is refused: -1, and
  // nothing changes. Never throws.
  int ReadState(const iplug::StateChunk& chunk, int startPos) override;
  // True when the last ReadState restored the whole state; false after a
  // refused chunk, or after this plug-in's state with a required key
  // missing or of the wrong type (an older version's), which restores what
  // it holds the way the failure rules say.
  bool LastStateReadComplete() const { return mLastStateReadComplete.load(); }
  // Finishes a restore: the restored headphone's name, picture and page data
  // from the table (a name the table lacks is kept as saved); the parameters
  // stay as restored. A state without "params" carries no band settings:
  // "Headphone gain" and the 50 band parameters then come from the named
  // headphone's row (or the "None Flat" settings), as choosing it would set
  // them; when no row has the name they stay as they were, and a console
  // line names the headphone. Refreshes the page.
  void AfterStateLoaded() override;
  // What a state chunk (the count at its start) asks of a restore, read by
  // ReadState's rules without an instance: `hasParams` when its document
  // carries "params" (not null), and the headphone its "headphones" names
  // (empty when none). False, with both empty, when the chunk does not frame
  // or its text is no JSON object. Never throws. [any thread]
  static bool ReadStateOutline(const uint8_t* bytes, size_t size, bool& hasParams, std::string& headphone);

  // --- Models ----------------------------------------------------------------------------
  // Sets "Headphone gain" and the 50 band parameters from row `position` of
  // the headphone table (a negative position, or one past the end, selects
  // no headphone: "None Flat"), reports them to the host and the page, and
  // sends the correction curve and picture. [UI thread, or the first reset]
  void SelectHeadphone(int position);
  // Hands speaker row `position` (-1: "None Flat") to the audio thread, as
  // the page's speaker choice does; an index outside the table is ignored.
  // [UI thread]
  void SelectSpeaker(int position);
  // The correction curve: 1998 values in dB at 20, 30, ... 19990 Hz, from the
  // enabled bands of the correction chain. Returns `out`. [UI thread]
  nlohmann::json& MakeHeadphoneResponse(nlohmann::json& out);

  // --- Page senders ----------------------------------------------------------------
  // Room geometry (tag 1). From the audio thread the send is left for the
  // next idle tick; from any other thread it goes through the framework's
  // UI-thread hand-off. A send that starts while another runs is dropped.
  void SendRoomSimData();
  void SendAllUIData();       // [UI thread]
  void SendRoomPresetsList(); // [UI thread, DSP mutex held]
  void SendHeadphonesJson();  // [UI thread]
  void SendSpeakersJson();    // [UI thread]

  // --- User files [UI thread, or the constructing thread] -----------------------
  // None of these holds the DSP mutex across file I/O, and none throws.
  // A file that is there but cannot be read is named in `problem` (its path
  // empty otherwise); the constructor prints it as a console line.
  Preferences ReadPreferences(UserFileProblem* problem = nullptr);
  // Loads the preset `name` (RoomPresets/<stem>.json, see RoomPresetFiles.h)
  // and applies it, and it becomes the selected preset. A preset that cannot
  // be loaded (no file, a file that cannot be read or holds no preset, a
  // name no preset can have) changes nothing: the preset in force stays
  // selected, and the page gets the list again. A file that cannot be read
  // is named in `problem`, as for ReadPreferences. The preset's speaker is
  // chosen as FindSpeakerByName finds it; one that is not here leaves the
  // speaker as it was, and its name goes to `missingSpeaker` (reset
  // otherwise).
  RoomPresetLoadStatus LoadRoomPreset(const std::string& name, UserFileProblem* problem = nullptr,
                                      std::optional<std::string>* missingSpeaker = nullptr);
  // LoadRoomPreset, its status as a page message's outcome (tag 11).
  PageMessageOutcome LoadRoomPresetOutcome(const std::string& name);
  // Saves the room side under `name`; when the file was written, selects
  // it and refreshes the list, otherwise changes nothing.
  RoomPresetSaveResult SaveRoomPreset(const std::string& name);
  // Removes the preset's file, listed or not yet; refreshes the list.
  RoomPresetDeleteStatus DeleteRoomPreset(const std::string& name);
  // Enters the custom headphone files into the table; one console line
  // names each file that could not be read, and the page is told of it
  // (AddStartupAlert).
  void LoadCustomHeadphones();
  // Adds a sentence to what the page is told after its first ready message.
  // [constructor]
  void AddStartupAlert(const std::string& text);
  // Sends the list at once when current, otherwise lets the scan send it.
  void RefreshRoomPresets();
  // Another instance (of this process or another) may have changed the
  // settings folder: preferences.json is read again (the page gets the
  // colour mode, the headphone list or the preset list again where a
  // preference differs), and the preset folder is listed again on the scan
  // thread. A preferences.json that cannot be read, or a change of this
  // instance's that could not be saved, keeps the preferences as they are.
  // The page's list request (tag 13) and the idle tick after a save of
  // another instance of this process call it. [UI thread]
  void ReadSettingsFolderAgain();
  // The custom headphone message (tag 9): saves the profile file and, once
  // it is written, adds or replaces the table row, selects it and sends the
  // list. A profile that could not be saved changes nothing. A profile whose
  // full name (brand, one space, model) another row has, split elsewhere
  // ("Big Co" "X" and "Big" "Co X"), takes the first free of "<model> (2)"
  // ... "<model> (9)", so that each can be chosen by its name; with all of
  // them taken it is not saved.
  PageMessageOutcome SaveCustomHeadphone(const std::string& text);
  // The outcome of a save that failed with `error` (0: there is no settings
  // folder), or of a delete (`result` kNotRemoved): the system's words, and
  // the save's or the delete's own refusal when that is why
  // (LastSaveRefusal in UserFileIO.h). [UI thread]
  static PageMessageOutcome NotSaved(int error, PageMessageResult result = PageMessageResult::kNotSaved);
  // Loads the embedded page into the web view (run each time a native web
  // view was created). [UI thread]
  void LoadEmbeddedPage();

  // --- Read access for tools and tests [any thread, snapshot] --------------------
  const std::string& SelectedHeadphone() const { return mSelectedHeadphone; }
  std::string SelectedSpeaker();
  const std::string& SettingsFolder() const { return mSettingsFolder; }
  const std::string& SelectedRoomPreset() const { return mSelectedRoomPreset; }
  // The default room preset of the preferences when the constructor loaded
  // it, else empty.
  const std::string& RoomPresetLoadedAtStart() const { return mRoomPresetLoadedAtStart; }
  const std::string& HeadphoneImage() const { return mHeadphoneImage; }
  // A copy of the preferences record. [any thread]
  Preferences PrefsCopy();
  // Speaker hand-over record (copy, under the DSP mutex). [any thread]
  SpeakerModel PendingSpeakerCopy();
  RoomPresetScanner& PresetScanner() { return mPresetScanner; }
  int PendingHeadphoneIndex() const { return mPendingHeadphoneIndex; }
  double SpeakerGain() const { return mSpeakerGain; }
  double ParamValueCopy(int index) const { return mParamValues[index].load(); }
  void RoomPositions(double& spkMaxWall, double& spkDstWall, double& lstMinWall, double& lstMaxWall,
                     double& lstDstWall) const;
  // The room's size and the positions derived from it, read under the room
  // lock: all of one geometry, whatever another thread changes. [any thread]
  void RoomGeometryNow(vzdoc::RoomGeometry& g) const;
  const SimpleRoomSimulator& SimpleRoom() const { return mSimpleRoom; }
  AdvancedRoomSimulator& AdvancedRoom() { return mAdvancedRoom; }
  EqBandChain& HeadphoneEq() { return *mHeadphoneEq; }
  EqBandChain& SpeakerEq() { return *mSpeakerEq; }
  // The DSP mutex, for tests that play a UI side holding it.
  std::mutex& DspMutex() { return mDspMutex; }
  // Blocks in which a pending speaker waited because the DSP mutex was busy.
  int DeferredSpeakerBlocks() const { return mDeferredSpeakerBlocks.load(); }

protected:
  // Applies a speaker record to the twelve speaker bands (or flattens them
  // when the selected speaker is "None Flat"). [audio thread, DSP mutex held]
  void ApplySpeakerModel(const SpeakerModel& record, bool noSpeaker);

private:
  class PresetSink;
  // The pending speaker is applied again by the next block and the speaker
  // list rebuilt, with the selection as it is. [UI thread]
  void RearmPendingSpeaker();
  friend class PresetSink;
  void InitParameters();
  PageMessageOutcome HandleUIMessageUnguarded(int msgTag, const std::string& text);
  int ReadStateUnguarded(const iplug::StateChunk& chunk, int startPos);
  // True for a document this plug-in (any version) wrote: an object with a
  // "headphones" text, or "params" naming one of the parameters.
  bool IsOwnStateDocument(const nlohmann::json& doc) const;
  // The selected headphone's name and picture from `model` (null: "None
  // Flat"); no parameter changes.
  void ShowHeadphone(const HeadphoneModel* model);
  // The correction curve and picture to the page now, or at the next idle
  // tick from the audio thread or without a page.
  void SendHeadphoneCurveNow();
  void PushAllParamsToUI();
  int SelectedHeadphoneIndex() const;
  // Every value, the selected headphone's name, picture and curve, then the
  // data set to the page; no parameter changes.
  void RefreshSelectedHeadphone();
  // Parameter i takes v, then the hook, then the host (as headphone
  // selection sets its parameters).
  void SetParamFromPlugin(int index, double value, bool callHook = true);
  // The room geometry as one step under the room lock: the simple room's
  // size (when both are above 0), the positions, the simple room's distances
  // and the ray-traced room. A restore on the host's thread and "Room Size"
  // automation on the audio thread each leave a whole geometry. The lock is
  // held for arithmetic and the simulators' short setters only. [any thread]
  void UpdateRoomGeometry(int widthCm, int depthCm);
  // Speaker and listener distances from the front wall (cm), from the simple
  // room's depth and parameters 55 and 56. [room lock held]
  void UpdateRoomPositions();
  // Reconfigures the ray-traced room whole and asks for a new trace. [room
  // lock held]
  void ConfigureAdvancedRoom();
  void SetSimpleRoomDistances(); // [room lock held]
  double NormalizedParam(int index) const;
  void SendHeadphoneResponseAndImage();
  // SendHeadphoneResponseAndImage for a pending curve whose flag the caller
  // has just cleared (exchange). [UI thread]
  void SendPendingHeadphoneCurve();
  void ApplyBandParam(int band, int offset, double value); // DSP mutex held
  // Makes `change` to preferences.json as the file is now
  // (UpdatePreferencesFile, under the settings folder's lock) with no mutex
  // of the plug-in's held but mUiStateMutex; mPrefs then takes the record
  // changed, also when it could not be written, so this instance shows the
  // preferences another instance stored meanwhile too: the page gets the
  // colour mode, the headphone list or the preset list again when its
  // preference differs from what this instance held (but for the list the
  // message of `tag` sends itself). Done, or not saved and why. [UI thread]
  PageMessageOutcome ChangePreferences(int tag, const std::function<void(Preferences&)>& change);
  // mPrefs takes `now`; the page gets again what differs from `before`
  // (but what the message of `tag` sends itself). [UI thread]
  void TakePreferences(const Preferences& before, const Preferences& now, int tag);
  // This instance changed a file of the settings folder: the other
  // instances of the process read it again at their next idle tick.
  // [UI thread]
  void NoteSettingsFolderChanged();
  // How many changes the instances of this process have made to settings
  // folders. [any thread]
  static uint64_t SettingsFolderChangeCount();
  // The answer to the page's message of `tag` (tag 6): empty `alert` when it
  // took effect; a `note` that is not empty is sent too ("note"). Only while
  // the page is up. [UI thread]
  void SendMessageAnswer(int tag, const std::string& alert, const std::string& note = std::string());
  // What one audio block plays: read once per block, so every piece of a long
  // block plays the same settings.
  struct BlockSettings
  {
    int nIn = 0;
    int nOut = 0;
    bool room = false;
    bool advancedRoom = false;
    bool headphoneCorrection = false;
    double headphoneGain = 1.0;
  };
  void RenderPiece(double** inputs, double** outputs, int offset, int nFrames,
                   const BlockSettings& block) noexcept;

  // The members in the order the plug-in's life relies on: the simulators
  // after the mutex, the chains after the simulators.
  int mChannelCount = 2;
  int mBlockSize = 0;
  int mSampleRate = 0;
  double mDcBlockerPole = kDcBlockerPole; // for mSampleRate
  std::atomic<bool> mSendingRoomSimData{false};
  // The editor is open: page documents are worth building.
  std::atomic<bool> mPageUp{false};
  std::atomic<bool> mHeadphoneResponsePending{true};
  std::atomic<bool> mSpeakerPending{true};
  std::atomic<double> mParamValues[kParamCount];
  double mSpeakerGain = 1.0;
  std::string mSelectedHeadphone;
  std::string mHeadphoneImage;
  std::string mSelectedSpeaker;
  std::string mSelectedRoomPreset;
  std::string mRoomPresetLoadedAtStart;
  std::string mSettingsFolder;
  SpeakerModel mPendingSpeaker;
  std::vector<std::string> mAdditionalComponents;
  std::mutex mDspMutex;
  // The preset-folder scan; its bookkeeping lives under mDspMutex.
  RoomPresetScanner mPresetScanner{mDspMutex};
  // Serialises the UI-side entry points (page messages, idle tick, editor
  // hooks, state calls) when a host calls them from different threads. Never
  // taken by the audio thread; taken before mDspMutex, never after it.
  std::recursive_mutex mUiStateMutex;
  SimpleRoomSimulator mSimpleRoom;
  AdvancedRoomSimulator mAdvancedRoom;
  std::unique_ptr<EqBandChain> mHeadphoneEq;
  std::unique_ptr<EqBandChain> mSpeakerEq;
  // Guards the room positions below and the sequence that derives the rooms
  // from them (UpdateRoomGeometry). Taken after mUiStateMutex, never with
  // mDspMutex held.
  mutable std::mutex mRoomMutex;
  double mSpkMaxWall = 0.0;
  double mSpkDstWall = 0.0;
  double mLstMinWall = 0.0;
  double mLstMaxWall = 0.0;
  double mLstDstWall = 0.0;
  Preferences mPrefs{};
  std::string mHeadphonesJson;
  bool mHeadphonesJsonDirty = true;
  std::string mSpeakersJson;
  bool mSpeakersJsonDirty = true;
  // Table revision the cached headphone list was built from: a profile
  // added by another instance also rebuilds it.
  uint64_t mHeadphonesJsonRevision = 0;
  std::string mHeadphonesJsonSelected;
  std::string mHeadphonesJsonDefault;
  int mIdleTicks = 0;
  std::vector<double> mWorkBuffers[2];
  double mDcState[4] = {0.0, 0.0, 0.0, 0.0};
  int mPendingHeadphoneIndex = -1;
  bool mPendingHeadphoneApplied = false;

  // The audio thread's copy of a pending speaker: numbers only, so taking it
  // allocates nothing.
  SpeakerModel mSpeakerScratch;
  // No block has been rendered since construction or the last reset: the
  // next block starts with every band at its settings, no glide running.
  std::atomic<bool> mStreamStarting{true};
  // Room geometry left by the audio thread for the next idle tick.
  std::atomic<bool> mRoomSimDataPending{false};
  std::atomic<int> mDeferredSpeakerBlocks{0};
  std::atomic<bool> mLastStateReadComplete{false};
  // The last ReadState restored a whole state that had no "params".
  std::atomic<bool> mRestoredWithoutParams{false};
  // Under mUiStateMutex.
  PageMessageOutcome mLastPageMessage;
  // The count of settings folder changes of this process's instances this
  // one has taken in (NoteSettingsFolderChanged), and whether its last
  // preference change could not be saved (the file then lacks it).
  uint64_t mSettingsChangesSeen = 0;
  bool mPrefsUnsaved = false;
  // What the page is told after its first ready message: what the
  // constructor could not apply (a custom headphone file, preferences.json,
  // the default room preset, the default headphone), one line each, in the
  // order read; empty once told.
  std::string mStartupAlert;
};

// The configuration the plug-in hands to its binding: identity, channel
// I/O "2-2", 59 parameters, one preset, editor size and limits.
iplug::PlugConfig VirizuZividiz2Config();

// A new plug-in object from the instance factory of every build
// (PluginInstanceFactory.h), typed for tools and tests. [host's thread]
VirizuZividiz2* MakePluginInstance();
