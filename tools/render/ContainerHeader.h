#pragma once
// What a WAV (RIFF, RF64, BW64) or AIFF header says of the audio's length,
// read before libsndfile opens the input: the length a file or a stream's
// header gives, whether it is a placeholder, and where the samples start.
#include "ByteOrder.h"

#include <cstdint>
#include <string>

namespace vzrender
{

// Whether a length in a 32-bit header field is one a tool writes when it
// cannot know the length (writing into a pipe): 0, or a size at the top of
// the field's signed or unsigned range. sox writes 0x7ffff000 less its
// header into a WAV and 0x7f000000 into an AIFF, others all ones; the band
// of 32 MiB under 2 and 4 GiB takes those with their frame rounding. A WAV
// or AIFF that really holds such a length and is cut short is rendered
// without the warning.
inline bool IsPlaceholderSize(uint64_t bytes)
{
  constexpr uint64_t kBand = uint64_t(1) << 25;
  constexpr uint64_t k2GiB = uint64_t(1) << 31;
  constexpr uint64_t k4GiB = uint64_t(1) << 32;
  return bytes == 0 || (bytes >= k2GiB - kBand && bytes < k2GiB) || bytes >= k4GiB - kBand;
}

// What a WAV (RIFF, RF64, BW64) or AIFF header says of the audio's length.
struct HeaderLength
{
  // The "data" chunk's size over the frame size, or the "COMM" chunk's
  // frame count; -1 when the header does not say (another container, or a
  // placeholder).
  int64_t frames = -1;
  // Where a RIFF header's "data" size of 0 is, or -1. libsndfile reads no
  // audio after it; it is read as all ones instead, which libsndfile takes
  // as "to the end".
  int64_t zeroDataSizeAt = -1;
  // Where the samples start (the "data" or "SSND" chunk's body), or -1.
  int64_t samplesAt = -1;
};

// Reads the header through `readAt(to, count, offset)`, which gives the
// number of bytes it copied.
template <class ReadAt> HeaderLength ReadHeaderLength(const ReadAt& readAt)
{
  HeaderLength length;
  unsigned char head[12];
  if (readAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head))
    return length;
  const std::string form(reinterpret_cast<const char*>(head), 4);
  const std::string kind(reinterpret_cast<const char*>(head) + 8, 4);
  const bool riff = (form == "RIFF" || form == "RF64" || form == "BW64") && kind == "WAVE";
  const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
  if (!riff && !aiff)
    return length;
  uint64_t ds64DataBytes = 0;
  unsigned blockAlign = 0;
  bool commSeen = false;
  int64_t at = 12;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char chunk[8 + 24];
    const int64_t got = readAt(chunk, sizeof chunk, at);
    if (got < 8)
      return length;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    const uint32_t size = riff ? LittleEndian32(chunk + 4) : BigEndian32(chunk + 4);
    // An AIFF's "COMM" usually comes before its "SSND", but may follow it.
    if (aiff && id == "COMM" && got >= 8 + 8)
    {
      const uint32_t frames = BigEndian32(chunk + 8 + 2);
      const uint64_t frameBytes = uint64_t(BigEndian16(chunk + 8)) * ((BigEndian16(chunk + 8 + 6) + 7u) / 8u);
      if (frameBytes != 0 && !IsPlaceholderSize(frames * frameBytes))
        length.frames = frames;
      commSeen = true;
    }
    if (aiff && id == "SSND")
      length.samplesAt = at + 8 + 8; // after its offset and block size
    if (aiff && commSeen && length.samplesAt >= 0)
      return length;
    if (riff && id == "ds64" && got >= 8 + 16)
      ds64DataBytes = LittleEndian64(chunk + 8 + 8);
    if (riff && id == "fmt " && got >= 8 + 14)
      blockAlign = LittleEndian16(chunk + 8 + 12);
    if (riff && id == "data")
    {
      length.samplesAt = at + 8;
      if (form == "RIFF" && size == 0)
        length.zeroDataSizeAt = at + 4;
      // RF64's sizes are 64-bit: only none or all ones stand for no length.
      const bool inDs64 = size == 0xFFFFFFFFu && form != "RIFF";
      const uint64_t bytes = inDs64 ? ds64DataBytes : size;
      const bool placeholder = inDs64 ? bytes == 0 || bytes == ~uint64_t(0) : IsPlaceholderSize(bytes);
      if (blockAlign != 0 && !placeholder)
        length.frames = static_cast<int64_t>(bytes / blockAlign);
      return length;
    }
    at += 8 + static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
  }
  return length;
}

} // namespace vzrender
