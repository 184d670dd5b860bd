#pragma once
// The few file-system operations the user files need, on byte-string paths
// handed to the POSIX calls unchanged.
//
// Writing follows one rule (PlanFileWrite), shared with every file the
// command-line renderer writes. A regular file of the writer's own is
// written aside: the text goes to a new temporary file in the target's own
// folder, is flushed to disk, and is then renamed over the target. A failure
// at any step removes the temporary file and leaves the old file whole, so a
// full disk or a refused text never empties preferences.json, a preset or a
// headphone profile, and readers in other instances or processes see either
// the old file or the new one; the new file is given the old one's group,
// extended attributes (its ACL) and mode before it takes its place. A
// device, a FIFO, a file that is not only the writer's, and one whose group
// or an attribute a new file of the writer's cannot take, is written in
// place, as cp writes it, keeping all of them, but a regular one is
// never cut first: its new length is reserved on the disk before any old
// byte is touched (written as zeros after its end where the file system
// cannot reserve), and its old bytes are put back should the write fail
// after all. A symbolic link is written through; a file the writer may not
// write is refused. A save of a settings file (WriteFileAtomically) takes
// regular files only, and never a file the program keeps off limits. A
// file saved under its current name in place of an earlier version's file
// (WriteFileTakingPlaceOf), and a copy kept of a file (WriteCopyOfFile),
// keep who may open that file by the same rule.
#include "SettingsFolderLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A folder EnsureUserFolder made.
struct MadeFolder
{
  std::string path;
};

// Makes sure `folder` exists. A missing folder is created with mode 0700
// (owner only), and so is each missing parent (the XDG rule for a data home
// that does not exist yet). An existing folder is left as it is: its mode is
// never widened. Returns true when the folder exists afterwards. Each folder
// made is added to `made`, when given, outermost first, also when a later
// one could not be made. [any thread]
bool EnsureUserFolder(const std::string& folder, std::vector<MadeFolder>* made = nullptr);

// Takes back the folders EnsureUserFolder made for a save that then failed:
// removes each of `made` that is still empty, innermost first. A folder
// that holds anything stays, and so does every folder not in the list.
// errno is left as it was. [any thread]
void RemoveMadeFolders(const std::vector<MadeFolder>& made);

// The folders one save makes for its file, taken back should the save fail:
// Ensure() makes a folder as EnsureUserFolder does and notes each folder it
// made; unless Keep() is called once the file is written, the destructor
// removes the noted folders that are still empty, so a save that failed
// leaves no empty folder of its own behind (and a folder that was there
// before is never removed). Lock() takes the settings folder's lock
// (SettingsFolderLock.h) for the rest of the save, once the folder is
// there. A save that failed takes its folders back while it still holds
// the lock, its lock file with a settings folder it made, so a save that
// waited for the lock finds the folder gone rather than one about to go
// (and makes it again). [the saving thread]
class SaveFolders
{
public:
  SaveFolders() = default;
  ~SaveFolders()
  {
    if (!mKept && mLock.Held() &&
        std::any_of(mMade.begin(), mMade.end(),
                    [this](const MadeFolder& made) { return made.path == mLocked; }))
      mLock.RemoveLockFile();
    if (!mKept)
      RemoveMadeFolders(mMade);
    mLock.Release();
    // Again once released: on Windows a lock file goes with its last
    // handle, and only then its folder.
    if (!mKept)
      RemoveMadeFolders(mMade);
  }
  SaveFolders(const SaveFolders&) = delete;
  SaveFolders& operator=(const SaveFolders&) = delete;

  bool Ensure(const std::string& folder) { return EnsureUserFolder(folder, &mMade); }
  // Takes the lock of `settingsFolder`, which Ensure made or found: false
  // with errno and LastSaveRefusal when it cannot be taken. A settings
  // folder that a failed save made and took back while this one waited for
  // its lock is made again.
  bool Lock(const std::string& settingsFolder)
  {
    mLocked = settingsFolder;
    for (int tries = 0; !mLock.Take(settingsFolder); ++tries)
      if (errno != ENOENT || tries == 100 || !Ensure(settingsFolder))
        return false;
    return true;
  }
  void Keep() { mKept = true; }

private:
  std::vector<MadeFolder> mMade;
  bool mKept = false;
  std::string mLocked;
  SettingsFolderLock mLock;
};

