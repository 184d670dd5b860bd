#include "InputBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vzrender
{
namespace
{

// A stream's buffer: a pipe's capacity a few times over, so a writer that
// gives much at once is taken in a few calls, and what is read ahead of the
// render stays small.
constexpr size_t kStreamBufferBytes = size_t(1) << 18;
// A file's: a minute of stereo float in a few dozen calls.
constexpr size_t kFileBufferBytes = size_t(1) << 20;

} // namespace

void InputBytes::SetStream(int fd)
{
  mFd = fd;
  mStream = true;
  mLength = -1;
  mBuffer.reset(new char[kStreamBufferBytes]); // filled before it is read
  mBufferSize = kStreamBufferBytes;
}

bool InputBytes::SetFile(int fd)
{
  mFd = fd;
  mStream = false;
  struct stat st
  {
  };
  if (fstat(fd, &st) != 0)
    return false;
  // A block device's size is where its end lies (its st_size is 0).
  const off_t size = S_ISBLK(st.st_mode) ? lseek(fd, 0, SEEK_END) : st.st_size;
  if (size < 0 || lseek(fd, 0, SEEK_SET) != 0)
    return false;
  mLength = static_cast<int64_t>(size);
  mFileAt = 0;
  mPosition = 0;
  // Nothing of the stream read before (a stream copied into this file) is
  // left to give, nor taken for this file's bytes by SeekTo.
  mBufferAt = mBufferEnd = 0;
  mBufferStart = 0;
  mPutBack.clear();
  mPutBackAt = 0;
  // No larger than the file (a page at least, should it grow).
  mBufferSize = static_cast<size_t>(std::clamp<int64_t>(mLength, 4096, int64_t(kFileBufferBytes)));
  mBuffer.reset(new char[mBufferSize]);
  return true;
}

int64_t InputBytes::ReadInput(char* into, size_t room)
{
  for (;;)
  {
    const ssize_t n = read(mFd, into, room);
    if (n >= 0)
    {
      mFileAt += n;
      return n;
    }
    if (errno != EINTR)
    {
      mError = errno;
      return -1;
    }
  }
}

int64_t InputBytes::Read(void* to, int64_t count)
{
  if (mError != 0)
  {
    errno = mError;
    return -1;
  }
  char* out = static_cast<char*>(to);
  int64_t done = 0;
  while (done < count && mPutBackAt < mPutBack.size())
  {
    const size_t n = std::min(static_cast<size_t>(count - done), mPutBack.size() - mPutBackAt);
    std::memcpy(out + done, mPutBack.data() + mPutBackAt, n);
    mPutBackAt += n;
    done += static_cast<int64_t>(n);
  }
  if (mPutBackAt == mPutBack.size())
  {
    mPutBack.clear();
    mPutBackAt = 0;
  }
  while (done < count)
  {
    if (mBufferAt < mBufferEnd)
    {
      const size_t n = std::min(static_cast<size_t>(count - done), mBufferEnd - mBufferAt);
      std::memcpy(out + done, mBuffer.get() + mBufferAt, n);
      mBufferAt += n;
      done += static_cast<int64_t>(n);
      continue;
    }
    // A large read goes straight into its place; a small one through the
    // buffer.
    const bool direct = static_cast<size_t>(count - done) >= mBufferSize;
    const int64_t before = mFileAt;
    const int64_t n = direct ? ReadInput(out + done, static_cast<size_t>(count - done))
                             : ReadInput(mBuffer.get(), mBufferSize);
    if (n < 0)
    {
      mPosition += done;
      errno = mError;
      return -1;
    }
    if (n == 0)
      break;
    if (direct)
    {
      done += n;
      mBufferAt = mBufferEnd = 0;
    }
    else
    {
      mBufferStart = before;
      mBufferAt = 0;
      mBufferEnd = static_cast<size_t>(n);
    }
  }
  mPosition += done;
  return done;
}

int64_t InputBytes::Skip(int64_t count)
{
  if (!mStream)
  {
    if (mError != 0)
      return -1;
    // Not past the file's end (Length), so Position stays true.
    const int64_t at = mPosition;
    const int64_t to = std::max(at, std::min(mLength, at + count));
    return SeekTo(to) ? to - at : -1;
  }
  // A whole buffer's worth at most each time, and never more than is left
  // to pass: what follows the skipped bytes is the caller's.
  std::vector<char> dropped(static_cast<size_t>(std::min<int64_t>(count, int64_t(1) << 16)));
  int64_t done = 0;
  while (done < count)
  {
    const int64_t n =
        Read(dropped.data(), std::min<int64_t>(count - done, static_cast<int64_t>(dropped.size())));
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

bool InputBytes::SeekTo(int64_t offset)
{
  if (mStream || offset < 0)
    return false;
  mPutBack.clear();
  mPutBackAt = 0;
  if (mBufferEnd > 0 && offset >= mBufferStart && offset <= mBufferStart + static_cast<int64_t>(mBufferEnd))
    mBufferAt = static_cast<size_t>(offset - mBufferStart);
  else
  {
    if (lseek(mFd, static_cast<off_t>(offset), SEEK_SET) < 0)
      return false;
    mFileAt = offset;
    mBufferAt = mBufferEnd = 0;
  }
  mPosition = offset;
  return true;
}

int64_t InputBytes::PeekAt(int64_t offset, void* to, int64_t count)
{
  if (mStream || mError != 0 || offset < 0 || count < 0)
    return -1;
  count = std::max<int64_t>(0, std::min(count, mLength - offset));
  const int64_t bufferEnd = mBufferStart + static_cast<int64_t>(mBufferEnd);
  if (offset >= mBufferStart && offset + count <= bufferEnd)
  {
    std::memcpy(to, mBuffer.get() + (offset - mBufferStart), static_cast<size_t>(count));
    return count;
  }
  // The descriptor goes back to where the next read takes it.
  const int64_t was = mFileAt;
  if (lseek(mFd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return -1;
  int64_t done = 0;
  while (done < count)
  {
    const int64_t n = ReadInput(static_cast<char*>(to) + done, static_cast<size_t>(count - done));
    if (n <= 0)
      break;
    done += n;
  }
  if (lseek(mFd, static_cast<off_t>(was), SEEK_SET) < 0 && mError == 0)
    mError = errno;
  mFileAt = was;
  return mError != 0 ? -1 : done;
}

void InputBytes::PutBack(const std::string& bytes)
{
  mPutBack = bytes + mPutBack.substr(mPutBackAt);
  mPutBackAt = 0;
  mPosition -= static_cast<int64_t>(bytes.size());
}

} // namespace vzrender
