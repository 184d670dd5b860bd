#pragma once
// Room presets: named snapshots of the room side of the plug-in (speaker
// model, listener position, speaker distance from the wall, room size, room
// simulation type, room ambience), one file each,
// <settings folder>/RoomPresets/<name>.json, written with an indent of four
// spaces and the keys in byte order, with no final newline:
//   {
//       "ambience": 50.0,
//       "listenerPosition": 40.0,
//       "roomSize": 1,
//       "simType": 0,
//       "speakerDist": 10.0,
//       "speakerModel": "None Flat"
//   }
//
// Names come from the page and from the preferences, so every name becomes
// its reversible stem (EncodeFileStem in UserFileNames.h) before it meets a
// path. A name's file of before the encoding, the name itself, is read,
// replaced and deleted with it only when it is no other name's: a stem that
// is the encoding of a name ("a%3Ab" of "a:b") is that name's file, and so
// is a file the folder lists under another spelling (on a file system that
// ignores case, "a%3ab.json" opens "a%3Ab.json").
// These functions do file I/O, and the save and the delete take the settings
// folder's lock (SettingsFolderLock.h) while they look at and change its
// files (waiting while another save holds it); call them without holding
// the DSP mutex.
#include "UserFileProblem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// <settingsFolder>/RoomPresets (no trailing separator). [any thread]
std::string RoomPresetsFolder(const std::string& settingsFolder);

// The plug-in's values a save writes. The percentages are the parameter
// values as they are; the two choices are cut toward zero when written.
struct RoomPresetSettings
{
  double ambiencePercent = 0.0;         // parameter 54 "Room ambience"
  double listenerPositionPercent = 0.0; // parameter 56 "Listener position"
  double roomSize = 0.0;                // parameter 58 "Room Size": 0 Small, 1 Medium, 2 Large
  double simType = 0.0;                 // parameter 53 "Room simulation type": 0 Simple, 1 Advanced
  double speakerDistPercent = 0.0;      // parameter 55 "Speaker distance from wall"
  std::string speakerModel;             // mSelectedSpeaker: "Brand Model" or "None Flat"
};

// The values a preset file carries; a key absent from the file is empty.
// Values are as stored: the parameters' own setters step and clamp them.
struct RoomPresetValues
{
  std::optional<std::string> speakerModel;
  std::optional<double> listenerPositionPercent;
  std::optional<double> speakerDistPercent;
  std::optional<int> roomSize; // a number cut toward zero, or a boolean as 0/1
  std::optional<int> simType;  // likewise
  std::optional<double> ambiencePercent;
};

// The file text for `settings`. False (and `text` empty) when the speaker
// name is not valid UTF-8 or a choice is not finite. [any thread]
bool SerializeRoomPreset(const RoomPresetSettings& settings, std::string& text);

enum class RoomPresetParse
{
  kObject,      // `values` holds the keys found
  kNotObject,   // valid JSON but not an object: nothing to apply
  kUnparseable, // not JSON, or a key of the wrong type: treated alike
};
// Reads a preset file's text. Every value is checked before any is
// returned, so a wrongly typed value ("ambience": "50") refuses the whole
// file and nothing of it is applied. For kUnparseable and kNotObject,
// `problem`, when given, says why ("not JSON: syntax error at line 3,
// column 1", "\"ambience\" is not a number", "it is not a JSON object");
// it is emptied for kObject. Never throws a JSON error. [any thread]
RoomPresetParse ParseRoomPreset(std::string_view text, RoomPresetValues& values,
                                std::string* problem = nullptr);

struct RoomPresetSaveResult
{
  bool nameAccepted = false; // the name can be stored; `name` holds it
  std::string name;          // the name saved under ("" became "Untitled")
  bool written = false;      // the file now holds the preset
  int error = 0;             // not written although the name was accepted: the errno that says why
};
// SaveRoomPreset's file part: the name (1 to kMaxPresetNameBytes bytes, ""
// becomes "Untitled") is stored under its reversible stem (EncodeFileStem,
// "Mix: Big" in "Mix%3A Big.json"); a name that cannot be stored is refused
// and nothing is touched. Creates RoomPresets when missing (owner-only
// mode, with the settings folder), prints "Saving Room Preset to: <path>"
// (through PrintableName, as the load does) and writes the file by the
// user files' write rule (UserFileIO.h); a file of the same name
// written before the encoding ("50% Bass.json") is removed after the write,
// and when it is a file the program keeps off limits (MayRemoveUserFile),
// nothing is written (errno EPERM).
// When the file is not written, the folders the save made are removed
// again. The name's files are looked at and written under the settings
// folder's lock; a save that cannot take it writes nothing (`error` says
// why, LastSaveRefusal has `lock` set).
// The plug-in then, only when `written`, stores `name` as the selected
// preset, marks the preset list stale and refreshes it. Never throws.
// [UI thread]
RoomPresetSaveResult SaveRoomPresetFile(const std::string& settingsFolder, std::string_view requestedName,
                                        const RoomPresetSettings& settings) noexcept;

