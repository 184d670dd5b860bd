#pragma once
// The files of the settings folder the renderer reads as a plug-in instance
// reads them (the custom headphones, preferences.json and the default room
// preset it names), and each of them that is there but cannot be read: named
// in one warning, so that a damaged file never passes for a missing one, and
// in an error when the command line asks for what it holds. A default room
// preset that is not there at all is named too, and so is one that names a
// speaker that is not here, and a default headphone that is no headphone
// here. A custom
// headphone file that is played in part (more filters than bands), and two
// files that hold one profile, are named in one warning too.
#include "HeadphoneTable.h"
#include "UserFileProblem.h"

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace vzrender
{

class ConsoleRedirect;

// A settings file that a run needs and cannot read: RunRenderer ends with
// its text as the error line (exit status 1).
struct SettingsFileError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

class SettingsFileReport
{
public:
  // Enters the custom headphone files of `folder` into `table` (the entry
  // rule, as every plug-in instance does), reads preferences.json and the
  // default room preset it names, and notes each file that cannot be read,
  // and a default headphone `table` does not hold then.
  // An empty folder text reads nothing. Never throws a file error.
  SettingsFileReport(const std::string& folder, HeadphoneTable& table);

  // One warning line on `err` for a settings folder whose entries cannot
  // be listed (so its custom headphones are left out), then one per file
  // noted, in the order read, each file once, saying what the render does
  // without it; the plug-in's console line for the same file (an instance
  // reads it again) is counted as said in `console`, so it does not repeat
  // the warning.
  void Warn(std::ostream& err, ConsoleRedirect& console) const;

  // For an error about a headphone no profile here has: " (the custom
  // headphones of the settings folder '...' could not be listed: <why>)"
  // when its entries could not be listed, or the empty text.
  std::string UnlistedNote() const;

  // For --headphone NAME when no profile has that name: a custom headphone
  // file noted here whose name is NAME's (its stem decodes to NAME, exactly
  // or ignoring case) throws SettingsFileError naming the file and why it
  // cannot be read. Returns when there is none.
  void CheckHeadphone(const std::string& name) const;

  // For --state-in: a state without "params" plays the headphone it names,
  // taking that profile's bands, so a name no profile has here is the error
  // --headphone of it gives: throws SettingsFileError naming the custom
  // headphone file that cannot be read (as CheckHeadphone does), or the
  // name, the state file and the closest names. Returns for a state with
  // "params", one that names "None Flat" or a profile here, and a chunk the
  // plug-in would refuse (the render says so).
  void CheckStateHeadphone(const std::string& stateFile, const std::vector<uint8_t>& chunk) const;

  // For --room-preset NAME: throws SettingsFileError when the preset's file
  // is there but cannot be read, does not parse or holds no room preset,
  // naming the file and why. Returns for a file that holds a preset and for
  // no file at all (which the caller reports as a usage error).
  static void CheckRoomPreset(const std::string& folder, const std::string& name);

private:
  enum class Kind
  {
    kHeadphone,
    kPreferences,
    kDefaultRoomPreset,
    kMissingDefaultRoomPreset, // the preferences name one that is not there
    kDefaultRoomPresetSpeaker, // the default room preset names a speaker that is not here
    kMissingDefaultHeadphone,  // the preferences name a headphone that is not here
  };
  struct Noted
  {
    Kind kind;
    UserFileProblem problem;
    std::string name;    // the default room preset's or headphone's name
    std::string speaker; // the speaker the default room preset names
  };
  std::vector<Noted> mNoted;
  std::string mFolder;
  std::string mUnlisted; // why the folder's entries could not be listed, or empty
};

} // namespace vzrender
