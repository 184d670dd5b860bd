#pragma once
// Custom headphone profiles: one file per profile directly in the settings
// folder, <settings folder>/<brand> <model>.headphone (encoded, see
// WriteCustomHeadphoneFile; files named by the model alone, as written
// before, are read the same), holding the custom headphone
// document (indent of four spaces, keys in byte order at every level, no
// final newline):
//   {
//       "brand": "Custom",
//       "filters": [ { "enabled": true, "freq": 105, "gain": 4.5, "q": 0.7, "type": 0 }, ... ],
//       "image": "",
//       "model": "My HD600",
//       "preamp": -3.0
//   }
// Every instance reads all of them into the shared headphone table while it
// is constructed; the page's custom headphone message writes one.
//
// Entry rule (HeadphoneTable::AddOrReplace): the first row with the same
// brand and model, built-in rows included, is overwritten and keeps its
// index; otherwise the profile is appended. So reading the files again in a
// second instance adds no duplicates.
#include "HeadphoneTable.h"
#include "ModelRecords.h"
#include "UserFileProblem.h"

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// True for an entry name longer than ten bytes that ends with ".headphone"
// (byte for byte: "X.HEADPHONE" does not count, nor ".headphone" alone).
// [any thread]
bool IsCustomHeadphoneFileName(std::string_view entryName);

enum class HeadphoneFileParse
{
  kProfile, // `profile` holds a complete record
  kNoModel, // a JSON object (or other value) without "model": adds nothing
  kInvalid, // not JSON, or a value of the wrong type: the file is skipped
};
// Reads a file's text by the file rules: every key optional ("brand"
// "Custom", "image" empty, "preamp" 0, missing filters or filter keys take
// the defaults: off, low shelf, 1000 Hz, 0 dB, Q 1); "filters" that is not an
// array counts as none; only the first ten entries are read, and each of
// them must be an object; "enabled" must be a boolean, "type" and "freq" take
// a number (cut toward zero) or a boolean, "preamp", "gain" and "q" a number
// or a boolean. A number too large for its field counts as the wrong type.
// Each filter's frequency, gain and Q are then held to the band parameters'
// ranges (20-20000 Hz, -20..20 dB, Q 0.1-8). For kNoModel and kInvalid,
// `problem`, when given, says why ("\"model\" is missing", "\"gain\" of
// filter 3 is not a number", "not JSON: ..."). For kProfile it says what of
// the file is not played ("it holds 11 filters; only the first ten are
// played"), or is emptied. Never throws a JSON error. [any thread]
HeadphoneFileParse ParseCustomHeadphoneFile(std::string_view text, HeadphoneModel& profile,
                                            std::string* problem = nullptr);

// LoadCustomHeadphones: reads every custom headphone file of the settings
// folder, in the byte order of their names (not the file system's listing
// order, so every file system gives the same), into `table` by the entry
// rule; files that cannot be read or hold no profile are skipped and leave
// the table as it was, and each is added to `problems`, when given, with the
// reason (kUnreadable). So is a file entered with more filters than the ten
// bands play (kReadInPart). When several files hold the same brand and
// model, one of them is played: the one a save of that profile writes, named
// "<brand> <model>.headphone" (or the first of its "(2)" to "(9)" forms);
// failing that, the one named by the model alone, as earlier saves named
// it; failing that, the one last in name order. Each of the others is left
// out and added to `problems` (kSameProfile, naming the one played).
// Returns the number of profiles entered, or -1 when the folder cannot be
// listed (then nothing changed; otherwise the plug-in sets
// mHeadphonesJsonDirty). Never throws. [constructing thread]
int LoadCustomHeadphoneFiles(const std::string& settingsFolder, HeadphoneTable& table,
                             std::vector<UserFileProblem>* problems = nullptr) noexcept;
