#pragma once
// The bytes of an input read in order: a stream (a pipe, a FIFO, a socket:
// anything that cannot seek) as its writer gives them, or a file (a regular
// file or a block device). Every byte of such an input is read here, by one
// read(2) call: its header chunk by chunk, its samples, and what libFLAC
// reads of a FLAC and libsndfile of another file (only a character device
// that seeks is left to libsndfile's own reading). So a
// stream is never held whole (what it holds is read past, not kept), and a
// read that fails is known: it stops every later read, and Error() says
// why, where stdio or libsndfile would have taken it for the input's end.
// [main thread]
#include <cstdint>
#include <memory>
#include <string>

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
  // Reads the file `fd` (not owned; a regular file or a block device) from
  // its start, through a buffer of its own; false with errno when its size
  // cannot be known.
  bool SetFile(int fd);

  bool IsStream() const { return mStream; }

  // Reads up to `count` bytes into `to`: all of them unless the input ends
  // first. -1 when a read failed (now or before), with errno.
  int64_t Read(void* to, int64_t count);

  // Passes `count` bytes: a stream's are read and dropped, a file's sought
  // past (not past its end). The number passed (fewer at the input's end);
  // -1 when a read failed.
  int64_t Skip(int64_t count);

  // Goes to `offset` of a file; false for a stream.
  bool SeekTo(int64_t offset);

  // Reads up to `count` bytes at `offset` of a file into `to`, its position
  // and what is buffered left as they were: from the buffer where it holds
  // them, else by a read of their own. The number read (fewer at the
  // file's end); -1 for a stream, or when a read failed (as for Read).
  int64_t PeekAt(int64_t offset, void* to, int64_t count);

  // Bytes read here before, given back: the next reads give them again.
  void PutBack(const std::string& bytes);

  // How many bytes of the input were read or passed.
  int64_t Position() const { return mPosition; }

  // A file's size; -1 for a stream.
  int64_t Length() const { return mLength; }

  // The errno of the read that failed; 0 while none has.
  int Error() const { return mError; }

private:
  // The one read of the input's bytes: up to `room` of them; 0 at the
  // end, -1 when the read failed (noted in mError).
  int64_t ReadInput(char* into, size_t room);

  int mFd = -1;
  bool mStream = false;
  int64_t mLength = -1;
  int mError = 0;
  int64_t mFileAt = 0;             // where the descriptor reads next
  std::unique_ptr<char[]> mBuffer; // bytes read from the input, given up to mBufferAt
  size_t mBufferSize = 0;
  size_t mBufferAt = 0, mBufferEnd = 0;
  int64_t mBufferStart = 0; // a file's: where mBuffer's first byte lies
  std::string mPutBack;     // given back, before mBuffer's
  size_t mPutBackAt = 0;
  int64_t mPosition = 0;
};

} // namespace vzrender
