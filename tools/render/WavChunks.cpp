#include "WavChunks.h"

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

bool MoveBytesOn(int fd, int64_t from, int64_t end, int64_t by)
{
  std::vector<unsigned char> block(size_t(1) << 20);
  while (end > from)
  {
    const int64_t start = std::max<int64_t>(from, end - static_cast<int64_t>(block.size()));
    const size_t n = static_cast<size_t>(end - start);
    if (!ReadAllAt(fd, block.data(), n, static_cast<off_t>(start)) ||
        !WriteAllAt(fd, block.data(), n, static_cast<off_t>(start + by)))
      return false;
    end = start;
  }
  return true;
}

namespace
{

constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kExtensibleTag = 0xFFFE;
// The header is a few dozen bytes: one longer than this is no header the
// writer made.
constexpr int64_t kLongestHeader = int64_t(1) << 20;

std::string Chunk(const char* id, const std::string& body)
{
  unsigned char size[4];
  PutLittleEndian32(size, static_cast<uint32_t>(body.size()));
  return std::string(id, 4) + std::string(reinterpret_cast<const char*>(size), 4) + body;
}

} // namespace

bool CompleteNonPcmFormat(std::FILE* stream, int64_t frames)
{
  const int fd = fileno(stream);
  struct stat st
  {
  };
  if (std::fflush(stream) != 0 || fstat(fd, &st) != 0)
    return false;
  const int64_t size = static_cast<int64_t>(st.st_size);
  // The chunks before the samples, as they are.
  std::vector<unsigned char> head(12);
  if (size < 12 || !ReadAllAt(fd, head.data(), 12, 0) || std::memcmp(head.data(), "RIFF", 4) != 0 ||
      std::memcmp(head.data() + 8, "WAVE", 4) != 0)
  {
    errno = EIO;
    return false;
  }
  int64_t dataAt = -1;
  for (int64_t at = 12; at + 8 <= std::min(size, kLongestHeader) && dataAt < 0;)
  {
    head.resize(static_cast<size_t>(at + 8));
    if (!ReadAllAt(fd, head.data() + at, 8, static_cast<off_t>(at)))
      return false;
    if (std::memcmp(head.data() + at, "data", 4) == 0)
    {
      dataAt = at;
      break;
    }
    const int64_t chunkBytes = LittleEndian32(head.data() + at + 4);
    const int64_t next = at + 8 + chunkBytes + (chunkBytes & 1);
    head.resize(static_cast<size_t>(std::min(next, kLongestHeader)));
    if (next > kLongestHeader ||
        !ReadAllAt(fd, head.data() + at + 8, static_cast<size_t>(next - at - 8), static_cast<off_t>(at + 8)))
      break;
    at = next;
  }
  if (dataAt < 0)
  {
    errno = EIO;
    return false;
  }
  // The chunks again, the format chunk completed and a "fact" chunk after
  // it where there is none; the "PAD " chunks left out, their bytes room.
  std::string chunks, fact;
  bool format = false;
  size_t formatEnd = 0;
  for (int64_t at = 12; at < dataAt;)
  {
    const unsigned char* chunk = head.data() + at;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    const size_t bytes = LittleEndian32(chunk + 4);
    const std::string whole(reinterpret_cast<const char*>(chunk), 8 + bytes + (bytes & 1));
    at += static_cast<int64_t>(whole.size());
    if (id == "fmt ")
    {
      const uint16_t tag = bytes >= 2 ? LittleEndian16(chunk + 8) : kPcmTag;
      if (tag == kPcmTag || tag == kExtensibleTag || bytes != 16)
        return fseeko(stream, 0, SEEK_END) == 0; // as it should be
      format = true;
      chunks += Chunk("fmt ", whole.substr(8) + std::string(2, '\0'));
      formatEnd = chunks.size();
    }
    else if (id == "fact")
      fact = whole;
    else if (id != "PAD ")
      chunks += whole;
  }
  if (!format)
  {
    errno = EIO;
    return false;
  }
  if (fact.empty())
  {
    unsigned char count[4];
    PutLittleEndian32(count, frames > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(frames));
    fact = Chunk("fact", std::string(reinterpret_cast<const char*>(count), 4));
  }
  // The fact chunk right after the format chunk, as the format puts it.
  chunks.insert(formatEnd, fact);
  // What is left of the room the header had is a "PAD " chunk; where less
  // than its own 8 bytes are left, or less than none, the samples move on.
  const int64_t room = dataAt - 12 - static_cast<int64_t>(chunks.size());
  const int64_t moved = room < 0 ? -room : room > 0 && room < 8 ? 8 - room : 0;
  if (room + moved > 0)
    chunks += Chunk("PAD ", std::string(static_cast<size_t>(room + moved - 8), '\0'));
  if (moved > 0 && !MoveBytesOn(fd, dataAt, size, moved))
    return false;
  // The RIFF size counts the bytes moved on (an RF64's own sizes follow).
  const uint64_t riff = static_cast<uint64_t>(LittleEndian32(head.data() + 4)) + static_cast<uint64_t>(moved);
  PutLittleEndian32(head.data() + 4, static_cast<uint32_t>(std::min<uint64_t>(riff, 0xFFFFFFFFu)));
  if (!WriteAllAt(fd, head.data(), 12, 0) ||
      !WriteAllAt(fd, reinterpret_cast<const unsigned char*>(chunks.data()), chunks.size(), 12))
    return false;
  return fseeko(stream, 0, SEEK_END) == 0;
}

} // namespace vzrender
