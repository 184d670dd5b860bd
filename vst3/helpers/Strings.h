#pragma once
// Bounded text copies between the plug-in's UTF-8 and the interface's
// UTF-16 buffers (String128 and the factory records). Every copy writes at
// most the destination's capacity, always ends with a NUL, never reads past
// the source limit given, and never cuts a character in half: a character
// that does not fit is left out whole. Invalid UTF-8 or lone surrogates
// become U+FFFD.
#include "../Vst3Types.h"

namespace Steinberg
{
namespace Text
{

// UTF-8 (NUL-terminated, null reads as "") into out[capacityUnits] UTF-16
// units; returns the units written before the NUL. capacityUnits <= 0 writes
// nothing.
int32 Utf8ToUtf16(const char* utf8, char16* out, int32 capacityUnits);

// UTF-16 (at most maxUnits units read, stopping at a NUL; null reads as "")
// into out[capacityBytes] bytes of UTF-8; returns the bytes written before
// the NUL.
int32 Utf16ToUtf8(const char16* utf16, int32 maxUnits, char* out, int32 capacityBytes);

// Length of a UTF-16 text up to its NUL, at most maxUnits.
int32 Length16(const char16* text, int32 maxUnits);

// 8-bit copy of at most capacity - 1 bytes and a NUL (the factory records).
void CopyAscii(char* out, int32 capacity, const char* text);

// Convenience for String128 buffers.
inline int32 ToString128(const char* utf8, char16 (&out)[128])
{
  return Utf8ToUtf16(utf8, out, 128);
}

} // namespace Text
} // namespace Steinberg