// Saves `bytes` as the file at `path`, a settings file of the user's, by
// the rule above. A new file gets the user's default mode (0666 less the
// umask); a replaced one keeps its mode. A save writes regular files only:
// one whose path is (or leads to) a FIFO, a device or a socket is refused
// before anything is opened, so a save never waits for a FIFO's reader nor
// feeds a device (ENODEV), and so is a file the program keeps off limits
// (SetFilesSavesNeverWrite; EPERM). LastSaveRefusal then says which file and
// why. Returns false when anything failed, with errno saying why (POSIX);
// the file is then unchanged (or still absent), but for a regular file
// written in place that the writer may write but not read, whose old bytes
// cannot be kept (the reserved length alone guards it). [any thread]
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Saves `bytes` as the file at `path`, the current name of a file an
// earlier version named `earlier` (in the same folder): where `path` is
// free, the earlier file takes its place and is then saved as a file of
// that name is, by the rule above, so it keeps who may open it (its group,
// extended attributes and mode, or its owner and all, written in place), a
// symbolic link is written through to its file and a file with a second
// name is written in place. A save that would refuse the earlier file (not
// a regular file, one off limits, one the writer may not write) refuses
// this one, nothing changed; a write that fails puts the earlier file back
// under its own name. Where `path` is taken, or `earlier` is no file (none
// there, a folder), it is WriteFileAtomically of `path`: the caller
// removes what is left of the earlier file. [any thread]
bool WriteFileTakingPlaceOf(const std::string& path, const std::string& earlier, std::string_view bytes);

// Saves `bytes`, a copy of the text of the file at `original` kept beside
// it, as a new file at `path`, by the rule above: the new file is given
// the group, extended attributes (its ACL) and mode of the file `original`
// is (where its links lead) as a file written aside over it would be, so
// the copy opens for whoever could open the file, and no one else. A new
// file that cannot be given its group or an attribute (a group its writer
// is not in, security.*) is not made: false with the errno of that
// refusal. Where `original` is no file, the copy is a new file of the
// user's default mode. [any thread]
bool WriteCopyOfFile(const std::string& path, const std::string& original, std::string_view bytes);

// Whether a save may write `path` at all: false, with errno and
// LastSaveRefusal as WriteFileAtomically leaves them, when it would refuse
// the file for its kind or as a file off limits. A save that does other
// work before its write (keeping a copy of a damaged file) asks first; the
// write asks again. [any thread]
bool MaySaveTo(const std::string& path);

// Whether the entry at `path` may be removed: false, with errno EPERM and
// LastSaveRefusal naming the file, when it is a file the program keeps off
// limits (SetFilesSavesNeverWrite), known as a save knows it: the file its
// links lead to is one of them, by identity or by place, there or not yet.
// True when there is no entry. A room preset's save and delete ask before
// they remove any file. [any thread]
bool MayRemoveUserFile(const std::string& path);

// A file a program's saves must never write, nor its removals remove,
// whatever name, link or second name leads to it: the command-line renderer
// keeps its input, output, state and page log so. `what` names it in a
// refusal ("the input", "--state-out"); `path` is as the program was given
// it, the file there or not yet; `standardInput`: the file standard input
// is, known by its identity alone (`path` is then unused).
struct FileOffLimits
{
  std::string what;
  std::string path;
  bool standardInput = false;
};

