/*
 * Encodes bytes to base64 text and decodes it back. Encoding packs each three input bytes into a
 * 24-bit value and emits four 6-bit alphabet indices, padding a short last group with '='.
 * Decoding feeds each character's six bits into an accumulator and emits a byte whenever eight or
 * more bits are pending.
 */
#include "Base64.h"

#include <climits>

namespace iplug
{
namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its index 0..63 in kAlphabet; any other character gives -1, which ends a
// decode.
constexpr int8_t SixBits(unsigned char c)
{
  return (c >= 'A' && c <= 'Z')   ? int8_t(c - 'A')
         : (c >= 'a' && c <= 'z') ? int8_t(c - 'a' + 26)
         : (c >= '0' && c <= '9') ? int8_t(c - '0' + 52)
         : c == '+'               ? int8_t(62)
         : c == '/'               ? int8_t(63)
                                  : int8_t(-1);
}
} // namespace

int Base64EncodedSize(int len)
{
  if (len < 0)
    return 0;
  // Computed in 64 bits so a len near INT_MAX cannot wrap; for example len 4 gives (4 + 2) / 3 * 4
  // + 1 = 9: two groups of four characters plus the NUL.
  const int64_t size = (int64_t(len) + 2) / 3 * 4 + 1;
  return size > INT_MAX ? 0 : static_cast<int>(size);
}

void Base64Encode(const uint8_t* in, char* out, int len)
{
  if (!out)
    return;
  int o = 0;
  int i = 0;
  if (in)
  {
    for (; i + 2 < len; i += 3)
    {
      const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
      out[o++] = kAlphabet[(v >> 18) & 63];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = kAlphabet[(v >> 6) & 63];
      out[o++] = kAlphabet[v & 63];
    }
    // One left-over byte carries 8 bits, enough for two characters, so two '=' follow; two
    // left-over bytes carry 16 bits, giving three characters and one '='.
    const int rest = len - i;
    if (rest == 1)
    {
      const uint32_t v = uint32_t(in[i]) << 16;
      out[o++] = kAlphabet[(v >> 18) & 63];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = '=';
      out[o++] = '=';
    }
    else if (rest == 2)
    {
      const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
      out[o++] = kAlphabet[(v >> 18) & 63];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = kAlphabet[(v >> 6) & 63];
      out[o++] = '=';
    }
  }
  out[o] = '\0';
}

void Base64Decode(const char* text, uint8_t* out, int outLen)
{
  if (!text || !out || outLen <= 0)
    return;
  uint32_t bits = 0;
  int pending = 0;
  int o = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); o < outLen; ++p)
  {
    const int8_t v = SixBits(*p);
    if (v < 0)
      break;
    // Older bits shift out of the top harmlessly because only the byte under the mask is kept; for
    // example "TW" gives 19 and 22, twelve bits, one byte 0x4D, with four bits left pending.
    bits = (bits << 6) | uint32_t(v);
    pending += 6;
    if (pending >= 8)
    {
      pending -= 8;
      out[o++] = static_cast<uint8_t>((bits >> pending) & 0xFF);
    }
  }
}

} // namespace iplug
