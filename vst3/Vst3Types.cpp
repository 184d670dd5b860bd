/*
 * Turns 16 stored identifier bytes back into the four declared words and formats them as hex text,
 * undoing what MakeInterfaceId does for the same order.
 */
#include "Vst3Types.h"

#include <cstdio>

namespace Steinberg
{

void TuidToWords(const char* tuid, uint32 words[4], TuidOrder order)
{
  uint8 b[16];
  // Copying into uint8 keeps bytes at or above 0x80 from sign-extending when char is signed.
  std::memcpy(b, tuid, 16);
  auto be = [&](int i) { return uint32(b[i]) << 24 | uint32(b[i + 1]) << 16 | uint32(b[i + 2]) << 8 | uint32(b[i + 3]); };
  if (order == TuidOrder::kComGuid)
  {
    words[0] = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    // Bytes 4 to 7 of word 0xAABBCCDD are stored as BB AA DD CC, so (BB | AA<<8)<<16 | (DD |
    // CC<<8) rebuilds 0xAABBCCDD.
    words[1] = (uint32(b[4]) | uint32(b[5]) << 8) << 16 | (uint32(b[6]) | uint32(b[7]) << 8);
  }
  else
  {
    words[0] = be(0);
    words[1] = be(4);
  }
  words[2] = be(8);
  words[3] = be(12);
}

void TuidToString(const char* tuid, char out[33], TuidOrder order)
{
  uint32 w[4];
  TuidToWords(tuid, w, order);
  // Each word is printed as 8 digits, giving 32 digits plus the NUL, which fill the 33-byte limit
  // exactly.
  std::snprintf(out, 33, "%08X%08X%08X%08X", static_cast<unsigned>(w[0]), static_cast<unsigned>(w[1]),
                static_cast<unsigned>(w[2]), static_cast<unsigned>(w[3]));
}

} // namespace Steinberg