// Why the last save or removal on the calling thread was refused by its own
// rules before anything was written or removed (WriteFileAtomically,
// MaySaveTo, MayRemoveUserFile), beyond its errno; `error` is 0 when it was
// not.
struct SaveRefusal
{
  enum class Reach
  {
    kSameName,  // `path` names the file off limits
    kLink,      // `path` is a symbolic link that leads to it
    kOtherName, // `path` is another name of it (a hard link)
  };
  int error = 0;                  // ENODEV: not a regular file; EPERM: a file off limits;
                                  // EFBIG: a file longer than kMaxSettingsFileBytes, never read
                                  // (NoteTooLongToSaveOver)
  std::string path;               // the file the save was to write (or remove), as it was named
  Reach reach = Reach::kSameName; // EPERM: how `path` reaches the file
  FileOffLimits file;             // EPERM: the file it would have written (or removed)
  uint64_t bytes = 0;             // EFBIG: the file's length
  bool lock = false;              // the settings folder's lock could not be taken (SettingsFolderLock):
                                  // `path` is the folder or its lock file, `error` the system's cause,
                                  // or ETIMEDOUT: another save held it for all of `lockWait`
  std::chrono::milliseconds lockWait{0};
};
// [any thread]
SaveRefusal LastSaveRefusal();
// Notes `refusal` as the calling thread's last one, for the save rules'
// own refusals (UserFileIO.cpp). [any thread]
void NoteSaveRefusal(SaveRefusal refusal);
// Notes, for LastSaveRefusal, that a save refused the file at `path`, of
// `bytes` bytes, for its length: a settings file past kMaxSettingsFileBytes
// is never read, so a save that must keep its text first (preferences.json)
// does not replace it. Sets errno to EFBIG. [any thread]
void NoteTooLongToSaveOver(const std::string& path, uint64_t bytes);
// Forgets the calling thread's last refusal, so that a failure of what
// comes next (a folder its save could not make) is never told by an
// earlier save's refusal. [any thread]
void ForgetSaveRefusal();

// How a file is written, by the one rule above (POSIX systems; the Windows
// layer writes every user file aside and renames it, replacing a file):
// - aside and renamed: a new file, or an existing regular file owned by the
//   writer with no other name (hard link), in a folder the writer may
//   change, whose group the writer may give it (its own or one it is a
//   member of). A replaced file keeps its group, its extended attributes
//   (its ACL among them) and its permission bits: the file written aside
//   is given them before it is renamed (CreateAsideFile), and where it
//   cannot take one (an attribute the writer may not set, as security.*)
//   the file is written in place instead.
// - in place, opened without creating, as cp writes: a character or block
//   device, a FIFO (its reader gets the bytes), a regular file of another
//   owner or with other names, one of a group the writer is not in, or one
//   in a folder the writer may not change (also an append-only one, whose
//   files cannot be renamed or removed). The kind, owner, group, mode,
//   extended attributes and other names of the file stay. A regular file is not
//   truncated when it is opened: its new length is reserved first, and it is
//   cut to that length once the new bytes are in.
// - a symbolic link is followed to the file it leads to (each relative link
//   from its own folder, a missing file created), and the rules apply to
//   that file: the link stays a link.
// - refused: a file the writer may not write (EACCES, EROFS), a folder
//   (EISDIR), a socket (ENXIO: it cannot be opened), a loop of links
//   (ELOOP), a missing folder (ENOENT), a path through a file (ENOTDIR), a
//   folder where no file can be made (EACCES), a new file in an
//   append-only folder (EPERM: made there, it could be neither renamed into
//   place nor removed again), or an append-only file (EPERM: it takes bytes
//   after its end only, so it can be neither replaced nor written from its
//   start).
struct FileWritePlan
{
  enum class Way
  {
    kRefused,
    kAside,
    kInPlace,
  };
  Way way = Way::kRefused;
  std::string target;         // the file written: the path, or where its links lead
  int error = 0;              // kRefused: the errno that says why
  bool folderProblem = false; // kRefused: the error concerns the target's folder
  bool replaces = false;      // kAside: an existing file is replaced
  bool regular = false;       // kInPlace: the target is a regular file
  unsigned mode = 0;          // kAside over an existing file or of a copy: its permission bits
  unsigned group = 0;         // kAside over an existing file or of a copy: its group
  std::string copyOf;         // kAside of a copy (WriteCopyOfFile): the file copied, where its links
                              // lead, whose group, attributes and mode the new file is given
};
#if !defined(_WIN32)
// Decides how `path` is written; asks the file system, changes nothing.
// [any thread]
FileWritePlan PlanFileWrite(const std::string& path);

