/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, writing each into the
 * destination only when its whole encoding fits beside the terminating NUL; Length16 and CopyAscii
 * are bounded helpers for plain length and byte copies.
 */
#include "Strings.h"

namespace Steinberg
{
namespace Text
{
namespace
{
constexpr uint32 kReplacement = 0xFFFD;

// Decodes one UTF-8 character at s; advances s. Malformed input gives
// U+FFFD and consumes one byte.
uint32 NextCodePoint(const unsigned char*& s)
{
  const unsigned char c = *s;
  int extra = 0;
  uint32 cp = 0;
  uint32 min = 0;
  if (c < 0x80)
  {
    ++s;
    return c;
  }
  // The lead byte fixes the number of continuation bytes and the smallest code point that length
  // may encode, so an overlong form such as C0 80 for zero decodes below min and becomes U+FFFD.
  if ((c & 0xE0) == 0xC0)
  {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  }
  else if ((c & 0xF0) == 0xE0)
  {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  }
  else if ((c & 0xF8) == 0xF0)
  {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  }
  else
  {
    ++s;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i)
  {
    // A NUL terminator fails this test too, so a sequence cut short by the end of the text never
    // reads past the NUL.
    if ((s[i] & 0xC0) != 0x80)
    {
      ++s;
      return kReplacement;
    }
    cp = cp << 6 | (s[i] & 0x3F);
  }
  // A well-formed sequence is consumed whole even if the range test below rejects it, whereas a
  // broken one consumes only its lead byte.
  s += extra + 1;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  return cp;
}
} // namespace

int32 Utf8ToUtf16(const char* utf8, char16* out, int32 capacityUnits)
{
  if (!out || capacityUnits <= 0)
    return 0;
  int32 n = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s)
  {
    const uint32 cp = NextCodePoint(s);
    const int32 need = cp >= 0x10000 ? 2 : 1;
    // One unit stays reserved for the NUL: with capacity 128 at most 127 units are written, and a
    // pair that would need indices 126 and 127 stops the copy.
    if (n + need > capacityUnits - 1)
      break;
    if (need == 2)
    {
      // U+1F600 gives v = 0xF600, then the units 0xD83D and 0xDE00.
      const uint32 v = cp - 0x10000;
      out[n++] = static_cast<char16>(0xD800 + (v >> 10));
      out[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
    }
    else
      out[n++] = static_cast<char16>(cp);
  }
  out[n] = 0;
  return n;
}

int32 Utf16ToUtf8(const char16* utf16, int32 maxUnits, char* out, int32 capacityBytes)
{
  if (!out || capacityBytes <= 0)
    return 0;
  int32 n = 0;
  if (utf16)
  {
    for (int32 i = 0; i < maxUnits && utf16[i]; ++i)
    {
      uint32 cp = utf16[i];
      // A high surrogate joins its low partner only when that partner lies within maxUnits; an
      // unpaired surrogate of either kind becomes U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxUnits && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
      {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      }
      else if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = kReplacement;
      char buf[4];
      int32 len = 0;
      if (cp < 0x80)
        buf[len++] = static_cast<char>(cp);
      else if (cp < 0x800)
      {
        buf[len++] = static_cast<char>(0xC0 | cp >> 6);
        buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      else if (cp < 0x10000)
      {
        buf[len++] = static_cast<char>(0xE0 | cp >> 12);
        buf[len++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      else
      {
        buf[len++] = static_cast<char>(0xF0 | cp >> 18);
        buf[len++] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        buf[len++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      // A character that does not fit ends the copy, so no shorter character after it is written
      // past the gap.
      if (n + len > capacityBytes - 1)
        break;
      std::memcpy(out + n, buf, static_cast<size_t>(len));
      n += len;
    }
  }
  out[n] = '\0';
  return n;
}

int32 Length16(const char16* text, int32 maxUnits)
{
  int32 n = 0;
  if (text)
    while (n < maxUnits && text[n])
      ++n;
  return n;
}

void CopyAscii(char* out, int32 capacity, const char* text)
{
  if (!out || capacity <= 0)
    return;
  int32 n = 0;
  if (text)
    while (n < capacity - 1 && text[n])
    {
      out[n] = text[n];
      ++n;
    }
  out[n] = '\0';
}

} // namespace Text
} // namespace Steinberg
