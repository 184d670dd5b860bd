#pragma once
// Copies into fixed-size text fields (parameter names, key texts, names of
// the host and the plug-in). Texts longer than the field are cut, never
// overrun, and cut on a UTF-8 character boundary so the field still holds
// valid UTF-8 (a half character would make the JSON writer reject it).
#include <cstddef>

namespace iplug
{

// Copies src (null reads as "") into dst of fieldSize bytes, cut to at most
// fieldSize - 1 bytes on a character boundary, always NUL-terminated.
// Returns the number of bytes copied.
size_t CopyToField(char* dst, size_t fieldSize, const char* src);

// Bytes of the longest prefix of src (len bytes) that ends on a UTF-8
// character boundary and is at most maxBytes long.
size_t Utf8CutLength(const char* src, size_t len, size_t maxBytes);

} // namespace iplug