// Where the chain of symbolic links at `path` ends, each link's text read
// from its own folder, there or not (PlanFileWrite's target): `path` itself
// when it is no link; as far as the chain goes for a loop or a link that
// cannot be read. [any thread]
std::string EndOfLinks(const std::string& path);

// The folder of a plan's target, where its aside file goes. [any thread]
std::string FolderOfFile(const std::string& path);

// Whether `folder` is append-only (chattr +a; chflags uappend or sappend
// on macOS): new files can be made in it, but none of its files can be
// renamed or removed. False when its flags cannot be read. [any thread]
bool IsAppendOnlyFolder(const std::string& folder);

// Whether the file at `path` (where its links lead) is append-only
// (chattr +a; chflags uappend or sappend on macOS): it takes bytes after its
// end only. False when its flags cannot be read. [any thread]
bool IsAppendOnlyFile(const std::string& path);

// For a kAside plan: creates `tempPath` (a new name in the target's folder)
// open for writing, giving it, when it replaces a file, that file's group,
// its extended attributes as they are now (read from the target itself:
// its ACL, its user.* attributes) and its mode, the mode before the ACL,
// which no chmod follows; a copy is given those of the file it copies
// (`copyOf`). Returns the descriptor, or -1 with errno. When the new file
// cannot take the group or an attribute (EPERM, ENOTSUP), `tempPath` is
// removed again and `inPlaceInstead` is set: the target is to be written
// in place (InPlaceInstead), where it keeps them all; a copy, which has no
// file in place, is not made. [any thread]
int CreateAsideFile(const FileWritePlan& plan, const std::string& tempPath, bool& inPlaceInstead);

// The plan of writing a kAside plan's existing target in place instead,
// for a file CreateAsideFile could not give what it has. [any thread]
FileWritePlan InPlaceInstead(const FileWritePlan& plan);

// For a kAside plan: flushes the finished `tempPath` to disk and renames it
// over the target; removes it when that fails (errno says why). The folder's
// entry is then made durable. [any thread]
bool PutAsideFileInPlace(const FileWritePlan& plan, const std::string& tempPath);

// The last step of PutAsideFileInPlace alone, for a `tempPath` already on
// disk (fsync'd): renames it over the target and makes the folder's entry
// durable. False with errno when the rename failed; `tempPath` is then left
// for the caller. [any thread]
bool RenameAsideFile(const FileWritePlan& plan, const std::string& tempPath);

// For a kInPlace plan: opens the target for writing from its start,
// creating nothing, cutting nothing and reserving nothing (a FIFO waits for
// its reader here). When `old` is given, a regular file the writer may also
// read is opened for both, and its bytes are read into `old` (`kept` says
// whether they were), unless it is longer than kMaxSettingsFileBytes.
// Returns the descriptor, or -1 with errno.
// [any thread]
int OpenInPlaceTarget(const FileWritePlan& plan, std::string* old = nullptr, bool* kept = nullptr);

// Gives the regular file open at `fd` the disk space of its first `length`
// bytes before any of its bytes is touched, so that a full disk (ENOSPC,
// EDQUOT), a length past the file size limit (EFBIG; the limit's SIGXFSZ
// is raised here) or a failing disk (EIO) is found while the file is
// whole: false with that errno, the file's bytes and length as they were.
// A file system that cannot reserve (EOPNOTSUPP: ext2, many network and
// FUSE file systems), and any file on macOS, which has no call that
// reserves a file's space, gets the space written instead: zeros where the
// file holds none of its own bytes (after its end, and in the holes of a
// sparse file), which changes none of them; should the disk fill meanwhile,
// the zeros after the end are cut off again. On success a file shorter than
// `length` is that long (zeros after its old bytes) until it is written.
// Any other kind of file: true, nothing done. [any thread]
bool ReserveLength(int fd, uint64_t length);

