#pragma once
// Files by UTF-8 path: the platform layer's open, and a whole-file write
// that never leaves a half-written file under the final name. One
// implementation per platform (platform/linux/Utf8File.cpp here).
#include <cstddef>
#include <cstdio>

// fopen with a UTF-8 path and a C mode text; null when the file cannot be
// opened (or path or mode is null). The caller closes the stream with
// fclose. C linkage, like the platform layer's other UTF-8 wrappers.
// [any thread]
extern "C" FILE* Utf8FileOpen(const char* path, const char* mode);

namespace iplug
{

// Makes the file at path hold exactly len bytes of data. The bytes go to a
// new file in the same folder, which is flushed to the disk and closed, and
// only then renamed over path, so a reader sees either the old file or the
// complete new one. Returns false when any step fails (a null or empty path,
// the folder cannot take a new file, a short write such as a full disk, the
// flush, the close or the rename); the new file is then removed and a file
// that stood at path is left as it was. A file that stood at path keeps its
// permission bits. [any thread]
bool Utf8FileWriteReplacing(const char* path, const void* data, size_t len);

// The steps of Utf8FileWriteReplacing that tests can make fail.
enum class Utf8FileStep
{
  kWrite,
  kClose,
  kRename
};

// Test hook: the next Utf8FileWriteReplacing on the calling thread fails at
// the given step as if the system had refused it (the bytes written up to
// there stay in the new file until it is removed). One-shot.
void Utf8FileFailNextAt(Utf8FileStep step);

} // namespace iplug
