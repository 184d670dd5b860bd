#include "FileRules.h"

#include "CliText.h"
#include "CustomHeadphoneFiles.h"
#include "PreferencesFile.h"
#include "RenderOptions.h"
#include "RoomPresetFiles.h"
#include "UserFileIO.h"
#include "UserFileNames.h"

#include <cerrno>
#include <cstring>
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

} // namespace

bool SamePath(const std::string& a, const std::string& b)
{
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

bool IsSettingsFile(const std::string& path, const std::string& settingsFolder)
{
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty())
    return false;
  const std::string parent = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  if (SamePath(parent, settingsFolder))
  {
    // preferences.json, and the copies of a damaged one the plug-in keeps
    // beside it ("preferences.json.unreadable", ".unreadable.2", ...).
    const std::string preferences = fs::path(PreferencesPath(settingsFolder)).filename().string();
    return name == preferences || name.rfind(preferences + ".unreadable", 0) == 0 ||
           IsCustomHeadphoneFileName(name);
  }
  std::string preset;
  return SamePath(parent, RoomPresetsFolder(settingsFolder)) && RoomPresetNameFromEntry(name, preset);
}

std::string SettingsFolderProblem(const std::string& folder)
{
  const std::string nothing = "nothing can be saved in the settings folder " + Quoted(folder) + " (";
  std::error_code ec;
  const fs::path path = fs::absolute(folder, ec);
  if (ec)
    return nothing + "it cannot be found)";
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status))
  {
    if (!fs::is_directory(status))
      return nothing + "it is not a folder)";
    if (access(path.c_str(), X_OK) != 0)
      return nothing + "its files cannot be reached)";
    if (access(path.c_str(), W_OK) == 0)
      return std::string();
    if (errno == EROFS)
      return nothing + "it is on a read-only file system)";
    // A folder the user may not change still lets the files in it be
    // written: the plug-in rewrites those in place (UserFileIO.h). Only a
    // new file cannot be made.
    return "no new file can be made in the settings folder " + Quoted(folder) +
           " (it is read-only); files already there are rewritten in place";
  }
  for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path())
  {
    const fs::file_status s = fs::status(above, ec);
    if (fs::exists(s))
    {
      // The folder is not there, so it holds no file to rewrite.
      if (!fs::is_directory(s))
        return nothing + "it cannot be created: '" + PrintableName(above.string()) + "' is not a folder)";
      if (access(above.c_str(), W_OK | X_OK) != 0)
        return nothing + "it cannot be created: '" + PrintableName(above.string()) + "' is read-only)";
      return std::string();
    }
    if (above == above.root_path())
      break;
  }
  return std::string();
}

void CheckWrittenFiles(const std::vector<FileRole>& reads, const std::vector<FileRole>& writes,
                       const std::string& settingsFolder)
{
  for (size_t w = 0; w < writes.size(); ++w)
  {
    const FileRole& write = writes[w];
    for (const FileRole& read : reads)
      if (SamePath(read.path, write.path))
        throw UsageError{write.what + " would overwrite " + read.what + " " + Quoted(read.path)};
    for (size_t other = 0; other < w; ++other)
      if (SamePath(writes[other].path, write.path))
        throw UsageError{writes[other].what + " and " + write.what + " name the same file " +
                         Quoted(write.path)};
    if (IsSettingsFile(write.path, settingsFolder))
      throw UsageError{write.what + " would overwrite a file of the settings folder: " + Quoted(write.path)};
  }
}

std::string StateFileProblem(const std::string& path, std::string& bytes)
{
  const std::string file = "the state file " + Quoted(path);
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    return "cannot read " + file + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode))
    return file + " is a folder";
  if (!S_ISREG(info.st_mode))
    return file + " is not a regular file";
  if (info.st_size > (int64_t(64) << 20))
    return file + " is larger than 64 MB";
  if (!ReadWholeFile(path, bytes))
    return "cannot read " + file + ": " + std::strerror(errno);
  if (bytes.empty())
    return file + " is empty";
  return std::string();
}

} // namespace vzrender
