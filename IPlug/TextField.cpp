#include "TextField.h"

#include <cstring>

namespace iplug
{

size_t Utf8CutLength(const char* src, size_t len, size_t maxBytes)
{
  if (len <= maxBytes)
    return len;
  size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the
  // character that straddles the cut; that character is left out whole.
  while (cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

size_t CopyToField(char* dst, size_t fieldSize, const char* src)
{
  if (!dst || fieldSize == 0)
    return 0;
  if (!src)
    src = "";
  const size_t len = strnlen(src, fieldSize);
  const size_t n = Utf8CutLength(src, len, fieldSize - 1);
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return n;
}

} // namespace iplug
