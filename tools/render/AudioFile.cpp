#include "AudioFile.h"

#include "FloatSample.h"
#include "OutputPlan.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{
namespace
{

std::string LowerExtension(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string();
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

int ContainerFor(const std::string& path)
{
  const std::string ext = LowerExtension(path);
  if (ext == "wav")
    return SF_FORMAT_WAV;
  if (ext == "flac")
    return SF_FORMAT_FLAC;
  if (ext == "aif" || ext == "aiff")
    return SF_FORMAT_AIFF;
  return 0;
}

int SubtypeFor(SampleFormat f)
{
  switch (f)
  {
  case SampleFormat::kPcm16:
    return SF_FORMAT_PCM_16;
  case SampleFormat::kPcm24:
    return SF_FORMAT_PCM_24;
  case SampleFormat::kPcm32:
    return SF_FORMAT_PCM_32;
  case SampleFormat::kFloat32:
    return SF_FORMAT_FLOAT;
  }
  return SF_FORMAT_PCM_24;
}

// Round to nearest (ties to even) and clip, in the top bits of an int as
// libsndfile takes integer samples: 16-bit values arrive shifted up by 16,
// 24-bit values by 8, so its own conversion drops only zero bits.
int QuantizeSample(double x, SampleFormat format)
{
  if (std::isnan(x))
    return 0;
  double scale = 2147483648.0;
  int shift = 0;
  if (format == SampleFormat::kPcm16)
  {
    scale = 32768.0;
    shift = 16;
  }
  else if (format == SampleFormat::kPcm24)
  {
    scale = 8388608.0;
    shift = 8;
  }
  const double top = scale - 1.0;
  const double v = std::nearbyint(x * scale);
  const double clipped = v > top ? top : v < -scale ? -scale : v;
  return static_cast<int>(static_cast<long long>(clipped) * (1LL << shift));
}

// libsndfile moves data to and from the files it opens itself 4 KB at a
// time, one system call each: a minute of stereo float takes some 11 000.
// Through a stdio stream with a large buffer the same file takes a few dozen.
constexpr size_t kStreamBuffer = size_t(1) << 20;

sf_count_t StreamLength(void* user)
{
  FILE* f = static_cast<FILE*>(user);
  struct stat st
  {
  };
  // Written data still in the buffer counts too.
  if (std::fflush(f) != 0 || fstat(fileno(f), &st) != 0)
    return -1;
  return static_cast<sf_count_t>(st.st_size);
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
  FILE* f = static_cast<FILE*>(user);
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0)
    return -1;
  return static_cast<sf_count_t>(ftello(f));
}

sf_count_t StreamRead(void* ptr, sf_count_t count, void* user)
{
  return static_cast<sf_count_t>(std::fread(ptr, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t StreamWrite(const void* ptr, sf_count_t count, void* user)
{
  return static_cast<sf_count_t>(std::fwrite(ptr, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t StreamTell(void* user)
{
  return static_cast<sf_count_t>(ftello(static_cast<FILE*>(user)));
}

SF_VIRTUAL_IO gStreamIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

uint16_t LittleEndian16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t LittleEndian32(const unsigned char* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t LittleEndian64(const unsigned char* p)
{
  return uint64_t(LittleEndian32(p)) | uint64_t(LittleEndian32(p + 4)) << 32;
}
uint16_t BigEndian16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[1] | p[0] << 8);
}
uint32_t BigEndian32(const unsigned char* p)
{
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
void PutLittleEndian32(unsigned char* p, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutLittleEndian64(unsigned char* p, uint64_t v)
{
  PutLittleEndian32(p, static_cast<uint32_t>(v));
  PutLittleEndian32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Whether a length in a 32-bit header field is one a tool writes when it
// cannot know the length (writing into a pipe): 0, or a size at the top of
// the field's signed or unsigned range. sox writes 0x7ffff000 less its
// header into a WAV and 0x7f000000 into an AIFF, others all ones; the band
// of 32 MiB under 2 and 4 GiB takes those with their frame rounding. A WAV
// or AIFF that really holds such a length and is cut short is rendered
// without the warning.
bool IsPlaceholderSize(uint64_t bytes)
{
  constexpr uint64_t kBand = uint64_t(1) << 25;
  constexpr uint64_t k2GiB = uint64_t(1) << 31;
  constexpr uint64_t k4GiB = uint64_t(1) << 32;
  return bytes == 0 || (bytes >= k2GiB - kBand && bytes < k2GiB) || bytes >= k4GiB - kBand;
}

// What a WAV (RIFF, RF64, BW64) or AIFF header says of the audio's length.
struct HeaderLength
{
  // The "data" chunk's size over the frame size, or the "COMM" chunk's
  // frame count; -1 when the header does not say (another container, or a
  // placeholder).
  int64_t frames = -1;
  // Where a RIFF header's "data" size of 0 is, or -1. libsndfile reads no
  // audio after it; it is read as all ones instead, which libsndfile takes
  // as "to the end".
  int64_t zeroDataSizeAt = -1;
  // Where the samples start (the "data" or "SSND" chunk's body), or -1.
  int64_t samplesAt = -1;
};

// Reads the header through `readAt(to, count, offset)`, which gives the
// number of bytes it copied.
template <class ReadAt> HeaderLength ReadHeaderLength(const ReadAt& readAt)
{
  HeaderLength length;
  unsigned char head[12];
  if (readAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head))
    return length;
  const std::string form(reinterpret_cast<const char*>(head), 4);
  const std::string kind(reinterpret_cast<const char*>(head) + 8, 4);
  const bool riff = (form == "RIFF" || form == "RF64" || form == "BW64") && kind == "WAVE";
  const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
  if (!riff && !aiff)
    return length;
  uint64_t ds64DataBytes = 0;
  unsigned blockAlign = 0;
  bool commSeen = false;
  int64_t at = 12;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char chunk[8 + 24];
    const int64_t got = readAt(chunk, sizeof chunk, at);
    if (got < 8)
      return length;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    const uint32_t size = riff ? LittleEndian32(chunk + 4) : BigEndian32(chunk + 4);
    // An AIFF's "COMM" usually comes before its "SSND", but may follow it.
    if (aiff && id == "COMM" && got >= 8 + 8)
    {
      const uint32_t frames = BigEndian32(chunk + 8 + 2);
      const uint64_t frameBytes = uint64_t(BigEndian16(chunk + 8)) * ((BigEndian16(chunk + 8 + 6) + 7u) / 8u);
      if (frameBytes != 0 && !IsPlaceholderSize(frames * frameBytes))
        length.frames = frames;
      commSeen = true;
    }
    if (aiff && id == "SSND")
      length.samplesAt = at + 8 + 8; // after its offset and block size
    if (aiff && commSeen && length.samplesAt >= 0)
      return length;
    if (riff && id == "ds64" && got >= 8 + 16)
      ds64DataBytes = LittleEndian64(chunk + 8 + 8);
    if (riff && id == "fmt " && got >= 8 + 14)
      blockAlign = LittleEndian16(chunk + 8 + 12);
    if (riff && id == "data")
    {
      length.samplesAt = at + 8;
      if (form == "RIFF" && size == 0)
        length.zeroDataSizeAt = at + 4;
      // RF64's sizes are 64-bit: only none or all ones stand for no length.
      const bool inDs64 = size == 0xFFFFFFFFu && form != "RIFF";
      const uint64_t bytes = inDs64 ? ds64DataBytes : size;
      const bool placeholder = inDs64 ? bytes == 0 || bytes == ~uint64_t(0) : IsPlaceholderSize(bytes);
      if (blockAlign != 0 && !placeholder)
        length.frames = static_cast<int64_t>(bytes / blockAlign);
      return length;
    }
    at += 8 + static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
  }
  return length;
}

} // namespace

// An input as libsndfile reads it, through its virtual I/O.
struct InputSource
{
  // A regular file, or a pipe's bytes copied into a temporary one, read
  // through stdio with a large buffer.
  FILE* file = nullptr;
  std::vector<char> buffer;

  // A pipe or a FIFO read as it comes. libsndfile takes it for a file: it
  // skips chunks before the samples by seeking, tries to seek past the
  // samples for chunks after them, and goes back to the samples' start. The
  // stream's first bytes are kept: its header, and up to 1 MiB after the
  // samples' start as they are read. A seek within them, or on to the
  // samples' start, works; any other fails: nothing of the stream is
  // skipped, and nothing is read ahead of the render.
  int pipe = -1;
  std::string head;  // the first bytes taken from the pipe
  int64_t taken = 0; // every byte taken from the pipe
  int64_t at = 0;    // where the next read starts
  bool ended = false;
  static constexpr int64_t kKeptAfterHeader = int64_t(1) << 20;
  static constexpr int64_t kLargestHeader = int64_t(64) << 20;
  int64_t keep = kLargestHeader; // how much of the stream `head` may hold

  // See HeaderLength; for a pipe, a "data" size of 0 is changed in `head`
  // itself.
  int64_t zeroDataSizeAt = -1;
  int64_t samplesAt = -1;
  int64_t headerFrames = -1;

  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource()
  {
    if (file)
      std::fclose(file);
    if (pipe >= 0)
      close(pipe);
  }

  // Takes from the pipe into `head` until it holds `bytes` (at most
  // `keep`), while it holds all that was taken; waits for the writer.
  // False on a read error, with errno.
  bool Fill(int64_t bytes)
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

  // Up to `count` bytes of the pipe from `offset`, within the kept head.
  int64_t PeekAt(void* to, size_t count, int64_t offset)
  {
    Fill(offset + static_cast<int64_t>(count));
    const int64_t held = static_cast<int64_t>(head.size());
    if (offset >= held)
      return 0;
    const size_t n = std::min(count, static_cast<size_t>(held - offset));
    std::memcpy(to, head.data() + offset, n);
    return static_cast<int64_t>(n);
  }

  // Reads the pipe as a file is read: all `count` bytes unless it ends.
  int64_t ReadPipe(char* to, int64_t count)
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

  int64_t SeekPipe(int64_t to)
  {
    if (to > static_cast<int64_t>(head.size()) && to <= samplesAt)
      Fill(to);
    if (to < 0 || (to > static_cast<int64_t>(head.size()) && to != taken))
      return -1;
    at = to;
    return at;
  }

  // Reads the file, a "data" size of 0 read as all ones.
  int64_t ReadFile(void* to, int64_t count)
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
};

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
  FILE* f = std::tmpfile();
  if (!f)
    return failed(f);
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

std::atomic<uint64_t> gLargestChunkSize{kLargestChunkSize};

// Whether a WAV or AIFF file of `bytes` bytes has a RIFF or FORM size its
// 32-bit field can give.
bool SizeFieldsHold(int64_t bytes)
{
  return bytes < 8 || static_cast<uint64_t>(bytes - 8) <= gLargestChunkSize.load(std::memory_order_relaxed);
}

// "4 GiB", "97.7 KiB", "512 bytes".
std::string ByteSizeText(uint64_t bytes)
{
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units))
  {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  const double tenths = std::round(value * 10.0) / 10.0;
  std::snprintf(text, sizeof text, tenths == std::floor(tenths) ? "%.0f %s" : "%.1f %s", tenths, units[unit]);
  return text;
}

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

// Turns the finished WAV file in `stream`, whose RIFF and "data" sizes
// could not hold its length, into RF64: the header becomes "RF64", a
// "ds64" chunk after it gives the file's, the data's and the frame count's
// 64-bit sizes, and the 32-bit fields hold all ones (a "fact" chunk keeps
// its frame count while it fits). Every chunk, the samples too, moves 36
// bytes on, from the end back, within the file. False with errno.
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

// Opens `path` for reading through `source`; on failure `reason` says why,
// in the renderer's words.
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

} // namespace

namespace
{
struct FormatNames
{
  SampleFormat format;
  const char* name;        // as --bits takes it
  const char* description; // as the summary says it
};
constexpr FormatNames kFormatNames[] = {{SampleFormat::kPcm16, "16", "16-bit"},
                                        {SampleFormat::kPcm24, "24", "24-bit"},
                                        {SampleFormat::kPcm32, "32", "32-bit"},
                                        {SampleFormat::kFloat32, "float", "32-bit float"}};
} // namespace

const char* SampleFormatName(SampleFormat format)
{
  for (const FormatNames& f : kFormatNames)
    if (f.format == format)
      return f.name;
  return "?";
}

const char* SampleFormatDescription(SampleFormat format)
{
  for (const FormatNames& f : kFormatNames)
    if (f.format == format)
      return f.description;
  return "?";
}

bool ParseSampleFormat(const std::string& given, SampleFormat& out)
{
  std::string text = given;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (text == "f32")
    text = "float";
  for (const FormatNames& f : kFormatNames)
    if (text == f.name)
    {
      out = f.format;
      return true;
    }
  return false;
}

uint64_t LargestChunkSize()
{
  return gLargestChunkSize.load(std::memory_order_relaxed);
}

void SetLargestChunkSize(uint64_t bytes)
{
  gLargestChunkSize.store(bytes, std::memory_order_relaxed);
}

bool IsWritableExtension(const std::string& path, std::string& error)
{
  if (ContainerFor(path) != 0)
    return true;
  error = "cannot tell the output format from '" + path + "' (use .wav, .flac, .aif or .aiff)";
  return false;
}

AudioReader::AudioReader() = default;

AudioReader::~AudioReader()
{
  if (mFile)
    sf_close(mFile);
}

bool AudioReader::Open(const std::string& path, std::string& error)
{
  SF_INFO info{};
  mSource = std::make_unique<InputSource>();
  mFile = OpenForReading(path, &info, *mSource, error);
  if (!mFile)
    return false;
  const int container = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_FLAC &&
      container != SF_FORMAT_AIFF && container != SF_FORMAT_RF64)
  {
    error = "'" + path + "' is not a WAV, FLAC or AIFF file";
    return false;
  }
  if (info.channels < 1 || info.channels > 2)
  {
    error = "'" + path + "' has " + std::to_string(info.channels) + " channels; mono or stereo only";
    return false;
  }
  if (info.samplerate < 8000 || info.samplerate > 384000)
  {
    error = "'" + path + "' has an unsupported sample rate of " + std::to_string(info.samplerate) + " Hz";
    return false;
  }
  switch (subtype)
  {
  case SF_FORMAT_PCM_16:
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
    mFormat = SampleFormat::kPcm16;
    break;
  case SF_FORMAT_PCM_24:
    mFormat = SampleFormat::kPcm24;
    break;
  case SF_FORMAT_PCM_32:
    mFormat = SampleFormat::kPcm32;
    break;
  case SF_FORMAT_FLOAT:
  case SF_FORMAT_DOUBLE:
    mFormat = SampleFormat::kFloat32;
    break;
  default:
    error = "'" + path + "' uses a sample format other than 8/16/24/32-bit integer or float";
    return false;
  }
  mSampleRate = info.samplerate;
  mChannels = info.channels;
  // libsndfile gives the largest count for a length the header leaves out;
  // a stream's is read to its end.
  const bool stream = mSource->pipe >= 0;
  mFrames = !stream && info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
  struct stat st
  {
  };
  mBytes = mSource->file && fstat(fileno(mSource->file), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  mHeaderFrames = mSource->headerFrames;
  // Integers come in scaled to -1..1; floats as stored (no clipping).
  sf_command(mFile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

double AudioReader::FractionRead() const
{
  if (mSource && mSource->pipe >= 0 && mHeaderFrames > 0)
    return std::min(1.0, static_cast<double>(mFramesRead) / static_cast<double>(mHeaderFrames));
  if (!mSource || !mSource->file || mBytes <= 0)
    return -1.0;
  const off_t at = ftello(mSource->file);
  return at < 0 ? -1.0 : std::min(1.0, static_cast<double>(at) / static_cast<double>(mBytes));
}

int AudioReader::Read(double* interleaved, int frames)
{
  if (!mFile || frames <= 0)
    return 0;
  const sf_count_t got = sf_readf_double(mFile, interleaved, frames);
  mFramesRead += std::max<sf_count_t>(got, 0);
  return got > 0 ? static_cast<int>(got) : 0;
}

AudioWriter::~AudioWriter()
{
  if (mFile)
    sf_close(mFile);
}

bool AudioWriter::Open(std::FILE* stream, const std::string& name, int sampleRateHz, int channels,
                       SampleFormat format, std::string& error)
{
  const int container = ContainerFor(name);
  if (container == 0)
  {
    IsWritableExtension(name, error);
    return false;
  }
  if (container == SF_FORMAT_FLAC && (format == SampleFormat::kPcm32 || format == SampleFormat::kFloat32))
  {
    error =
        std::string("FLAC holds 16 or 24 bits, not ") + SampleFormatName(format) + " (use --bits 16 or 24)";
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRateHz;
  info.channels = channels;
  info.format = container | SubtypeFor(format);
  if (!sf_format_check(&info))
  {
    error = "this combination of container and sample format cannot be written";
    return false;
  }
  mPath = name;
  mFormat = format;
  mContainer = container;
  mChannels = channels;
  mFrameBytes = int64_t(channels) * (format == SampleFormat::kPcm16   ? 2
                                     : format == SampleFormat::kPcm24 ? 3
                                                                      : 4);
  mFile = sf_open_virtual(&gStreamIo, SFM_WRITE, &info, stream);
  if (!mFile)
  {
    error = "cannot write '" + name + "': " + sf_strerror(nullptr);
    return false;
  }
  mStream = stream;
  // A float file's PEAK chunk carries the time it was written: left out, so
  // one input with one set of settings always gives the same bytes.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // libsndfile writes the header as it opens the file, and again without
  // the PEAK chunk: its size then is the size it keeps.
  mHeaderBytes = std::max<int64_t>(0, static_cast<int64_t>(ftello(stream)));
  return true;
}

std::string AudioWriter::TooLargeText(int64_t bytes) const
{
  const std::string limit = ByteSizeText(LargestChunkSize() + 8);
  return "'" + mPath + "' cannot hold the render: " +
         (bytes >= 0 ? "it would take " + ByteSizeText(static_cast<uint64_t>(bytes)) +
                           ", and an AIFF file holds at most " + limit
                     : "an AIFF file holds at most " + limit + ", which the render passed") +
         " (use a .wav or .flac output)";
}

bool AudioWriter::Holds(int64_t frames, std::string& error) const
{
  const int64_t bytes = mHeaderBytes + frames * mFrameBytes;
  if (mContainer != SF_FORMAT_AIFF || SizeFieldsHold(bytes))
    return true;
  error = TooLargeText(bytes);
  return false;
}

bool AudioWriter::Write(const double* interleaved, int frames)
{
  if (!mFile || !mFailure.empty())
    return false;
  if (frames <= 0)
    return true;
  // An AIFF stops at the block that would pass its limit: the rest of a
  // long stream is not rendered for nothing.
  if (mContainer == SF_FORMAT_AIFF && !SizeFieldsHold(mHeaderBytes + (mFramesWritten + frames) * mFrameBytes))
    return Fail(TooLargeText(-1));
  mFramesWritten += frames;
  if (mFormat == SampleFormat::kFloat32)
  {
    // Converted here, held to the float range: libsndfile's conversion of
    // doubles writes a sample beyond it as an infinity.
    mFloatScratch.resize(static_cast<size_t>(frames) * static_cast<size_t>(mChannels));
    for (size_t i = 0; i < mFloatScratch.size(); ++i)
      mFloatScratch[i] = iplug::ToFloatSample(interleaved[i]);
    return sf_writef_float(mFile, mFloatScratch.data(), frames) == frames || Fail(std::string(), errno);
  }
  // libsndfile's own conversion of doubles to 16 and 24 bits drops the low
  // bits of a rounded 32-bit value, which rounds toward minus infinity
  // (-0.25 step becomes -1): the samples are quantized here instead.
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels);
  mScratch.resize(n);
  for (size_t i = 0; i < n; ++i)
    mScratch[i] = QuantizeSample(interleaved[i], mFormat);
  return sf_writef_int(mFile, mScratch.data(), frames) == frames || Fail(std::string(), errno);
}

bool AudioWriter::Fail(const std::string& text, int why)
{
  if (mFailure.empty())
    mFailure = !text.empty() ? text
                             : "writing '" + mPath + "' failed" +
                                   (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
  return false;
}

bool AudioWriter::Finish(std::string& error)
{
  if (!mFile)
  {
    error = "nothing to write";
    return false;
  }
  // A flush that fails inside a seek (as libsndfile's header update at the
  // end does) is seen only in the stream's error flag; errno, cleared
  // before, keeps the cause of whichever write failed.
  errno = 0;
  const bool closed = sf_close(mFile) == 0;
  mFile = nullptr;
  const bool flushed = std::fflush(mStream) == 0;
  if (!closed || !flushed || std::ferror(mStream))
    Fail(std::string(), errno);
  if (mFailure.empty() && mContainer != SF_FORMAT_FLAC)
  {
    // The file's own size, whatever libsndfile wrote at its end.
    const int64_t bytes = StreamLength(mStream);
    if (bytes < 0)
      Fail(std::string(), errno);
    else if (!SizeFieldsHold(bytes) && mContainer == SF_FORMAT_AIFF)
      Fail(TooLargeText(-1));
    else if (!SizeFieldsHold(bytes) && !MakeRf64(mStream, mFramesWritten, mFramesWritten * mFrameBytes))
      Fail(std::string(), errno);
  }
  error = mFailure;
  return mFailure.empty();
}

bool ReadAudioFile(const std::string& path, AudioData& out, std::string& error)
{
  AudioReader reader;
  if (!reader.Open(path, error))
    return false;
  out.sampleRateHz = reader.SampleRate();
  out.channels = reader.Channels();
  out.frames = reader.Frames();
  out.format = reader.Format();
  const bool lengthKnown = out.frames >= 0;
  const size_t ch = static_cast<size_t>(out.channels);
  try
  {
    if (lengthKnown)
      out.samples.assign(static_cast<size_t>(out.frames) * ch, 0.0);
  }
  catch (const std::exception&)
  {
    error = "'" + path + "' is too long to hold in memory";
    return false;
  }
  int64_t done = 0;
  constexpr int kChunk = 1 << 16;
  while (!lengthKnown || done < out.frames)
  {
    const int want = lengthKnown ? static_cast<int>(std::min<int64_t>(kChunk, out.frames - done)) : kChunk;
    if (!lengthKnown)
    {
      try
      {
        out.samples.resize(static_cast<size_t>(done + want) * ch);
      }
      catch (const std::exception&)
      {
        error = "'" + path + "' is too long to hold in memory";
        return false;
      }
    }
    const int got = reader.Read(out.samples.data() + done * out.channels, want);
    done += std::max(got, 0);
    if (got < want)
      break;
  }
  if (!lengthKnown)
  {
    out.frames = done;
    out.samples.resize(static_cast<size_t>(done) * ch);
  }
  else if (done != out.frames)
  {
    error = "'" + path + "' ends early or is damaged (" + std::to_string(done) + " of " +
            std::to_string(out.frames) + " frames read)";
    return false;
  }
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error)
{
  OutputPlan plan;
  // Stage refuses, in the same words, a file the plan cannot write.
  std::FILE* stream = plan.Stage(plan.Add(path), error);
  AudioWriter writer;
  if (!stream || !writer.Open(stream, path, data.sampleRateHz, data.channels, data.format, error))
    return false;
  int64_t done = 0;
  while (done < data.frames)
  {
    const int n = static_cast<int>(std::min<int64_t>(1 << 16, data.frames - done));
    if (!writer.Write(data.samples.data() + done * data.channels, n))
      break;
    done += n;
  }
  return writer.Finish(error) && plan.Commit(error);
}

} // namespace vzrender
