#pragma once
// A user file that is there but could not be read, named with the reason in
// a user's words, so that a damaged file is never taken silently for an
// empty one. The readers fill these in; the plug-in prints them as console
// lines, the command-line renderer as warnings. A file that is read but not
// played whole (a custom headphone with more filters than bands, or one of
// two files that hold the same profile) is named the same way.
#include <cstdint>
#include <string>
#include <utility>

struct UserFileProblem
{
  enum class Kind
  {
    kUnreadable,  // nothing of the file is used; `reason` says why
    kReadInPart,  // the file is used, not all of it; `reason` says what is left out
    kSameProfile, // `other` holds the same profile and is played; `path` is left out
  };
  UserFileProblem() = default;
  UserFileProblem(std::string filePath, std::string why, Kind what = Kind::kUnreadable,
                  std::string otherFile = std::string())
      : path(std::move(filePath)), reason(std::move(why)), kind(what), other(std::move(otherFile))
  {
  }

  std::string path;   // the file, as it was opened
  std::string reason; // "not JSON: syntax error at line 1, column 52", "\"dark\" is not a number",
                      // "Permission denied", "it holds 11 filters; only the first ten are played";
                      // kSameProfile: the profile's full name
  Kind kind = Kind::kUnreadable;
  std::string other; // kSameProfile: the file that is played
};

// Why a file could not be read, from the errno ReadWholeFile or
// ReadSettingsFile left: "it is a folder" (EISDIR), "it is not a regular
// file" (ENODEV), "it is 3221225472 bytes long; a settings file of more than
// 16 MiB is not read" (EFBIG, with the length ReadSettingsFile gave),
// otherwise the system's words ("Permission denied"). [any thread]
std::string ReadErrorReason(int error, uint64_t size = 0);

// Why a preferences save left a file of `size` bytes, past 16 MiB, as it
// is (NoteTooLongToSaveOver in UserFileIO.h), after the words that name the
// file: "is 3221225472 bytes long; a settings file of more than 16 MiB is
// not read, and no preference is saved over it". [any thread]
std::string TooLongToSaveOverReason(uint64_t size);

// The plug-in's console line for a file it could not read: "Could not read
// <path>: <reason>", the path escaped for a terminal (PrintableName in
// UserFileNames.h). [any thread]
std::string UnreadableFileLine(const UserFileProblem& problem);

// The plug-in's console line for a problem of any kind: UnreadableFileLine
// for kUnreadable; "Read only part of <path>: <reason>" for kReadInPart;
// "Two files hold the custom headphone "<name>": <other> is played, <path>
// is left out" for kSameProfile. Paths and names escaped for a terminal.
// [any thread]
std::string UserFileProblemLine(const UserFileProblem& problem);
