#include "FileRules.h"

#include "ByteOrder.h"
#include "CliText.h"
#include "CustomHeadphoneFiles.h"
#include "IPluginBase.h"
#include "PreferencesFile.h"
#include "RenderOptions.h"
#include "RoomPresetFiles.h"
#include "SettingsFolderLock.h"
#include "UserFileIO.h"
#include "UserFileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vzrender
{
namespace
{

// The absolute form of `path` with "." and ".." resolved and the symlinks
// of the part that exists followed; empty when it cannot be made.
std::filesystem::path ResolvedPath(const std::string& path)
{
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec)
    return {};
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

// Whether `name` is one of the files the plug-in keeps in the settings
// folder itself: preferences.json, the copies of a damaged one it keeps
// beside it ("preferences.json.unreadable", ".unreadable.2", ...), a custom
// headphone.
bool IsKeptBesidePreferences(const std::string& name, const std::string& settingsFolder)
{
  const std::string preferences = fs::path(PreferencesPath(settingsFolder)).filename().string();
  return name == preferences || name.rfind(preferences + ".unreadable", 0) == 0 ||
         IsCustomHeadphoneFileName(name);
}

// True when `path` names, by its folder and its name, a file the plug-in
// keeps in the settings folder, whether or not it exists yet.
bool NamesSettingsFile(const std::string& path, const std::string& settingsFolder)
{
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty())
    return false;
  const std::string parent = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  if (SamePath(parent, settingsFolder))
    return IsKeptBesidePreferences(name, settingsFolder);
  std::string preset;
  return SamePath(parent, RoomPresetsFolder(settingsFolder)) && RoomPresetNameFromEntry(name, preset);
}

// A folder a save of the run may make (EnsureUserFolder: the settings
// folder with each missing folder above it, and its RoomPresets folder),
// not there yet, and the words that name it in a refusal.
struct FolderToMake
{
  std::string path;
  std::string named; // "the settings folder 'sd', which the run may make"
};

std::vector<FolderToMake> FoldersToMake(const std::string& settingsFolder)
{
  const auto missing = [](const std::string& path)
  {
    struct stat info
    {
    };
    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
  };
  std::vector<FolderToMake> folders;
  if (settingsFolder.empty())
    return folders;
  const std::string presets = RoomPresetsFolder(settingsFolder);
  if (missing(presets))
    folders.push_back({presets, Quoted(presets) + ", a folder the run may make in the settings folder " +
                                    Quoted(settingsFolder)});
  if (!missing(settingsFolder))
    return folders;
  folders.push_back(
      {settingsFolder, "the settings folder " + Quoted(settingsFolder) + ", which the run may make"});
  // Its missing parents, as EnsureUserFolder makes them.
  for (size_t slash = settingsFolder.rfind('/'); slash != std::string::npos && slash > 0;)
  {
    const std::string above = settingsFolder.substr(0, slash);
    if (!missing(above))
      break;
    folders.push_back({above, Quoted(above) + ", a folder the run may make for the settings folder " +
                                  Quoted(settingsFolder)});
    slash = above.rfind('/');
  }
  return folders;
}

// A written file that is a folder the run may make, or lies in one: the
// refusal's text, or the empty text.
std::string ClashWithFoldersToMake(const FileRole& write, const std::vector<FolderToMake>& folders)
{
  // The path as given and where its links lead: either is what is written.
  std::vector<std::string> names{write.path};
  const std::string target = WrittenPath(write.path);
  if (target != write.path)
    names.push_back(target);
  for (const FolderToMake& folder : folders)
  {
    for (const std::string& path : names)
    {
      if (path.empty())
        continue;
      if (SamePath(path, folder.path))
        return write.what + " would take the place of " + folder.named;
      const fs::path resolved = ResolvedPath(path);
      for (fs::path above = resolved.parent_path(); !above.empty() && above != resolved.root_path();
           above = above.parent_path())
        if (SamePath(above.string(), folder.path))
          return write.what + " would be inside " + folder.named + ": " + Quoted(write.path);
    }
  }
  return std::string();
}

// "is a symbolic link to 'x', which is not there" for a link that leads
// nowhere; empty for anything else.
std::string DanglingLink(const std::string& path)
{
  struct stat info
  {
  };
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || stat(path.c_str(), &info) == 0)
    return std::string();
  if (errno == ELOOP)
    return "is a loop of symbolic links";
  std::error_code ec;
  return "is a symbolic link to " + Quoted(fs::read_symlink(path, ec).string()) + ", which is not there";
}

