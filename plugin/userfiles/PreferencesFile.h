#pragma once
// preferences.json in the settings folder: the page's colour mode, the room
// preset loaded when an instance is created and the headphone model chosen
// then. Read at construction, and again when the page asks for its preset
// list or another instance of the process saved (so the page shows what
// other instances stored); written whenever the page changes one of the
// three settings.
//
// The file is one compact JSON object, keys in byte order, no whitespace and
// no final newline, for instance
//   {"dark":2,"defaultHeadphone":"Brand Model","defaultRoomPreset":"Studio"}
// Reading accepts "dark" as any number (cut toward zero) or a boolean, and the
// two texts as strings (both optional, cut to 127 bytes); anything else wrong
// with the file gives the default record, and the reader says why. A file
// that does not hold preferences is never replaced without its text kept
// beside it (WritePreferencesFile).
#include "UserFileProblem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Longest text of a Preferences field, in bytes, before its NUL.
constexpr size_t kPreferencesTextBytes = 127;

// The in-memory copy of preferences.json; a plain 260-byte record.
struct Preferences
{
  int32_t dark = 0; // 0 follow the system, 1 light, 2 dark; others kept as is
  char defaultRoomPreset[kPreferencesTextBytes + 1]{}; // empty for none
  char defaultHeadphone[kPreferencesTextBytes + 1]{};  // "Brand Model", "None Flat", or empty
};

// Stores `text` into a Preferences text field: cut to at most 127 bytes
// (never in the middle of a UTF-8 character), always NUL-terminated; a NUL
// inside `text` ends it there. [any thread]
void SetPreferencesText(char (&field)[kPreferencesTextBytes + 1], std::string_view text);

// True for a text the page may set as the default room preset: the empty
// text (no default) or a name a room preset can have (IsRoomPresetName:
// UTF-8, at most 127 bytes). Anything else could
// never be loaded, and a text that is not UTF-8 would make every later
// preferences write and preset-list message fail. [any thread]
bool IsAcceptableDefaultRoomPreset(std::string_view name);

// Path of the file: <settingsFolder>/preferences.json. [any thread]
std::string PreferencesPath(const std::string& settingsFolder);

// The file's text for `prefs`. Returns false (leaving `text` empty) when a
// field is not valid UTF-8: the strict writer refuses it. [any thread]
bool SerializePreferences(const Preferences& prefs, std::string& text);

// The record read from a file's text; the default record for any error
// (not JSON, not an object, "dark" missing or neither number nor boolean,
// a text key that is not a string), and then `problem`, when given, says
// why ("not JSON: syntax error at line 1, column 52", "\"dark\" is not a
// number"); it is emptied when the text holds preferences. [any thread]
Preferences ParsePreferences(std::string_view text, std::string* problem = nullptr);

// The plug-in's preferences reader: reads and parses preferences.json; a
// missing file or folder, or an empty folder text (no folder from the
// platform), gives the default record. So does a file that cannot be read
// or does not hold preferences: `problem`, when given, then names the file
// and says why (its `path` stays empty otherwise). It creates nothing: the
// settings folder is made by the first file written there. Never throws.
// [constructing thread or UI thread]
Preferences ReadPreferencesFile(const std::string& settingsFolder,
                                UserFileProblem* problem = nullptr) noexcept;

// Where the text of a preferences.json that does not hold preferences is
// kept before the file is replaced: "preferences.json.unreadable", or, when
// that name holds another such text already, the first free of
// "preferences.json.unreadable.2" ... ".99".
constexpr int kMaxUnreadablePreferencesCopies = 99;

// The plug-in's preferences writer. It does file I/O, so the caller must not
// hold the DSP mutex (the audio thread takes it): copy mPrefs under whatever
// guards it, release, then call this with the copy. The file is replaced
// by the user files' write rule (UserFileIO.h); when the record cannot be
// serialised (a text that is not valid UTF-8) or the file cannot be written,
// the old file stays as it was and the result is false, with errno saying
// why. The settings folder is created (owner-only, with its missing parents)
// when it does not exist yet, and removed again when nothing is written. An
// empty folder text writes nothing.
// A preferences.json there that does not hold preferences (ParsePreferences
// finds a problem: a hand edit with one typo, say) is first kept: its text
// is written by the same rule to the copy named above (a copy already
// holding that very text is taken as it is), and `kept`, when given, names
// the copy (it is emptied when nothing needed keeping). When the text cannot
// be kept (the copy cannot be written, all 99 names hold other texts:
// EEXIST), or the file there cannot be read, nothing is written: false with
// errno. An empty file has no text to keep. A preferences.json that is no
// regular file (a FIFO, a device) or that the program keeps off limits
// (MaySaveTo in UserFileIO.h) is refused before anything is kept or written.
// The text is kept and the file written under the settings folder's lock
// (SettingsFolderLock.h); a save that cannot take it writes nothing.
// Never throws. [UI thread]
bool WritePreferencesFile(const std::string& settingsFolder, const Preferences& prefs,
                          std::string* kept = nullptr) noexcept;

// One change of the preferences, made to the file as it is now: the record
// preferences.json holds (read as ReadPreferencesFile reads it) takes
// `change` and is written back by WritePreferencesFile, so a preference that
// another instance or process stored since the caller read the file stands
// as it is there. With no file (or no folder) yet, or a file that does not
// hold preferences or cannot be read, the change is made to `own` (the
// caller's copy) instead, and WritePreferencesFile's rules for such a file
// apply (its text kept beside it first, or nothing written). The file is
// read, changed and written under the settings folder's lock
// (SettingsFolderLock.h): a change another instance or process makes at the
// same moment waits for this one and then changes the file this one wrote,
// so neither is lost; when the lock cannot be taken, nothing is written
// (false, errno and LastSaveRefusal say why). `result` is the
// record changed, whether it was written or not. Returns as
// WritePreferencesFile does. Never throws. [UI thread]
bool UpdatePreferencesFile(const std::string& settingsFolder, const Preferences& own,
                           const std::function<void(Preferences&)>& change, Preferences& result,
                           std::string* kept = nullptr) noexcept;
