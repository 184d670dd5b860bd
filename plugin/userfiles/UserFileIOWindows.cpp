// The user-file I/O on Win32, with UTF-8 paths converted to UTF-16 (the
// settings folder usually holds the user's name, often not plain ASCII).
// Paths may use "/" or "\" between their parts; long paths get the "\\?\"
// form (IPlug/platform/windows/Utf8Convert.h).
#if defined(_WIN32)
#include "UserFileIO.h"

#include "IPlug/platform/windows/Utf8Convert.h"
#include "Utf8File.h"

#include <cerrno>
#include <windows.h>

namespace
{
bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
}

bool IsFolder(const std::string& path)
{
  iplug::win::WidePath wide(path.c_str());
  if (!wide.Ok())
    return false;
  const DWORD attributes = GetFileAttributesW(wide.Get());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

size_t LastSeparator(const std::string& path)
{
  const size_t slash = path.find_last_of("/\\");
  return slash;
}
} // namespace

bool EnsureUserFolder(const std::string& folder, std::vector<MadeFolder>* made)
{
  if (folder.empty())
  {
    errno = ENOENT;
    return false;
  }
  if (IsFolder(folder))
    return true;
  // Create the missing parents first, outermost first ("C:" and the share
  // of a network path are never created, only found).
  const size_t slash = LastSeparator(folder);
  if (slash != std::string::npos && slash > 0 && !IsSeparator(folder[slash - 1]) && folder[slash - 1] != ':')
    EnsureUserFolder(folder.substr(0, slash), made);
  iplug::win::WidePath wide(folder.c_str());
  if (wide.Ok() && CreateDirectoryW(wide.Get(), nullptr))
  {
    if (made)
      made->push_back(MadeFolder{folder});
    return true;
  }
  const DWORD error = wide.Ok() ? GetLastError() : ERROR_INVALID_NAME;
  if (IsFolder(folder)) // another process may have made it meanwhile
    return true;
  // The cause as the C library names it, for the messages that say why.
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? ENOTDIR
          : error == ERROR_ACCESS_DENIED                              ? EACCES
          : error == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                      : EIO;
  return false;
}

void RemoveMadeFolders(const std::vector<MadeFolder>& made)
{
  const int error = errno; // the failed save's cause stays the caller's
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
  {
    iplug::win::WidePath wide(folder->path.c_str());
    if (wide.Ok())
      RemoveDirectoryW(wide.Get()); // refused for a folder that is not empty
  }
  errno = error;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
  if (path.empty() || IsSeparator(path.back()))
    return false;
  return iplug::Utf8FileWriteReplacing(path.c_str(), bytes.data(), bytes.size());
}

// A file written aside and renamed over another keeps nothing of it here:
// it has what its folder gives a new file, as the file it replaces had
// unless it was given more by hand. So the file of a current name in place
// of an earlier version's, and a copy, are saved as any file is, and the
// caller removes the earlier file.
bool WriteFileTakingPlaceOf(const std::string& path, const std::string&, std::string_view bytes)
{
  return WriteFileAtomically(path, bytes);
}

bool WriteCopyOfFile(const std::string& path, const std::string&, std::string_view bytes)
{
  return WriteFileAtomically(path, bytes);
}

// A Windows folder holds no FIFO or device node a save could meet (device
// names never reach a path, see UserFileNames.h), and no program here keeps
// files off limits: a save refuses nothing of its own.
bool MaySaveTo(const std::string&)
{
  ForgetSaveRefusal();
  return true;
}

bool MayRemoveUserFile(const std::string&)
{
  return true;
}