// A folder the saves make files in, as the renderer's user meets it.
struct SaveFolder
{
  bool exists = false;
  bool newFiles = false;   // a save can make a new file in it
  bool anothers = false;   // it belongs to another user
  bool appendOnly = false; // it takes new files, but none of its files can be renamed or removed
  std::string why;         // no new file: "it is read-only", "it belongs to another user"
  std::string nothing;     // why nothing can be saved in it ("it is not a folder"), or empty
};

// What else holds for the files already in an append-only folder: a room
// preset's delete fails there, and so does the removal of a file of a
// name's earlier form after its save.
const std::string kNoneRemoved = ", and none of them can be removed";

// Why the saves make no new file in an append-only folder (UserFileIO.h).
const std::string kAppendOnlyWhy = "it is append-only: a file made there could be neither put in place nor "
                                   "removed";

// "no new <what> can be made in <where> (it is read-only)" for a folder
// that takes no new file of the saves; an append-only one takes new files,
// so there it says what the saves do.
std::string NoNewFile(const std::string& what, const std::string& where, const SaveFolder& folder)
{
  return folder.appendOnly ? "no new " + what + " is saved in " + where + " (" + kAppendOnlyWhy + ")"
                           : "no new " + what + " can be made in " + where + " (" + folder.why + ")";
}

SaveFolder SaveFolderOf(const std::string& path)
{
  SaveFolder folder;
  const std::string link = DanglingLink(path);
  if (!link.empty())
  {
    folder.exists = true;
    folder.nothing = "it " + link;
    return folder;
  }
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    return folder;
  folder.exists = true;
  if (!S_ISDIR(info.st_mode))
    folder.nothing = "it is not a folder";
  else if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0)
    folder.nothing = "its files cannot be reached";
  else if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
  {
    // A file made in an append-only folder could not be renamed into
    // place, so the saves make none there (UserFileIO.h).
    folder.appendOnly = IsAppendOnlyFolder(path);
    folder.newFiles = !folder.appendOnly;
    if (folder.appendOnly)
      folder.why = "it is append-only";
  }
  else if (errno == EROFS)
    folder.nothing = "it is on a read-only file system";
  else
  {
    // A folder the user may not change still lets the files in it be
    // written: the plug-in rewrites those in place (UserFileIO.h).
    folder.anothers = info.st_uid != geteuid();
    folder.why = folder.anothers ? "it belongs to another user" : "it is read-only";
  }
  return folder;
}

// The settings files in a folder, and which of them their user may write.
struct FilesThere
{
  int count = 0;
  int writable = 0;
  bool anothers = false; // one that may not be written belongs to another user
  bool readOnly = false; // one that may not be written is the user's own