// The reading of LoadCustomHeadphoneFiles once the folder is listed:
// `entryNames` are the names of the folder's entries, in whatever order the
// file system listed them. Returns the number of profiles entered. Never
// throws. [constructing thread]
int EnterCustomHeadphoneFiles(const std::string& settingsFolder, std::vector<std::string> entryNames,
                              HeadphoneTable& table,
                              std::vector<UserFileProblem>* problems = nullptr) noexcept;

// The custom headphone message's document, by the message rules: the text
// must be a JSON object with "model" (string) and "preamp" (number or
// boolean); "brand" and "image" are optional strings; "filters" is absent,
// null, an empty object or an array of up to ten objects with all five keys
// (the profile's ten bands: a longer array is refused, as its file would
// hold filters that are never played). On success `document` holds the
// parsed document, with "filters": null added when it was absent, and
// `profile` the record; each filter's frequency, gain and Q are held to the
// band ranges in both.
// Returns false on any error. Never throws a JSON error. [UI thread]
bool ParseCustomHeadphoneMessage(std::string_view payload, nlohmann::json& document, HeadphoneModel& profile);

enum class HeadphoneFileWrite
{
  kWritten,
  kRejectedName, // the model text makes no file name (empty, or too long): nothing written
  kNotUtf8,      // the document holds text that is not valid UTF-8: nothing written
  kFailed,       // the file could not be written (errno says why): the old file, if any, is unchanged
  kNoFileName,   // nine files of profiles with this full name are there already: nothing written
  kFileInTheWay, // the file name the profile takes holds what no save replaces: nothing written
  kTooLarge,     // the file would hold more than kMaxSavedSettingsFileBytes (UserFileIO.h): nothing written
};
// What a save wrote: its file, and the other files of the folder that hold
// the same profile (brand and model), in name order. The file written is
// the one played from then on (LoadCustomHeadphoneFiles); the others stay
// as they are, left out.
struct HeadphoneFileSaved
{
  std::string path;
  std::vector<std::string> sameProfile;
};

// Writes `document` (the one received, so keys beyond those read are kept)
// to <settings>/<stem>.headphone, the stem made by EncodeFileStem from its
// full name: its "brand" (when absent, "Custom"), one space, its "model"
// ("Acme" "A/B" is stored as "Acme A%2FB.headphone"; the texts inside the
// document stay as they were sent), so two brands with one model name keep
// two files. Should another profile of the same full name hold that file
// (brand and model split at another space), the next free of
// "<stem> (2)" ... "<stem> (9)" is taken; saving a profile again rewrites
// the file that holds it. The file is replaced atomically. A file of the
// earlier forms, named by the model alone (A_B.headphone or A%2FB.headphone),
// that holds the same brand and model is removed after the write; one
// holding another profile under the name this file takes is first copied
// to that profile's own name, when that name is free (or holds the same
// text already).
// A save never replaces or removes a file that holds another profile, nor
// one that holds no profile or cannot be read (it may be one the user can
// mend): when the name this file takes holds such a file and cannot be
// freed without that, nothing is written, the result is kFileInTheWay and
// `inTheWay`, when given, names that file.
// A document whose text would be longer than kMaxSavedSettingsFileBytes (a
// long picture, or keys beyond those read) is not written (kTooLarge): the
// readers would never read such a file.
// Creates the settings folder (owner-only) when it does not exist yet, and
// removes it again when nothing is written.
// On kWritten, `saved`, when given, names the file written and the other
// files that hold the same profile.
// The file's name is chosen, the file written and the earlier forms' files
// removed under the settings folder's lock (SettingsFolderLock.h), so a
// profile saved at the same moment by another instance is seen (one of the
// same full name then takes "(2)"); a save that cannot take the lock writes
// nothing (kFailed, errno and LastSaveRefusal say why). Does file I/O; call
// it without holding the DSP mutex. Never throws. [UI thread]
HeadphoneFileWrite WriteCustomHeadphoneFile(const std::string& settingsFolder, const nlohmann::json& document,
                                            std::string* inTheWay = nullptr,
                                            HeadphoneFileSaved* saved = nullptr) noexcept;
