#include "StandardOutput.h"

#include "Interrupt.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace vzrender
{
namespace
{

// The summary and the lists are small; one write(2) each, as a rule.
constexpr size_t kOutputBuffer = size_t(1) << 16;

bool gStandardInputClosed = false;

// Puts /dev/null under the free number `fd`, opened the way that makes
// every use of `fd` as what it stands for fail.
void HoldWithNull(int fd)
{
  const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  if (held >= 0 && held != fd)
  {
    dup2(held, fd);
    close(held);
  }
}

} // namespace

void HoldClosedStandardDescriptors()
{
  // In order: while a lower one is free, open would give its number to the
  // next one held.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
    {
      if (fd == STDIN_FILENO)
        gStandardInputClosed = true;
      HoldWithNull(fd);
    }
}

bool StandardInputWasClosed()
{
  return gStandardInputClosed;
}

DescriptorOutput::DescriptorOutput(int fd) : mFd(fd), mBuffer(kOutputBuffer)
{
  setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
}

DescriptorOutput::~DescriptorOutput()
{
  if (!mClosed)
    Drain();
}

bool DescriptorOutput::Drain()
{
  const char* from = pbase();
  size_t left = static_cast<size_t>(pptr() - pbase());
  while (left > 0 && mFailure == 0)
  {
    const ssize_t n = write(mFd, from, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      mFailure = n < 0 ? errno : EIO;
    else
    {
      from += n;
      left -= static_cast<size_t>(n);
    }
  }
  // What could not be written is dropped: the stream is bad from here on.
  setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
  return mFailure == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c)
{
  if (mClosed || !Drain())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof()))
  {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync()
{
  return !mClosed && Drain() ? 0 : -1;
}

int DescriptorOutput::Close()
{
  if (mClosed)
    return mFailure;
  Drain();
  mClosed = true;
  // Linux frees the number even when close reports EINTR; nothing was lost
  // by it.
  if (close(mFd) != 0 && errno != EINTR && mFailure == 0)
    mFailure = errno;
  HoldWithNull(mFd);
  return mFailure;
}

LineOutput::~LineOutput()
{
  if (!mLine.empty())
    WriteWholeToStandardError(mLine.data(), mLine.size());
}

void LineOutput::Take(const char* text, size_t count)
{
  const std::lock_guard<std::mutex> lock(mLock);
  mLine.append(text, count);
  const size_t end = mLine.rfind('\n');
  if (end == std::string::npos)
    return;
  WriteWholeToStandardError(mLine.data(), end + 1);
  mLine.erase(0, end + 1);
}

LineOutput::int_type LineOutput::overflow(int_type c)
{
  if (!traits_type::eq_int_type(c, traits_type::eof()))
  {
    const char one = traits_type::to_char_type(c);
    Take(&one, 1);
  }
  return traits_type::not_eof(c);
}

std::streamsize LineOutput::xsputn(const char* text, std::streamsize count)
{
  Take(text, static_cast<size_t>(count));
  return count;
}

int LineOutput::sync()
{
  const std::lock_guard<std::mutex> lock(mLock);
  if (!mLine.empty())
    WriteWholeToStandardError(mLine.data(), mLine.size());
  mLine.clear();
  return 0;
}

std::string FinishOutput(std::ostream& out)
{
  out.flush();
  int failure = 0;
  if (auto* descriptor = dynamic_cast<DescriptorOutput*>(out.rdbuf()))
    failure = descriptor->Close();
  if (failure != 0)
    return std::strerror(failure);
  return out.good() ? std::string() : std::string("the stream refused it");
}

} // namespace vzrender
