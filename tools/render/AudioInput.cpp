#include "AudioInput.h"

#include "ContainerHeader.h"
#include "SndfileStdio.h"
#include "TempFile.h"
#include "UserFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{

InputSource::~InputSource()
{
  if (file)
    std::fclose(file);
  if (pipe >= 0)
    close(pipe);
}

bool InputSource::Fill(int64_t bytes)
{
  bytes = std::min(bytes, keep);
  while (static_cast<int64_t>(head.size()) < bytes && taken == static_cast<int64_t>(head.size()) && !ended)
  {
    const size_t had = head.size();
    head.resize(had + static_cast<size_t>(std::min<int64_t>(bytes - static_cast<int64_t>(had), 1 << 16)));
    const ssize_t n = read(pipe, &head[had], head.size() - had);
    head.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    ended = n == 0;
    taken += n;
  }
  return true;
}

int64_t InputSource::PeekAt(void* to, size_t count, int64_t offset)
{
  Fill(offset + static_cast<int64_t>(count));
  const int64_t held = static_cast<int64_t>(head.size());
  if (offset >= held)
    return 0;
  const size_t n = std::min(count, static_cast<size_t>(held - offset));
  std::memcpy(to, head.data() + offset, n);
  return static_cast<int64_t>(n);
}

int64_t InputSource::ReadPipe(char* to, int64_t count)
{
  int64_t done = 0;
  while (done < count)
  {
    const int64_t held = static_cast<int64_t>(head.size());
    if (at < held)
    {
      const int64_t n = std::min(count - done, held - at);
      std::memcpy(to + done, head.data() + at, static_cast<size_t>(n));
      done += n;
      at += n;
      continue;
    }
    if (at != taken || ended)
      break;
    if (taken == held && held < keep)
    {
      if (!Fill(at + count - done) || static_cast<int64_t>(head.size()) == held)
        break;
      continue;
    }
    const ssize_t n = read(pipe, to + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
    at += n;
    taken += n;
  }
  return done;
}

int64_t InputSource::SeekPipe(int64_t to)
{
  if (to > static_cast<int64_t>(head.size()) && to <= samplesAt)
    Fill(to);
  if (to < 0 || (to > static_cast<int64_t>(head.size()) && to != taken))
    return -1;
  at = to;
  return at;
}

int64_t InputSource::ReadFile(void* to, int64_t count)
{
  const int64_t from = zeroDataSizeAt >= 0 ? static_cast<int64_t>(ftello(file)) : 0;
  const int64_t n = static_cast<int64_t>(std::fread(to, 1, static_cast<size_t>(count), file));
  for (int64_t i = 0; zeroDataSizeAt >= 0 && i < 4; ++i)
  {
    const int64_t k = zeroDataSizeAt + i - from;
    if (k >= 0 && k < n)
      static_cast<unsigned char*>(to)[k] = 0xFF;
  }
  return n;
}

namespace
{

InputSource& SourceOf(void* user)
{
  return *static_cast<InputSource*>(user);
}

sf_count_t FileInputLength(void* user)
{
  return StreamLength(SourceOf(user).file);
}
sf_count_t FileInputSeek(sf_count_t offset, int whence, void* user)
{
  return StreamSeek(offset, whence, SourceOf(user).file);
}
sf_count_t FileInputRead(void* to, sf_count_t count, void* user)
{
  return SourceOf(user).ReadFile(to, count);
}
sf_count_t FileInputTell(void* user)
{
  return StreamTell(SourceOf(user).file);
}
sf_count_t InputWrite(const void*, sf_count_t, void*)
{
  return 0;
}
SF_VIRTUAL_IO gFileInputIo = {FileInputLength, FileInputSeek, FileInputRead, InputWrite, FileInputTell};

// A pipe has no length: libsndfile reads it to the end of its "data".
sf_count_t PipeInputLength(void*)
{
  return SF_COUNT_MAX;
}
sf_count_t PipeInputSeek(sf_count_t offset, int whence, void* user)
{
  InputSource& in = SourceOf(user);
  if (whence == SEEK_SET)
    return in.SeekPipe(offset);
  return whence == SEEK_CUR ? in.SeekPipe(in.at + offset) : -1;
}
sf_count_t PipeInputRead(void* to, sf_count_t count, void* user)
{
  return SourceOf(user).ReadPipe(static_cast<char*>(to), count);
}
sf_count_t PipeInputTell(void* user)
{
  return SourceOf(user).at;
}
SF_VIRTUAL_IO gPipeInputIo = {PipeInputLength, PipeInputSeek, PipeInputRead, InputWrite, PipeInputTell};

// What is left in the pipe of `in`, after the bytes already in its head,
// copied into an unnamed temporary file (nothing to remove afterwards, and
// no more memory than one chunk), rewound; null when it could not be, with
// `reason` saying why.
FILE* CopyIntoTemporaryFile(InputSource& in, const std::string& quoted, std::string& reason)
{
  const auto failed = [&reason, &quoted](FILE* f)
  {
    reason = "cannot read " + quoted + ": a temporary file to hold it failed (" + std::strerror(errno) + ")";
    if (f)
      std::fclose(f);
    return nullptr;
  };
  std::string error;
  FILE* f = OpenTemporaryFile(error);
  if (!f)
  {
    reason = "cannot read " + quoted + ": " + error;
    return nullptr;
  }
  // Written past the stream, so the reader can still give it its buffer.
  if (!WriteAllBytes(fileno(f), in.head))
    return failed(f);
  std::vector<char> chunk(size_t(1) << 16);
  for (;;)
  {
    const ssize_t n = read(in.pipe, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
    {
      reason = "cannot read " + quoted + ": " + std::strerror(errno);
      std::fclose(f);
      return nullptr;
    }
    if (n == 0)
      break;
    if (!WriteAllBytes(fileno(f), std::string_view(chunk.data(), static_cast<size_t>(n))))
      return failed(f);
  }
  if (lseek(fileno(f), 0, SEEK_SET) != 0)
    return failed(f);
  return f;
}

// copied); null with errno.
std::FILE* OpenStandardInputFile()
{
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (!file)
  {
    const int why = errno;
    close(fd);
    errno = why;
  }
  return file;
}

// Opens `path` for reading through `source`; on failure `reason` says why,

} // namespace

SNDFILE* OpenForReading(const std::string& path, SF_INFO* info, InputSource& source, std::string& reason)
{
  const std::string quoted = "'" + path + "'";
  const char* const kNotAudio = " is not a WAV, FLAC or AIFF file (or it is damaged)";
  const bool standardInput = path == "-"; // libsndfile's meaning, kept
  struct stat st
  {
  };
  if (standardInput ? fstat(STDIN_FILENO, &st) != 0 : stat(path.c_str(), &st) != 0)
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISFIFO(st.st_mode))
  {
    source.pipe =
        standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.pipe < 0 || !source.Fill(4))
    {
      reason = "cannot read " + quoted + ": " + std::strerror(errno);
      return nullptr;
    }
    if (source.head.empty())
    {
      reason = quoted + " is empty";
      return nullptr;
    }
    // libsndfile's FLAC decoder goes back to the stream's start, and skips
    // an ID3 tag by seeking: such a stream is copied whole first and read as
    // a file. WAV and AIFF are read as they come.
    if (source.head.compare(0, 4, "fLaC") != 0 && source.head.compare(0, 3, "ID3") != 0)
    {
      const HeaderLength length = ReadHeaderLength([&source](void* to, size_t count, int64_t offset)
                                                   { return source.PeekAt(to, count, offset); });
      source.keep = std::max<int64_t>(length.samplesAt, 0) + InputSource::kKeptAfterHeader;
      source.samplesAt = length.samplesAt;
      source.headerFrames = length.frames;
      if (length.zeroDataSizeAt >= 0 && length.zeroDataSizeAt + 4 <= static_cast<int64_t>(source.head.size()))
        source.head.replace(static_cast<size_t>(length.zeroDataSizeAt), 4, 4, '\xff');
      SNDFILE* file = sf_open_virtual(&gPipeInputIo, SFM_READ, info, &source);
      if (!file)
        reason = quoted + kNotAudio;
      return file;
    }
    source.file = CopyIntoTemporaryFile(source, quoted, reason);
    close(source.pipe);
    source.pipe = -1;
    source.head.clear();
    if (!source.file)
      return nullptr;
  }
  // A device (or standard input from a file read part-way already) keeps
  // libsndfile's own reading, which needs no seeking. Standard input from a
  // file at its start is read as that file, so its header's length counts
  // as it does for the file by name.
  else if (!S_ISREG(st.st_mode) || (standardInput && lseek(STDIN_FILENO, 0, SEEK_CUR) != 0))
  {
    if (S_ISDIR(st.st_mode))
    {
      reason = quoted + " is a folder, not an audio file";
      return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    if (!file)
      reason = quoted + kNotAudio;
    return file;
  }
  else if (st.st_size == 0)
  {
    reason = quoted + " is empty";
    return nullptr;
  }
  else if (!(source.file = standardInput ? OpenStandardInputFile() : std::fopen(path.c_str(), "rb")))
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return nullptr;
  }
  const int fd = fileno(source.file);
  const HeaderLength length =
      ReadHeaderLength([fd](void* to, size_t count, int64_t offset)
                       { return int64_t(pread(fd, to, count, static_cast<off_t>(offset))); });
  source.headerFrames = length.frames;
  source.zeroDataSizeAt = length.zeroDataSizeAt;
  // glibc takes a size only with a buffer of the caller's.
  source.buffer.resize(kStreamBuffer);
  std::setvbuf(source.file, source.buffer.data(), _IOFBF, source.buffer.size());
  SNDFILE* file = sf_open_virtual(&gFileInputIo, SFM_READ, info, &source);
  if (!file)
    reason = quoted + kNotAudio;
  return file;
}

} // namespace vzrender