enum class RoomPresetLoadStatus
{
  kRejectedName, // not a safe stem: nothing happens, not even the selection
  kMissing,      // no readable file: only the selected name changes
  kUnparseable,  // not JSON or wrongly typed: only the selected name changes
  kNotObject,    // selected name changes, nothing applied, data set sent
  kLoaded,       // selected name changes, `values` applied, data set sent
};
// LoadRoomPreset's file part: prints "Loading Room Preset: <name>" (control
// characters escaped, see PrintableName in UserFileNames.h), then reads the
// preset as ReadRoomPresetFile does. Never throws, so the constructor's load
// of the default preset cannot fail. [UI thread or constructing thread]
RoomPresetLoadStatus LoadRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                        RoomPresetValues& values,
                                        UserFileProblem* problem = nullptr) noexcept;

// Checks the name and reads and parses <settings>/RoomPresets/<stem>.json,
// or the file the name had before the encoding when that is the one there;
// prints nothing. A file that is there but cannot be read (kMissing, as
// for no file), does not parse (kUnparseable) or holds no object
// (kNotObject) is named in `problem`, when given, with the reason; its
// `path` stays empty otherwise. Never throws. [any thread]
RoomPresetLoadStatus ReadRoomPresetFile(const std::string& settingsFolder, std::string_view name,
                                        RoomPresetValues& values,
                                        UserFileProblem* problem = nullptr) noexcept;

// True when the preset `name` has a file that can be read (its encoded
// file, or the one it had before the encoding): the preset a default may
// name. A file that is there but cannot be read is named in `problem`,
// when given, with the reason, as ReadRoomPresetFile names it; its `path`
// stays empty otherwise. Never throws. [UI thread]
bool RoomPresetFileExists(const std::string& settingsFolder, std::string_view name,
                          UserFileProblem* problem = nullptr) noexcept;

// Where a loaded preset goes. The plug-in class implements it over its
// parameters. ApplyRoomPreset calls only the methods whose key the file
// holds, always in this order, because each step recomputes what the next
// one builds on:
//   1. speaker model: "None Flat" (or the empty text, PresetNamesNoSpeaker)
//      renames mPendingSpeaker to None/Flat (its preamp and filters stay);
//      another text copies the gSpeakerModels row FindSpeakerByName finds
//      (exactly, else in any letter case) into mPendingSpeaker and stores its
//      name in mSelectedSpeaker (no row: neither changes, and the plug-in
//      says which speaker the preset names); in all three cases
//      mSpeakerPending and mSpeakersJsonDirty are set; the three hand-over
//      members are written under mDspMutex.
//   2. listener position (parameter 56), 3. speaker distance (55): the
//      parameter's setter steps and clamps the value; then mParamValues, the
//      room positions, the simple room's distances in whole centimetres and
//      the advanced room are updated and the normalized value is pushed to
//      the page.
//   4. room size (58): set, then OnParamValueChanged(58), then pushed.
//   5. simulation type (53): set, mParamValues[53], ConfigureAdvancedRoom,
//      pushed.
//   6. ambience (54): set, then OnParamValueChanged(54), then pushed.
// The host is told nothing (no report, no gesture). Afterwards the plug-in
// sends the full data set.
class RoomPresetSink
{
public:
  virtual ~RoomPresetSink() = default;
  virtual void ApplySpeakerModel(const std::string& fullName) = 0;
  virtual void ApplyListenerPosition(double percent) = 0;
  virtual void ApplySpeakerDistance(double percent) = 0;
  virtual void ApplyRoomSize(int roomSize) = 0;
  virtual void ApplySimulationType(int simType) = 0;
  virtual void ApplyAmbience(double percent) = 0;
};

// True for a preset's "speakerModel" that names no speaker: "None Flat", or
// the empty text a save writes when no speaker was ever chosen. [any thread]
bool PresetNamesNoSpeaker(std::string_view speakerModel);

// Calls `sink` for the keys `values` holds, in the order above.
void ApplyRoomPreset(const RoomPresetValues& values, RoomPresetSink& sink);

// The preset name of a folder entry, less ".json" (byte for byte, so
// ".JSON" does not count): the decoded stem (DecodeFileStem), or, for a
// file named before the encoding, the stem itself when it is a safe stem.
// False for every other entry and for names longer than
// kMaxPresetNameBytes, so every listed name can be loaded, deleted and sent
// to the page. [any thread]
bool RoomPresetNameFromEntry(std::string_view entryName, std::string& presetName);

// True when `name` can be saved, loaded and deleted as a room preset.
// [any thread]
bool IsRoomPresetName(std::string_view name);

enum class RoomPresetDeleteStatus
{
  kRejectedName, // a name no preset can have: nothing removed
  kRemoved,
  kMissing,    // no file to remove
  kNotRemoved, // a file is there and could not be removed (errno says why)
};
// The file part of the delete message: removes the preset's file
// <settings>/RoomPresets/<stem>.json, and the file the name had before the
// encoding; when either is a file the program keeps off limits
// (MayRemoveUserFile), neither is removed (kNotRemoved, errno EPERM). Only
// files of that folder with the ".json" ending are ever named, whatever the
// name. Under the settings folder's lock: one that cannot be taken removes
// nothing (kNotRemoved, errno and LastSaveRefusal say why). The plug-in
// then marks the list stale and refreshes it whatever the result.
// [UI thread]
RoomPresetDeleteStatus DeleteRoomPresetFile(const std::string& settingsFolder,
                                            std::string_view name) noexcept;