  void Note(const std::string& file)
  {
    struct stat info
    {
    };
    if (stat(file.c_str(), &info) != 0)
      return; // a link to nowhere: no file there to rewrite
    ++count;
    if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
      ++writable;
    else if (info.st_uid != geteuid())
      anothers = true;
    else
      readOnly = true;
  }
  void Add(const FilesThere& other)
  {
    count += other.count;
    writable += other.writable;
    anothers = anothers || other.anothers;
    readOnly = readOnly || other.readOnly;
  }
  // Why those that may not be written may not, as "they ...".
  std::string Why() const
  {
    return anothers && readOnly ? "they are read-only or another user's"
           : anothers           ? "they belong to another user"
                                : "they are read-only";
  }
  // What a save does to the files already there.
  std::string Clause() const
  {
    if (writable == count)
      return "files already there are rewritten in place";
    if (writable == 0)
      return "the files already there cannot be changed either (" + Why() + ")";
    return "files already there are rewritten in place, but for those the user may not write";
  }
  // The files of a folder whose own reason was given, none of them writable.
  std::string InFolder(bool folderAnothers) const
  {
    if (folderAnothers && anothers && !readOnly)
      return "so do the files in it";
    if (!folderAnothers && readOnly && !anothers)
      return "so are the files in it";
    return anothers && readOnly ? "the files in it are read-only or another user's"
           : anothers           ? "the files in it belong to another user"
                                : "the files in it are read-only";
  }
};

// The settings files there are now: those of the settings folder itself
// (preferences.json also when the folder cannot be listed) and those of its
// RoomPresets folder.
void CountFilesThere(const std::string& settingsFolder, FilesThere& inFolder, FilesThere& inPresets)
{
  const std::string presets = RoomPresetsFolder(settingsFolder) + "/";
  std::vector<std::string> files = SettingsFiles(settingsFolder);
  const std::string preferences = PreferencesPath(settingsFolder);
  if (std::find(files.begin(), files.end(), preferences) == files.end())
    files.push_back(preferences);
  for (const std::string& file : files)
    (file.rfind(presets, 0) == 0 ? inPresets : inFolder).Note(file);
}

} // namespace

std::string WrittenPath(const std::string& path)
{
  return path.empty() ? path : EndOfLinks(path);
}

bool SamePath(const std::string& givenA, const std::string& givenB)
{
  // Each name as a write takes it: where its links lead.
  const std::string a = WrittenPath(givenA);
  const std::string b = WrittenPath(givenB);
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec))
    return true;
  const fs::path ra = ResolvedPath(a);
  const fs::path rb = ResolvedPath(b);
  if (ra.empty() || rb.empty())
    return false;
  if (ra == rb)
    return true;
  // A file not there yet: the same name in the same folder.
  if (ra.filename().empty() || ra.filename() != rb.filename())
    return false;
  ec.clear();
  const fs::path pa = ra.parent_path(), pb = rb.parent_path();
  return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec) && !ec;
}

std::vector<std::string> SettingsFiles(const std::string& settingsFolder)
{
  std::vector<std::string> files;
  std::vector<std::string> names;
  if (ListFolderEntries(settingsFolder, names))
    for (const std::string& name : names)
      if (IsKeptBesidePreferences(name, settingsFolder))
        files.push_back(settingsFolder + "/" + name);
  const std::string presets = RoomPresetsFolder(settingsFolder);
  std::string preset;
  if (ListFolderEntries(presets, names))
    for (const std::string& name : names)
      if (RoomPresetNameFromEntry(name, preset))
        files.push_back(presets + "/" + name);
  return files;
}

ReachedSettingsFile SettingsFileReached(const std::string& path, const std::string& settingsFolder)
{
  using Way = ReachedSettingsFile::Way;
  if (NamesSettingsFile(path, settingsFolder))
    return {path, Way::kByName};
  // The file the write goes to: where a chain of links ends, as the write
  // follows it.
  const std::string target = WrittenPath(path);
  if (target != path && NamesSettingsFile(target, settingsFolder))
    return {fs::path(target).lexically_normal().string(), Way::kLink};
  struct stat written
  {
  };
  // Any other name of an existing file: a hard link of a settings file, or
  // a settings file that is a link to it.
  if (stat(path.c_str(), &written) != 0)
    return {};
  for (const std::string& file : SettingsFiles(settingsFolder))
  {
    struct stat kept
    {
    };
    if (stat(file.c_str(), &kept) == 0 && kept.st_dev == written.st_dev && kept.st_ino == written.st_ino)
      return {file, Way::kHardLink};
  }
  return {};
}

