/*
 * Checks and builds the stems of user file names, with whether a text is valid UTF-8 as the fact
 * most of the other functions use. IsValidUtf8 decides whether bytes from 0x80 up count as letters
 * or must be escaped or printed as hex. EncodeFileStem escapes a name byte by byte into a stem,
 * and DecodeFileStem undoes the escapes, then accepts the name only when encoding it again gives
 * back the same stem. MakeSafeFileStem, CutUtf8 and PrintableName are one-way conversions for
 * older stems, for shortening and for printing.
 */
#include "UserFileNames.h"

#include "AsciiCase.h"

#include <cstdint>

bool IsValidUtf8(std::string_view text)
{
  size_t i = 0;
  const size_t n = text.size();
  while (i < n)
  {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80)
    {
      ++i;
      continue;
    }
    // The lead byte fixes the sequence length and gives the first bits of the code point: C2-DF
    // start two bytes, E0-EF three, F0-F4 four.
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
      length = 2;
      codePoint = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
      length = 3;
      codePoint = lead & 0x0Fu;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
      length = 4;
      codePoint = lead & 0x07u;
    }
    else
      return false; // continuation byte, overlong lead C0/C1, or F5 and up
    // A sequence cut off by the end of the text is refused, so text[i + k] below stays in range.
    if (n - i < length)
      return false;
    for (size_t k = 1; k < length; ++k)
    {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0u) != 0x80u)
        return false;
      // Each continuation byte adds six bits. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // E0 80 80 decodes to 0, which is below 0x800 and so has a shorter form. C0 and C1 were
    // already refused as lead bytes, so two-byte forms need no check here.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000))
      return false; // overlong
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
      return false; // UTF-16 surrogate
    // Only F4 can still pass the earlier checks and go too high: F4 90 80 80 decodes to 0x110000.
    if (codePoint > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

namespace
{
// Separators, drive and stream marks, and what Windows refuses in a name.
bool IsReservedChar(char c)
{
  switch (c)
  {
  case '/':
  case '\\':
  case ':':
  case '*':
  case '?':
  case '"':
  case '<':
  case '>':
  case '|':
    return true;
  default:
    return false;
  }
}

// Windows maps these names to devices whatever ending follows them, and
// ignores spaces before the ending ("CON .json").
bool IsWindowsDeviceName(std::string_view stem)
{
  // Only the text before the first dot counts, with trailing spaces removed. For example, "CON
  // .json" gives "CON " and then "CON".
  std::string_view base = stem.substr(0, stem.find('.'));
  while (!base.empty() && base.back() == ' ')
    base.remove_suffix(1);
  static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* name : kFixed)
    if (EqualsIgnoringAsciiCase(base, name))
      return true;
  // COM and LPT with a superscript one, two or three count as well.
  if (base.size() == 5 && base[3] == '\xC2' &&
      (base[4] == '\xB9' || base[4] == '\xB2' || base[4] == '\xB3') &&
      (EqualsIgnoringAsciiCase(base.substr(0, 3), "COM") ||
       EqualsIgnoringAsciiCase(base.substr(0, 3), "LPT")))
    return true;
  // COM1 to COM9 and LPT1 to LPT9 are refused; "COM0" and "COM10" pass.
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
      (EqualsIgnoringAsciiCase(base.substr(0, 3), "COM") ||
       EqualsIgnoringAsciiCase(base.substr(0, 3), "LPT")))
    return true;
  return false;
}
} // namespace

bool IsSafeFileStem(std::string_view stem)
{
  // The length is checked first, so an over-long stem is refused without scanning it.
  if (stem.empty() || stem.size() > kMaxEncodedStemBytes)
    return false;
  if (stem == "." || stem == "..")
    return false;
  for (char c : stem)
  {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Bytes from 0x80 up pass this loop. IsValidUtf8 then checks them as a whole.
    if (byte < 0x20 || byte == 0x7F || IsReservedChar(c))
      return false;
  }
  if (!IsValidUtf8(stem))
    return false;
  // The check runs on the whole stem, so "con.txt" is refused as well as "CON".
  return !IsWindowsDeviceName(stem);
}

