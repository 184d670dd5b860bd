#pragma once
// Which files a run may touch: no file it writes may be one it reads,
// another one it writes, or a file the plug-in keeps in the settings folder,
// however it is named; a settings folder that cannot take a save is named;
// the state file is read whole and checked before anything is rendered.
#include <string>
#include <vector>

namespace vzrender
{

// True when `a` and `b` name one file: the same file already (through a
// symlink or a hard link), or the same place once written (relative and
// absolute paths, "./", "..", symlinked folders, or one folder reached by
// two names).
bool SamePath(const std::string& a, const std::string& b);

// True when `path` names a file the plug-in keeps in the settings folder:
// preferences.json (and the copies of a damaged one) or a custom headphone
// in the folder itself, a room preset in its RoomPresets folder, whether or
// not the file exists yet.
bool IsSettingsFile(const std::string& path, const std::string& settingsFolder);

// What cannot be saved in the settings folder and why, as the text of one
// warning ("nothing can be saved in the settings folder 'sd' (it is not a
// folder)"; for a folder the user may not change, that no new file can be
// made there while the files already there are rewritten in place), or the
// empty text when it takes every save. A folder that does not exist yet is
// created on first use, with its missing parents, so the nearest folder
// above it that exists decides.
std::string SettingsFolderProblem(const std::string& folder);

struct FileRole
{
  std::string what; // "the input", "--state-out", ...
  std::string path;
};

// No file the render writes may be one it reads, another one it writes, or
// a file of the settings folder: throws UsageError naming both.
void CheckWrittenFiles(const std::vector<FileRole>& reads, const std::vector<FileRole>& writes,
                       const std::string& settingsFolder);

// Reads the state file into `bytes`; why it cannot be taken, or the empty
// text.
std::string StateFileProblem(const std::string& path, std::string& bytes);

} // namespace vzrender
