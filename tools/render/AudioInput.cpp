#include "AudioInput.h"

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
  if (sndfile)
    sf_close(sndfile);
  if (file)
    std::fclose(file);
  if (stream >= 0)
    close(stream);
}

namespace
{

const char* const kNotWavFlacOrAiff = " is not a WAV, FLAC or AIFF file";
const char* const kNotAudio = " is not a WAV, FLAC or AIFF file (or it is damaged)";

// Bytes in memory as libsndfile reads a file: a header that tells a
// stream's format, or a stream's first bytes that tell what it is.
struct MemoryFile
{
  const std::string& bytes;
  sf_count_t at = 0;
};
MemoryFile& MemoryOf(void* user)
{
  return *static_cast<MemoryFile*>(user);
}
sf_count_t MemoryLength(void* user)
{
  return static_cast<sf_count_t>(MemoryOf(user).bytes.size());
}
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
  MemoryFile& m = MemoryOf(user);
  const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : MemoryLength(user);
  if (from + offset < 0)
    return -1;
  m.at = from + offset;
  return m.at;
}
sf_count_t MemoryRead(void* to, sf_count_t count, void* user)
{
  MemoryFile& m = MemoryOf(user);
  const sf_count_t size = MemoryLength(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.at));
  std::memcpy(to, m.bytes.data() + m.at, static_cast<size_t>(n));
  m.at += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*)
{
  return 0;
}
sf_count_t MemoryTell(void* user)
{
  return MemoryOf(user).at;
}
SF_VIRTUAL_IO gMemoryIo = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};

// The samples of `header` decoded here from `source.bytes`, which stands at
// their start, up to `end` (-1: as for a stream, to its end when the
// header's length is a placeholder). libsndfile tells their format from
// the header's format chunks into `info`; false when it does not know it.
bool DecodeHere(InputSource& source, const HeaderLength& header, int64_t end, SF_INFO* info)
{
  MemoryFile formatOnly{header.formatOnly};
  SNDFILE* format = sf_open_virtual(&gMemoryIo, SFM_READ, info, &formatOnly);
  if (!format)
    return false;
  const bool swapped = sf_command(format, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
  sf_close(format);
  SampleLayout layout;
  // Another sample format is refused by its name (AudioReader).
  if (!LayoutFor(info->format & SF_FORMAT_SUBMASK, info->channels, swapped, layout))
    return true;
  // A stream's samples end where its header says, or behind a placeholder
  // go on unless chunks end them there.
  const int64_t checkAt = end < 0 && header.placeholder ? header.samplesEnd : -1;
  if (end < 0 && !header.placeholder)
    end = header.samplesEnd;
  source.samples = std::make_unique<SampleStream>(source.bytes, layout, end, checkAt,
                                                  header.nextChunkAt - header.samplesEnd, header.bigEndian);
  return true;
}

// Reads the regular file `source.file`: through libsndfile when its header
// gives the samples' length (or it is no WAV or AIFF); decoded here, to the
// file's end unless chunks end it where the placeholder says, when it gives
// a placeholder.
bool OpenFile(InputSource& source, SF_INFO* info, const std::string& quoted, std::string& reason)
{
  // glibc takes a size only with a buffer of the caller's.
  source.buffer.resize(kStreamBuffer);
  std::setvbuf(source.file, source.buffer.data(), _IOFBF, source.buffer.size());
  source.bytes.SetFile(source.file);
  const HeaderLength header = ReadHeader(source.bytes);
  source.headerFrames = header.frames;
  struct stat st
  {
  };
  if (header.samplesAt >= 0 && header.placeholder && fstat(fileno(source.file), &st) == 0)
  {
    int64_t end = static_cast<int64_t>(st.st_size);
    std::string held;
    if (header.samplesEnd < end && source.bytes.SeekTo(header.samplesEnd) &&
        ChunksToTheEnd(source.bytes, header.bigEndian, header.nextChunkAt - header.samplesEnd, held))
      end = header.samplesEnd;
    if (source.bytes.SeekTo(header.samplesAt) && DecodeHere(source, header, end, info))
    {
      if (source.samples)
        source.frames = std::max<int64_t>(0, end - header.samplesAt) / source.samples->Layout().FrameBytes();
      return true;
    }
  }
  if (fseeko(source.file, 0, SEEK_SET) != 0)
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return false;
  }
  source.sndfile = sf_open_virtual(&gStreamIo, SFM_READ, info, source.file);
  if (!source.sndfile)
    reason = quoted + kNotAudio;
  return source.sndfile != nullptr;
}

