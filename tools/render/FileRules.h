#pragma once
// Which files a run may touch: no file it writes may be one it reads,
// another one it writes, or a file the plug-in keeps in the settings folder,
// however it is named or linked; a settings folder that cannot take a save
// is named, and so is each of its files the run's page messages changed;
// the state file is read whole and checked before anything is rendered.
#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vzrender
{

// True when `a` and `b` name one file: the same file already (through a
// symlink or a hard link), or the same place once written (relative and
// absolute paths, "./", "..", symlinked folders, one folder reached by two
// names, or symbolic links, chains of them too, that lead there, also to a
// file not there yet).
bool SamePath(const std::string& a, const std::string& b);

// The file a write to `path` writes: where the chain of symbolic links at
// `path` ends (a relative link followed from its own folder), there or not;
// `path` itself when it is no link.
std::string WrittenPath(const std::string& path);

// Every file the plug-in keeps in the settings folder as it is now:
// preferences.json (and the copies of a damaged one) and the custom
// headphones in the folder itself, the room presets in its RoomPresets
// folder. Paths below `settingsFolder` as given, in no order.
std::vector<std::string> SettingsFiles(const std::string& settingsFolder);

// Which file of the settings folder a write to `path` would reach, and how.
struct ReachedSettingsFile
{
  std::string file; // empty: none
  enum class Way
  {
    kByName,   // `path` names it (through a symlinked folder, "..", ...)
    kLink,     // a symbolic link at `path` leads to it, there or not yet
    kHardLink, // `path` is another name of it (or it is a link to `path`)
  } way = Way::kByName;
};
// A file named like one the plug-in keeps counts whether or not it exists
// yet.
ReachedSettingsFile SettingsFileReached(const std::string& path, const std::string& settingsFolder);

// The files of the settings folder at one moment, each by what it is
// (device, inode, size, time of change), to tell later which ones the run
// saved or removed (a page message's work).
class SettingsFolderState
{
public:
  explicit SettingsFolderState(const std::string& settingsFolder);

  // Each file that differs from `earlier`, in the order of their paths,
  // with what became of it: " was saved by a page message" or " was removed
  // by a page message".
  std::vector<std::pair<std::string, std::string>> ChangesSince(const SettingsFolderState& earlier) const;

private:
  struct Stamp
  {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t modifiedSeconds;
    long modifiedNanoseconds;
  };
  std::map<std::string, Stamp> mFiles;
};

// What cannot be saved in the settings folder and why, as the text of one
// warning ("nothing can be saved in the settings folder 'sd' (it is not a
// folder)"; for a folder the user may not change, read-only or another
// user's, that no new file can be made there while the files already there
// are rewritten in place, or that nothing can be saved there when the user
// may write none of them; for an append-only one, which takes new files
// but lets none of its files be renamed or removed, that the saves make no
// new file there and remove none), or the empty text when it takes every
// save. Its RoomPresets folder is judged alike: one that still takes new
// presets in a folder that takes no new file (also one an append-only
// folder has yet to take), one that takes none, and one that is no folder
// are named. A symbolic link to nothing takes nothing. A folder that
// does not exist yet is created on first use, with its missing parents, so
// the nearest folder above it that exists decides.
std::string SettingsFolderProblem(const std::string& folder);

struct FileRole
{
  std::string what; // "the input", "--state-out", ...
  std::string path;
  // INPUT "-": the file standard input is, known by its identity.
  bool standardInput = false;
};

// No file the render writes may be one it reads (standard input too, when
// it is a file), another one it writes, a file of the settings folder, or
// a folder a save of the run may make (the settings folder, a missing
// folder above it, its RoomPresets folder, while not there) or a file in
// one: throws UsageError naming both.
void CheckWrittenFiles(const std::vector<FileRole>& reads, const std::vector<FileRole>& writes,
                       const std::string& settingsFolder);

// Reads the state file into `bytes`, as INPUT is read: a regular file or a
// block device, or a stream (a FIFO, once its writer comes; a pipe as
// `<(...)` gives it) to its end. Why it cannot be taken (also a count above
// the 16 MiB a state may have, before its text is read, or one that passes
// the bytes after it: a copy cut short), or the empty text.
std::string StateFileProblem(const std::string& path, std::string& bytes);

} // namespace vzrender