namespace
{
// Reads the whole disk file at `path` into `out`, up to `limit` bytes: a
// longer one, by its size or as it is read, is EFBIG, its length in `size`.
bool ReadFileUpTo(const std::string& path, std::string& out, uint64_t limit, uint64_t* size)
{
  out.clear();
  iplug::win::WidePath wide(path.c_str());
  if (!wide.Ok())
  {
    errno = ENOENT;
    return false;
  }
  // A folder cannot be opened this way (that needs backup semantics), and a
  // device or pipe is refused by its type.
  HANDLE file = CreateFileW(wide.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
  {
    // The cause as the C library names it, as the POSIX reader leaves it.
    const DWORD error = GetLastError();
    errno = IsFolder(path)                                                     ? EISDIR
            : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND   ? ENOENT
            : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
                                                                               : EIO;
    return false;
  }
  bool ok = GetFileType(file) == FILE_TYPE_DISK;
  int error = ok ? 0 : ENODEV;
  LARGE_INTEGER length{};
  if (ok && GetFileSizeEx(file, &length) && static_cast<uint64_t>(length.QuadPart) > limit)
  {
    ok = false;
    error = EFBIG;
    if (size)
      *size = static_cast<uint64_t>(length.QuadPart);
  }
  char buffer[16384];
  while (ok)
  {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr))
    {
      ok = false;
      error = EIO;
      break;
    }
    if (n == 0)
      break;
    if (n > limit - out.size())
    {
      // Grown past the limit since its size was taken.
      ok = false;
      error = EFBIG;
      if (size)
        *size = GetFileSizeEx(file, &length) ? static_cast<uint64_t>(length.QuadPart) : out.size() + n;
      break;
    }
    out.append(buffer, n);
  }
  CloseHandle(file);
  if (!ok)
  {
    out.clear();
    errno = error;
  }
  return ok;
}
} // namespace

bool ReadWholeFile(const std::string& path, std::string& out)
{
  return ReadFileUpTo(path, out, UINT64_MAX, nullptr);
}

bool ReadSettingsFile(const std::string& path, std::string& out, uint64_t* size)
{
  return ReadFileUpTo(path, out, kMaxSettingsFileBytes, size);
}

bool RemoveUserFile(const std::string& path)
{
  iplug::win::WidePath wide(path.c_str());
  if (wide.Ok() && DeleteFileW(wide.Get()))
    return true;
  // The cause as the C library names it, as the POSIX call leaves it.
  const DWORD error = wide.Ok() ? GetLastError() : ERROR_INVALID_NAME;
  errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
          : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                         : EIO;
  return false;
}

bool IsEntryOfItsFolder(const std::string& path)
{
  // Looked up without a wildcard, the entry found comes with the name it is
  // listed by (the stored case, the long name for an 8.3 one).
  iplug::win::WidePath wide(path.c_str());
  WIN32_FIND_DATAW entry;
  HANDLE find = wide.Ok()
                    ? FindFirstFileExW(wide.Get(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0)
                    : INVALID_HANDLE_VALUE;
  if (find == INVALID_HANDLE_VALUE)
  {
    const DWORD error = wide.Ok() ? GetLastError() : ERROR_INVALID_NAME;
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                           : EIO;
    return false;
  }
  FindClose(find);
  char name[MAX_PATH * 4];
  const size_t slash = LastSeparator(path);
  const std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (iplug::win::WideToUtf8(entry.cFileName, name, sizeof name) && last == name)
    return true;
  errno = ENOENT;
  return false;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i)
  {
    iplug::win::WidePath wide(paths[i]->c_str());
    if (!wide.Ok())
      return false;
    // No access asked for: the file's identity only, also of a file opened
    // by others; a folder needs the backup flag.
    const HANDLE file = CreateFileW(wide.Get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return false;
    const BOOL known = GetFileInformationByHandle(file, &info[i]);
    CloseHandle(file);
    if (!known)
      return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool ListFolderEntries(const std::string& folder, std::vector<std::string>& names,
                       const std::atomic<bool>* stop)
{
  names.clear();
  if (folder.empty())
    return false;
  const std::string pattern = folder + (IsSeparator(folder.back()) ? "*" : "\\*");
  iplug::win::WidePath wide(pattern.c_str());
  if (!wide.Ok())
    return false;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW(wide.Get(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(folder); // an empty folder
  char name[MAX_PATH * 4];
  do
  {
    if (stop && stop->load(std::memory_order_acquire))
      break;
    if (!iplug::win::WideToUtf8(entry.cFileName, name, sizeof name))
      continue;
    const std::string_view view(name);
    if (view == "." || view == "..")
      continue;
    names.emplace_back(view);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return true;
}
#endif // _WIN32