// `prefix`, then what is left of `in`, copied into an unnamed temporary
// file (nothing to remove afterwards, and no more memory than one chunk),
// rewound; null when it could not be, with `reason` saying why.
std::FILE* CopyIntoTemporaryFile(const std::string& prefix, InputBytes& in, const std::string& quoted,
                                 std::string& reason)
{
  const auto failed = [&reason, &quoted](std::FILE* f)
  {
    reason = "cannot read " + quoted + ": a temporary file to hold it failed (" + std::strerror(errno) + ")";
    if (f)
      std::fclose(f);
    return nullptr;
  };
  std::string error;
  std::FILE* f = OpenTemporaryFile(error);
  if (!f)
  {
    reason = "cannot read " + quoted + ": " + error;
    return nullptr;
  }
  if (!WriteAllBytes(fileno(f), prefix))
    return failed(f);
  std::vector<char> chunk(size_t(1) << 16);
  for (;;)
  {
    const int64_t n = in.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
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

// Reads the stream `source.stream` as it comes: a WAV or AIFF header read
// through, every chunk before the samples read past whatever its size, and
// the samples decoded here. FLAC (whose decoder goes back to the stream's
// start, and skips an ID3 tag before it by seeking), and a WAV or AIFF
// whose samples come before their format, are copied whole into a
// temporary file first and read as a file.
bool OpenStream(InputSource& source, SF_INFO* info, const std::string& quoted, std::string& reason)
{
  source.bytes.SetStream(source.stream);
  char first[12];
  const int64_t n = source.bytes.Read(first, sizeof first);
  if (n <= 0)
  {
    reason = n < 0 ? "cannot read " + quoted + ": " + std::strerror(errno) : quoted + " is empty";
    return false;
  }
  const std::string head(first, static_cast<size_t>(n));
  source.bytes.PutBack(head);
  const bool flac = head.compare(0, 4, "fLaC") == 0 || head.compare(0, 3, "ID3") == 0;
  HeaderLength header;
  if (!flac)
  {
    header = ReadHeader(source.bytes);
    source.headerFrames = header.frames;
  }
  if (flac || header.formatAfterSamples)
  {
    source.file = CopyIntoTemporaryFile(header.kept, source.bytes, quoted, reason);
    close(source.stream);
    source.stream = -1;
    return source.file && OpenFile(source, info, quoted, reason);
  }
  if (header.samplesAt >= 0)
  {
    if (!DecodeHere(source, header, -1, info))
    {
      reason = quoted + kNotAudio;
      return false;
    }
    return true;
  }
  // No WAV or AIFF, or a damaged one. Another format libsndfile knows is
  // told by its first bytes, and named as a file of it is.
  reason = quoted + kNotAudio;
  if (!header.kept.empty())
    return false;
  std::string start(size_t(1) << 16, '\0');
  start.resize(
      static_cast<size_t>(std::max<int64_t>(source.bytes.Read(&start[0], int64_t(start.size())), 0)));
  MemoryFile memory{start};
  if (SNDFILE* other = sf_open_virtual(&gMemoryIo, SFM_READ, info, &memory))
  {
    sf_close(other);
    reason = quoted + kNotWavFlacOrAiff;
  }
  return false;
}

// Standard input, a regular file, as a stream of its own (the descriptor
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

} // namespace

bool OpenForReading(const std::string& path, SF_INFO* info, InputSource& source, std::string& reason)
{
  const std::string quoted = "'" + path + "'";
  const bool standardInput = path == "-"; // libsndfile's meaning, kept
  struct stat st
  {
  };
  if (standardInput ? fstat(STDIN_FILENO, &st) != 0 : stat(path.c_str(), &st) != 0)
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode))
  {
    reason = quoted + " is a folder, not an audio file";
    return false;
  }
  // Standard input from a file at its start is read as that file, so its
  // header's length counts as it does for the file by name.
  if (S_ISREG(st.st_mode) && (!standardInput || lseek(STDIN_FILENO, 0, SEEK_CUR) == 0))
  {
    if (st.st_size == 0)
    {
      reason = quoted + " is empty";
      return false;
    }
    source.file = standardInput ? OpenStandardInputFile() : std::fopen(path.c_str(), "rb");
    if (!source.file)
    {
      reason = "cannot read " + quoted + ": " + std::strerror(errno);
      return false;
    }
    return OpenFile(source, info, quoted, reason);
  }
  // Anything that cannot seek (a pipe, a FIFO, a socket, a terminal) is a
  // stream. A FIFO opens once its writer comes.
  source.stream =
      standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source.stream < 0)
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return false;
  }
  if (lseek(source.stream, 0, SEEK_CUR) < 0 && errno == ESPIPE)
    return OpenStream(source, info, quoted, reason);
  // A device that seeks (or standard input from a file read part-way
  // already) keeps libsndfile's own reading.
  close(source.stream);
  source.stream = -1;
  source.sndfile = sf_open(path.c_str(), SFM_READ, info);
  if (!source.sndfile)
    reason = quoted + kNotAudio;
  return source.sndfile != nullptr;
}

} // namespace vzrender
