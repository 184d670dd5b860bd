#include "Rf64.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vzrender
{
namespace
{

// Writes all of `bytes` at `offset` of `fd`; false with errno.
bool WriteAllAt(int fd, const unsigned char* bytes, size_t count, off_t offset)
{
  while (count > 0)
  {
    const ssize_t n = pwrite(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Reads all `count` bytes at `offset` of `fd`; false with errno (EIO where
// the file ends first).
bool ReadAllAt(int fd, unsigned char* bytes, size_t count, off_t offset)
{
  while (count > 0)
  {
    const ssize_t n = pread(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      errno = n == 0 ? EIO : errno;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}
} // namespace

bool MakeRf64(std::FILE* stream, int64_t frames, int64_t dataBytes)
{
  const int fd = fileno(stream);
  struct stat st
  {
  };
  if (std::fflush(stream) != 0 || fstat(fd, &st) != 0)
    return false;
  const int64_t size = static_cast<int64_t>(st.st_size);
  // Where the chunks before the samples are.
  int64_t dataAt = -1;
  int64_t factAt = -1;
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
  if (dataAt < 0 || dataAt + 8 + dataBytes > size)
  {
    errno = EIO;
    return false;
  }
  constexpr int64_t kDs64 = 8 + 28;
  std::vector<unsigned char> block(size_t(1) << 20);
  for (int64_t end = size; end > 12;)
  {
    const int64_t from = std::max<int64_t>(12, end - static_cast<int64_t>(block.size()));
    const size_t n = static_cast<size_t>(end - from);
    if (!ReadAllAt(fd, block.data(), n, static_cast<off_t>(from)) ||
        !WriteAllAt(fd, block.data(), n, static_cast<off_t>(from + kDs64)))
      return false;
    end = from;
  }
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
  if (!WriteAllAt(fd, head, sizeof head, 0) ||
      !WriteAllAt(fd, allOnes, 4, static_cast<off_t>(dataAt + kDs64 + 4)) ||
      (factAt >= 0 && !WriteAllAt(fd, factFrames, 4, static_cast<off_t>(factAt + kDs64 + 8))))
    return false;
  // The stream goes on from the file's new end.
  return fseeko(stream, 0, SEEK_END) == 0;
}

} // namespace vzrender