SettingsFolderState::SettingsFolderState(const std::string& settingsFolder)
{
  for (const std::string& file : SettingsFiles(settingsFolder))
  {
    struct stat info
    {
    };
    if (stat(file.c_str(), &info) == 0)
      mFiles[file] = Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  }
}

std::vector<std::pair<std::string, std::string>>
SettingsFolderState::ChangesSince(const SettingsFolderState& earlier) const
{
  std::vector<std::pair<std::string, std::string>> changes;
  auto now = mFiles.begin();
  auto then = earlier.mFiles.begin();
  while (now != mFiles.end() || then != earlier.mFiles.end())
  {
    if (then == earlier.mFiles.end() || (now != mFiles.end() && now->first < then->first))
    {
      changes.emplace_back(now->first, " was saved by a page message");
      ++now;
    }
    else if (now == mFiles.end() || then->first < now->first)
    {
      changes.emplace_back(then->first, " was removed by a page message");
      ++then;
    }
    else
    {
      // Saved aside and renamed, a file is a new one; written in place
      // (a file with other names), it has a new size or time.
      const Stamp& a = now->second;
      const Stamp& b = then->second;
      if (a.device != b.device || a.inode != b.inode || a.size != b.size ||
          a.modifiedSeconds != b.modifiedSeconds || a.modifiedNanoseconds != b.modifiedNanoseconds)
        changes.emplace_back(now->first, " was saved by a page message");
      ++now;
      ++then;
    }
  }
  return changes;
}

