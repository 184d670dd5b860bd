/*
 * Reads and writes unsigned integers at raw byte pointers in a fixed byte order, whatever the
 * host's own; `p` must hold as many bytes as the width.
 */
#pragma once
// The byte orders of the containers' size fields: little-endian in RIFF and
// RF64 (WAV), big-endian in IFF (AIFF).
#include <cstdint>

namespace vzrender
{

inline uint16_t LittleEndian16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t LittleEndian32(const unsigned char* p)
{
  // Each byte is widened to uint32_t before its shift, as a byte of 0x80 or more shifted 24 as an
  // int would overflow.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LittleEndian64(const unsigned char* p)
{
  return uint64_t(LittleEndian32(p)) | uint64_t(LittleEndian32(p + 4)) << 32;
}
inline uint16_t BigEndian16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[1] | p[0] << 8);
}
inline uint32_t BigEndian32(const unsigned char* p)
{
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
inline void PutLittleEndian32(unsigned char* p, uint32_t v)
{
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutLittleEndian64(unsigned char* p, uint64_t v)
{
  PutLittleEndian32(p, static_cast<uint32_t>(v));
  PutLittleEndian32(p + 4, static_cast<uint32_t>(v >> 32));
}

} // namespace vzrender
