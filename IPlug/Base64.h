#pragma once
// Standard base64 (RFC 4648, alphabet A-Z a-z 0-9 + /, '=' padding), used for
// the data of the page messages.
#include <cstdint>

namespace iplug
{

// Bytes an encode of len bytes needs, NUL included: 4 * ceil(len / 3) + 1.
// 0 for a length whose encoding would not fit a 32-bit int (or len < 0).
int Base64EncodedSize(int len);

// Writes the encoding of len bytes of in to out, followed by a NUL. out must
// hold Base64EncodedSize(len) bytes. len <= 0 writes only the NUL.
void Base64Encode(const uint8_t* in, char* out, int len);

// Decodes text into out, at most outLen bytes. Decoding stops at the first
// character outside the alphabet ('=', NUL, white space, anything else) and
// after outLen bytes; left-over bits are dropped. Reports no count: bytes of
// out not written keep their previous content, so callers pre-fill it.
void Base64Decode(const char* text, uint8_t* out, int outLen);

} // namespace iplug
