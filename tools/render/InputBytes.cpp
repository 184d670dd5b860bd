#include "InputBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{
namespace
{

// A stream's buffer: a pipe's capacity a few times over, so a writer that
// gives much at once is taken in a few calls, and what is read ahead of the
// render stays small.
constexpr size_t kStreamBufferBytes = size_t(1) << 18;

} // namespace

void InputBytes::SetStream(int fd)
{
  mFd = fd;
  mFile = nullptr;
  mBuffer.resize(kStreamBufferBytes);
}

void InputBytes::SetFile(std::FILE* file)
{
  mFile = file;
  mFd = -1;
  mPosition = static_cast<int64_t>(ftello(file));
}

int64_t InputBytes::Read(void* to, int64_t count)
{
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
  if (mFile)
  {
    const size_t n = std::fread(out + done, 1, static_cast<size_t>(count - done), mFile);
    done += static_cast<int64_t>(n);
    mPosition += done;
    return n == 0 && std::ferror(mFile) && done == 0 ? -1 : done;
  }
  while (done < count)
  {
    if (mBufferAt < mBufferEnd)
    {
      const size_t n = std::min(static_cast<size_t>(count - done), mBufferEnd - mBufferAt);
      std::memcpy(out + done, mBuffer.data() + mBufferAt, n);
      mBufferAt += n;
      done += static_cast<int64_t>(n);
      continue;
    }
    // A large read goes straight into its place; a small one through the
    // buffer.
    const bool direct = static_cast<size_t>(count - done) >= mBuffer.size();
    char* into = direct ? out + done : mBuffer.data();
    const size_t room = direct ? static_cast<size_t>(count - done) : mBuffer.size();
    const ssize_t n = read(mFd, into, room);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && done == 0)
      return -1;
    if (n <= 0)
      break;
    if (direct)
      done += n;
    else
    {
      mBufferAt = 0;
      mBufferEnd = static_cast<size_t>(n);
    }
  }
  mPosition += done;
  return done;
}

int64_t InputBytes::Skip(int64_t count)
{
  if (mFile && mPutBackAt == mPutBack.size())
  {
    // Not past the file's end, so Position stays true.
    struct stat st
    {
    };
    const int64_t at = static_cast<int64_t>(ftello(mFile));
    if (at < 0 || fstat(fileno(mFile), &st) != 0)
      return -1;
    const int64_t end = static_cast<int64_t>(st.st_size);
    const int64_t to = std::max(at, std::min(end, at + count));
    if (fseeko(mFile, static_cast<off_t>(to), SEEK_SET) != 0)
      return -1;
    mPosition += to - at;
    return to - at;
  }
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
  if (!mFile || fseeko(mFile, static_cast<off_t>(offset), SEEK_SET) != 0)
    return false;
  mPutBack.clear();
  mPutBackAt = 0;
  mPosition = offset;
  return true;
}

void InputBytes::PutBack(const std::string& bytes)
{
  mPutBack = bytes + mPutBack.substr(mPutBackAt);
  mPutBackAt = 0;
  mPosition -= static_cast<int64_t>(bytes.size());
}

} // namespace vzrender
