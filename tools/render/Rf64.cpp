/*
 * Rewrites a finished WAV file in place as RF64 once its sizes outgrow 32 bits. It flushes the
 * stream, walks the chunks to find "data" and "fact", moves everything after the 12-byte RIFF
 * header 36 bytes on to make room for "ds64", writes the new header and patched size fields, then
 * leaves the stream at the file's new end.
 */
#include "Rf64.h"

#include "ByteOrder.h"
#include "WavChunks.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{

bool MakeRf64(std::FILE* stream, int64_t frames, int64_t dataBytes)
{
  const int fd = fileno(stream);
  struct stat st
  {
  };
  // Flushing first makes fstat's size and the reads below include bytes still held in the stream's
  // buffer.
  if (std::fflush(stream) != 0 || fstat(fd, &st) != 0)
    return false;
  const int64_t size = static_cast<int64_t>(st.st_size);
  // Where the chunks before the samples are.
  int64_t dataAt = -1;
  int64_t factAt = -1;
  // Chunks start after the 12-byte RIFF header; each takes 8 header bytes, its size, and one pad
  // byte when that size is odd. The walk stops at "data".
  for (int64_t at = 12; at + 8 <= size && dataAt < 0;)
  {
    unsigned char chunk[8];
    if (!ReadAllAt(fd, chunk, sizeof chunk, static_cast<off_t>(at)))
      return false;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    if (id == "data")
      dataAt = at;
    else if (id == "fact")
      factAt = at;
    const uint32_t chunkBytes = LittleEndian32(chunk + 4);
    at += 8 + static_cast<int64_t>(chunkBytes) + static_cast<int64_t>(chunkBytes & 1);
  }
  // No "data" chunk, or one whose samples run past the file's end, fails with EIO before anything
  // moves.
  if (dataAt < 0 || dataAt + 8 + dataBytes > size)
  {
    errno = EIO;
    return false;
  }
  constexpr int64_t kDs64 = 8 + 28;
  if (!MoveBytesOn(fd, 12, size, kDs64))
    return false;
  unsigned char head[12 + kDs64];
  std::memcpy(head, "RF64", 4);
  PutLittleEndian32(head + 4, 0xFFFFFFFFu);
  std::memcpy(head + 8, "WAVEds64", 8);
  PutLittleEndian32(head + 16, 28);
  PutLittleEndian64(head + 20, static_cast<uint64_t>(size + kDs64 - 8));
  PutLittleEndian64(head + 28, static_cast<uint64_t>(dataBytes));
  PutLittleEndian64(head + 36, static_cast<uint64_t>(frames));
  PutLittleEndian32(head + 44, 0); // no table of other chunks' sizes
  const unsigned char allOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  unsigned char factFrames[4];
  PutLittleEndian32(factFrames, frames > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(frames));
  // The offsets are taken after the move: data's size field sits at dataAt + 36 + 4 and fact's
  // frame count at factAt + 36 + 8.
  if (!WriteAllAt(fd, head, sizeof head, 0) ||
      !WriteAllAt(fd, allOnes, 4, static_cast<off_t>(dataAt + kDs64 + 4)) ||
      (factAt >= 0 && !WriteAllAt(fd, factFrames, 4, static_cast<off_t>(factAt + kDs64 + 8))))
    return false;
  // The stream goes on from the file's new end.
  return fseeko(stream, 0, SEEK_END) == 0;
}

} // namespace vzrender