std::string SettingsFolderProblem(const std::string& folder)
{
  const std::string nothing = "nothing can be saved in the settings folder " + Quoted(folder) + " (";
  std::error_code ec;
  const fs::path path = fs::absolute(folder, ec);
  if (ec)
    return nothing + "it cannot be found)";
  const SaveFolder settings = SaveFolderOf(path.string());
  if (!settings.nothing.empty())
    return nothing + settings.nothing + ")";
  if (!settings.exists)
  {
    // Created on first use with its missing parents, so the nearest folder
    // above it that is there decides; it holds no file to rewrite yet.
    for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path())
    {
      const std::string cannot = nothing + "it cannot be created: '" + PrintableName(above.string()) + "' ";
      const std::string link = DanglingLink(above.string());
      if (!link.empty())
        return cannot + link + ")";
      const fs::file_status s = fs::status(above, ec);
      if (fs::exists(s))
      {
        if (!fs::is_directory(s))
          return cannot + "is not a folder)";
        if (faccessat(AT_FDCWD, above.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        {
          // Said as it is: a read-only file system, or a folder of another
          // user's (root's, above a home folder that is not there).
          const int why = errno;
          struct stat info
          {
          };
          return cannot + (why == EROFS ? "is on a read-only file system)"
                           : stat(above.c_str(), &info) == 0 && info.st_uid != geteuid()
                               ? "belongs to another user)"
                               : "is read-only)");
        }
        return std::string();
      }
      if (above == above.root_path())
        break;
    }
    return std::string();
  }
  // Every save takes the folder's lock first (SettingsFolderLock.h).
  if (!CanLockSettingsFolder(path.string()))
    return nothing + "it may be neither read nor given a lock file, so no save can lock it against other "
                     "saves at the same moment)";

  // The room presets have a folder of their own; one not there yet is made
  // with the first preset, where the settings folder takes a new file or
  // folder (an append-only one takes it too, and it is not append-only).
  const std::string presetsFolder = RoomPresetsFolder(folder);
  SaveFolder presets = SaveFolderOf(RoomPresetsFolder(path.string()));
  const bool presetsThere = presets.exists && presets.nothing.empty();
  if (!presets.exists)
    presets.newFiles = settings.newFiles || settings.appendOnly;
  FilesThere inFolder, inPresets;
  CountFilesThere(path.string(), inFolder, inPresets);
  const std::string presetsNothing =
      presets.nothing.empty()
          ? std::string()
          : "no room preset can be saved in " + Quoted(presetsFolder) + " (" + presets.nothing + ")";
  if (settings.newFiles)
  {
    if (!presetsNothing.empty())
      return presetsNothing;
    if (!presets.newFiles)
      return NoNewFile("room preset", Quoted(presetsFolder), presets) + "; " + inPresets.Clause() +
             (presets.appendOnly ? kNoneRemoved : "");
    return std::string();
  }
  // The settings folder takes no new file. The files there, and those of a
  // RoomPresets folder that takes no new file either, are all a save can
  // still change: in place, when their user may write them.
  FilesThere rewritten = inFolder;
  if (presetsThere && !presets.newFiles)
    rewritten.Add(inPresets);
  if (!presets.newFiles && rewritten.count > 0 && rewritten.writable == 0)
    return nothing + settings.why + ", and " + rewritten.InFolder(settings.anothers) + ")";
  std::string text = NoNewFile("file", "the settings folder " + Quoted(folder), settings);
  if (presets.newFiles)
    text += std::string(", only room presets in its RoomPresets folder") +
            (presetsThere ? "" : ", which the first of them makes there");
  else if (presetsThere && presets.appendOnly == settings.appendOnly)
    text += " or in its RoomPresets folder (" + presets.why + ")";
  else if (presetsThere)
    text += presets.appendOnly ? ", nor is one saved in its RoomPresets folder (" + kAppendOnlyWhy + ")"
                               : ", nor can one be made in its RoomPresets folder (" + presets.why + ")";
  text += "; " + rewritten.Clause();
  if (settings.appendOnly || (presetsThere && presets.appendOnly && !presets.newFiles))
    text += kNoneRemoved;
  if (!presetsNothing.empty())
    text += "; " + presetsNothing;
  return text;
}

void CheckWrittenFiles(const std::vector<FileRole>& reads, const std::vector<FileRole>& writes,
                       const std::string& settingsFolder)
{
  const std::vector<FolderToMake> foldersToMake = FoldersToMake(settingsFolder);
  for (size_t w = 0; w < writes.size(); ++w)
  {
    const FileRole& write = writes[w];
    for (const FileRole& read : reads)
    {
      if (read.standardInput)
      {
        // Known by what it is: "-" is no name to compare.
        struct stat in
        {
        }, out{};
        if (fstat(STDIN_FILENO, &in) == 0 && stat(write.path.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
          throw UsageError{write.what + " would overwrite " + read.what + ": standard input is " +
                           Quoted(write.path)};
      }
      else if (SamePath(read.path, write.path))
        throw UsageError{write.what + " would overwrite " + read.what + " " + Quoted(read.path)};
    }
    for (size_t other = 0; other < w; ++other)
      if (SamePath(writes[other].path, write.path))
      {
        // Where a symbolic link among them leads, also to a file not there
        // yet.
        std::string links;
        for (const FileRole* role : {&writes[other], &write})
        {
          const std::string end = WrittenPath(role->path);
          if (end != role->path)
            links += (links.empty() ? " (" : "; ") + Quoted(role->path) + " is a symbolic link to " +
                     Quoted(fs::path(end).lexically_normal().string());
        }
        throw UsageError{writes[other].what + " and " + write.what + " name the same file " +
                         Quoted(write.path) + (links.empty() ? std::string() : links + ")")};
      }
    const ReachedSettingsFile reached = SettingsFileReached(write.path, settingsFolder);
    if (!reached.file.empty())
    {
      const std::string how = reached.way == ReachedSettingsFile::Way::kLink       ? " is a link to "
                              : reached.way == ReachedSettingsFile::Way::kHardLink ? " is another name of "
                                                                                   : "";
      throw UsageError{write.what + " would overwrite a file of the settings folder: " + Quoted(write.path) +
                       (how.empty() ? std::string() : how + Quoted(reached.file))};
    }
    const std::string clash = ClashWithFoldersToMake(write, foldersToMake);
    if (!clash.empty())
      throw UsageError{clash};
  }
}

namespace
{

// A state file's longest length: a state of 16 MiB with room to spare.
constexpr int64_t kMaxStateFileBytes = int64_t(64) << 20;

// Reads from `fd` until `bytes` holds `size` bytes or the file ends; false
// with errno when a read fails.
bool ReadUpTo(int fd, std::string& bytes, size_t size)
{
  char buffer[65536];
  while (bytes.size() < size)
  {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - bytes.size()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// StateFileProblem for the state file open at `fd`, named `file` in its
// lines.
std::string ReadStateBytes(int fd, const std::string& file, std::string& bytes)
{
  const std::string cannotRead = "cannot read " + file + ": ";
  struct stat info
  {
  };
  if (fstat(fd, &info) != 0)
    return cannotRead + std::strerror(errno);
  if (S_ISBLK(info.st_mode))
  {
    // A block device's length is where its end lies (its st_size is 0).
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0)
      return cannotRead + std::strerror(errno);
    if (end > kMaxStateFileBytes)
      return file + " is larger than 64 MB";
  }
  if (!ReadUpTo(fd, bytes, 4))
    return cannotRead + std::strerror(errno);
  if (bytes.empty())
    return file + " is empty";
  if (bytes.size() < 4)
    return file + " is cut short: it holds " + std::to_string(bytes.size()) +
           (bytes.size() == 1 ? " byte" : " bytes") + ", and a state starts with a 4-byte count";
  // The count at the chunk's start: a state longer than any a host hands
  // over is refused before its text is read, as the plug-in refuses it.
  const uint32_t count = LittleEndian32(reinterpret_cast<const unsigned char*>(bytes.data()));
  if (count > static_cast<uint32_t>(iplug::IPluginBase::kMaxStateChunkBytes))
    return file + " gives its state as " + std::to_string(count) +
           " bytes long; a state of more than 16 MiB (" +
           std::to_string(iplug::IPluginBase::kMaxStateChunkBytes) + " bytes) is not read";
  if (S_ISREG(info.st_mode))
    bytes.reserve(static_cast<size_t>(std::min<int64_t>(info.st_size, kMaxStateFileBytes)));
  if (!ReadUpTo(fd, bytes, static_cast<size_t>(kMaxStateFileBytes) + 1))
    return cannotRead + std::strerror(errno);
  if (static_cast<int64_t>(bytes.size()) > kMaxStateFileBytes)
    return file + " is larger than 64 MB";
  // A copy that stopped part-way holds less than its count gives.
  if (count > bytes.size() - 4)
    return file + " is cut short: it gives its state as " + std::to_string(count) +
           " bytes long, and holds " + std::to_string(bytes.size() - 4) + " of them";
  return std::string();
}

} // namespace

std::string StateFileProblem(const std::string& path, std::string& bytes)
{
  bytes.clear();
  const std::string file = "the state file " + Quoted(path);
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    return "cannot read " + file + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode))
    return file + " is a folder";
  if (S_ISREG(info.st_mode) && info.st_size > kMaxStateFileBytes)
    return file + " is larger than 64 MB";
  // Any other file is read as INPUT is: a block device as a file of its
  // length; a FIFO (which opens once its writer comes), a pipe (`<(...)`),
  // a socket or a terminal to its end.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "cannot read " + file + ": " + std::strerror(errno);
  std::string problem = ReadStateBytes(fd, file, bytes);
  close(fd);
  if (!problem.empty())
    bytes.clear();
  return problem;
}

} // namespace vzrender