// OpenInPlaceTarget, then ReserveLength of `length` for a regular file: the
// open fails with the reservation's errno, the file as it was.
// [any thread]
int OpenInPlace(const FileWritePlan& plan, uint64_t length, std::string* old = nullptr, bool* kept = nullptr);

// For a descriptor from OpenInPlace once the new bytes are written from the
// file's start: a regular file is cut to `length` (the rest of a longer old
// file dropped) and flushed to disk; any other kind is left as it is. False
// with errno. [any thread]
bool EndInPlace(int fd, uint64_t length);

// Writes all of `bytes` to `fd` (a write that makes no progress fails).
// False with errno. [any thread]
bool WriteAllBytes(int fd, std::string_view bytes);

// The files no save may write (see FileOffLimits), for a program that gives
// the plug-in's saves files of its own beside them (the command-line
// renderer); replaces the list set before. Each save compares the file it
// would write (where its links lead) with each of them as they are then:
// by identity (device and inode) when both are there, and by the place
// once written (the folder resolved, the same name; a link followed to its
// end), so a file not there yet counts too. An empty list (the default, as
// the plug-in in a host has it) keeps none. [any thread]
void SetFilesSavesNeverWrite(std::vector<FileOffLimits> files);
#endif

// Reads the whole file into `out`. Returns false (and empties `out`) when it
// cannot be opened or read, or is not a regular file, with errno saying why:
// the system's cause (ENOENT, EACCES, EIO, ...), EISDIR for a folder, ENODEV
// for any other kind that is not a regular file (a FIFO, a device, a socket).
// [any thread]
bool ReadWholeFile(const std::string& path, std::string& out);

// The most bytes a settings file (preferences.json, a room preset, a custom
// headphone profile) may hold to be read. The program writes none of more
// than kMaxSavedSettingsFileBytes, so a larger one is no file of its own:
// it is named with its size and never read, and a file of gigabytes never
// holds up a start, a page message or the memory.
constexpr uint64_t kMaxSettingsFileBytes = uint64_t(16) << 20;
// The most bytes the program writes into a settings file: a custom headphone
// profile past it is not saved (its picture is the only part that can be
// long). The other files hold a few hundred bytes.
constexpr uint64_t kMaxSavedSettingsFileBytes = uint64_t(1) << 20;

// ReadWholeFile for a settings file: a regular file of more than
// kMaxSettingsFileBytes is not read at all (its length is taken from the
// open file's status): false with errno EFBIG, and `size`, when given, holds
// its length; so is one that grows past the limit while it is read.
// [any thread]
bool ReadSettingsFile(const std::string& path, std::string& out, uint64_t* size = nullptr);

// Removes the file; true when it existed and is gone, false with errno
// (ENOENT: there was none). [any thread]
bool RemoveUserFile(const std::string& path);

// Whether the folder of `path` holds an entry of exactly its last name, byte
// for byte as the folder lists it: on a file system that ignores case,
// "a%3ab.json" finds the entry "a%3Ab.json", which is no entry of that name.
// A folder that cannot be listed but can be searched answers by the lookup
// alone; one that can be listed but not searched, by its listing. False
// with errno: ENOENT when there is no such entry, the lookup's cause
// (EACCES: a folder on the way may not be searched, nor this one listed)
// when it cannot be told. [any thread]
bool IsEntryOfItsFolder(const std::string& path);

// Whether the two paths lead to one file (where their links lead: device
// and inode, on Windows volume and file index). False when either cannot
// be reached. [any thread]
bool IsSameFile(const std::string& a, const std::string& b);

// Lists the names of the entries of `folder` in the order the file system
// gives them (no sorting, "." and ".." left out, kinds not looked at). When
// `stop` is given, listing ends early as soon as it reads true after an entry.
// Returns false when the folder cannot be opened (`names` is then empty).
// [any thread]
bool ListFolderEntries(const std::string& folder, std::vector<std::string>& names,
                       const std::atomic<bool>* stop = nullptr);
