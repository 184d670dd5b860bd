#pragma once
// FLAC files made in memory for the tests of the renderer's FLAC input, by
// libFLAC's own encoder and decoder: a file of given samples and block
// size, split into its metadata and its frames where libFLAC's decoder
// finds them, and the fields of its headers changed as tools and damage
// change them (the count in STREAMINFO, its MD5 signature, a frame's
// number, with the frame's checksums made to match).
//
// Header only.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vztest
{

namespace flacdetail
{

struct Memory
{
  std::string bytes;
  size_t at = 0;
};

inline FLAC__StreamEncoderWriteStatus Written(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count,
                                              uint32_t, uint32_t, void* user)
{
  Memory& m = *static_cast<Memory*>(user);
  if (m.bytes.size() < m.at + count)
    m.bytes.resize(m.at + count);
  std::memcpy(&m.bytes[m.at], buffer, count);
  m.at += count;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
inline FLAC__StreamEncoderSeekStatus Sought(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user)
{
  static_cast<Memory*>(user)->at = static_cast<size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}
inline FLAC__StreamEncoderTellStatus Told(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user)
{
  *offset = static_cast<Memory*>(user)->at;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// CRC-8 (x^8 + x^2 + x + 1) of a frame header, CRC-16 (x^16 + x^15 + x^2
// + 1) of a whole frame: FLAC's checksums.
inline unsigned Crc(const std::string& bytes, unsigned bits, unsigned polynomial)
{
  const unsigned top = 1u << (bits - 1), mask = (1u << bits) - 1;
  unsigned crc = 0;
  for (unsigned char c : bytes)
  {
    crc ^= unsigned(c) << (bits - 8);
    for (int i = 0; i < 8; ++i)
      crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

} // namespace flacdetail

// `frames` frames of 16-bit stereo: a sine of `step` radians a frame, its
// second channel's of another level and sign, and a little noise, so no two
// blocks of a file are alike.
inline std::vector<int32_t> ToneInts(int64_t frames, double step)
{
  std::vector<int32_t> ints(static_cast<size_t>(frames) * 2);
  uint32_t seed = 7;
  for (size_t i = 0; i < ints.size(); ++i)
  {
    seed = seed * 1664525u + 1013904223u;
    ints[i] = static_cast<int32_t>(std::lround(9000.0 * std::sin(step * double(i / 2)) * (i % 2 ? 1.0 : -0.7))) +
              static_cast<int32_t>(seed >> 26) - 32;
  }
  return ints;
}

// A FLAC file of `interleaved` samples (integers of `bits` bits), in blocks
// of `blockFrames`, as libFLAC's encoder finishes a file: STREAMINFO
// written back at the end with the count and the MD5 signature. Empty when
// the encoder refused.
inline std::string EncodedFlac(const std::vector<int32_t>& interleaved, unsigned channels, unsigned bits,
                               unsigned rateHz, unsigned blockFrames)
{
  FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
  flacdetail::Memory m;
  const uint32_t frames = static_cast<uint32_t>(interleaved.size() / channels);
  bool ok = e && FLAC__stream_encoder_set_channels(e, channels) &&
            FLAC__stream_encoder_set_bits_per_sample(e, bits) && FLAC__stream_encoder_set_sample_rate(e, rateHz) &&
            FLAC__stream_encoder_set_blocksize(e, blockFrames) &&
            FLAC__stream_encoder_set_streamable_subset(e, bits <= 24) &&
            FLAC__stream_encoder_init_stream(e, flacdetail::Written, flacdetail::Sought, flacdetail::Told, nullptr,
                                             &m) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  ok = ok && FLAC__stream_encoder_process_interleaved(e, interleaved.data(), frames);
  ok = e && FLAC__stream_encoder_finish(e) && ok;
  if (e)
    FLAC__stream_encoder_delete(e);
  return ok ? m.bytes : std::string();
}

// A FLAC file's metadata (from "fLaC" to its first frame) and its frames,
// as libFLAC's decoder reads them one after another.
struct FlacParts
{
  std::string metadata;
  std::vector<std::string> frames;
  std::string Joined() const
  {
    std::string all = metadata;
    for (const std::string& f : frames)
      all += f;
    return all;
  }
};
inline FlacParts SplitFlac(const std::string& flac)
{
  struct Reading
  {
    const std::string& bytes;
    size_t at = 0;
  } r{flac};
  const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* count, void* user)
  {
    Reading& in = *static_cast<Reading*>(user);
    *count = std::min(*count, in.bytes.size() - in.at);
    std::memcpy(buffer, in.bytes.data() + in.at, *count);
    in.at += *count;
    return *count ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  };
  const auto tell = [](const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user)
  {
    *offset = static_cast<Reading*>(user)->at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  };
  const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
  { return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; };
  const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
  FlacParts parts;
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  FLAC__uint64 at = 0;
  if (d &&
      FLAC__stream_decoder_init_stream(d, read, nullptr, tell, nullptr, nullptr, write, nullptr, error, &r) ==
          FLAC__STREAM_DECODER_INIT_STATUS_OK &&
      FLAC__stream_decoder_process_until_end_of_metadata(d) && FLAC__stream_decoder_get_decode_position(d, &at))
  {
    parts.metadata = flac.substr(0, at);
    for (FLAC__uint64 next = 0; FLAC__stream_decoder_process_single(d) &&
                                FLAC__stream_decoder_get_decode_position(d, &next) && next > at;
         at = next)
      parts.frames.push_back(flac.substr(at, next - at));
  }
  if (d)
    FLAC__stream_decoder_delete(d);
  return parts;
}

// `flac` with the count of its STREAMINFO set to `frames`: STREAMINFO
// follows "fLaC" and its 4-byte block header; the 36-bit count of samples
// is the low 4 bits of its byte 13 and its bytes 14 to 17.
inline std::string WithFlacLength(std::string flac, uint64_t frames)
{
  if (flac.size() <= 26 || flac.compare(0, 4, "fLaC") != 0)
    return flac;
  flac[21] = static_cast<char>((flac[21] & 0xF0) | ((frames >> 32) & 0x0F));
  for (size_t i = 22; i < 26; ++i)
    flac[i] = static_cast<char>(frames >> (8 * (25 - i)));
  return flac;
}

// `flac` with the MD5 signature of its STREAMINFO (its bytes 18 to 33)
// unset, as an encoder writing into a pipe leaves it.
inline std::string WithoutMd5(std::string flac)
{
  if (flac.size() > 42)
    std::fill(flac.begin() + 26, flac.begin() + 42, '\0');
  return flac;
}

// The frame `frame` numbered `number`: a frame number in a stream of
// fixed-size blocks, or (`variable`) a sample number, the header marked so;
// its checksums made to match.
inline std::string RenumberedFrame(const std::string& frame, uint64_t number, bool variable)
{
  if (frame.size() < 8)
    return frame;
  const auto byte = [&frame](size_t i) { return static_cast<unsigned char>(frame[i]); };
  // The old number's length in its UTF-8 coding, and the bytes after it
  // that the header holds: a block size and a rate of 8 or 16 bits.
  size_t length = 1;
  while (length < 7 && (byte(4) & (0x80 >> length)))
    ++length;
  if (length == 1 && (byte(4) & 0x80))
    return frame;
  const unsigned sizeCode = byte(2) >> 4, rateCode = byte(2) & 0x0F;
  const size_t extra = (sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0) +
                       (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);
  std::string coded;
  if (number < 0x80)
    coded = std::string(1, static_cast<char>(number));
  else
  {
    size_t n = 2;
    while (n < 7 && number >= (uint64_t(1) << (5 * n + 1)))
      ++n;
    for (size_t i = 0; i + 1 < n; ++i)
      coded.insert(coded.begin(), static_cast<char>(0x80 | ((number >> (6 * i)) & 0x3F)));
    coded.insert(coded.begin(), static_cast<char>(((0xFF00 >> n) & 0xFF) | (number >> (6 * (n - 1)))));
  }
  std::string header = frame.substr(0, 4) + coded + frame.substr(4 + length, extra);
  header[1] = static_cast<char>(variable ? 0xF9 : 0xF8);
  header += static_cast<char>(flacdetail::Crc(header, 8, 0x07));
  std::string out = header + frame.substr(4 + length + extra + 1, frame.size() - (4 + length + extra + 1) - 2);
  const unsigned crc = flacdetail::Crc(out, 16, 0x8005);
  out += static_cast<char>(crc >> 8);
  out += static_cast<char>(crc & 0xFF);
  return out;
}

} // namespace vztest
