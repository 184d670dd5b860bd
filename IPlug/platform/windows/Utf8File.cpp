// Windows: files by UTF-8 path. Opening follows the path rule of the UTF-8
// wrappers (the wide open for a UTF-8 or long path, else the narrow one);
// replacing a file writes a new file beside it and moves it over the old
// one with MoveFileExW, which replaces the target in one step.
#include "Utf8Convert.h"
#include "Utf8File.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" FILE* Utf8FileOpen(const char* path, const char* mode)
{
  if (!path || !mode)
    return nullptr;
  if (!iplug::win::PathWantsWide(path))
    return std::fopen(path, mode);
  iplug::win::WidePath widePath(path);
  wchar_t wideMode[32];
  if (!widePath.Ok() || MultiByteToWideChar(CP_UTF8, 0, mode, -1, wideMode, 32) <= 0)
    return std::fopen(path, mode);
  if (FILE* f = _wfopen(widePath.Get(), wideMode))
    return f;
  // A failed wide open for writing is final: the narrow open would read the
  // UTF-8 bytes in the ANSI code page and make a file of another name.
  if (std::strpbrk(mode, "+aw"))
    return nullptr;
  return std::fopen(path, mode);
}

namespace iplug
{
namespace
{
thread_local int tFailStep = -1;

bool FailHere(Utf8FileStep step)
{
  if (tFailStep != static_cast<int>(step))
    return false;
  tFailStep = -1;
  return true;
}

bool WriteAll(HANDLE file, const void* data, size_t len)
{
  const char* p = static_cast<const char*>(data);
  while (len > 0)
  {
    if (FailHere(Utf8FileStep::kWrite))
      return false;
    const DWORD chunk = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0)
      return false;
    p += written;
    len -= written;
  }
  return true;
}
} // namespace

void Utf8FileFailNextAt(Utf8FileStep step)
{
  tFailStep = static_cast<int>(step);
}

bool Utf8FileWriteReplacing(const char* path, const void* data, size_t len)
{
  if (!path || !*path || (len > 0 && !data))
    return false;
  win::WidePath finalPath(path);
  if (!finalPath.Ok())
    return false;

  // The new file sits beside the final one (same volume, so the move is a
  // rename); CREATE_NEW guarantees it is ours. A final name near the 255
  // characters a name may have leaves no room for the ".<pid>-<n>.tmp"
  // tail (and the file system may not say so in one way): such a file is
  // staged as "vz2-save.<pid>-<n>.tmp" in the same folder instead, so every
  // file whose own name fits is saved.
  static std::atomic<unsigned> sCounter{0};
  const size_t pathLen = std::strlen(path);
  size_t folderLen = pathLen;
  while (folderLen > 0 && path[folderLen - 1] != '\\' && path[folderLen - 1] != '/')
    --folderLen;
  char* tempPath = new (std::nothrow) char[pathLen + 40];
  if (!tempPath)
    return false;
  HANDLE file = INVALID_HANDLE_VALUE;
  win::WidePath* tempWide = nullptr;
  bool shortName = false;
  for (int attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt)
  {
    const unsigned long pid = static_cast<unsigned long>(GetCurrentProcessId());
    const unsigned salt = sCounter.fetch_add(1, std::memory_order_relaxed);
    // Counted in UTF-8 bytes, never fewer than the UTF-16 units of the limit.
    const int written = std::snprintf(tempPath, pathLen + 40, "%s.%lu-%u.tmp", path, pid, salt);
    if (written < 0 || static_cast<size_t>(written) - folderLen > 255)
      shortName = true;
    if (shortName)
      std::snprintf(tempPath, pathLen + 40, "%.*svz2-save.%lu-%u.tmp", static_cast<int>(folderLen), path, pid,
                    salt);
    delete tempWide;
    tempWide = new (std::nothrow) win::WidePath(tempPath);
    if (!tempWide || !tempWide->Ok())
      break;
    file = CreateFileW(tempWide->Get(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
      break;
    const DWORD error = GetLastError();
    if (!shortName && (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME))
      shortName = true;
    else if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      break;
  }
  delete[] tempPath;
  if (file == INVALID_HANDLE_VALUE)
  {
    delete tempWide;
    return false;
  }

  bool ok = WriteAll(file, data, len) && FlushFileBuffers(file);
  const bool closeFailsByTest = FailHere(Utf8FileStep::kClose);
  ok = CloseHandle(file) && !closeFailsByTest && ok;
  ok = ok && !FailHere(Utf8FileStep::kRename) &&
       MoveFileExW(tempWide->Get(), finalPath.Get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok)
    DeleteFileW(tempWide->Get());
  delete tempWide;
  return ok;
}

} // namespace iplug
