#pragma once
// The bytes of an input read in order: a stream (a pipe, a FIFO, a socket:
// anything that cannot seek) as its writer gives them, or a regular file
// through its stdio stream. Reading a header chunk by chunk and then its
// samples goes through here, so a stream is never held whole: what it
// holds is read past, not kept. [main thread]
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vzrender
{

class InputBytes
{
public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // Reads the stream `fd` (not owned) through a buffer of its own.
  void SetStream(int fd);
  // Reads the regular file `file` (not owned) through its stdio stream.
  void SetFile(std::FILE* file);

  bool IsStream() const { return mFd >= 0; }

  // Reads up to `count` bytes into `to`: all of them unless the input ends
  // first. -1 on a read error, with errno.
  int64_t Read(void* to, int64_t count);

  // Passes `count` bytes: a stream's are read and dropped, a file's sought
  // past. The number passed (fewer at the input's end); -1 on a read error.
  int64_t Skip(int64_t count);

  // Goes to `offset` of a file; false for a stream, or with errno.
  bool SeekTo(int64_t offset);

  // Bytes read here before, given back: the next reads give them again.
  void PutBack(const std::string& bytes);

  // How many bytes of the input were read or passed.
  int64_t Position() const { return mPosition; }

private:
  int mFd = -1;
  std::FILE* mFile = nullptr;
  std::vector<char> mBuffer; // a stream's bytes read from it and not yet given
  size_t mBufferAt = 0, mBufferEnd = 0;
  std::string mPutBack; // given back, before mBuffer's
  size_t mPutBackAt = 0;
  int64_t mPosition = 0;
};

} // namespace vzrender
