#pragma once
// The byte layout of program (FXP) and bank (FXB) files and of the preset
// bank chunk, with the byte-order helpers their readers and writers share
// (the state's parameter block uses the little-endian double ones too).
//
// Program and bank files: every header field is a 32-bit big-endian
// integer, four-character codes are stored as their characters in order,
// parameter values are 32-bit big-endian floats holding normalized values.
//
//   program, 56-byte header      bank, 156-byte header
//    0 "CcnK"                     0 "CcnK"
//    4 byte size                  4 byte size
//    8 "FxCk" | "FPCh"            8 "FxBk" | "FBCh"
//   12 format version 1          12 format version 2
//   16 plug-in id                16 plug-in id
//   20 version (decimal)         20 version (decimal)
//   24 parameter count           24 program count
//   28 name, 28 bytes            28 current program
//                                32 reserved, 124 zero bytes
//
// Then the parameter forms hold one float per parameter (a bank: one whole
// parameter-form program per slot); the chunk forms hold the chunk length
// and the chunk, which starts with the framework header "tffp" and the
// version 0x00010000 (both 32-bit little-endian). The byte size is the whole
// file's length in the chunk forms, 0 in the parameter forms.
//
// Preset bank chunk: for each slot, the name length (int32 little-endian),
// the name's bytes, a flag byte (0 empty, 1 initialised) and, after a 1,
// the slot's state.
#include <cstdint>
#include <cstring>

namespace iplug
{
namespace presetfile
{

constexpr int kProgramHeaderBytes = 56;
constexpr int kBankHeaderBytes = 156;
constexpr int kProgramNameOffset = 28;
constexpr int kProgramNameBytes = 28;
constexpr int kBankReservedBytes = 124;
constexpr int kChunkLengthBytes = 4;
constexpr int kFrameworkHeaderBytes = 8;
constexpr int32_t kProgramFormatVersion = 1;
constexpr int32_t kBankFormatVersion = 2;
constexpr char kFrameworkMagic[5] = "tffp";
constexpr uint32_t kFrameworkVersion = 0x00010000;

// Offsets of the header fields.
constexpr int kOffsetByteSize = 4;
constexpr int kOffsetFormMagic = 8;
constexpr int kOffsetFormatVersion = 12;
constexpr int kOffsetPluginId = 16;
constexpr int kOffsetPluginVersion = 20;
constexpr int kOffsetCount = 24;
constexpr int kOffsetCurrentProgram = 28;
// A bank header up to and including its current program field.
constexpr int kBankFieldsBytes = kOffsetCurrentProgram + 4;

inline void PutBE32(uint8_t* out, uint32_t v)
{
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

inline uint32_t GetBE32(const uint8_t* in)
{
  return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}

inline int32_t GetBE32Signed(const uint8_t* in)
{
  const uint32_t u = GetBE32(in);
  int32_t s;
  std::memcpy(&s, &u, sizeof s); // two's complement without an out-of-range conversion
  return s;
}

inline void PutLE32(uint8_t* out, uint32_t v)
{
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

inline int32_t GetLE32Signed(const uint8_t* in)
{
  const uint32_t u =
      uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
  int32_t s;
  std::memcpy(&s, &u, sizeof s);
  return s;
}

inline void PutFloatBE(uint8_t* out, float f)
{
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutBE32(out, bits);
}

inline float GetFloatBE(const uint8_t* in)
{
  const uint32_t bits = GetBE32(in);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void PutDoubleLE(uint8_t* out, double v)
{
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i)
    out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline double GetDoubleLE(const uint8_t* in)
{
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= uint64_t(in[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A four-character code as stored in the files: its characters in order.
inline void PutMagic(uint8_t* out, const char (&magic)[5])
{
  std::memcpy(out, magic, 4);
}
inline bool IsMagic(const uint8_t* in, const char (&magic)[5])
{
  return std::memcmp(in, magic, 4) == 0;
}

} // namespace presetfile
} // namespace iplug