namespace
{
// "%" counts as unsafe so that a literal percent sign cannot be read back as the start of an
// escape.
bool IsUnsafeNameByte(uint8_t byte, bool utf8)
{
  if (byte < 0x20 || byte == 0x7F)
    return true;
  // Whether the whole name is valid UTF-8 decides this byte: a single bad sequence makes every
  // byte from 0x80 up in the name escaped.
  if (byte >= 0x80)
    return !utf8;
  const char c = static_cast<char>(byte);
  return c == '%' || IsReservedChar(c);
}

bool IsEdgeByte(char c)
{
  return c == '.' || c == ' ';
}

void AppendEscape(std::string& out, uint8_t byte)
{
  // For example, ':' (0x3A) is written "%3A".
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Only upper-case hex digits count, so the stem "%3a" fails to decode.
int UpperHexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
} // namespace

bool EncodeFileStem(std::string_view name, std::string& stem)
{
  stem.clear();
  if (name.empty())
    return false;
  const bool utf8 = IsValidUtf8(name);
  std::string out;
  out.reserve(name.size() + 8);
  for (size_t i = 0; i < name.size(); ++i)
  {
    const uint8_t byte = static_cast<uint8_t>(name[i]);
    // A dot or space only counts at the first or the last byte. For example, " a." becomes
    // "%20a%2E", and ".." becomes "%2E%2E".
    const bool edge = (i == 0 || i + 1 == name.size()) && IsEdgeByte(name[i]);
    if (edge || IsUnsafeNameByte(byte, utf8))
      AppendEscape(out, byte);
    else
      out += name[i];
    // The length is checked after every byte, so a long name stops as soon as it passes the limit.
    if (out.size() > kMaxEncodedStemBytes)
      return false;
  }
  // A device name keeps its meaning whatever follows: its first letter is
  // escaped, which no device name starts with.
  if (IsWindowsDeviceName(out))
  {
    // The first character becomes three bytes. For example, "CON" becomes "%43ON" and "con.txt"
    // becomes "%63on.txt". The result can then grow past the limit, so the length is checked
    // again.
    std::string escaped;
    AppendEscape(escaped, static_cast<uint8_t>(out[0]));
    out.replace(0, 1, escaped);
    if (out.size() > kMaxEncodedStemBytes)
      return false;
  }
  stem = std::move(out);
  return true;
}

bool DecodeFileStem(std::string_view stem, std::string& name)
{
  name.clear();
  std::string out;
  out.reserve(stem.size());
  for (size_t i = 0; i < stem.size(); ++i)
  {
    if (stem[i] != '%')
    {
      out += stem[i];
      continue;
    }
    // At least "%" and two digits must remain; a stem ending in "%4" is refused.
    if (stem.size() - i < 3)
      return false;
    const int high = UpperHexValue(stem[i + 1]);
    const int low = UpperHexValue(stem[i + 2]);
    if (high < 0 || low < 0)
      return false;
    // For example, "%3A" gives 3 * 16 + 10 = 58, which is ':'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Only the one spelling EncodeFileStem makes counts: "%41" for "A" or an
  // unescaped ":" is some other file.
  std::string again;
  // This also refuses the empty stem, because EncodeFileStem refuses the empty name that it
  // decodes to.
  if (!EncodeFileStem(out, again) || again != stem)
    return false;
  name = std::move(out);
  return true;
}

bool MakeSafeFileStem(std::string_view name, std::string& stem)
{
  std::string candidate(name);
  // Only the separators are replaced. Any other unsafe byte, such as ':' in "a:b", makes the check
  // below fail rather than being changed.
  for (char& c : candidate)
    if (c == '/' || c == '\\')
      c = '_';
  if (!IsSafeFileStem(candidate))
  {
    stem.clear();
    return false;
  }
  stem = std::move(candidate);
  return true;
}

std::string CutUtf8(std::string_view text, size_t maxBytes)
{
  if (text.size() <= maxBytes)
    return std::string(text);
  // The byte at maxBytes exists here, because the text is longer than maxBytes. For example, "aé"
  // (61 C3 A9) cut to 2 bytes finds A9 there and steps back to 1, giving "a".
  size_t cut = maxBytes;
  // Text that is not valid UTF-8 is cut exactly at maxBytes.
  if (IsValidUtf8(text))
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0u) == 0x80u)
      --cut; // text[cut] continues the character that starts before it
  return std::string(text.substr(0, cut));
}

std::string PrintableName(std::string_view text)
{
  const bool utf8 = IsValidUtf8(text);
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](char c)
  {
    static const char kHex[] = "0123456789ABCDEF";
    const uint8_t byte = static_cast<uint8_t>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  };
  for (size_t i = 0; i < text.size(); ++i)
  {
    const uint8_t byte = static_cast<uint8_t>(text[i]);
    // A C1 control is C2 80 to C2 9F (valid UTF-8 always has the second byte).
    const bool c1 = utf8 && byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    // For example, U+009B (C2 9B) prints as "\xC2\x9B". In text that is not valid UTF-8, each byte
    // from 0x80 up is escaped on its own.
    if (c1 || byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80))
    {
      escape(text[i]);
      // Both bytes of a C1 control are escaped, and the index skips the second byte so it is not
      // read again.
      if (c1)
        escape(text[++i]);
    }
    else
      out += text[i];
  }
  return out;
}
