#include "AudioFile.h"

#include "FloatSample.h"
#include "OutputPlan.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// Opens a sound file on `f`, buffered in `buffer`; on failure closes `f`.
SNDFILE* OpenOnStream(FILE* f, int mode, SF_INFO* info, std::vector<char>& buffer)
{
  // glibc takes a size only with a buffer of the caller's.
  buffer.resize(kStreamBuffer);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  SNDFILE* file = sf_open_virtual(&gStreamIo, mode, info, f);
  if (!file)
    std::fclose(f);
  return file;
}

// Up to `count` of the first bytes waiting in the pipe `fd`, copied without
// taking them from it (tee(2) copies them into a scratch pipe): fewer when
// the pipe ends sooner or its writer has sent fewer so far. False where
// that cannot be done (no tee on this system).
bool PeekAtPipe(int fd, size_t count, std::string& head)
{
  head.clear();
#ifdef __linux__
  int scratch[2];
  if (pipe2(scratch, O_CLOEXEC) != 0)
    return false;
  ssize_t copied = 0;
  do
    copied = tee(fd, scratch[1], count, 0); // waits for the first bytes
  while (copied < 0 && errno == EINTR);
  bool ok = copied >= 0;
  if (copied > 0)
  {
    head.resize(static_cast<size_t>(copied));
    size_t got = 0;
    while (ok && got < head.size())
    {
      const ssize_t n = read(scratch[0], &head[got], head.size() - got);
      if (n < 0 && errno == EINTR)
        continue;
      ok = n > 0;
      got += ok ? static_cast<size_t>(n) : 0;
    }
  }
  close(scratch[0]);
  close(scratch[1]);
  return ok;
#else
  (void)fd;
  (void)count;
  return false;
#endif
}

// Whether libsndfile can read the pipe `fd` as it comes. It reads the first
// 12 bytes to tell the container, and on a file seeks back to the start for
// FLAC's decoder; a pipe cannot go back, so the decoder would start inside
// the stream's header and lose sync (also behind an ID3 tag, which is
// skipped by seeking). WAV and AIFF read on from the bytes already taken.
// False too when the first bytes cannot be looked at without taking them.
bool StreamsFromPipe(int fd)
{
  std::string head;
  if (!PeekAtPipe(fd, 4, head) || head.size() < 4)
    return false; // tells nothing yet: the copy decides
  return head != "fLaC" && head.compare(0, 3, "ID3") != 0;
}

// What is left in `fd`, copied into an unnamed temporary file (nothing to
// remove afterwards, and no more memory than one chunk), rewound; null when
// it could not be, with `reason` saying why.
FILE* CopyIntoTemporaryFile(int fd, const std::string& quoted, std::string& reason)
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
  std::vector<char> chunk(size_t(1) << 16);
  for (;;)
  {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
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

// Opens `path` for reading on a stream buffered in `buffer`, handed back in
// `stream` for the caller to close after sf_close; on failure `reason` says
// why, in the renderer's words.
SNDFILE* OpenForReading(const std::string& path, SF_INFO* info, FILE*& stream, std::vector<char>& buffer,
                        std::string& reason)
{
  stream = nullptr;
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
  FILE* f = nullptr;
  if (S_ISFIFO(st.st_mode))
  {
    // A pipe or a FIFO: read as it comes where libsndfile can, else copied
    // whole first and read as a file.
    const int fd =
        standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
      reason = "cannot read " + quoted + ": " + std::strerror(errno);
      return nullptr;
    }
    if (StreamsFromPipe(fd))
    {
      SNDFILE* file = sf_open_fd(fd, SFM_READ, info, SF_TRUE); // closes fd, also when it fails
      if (!file)
        reason = quoted + kNotAudio;
      return file;
    }
    f = CopyIntoTemporaryFile(fd, quoted, reason);
    close(fd);
    if (!f || fstat(fileno(f), &st) != 0)
    {
      if (f)
      {
        reason = "cannot read " + quoted + ": " + std::strerror(errno);
        std::fclose(f);
      }
      return nullptr;
    }
  }
  // A device (or a redirected standard input) keeps libsndfile's own
  // reading, which needs no seeking.
  else if (standardInput || !S_ISREG(st.st_mode))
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
  if (st.st_size == 0)
  {
    reason = quoted + " is empty";
    if (f)
      std::fclose(f);
    return nullptr;
  }
  if (!f)
    f = std::fopen(path.c_str(), "rb");
  if (!f)
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return nullptr;
  }
  SNDFILE* file = OpenOnStream(f, SFM_READ, info, buffer);
  if (!file)
  {
    reason = quoted + kNotAudio;
    return nullptr;
  }
  stream = f;
  return file;
}

uint32_t LittleEndian32(const unsigned char* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t LittleEndian64(const unsigned char* p)
{
  return uint64_t(LittleEndian32(p)) | uint64_t(LittleEndian32(p + 4)) << 32;
}
uint32_t BigEndian32(const unsigned char* p)
{
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

// The number of frames a WAV (RIFF, RF64, BW64) or AIFF header says the
// file holds, read from the file itself: the "data" chunk's size over the
// frame size, or the "COMM" chunk's frame count. -1 when the header does
// not say (another container, or the sizes streaming writers leave: 0 or
// all ones).
int64_t FramesInHeader(int fd)
{
  unsigned char head[12];
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
    return -1;
  const std::string form(reinterpret_cast<const char*>(head), 4);
  const std::string kind(reinterpret_cast<const char*>(head) + 8, 4);
  const bool riff = (form == "RIFF" || form == "RF64" || form == "BW64") && kind == "WAVE";
  const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
  if (!riff && !aiff)
    return -1;
  uint64_t ds64DataBytes = 0;
  unsigned blockAlign = 0;
  off_t at = 12;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char chunk[8 + 24];
    const ssize_t got = pread(fd, chunk, sizeof chunk, at);
    if (got < 8)
      return -1;
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    const uint32_t size = riff ? LittleEndian32(chunk + 4) : BigEndian32(chunk + 4);
    if (aiff && id == "COMM" && got >= 8 + 6)
      return BigEndian32(chunk + 8 + 2);
    if (riff && id == "ds64" && got >= 8 + 16)
      ds64DataBytes = LittleEndian64(chunk + 8 + 8);
    if (riff && id == "fmt " && got >= 8 + 14)
      blockAlign = unsigned(chunk[8 + 12]) | unsigned(chunk[8 + 13]) << 8;
    if (riff && id == "data")
    {
      const uint64_t bytes = size == 0xFFFFFFFFu && form != "RIFF" ? ds64DataBytes : size;
      if (blockAlign == 0 || bytes == 0 || bytes == 0xFFFFFFFFu || bytes == ~uint64_t(0))
        return -1;
      return static_cast<int64_t>(bytes / blockAlign);
    }
    at += 8 + static_cast<off_t>(size) + static_cast<off_t>(size & 1);
  }
  return -1;
}

// Closes what OpenOnStream opened; 0 when both the sound file and its stream
// closed cleanly and no write of the stream ever failed. A flush that fails
// inside a seek (as libsndfile's header update at the end does) is seen only
// in the stream's error flag.
int CloseBuffered(SNDFILE* file, FILE*& stream)
{
  int result = sf_close(file);
  if (stream)
  {
    const bool failed = std::ferror(stream) != 0;
    if (std::fclose(stream) != 0 || failed)
      result = result != 0 ? result : -1;
    stream = nullptr;
  }
  return result;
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

bool IsWritableExtension(const std::string& path, std::string& error)
{
  if (ContainerFor(path) != 0)
    return true;
  error = "cannot tell the output format from '" + path + "' (use .wav, .flac, .aif or .aiff)";
  return false;
}

AudioReader::~AudioReader()
{
  if (mFile)
    CloseBuffered(mFile, mStream);
}

bool AudioReader::Open(const std::string& path, std::string& error)
{
  SF_INFO info{};
  mFile = OpenForReading(path, &info, mStream, mStreamBuffer, error);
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
  // libsndfile gives the largest count for a length the header leaves out.
  mFrames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
  struct stat st
  {
  };
  mBytes = mStream && fstat(fileno(mStream), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  mHeaderFrames = mStream ? FramesInHeader(fileno(mStream)) : -1;
  // Integers come in scaled to -1..1; floats as stored (no clipping).
  sf_command(mFile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

double AudioReader::FractionRead() const
{
  if (!mStream || mBytes <= 0)
    return -1.0;
  const off_t at = ftello(mStream);
  return at < 0 ? -1.0 : std::min(1.0, static_cast<double>(at) / static_cast<double>(mBytes));
}

int AudioReader::Read(double* interleaved, int frames)
{
  if (!mFile || frames <= 0)
    return 0;
  const sf_count_t got = sf_readf_double(mFile, interleaved, frames);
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
  mChannels = channels;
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
  return true;
}

bool AudioWriter::Write(const double* interleaved, int frames)
{
  if (!mFile || mWriteFailed)
    return false;
  if (frames <= 0)
    return true;
  if (mFormat == SampleFormat::kFloat32)
  {
    // Converted here, held to the float range: libsndfile's conversion of
    // doubles writes a sample beyond it as an infinity.
    mFloatScratch.resize(static_cast<size_t>(frames) * static_cast<size_t>(mChannels));
    for (size_t i = 0; i < mFloatScratch.size(); ++i)
      mFloatScratch[i] = iplug::ToFloatSample(interleaved[i]);
    if (sf_writef_float(mFile, mFloatScratch.data(), frames) != frames)
      mWriteFailed = true;
    return !mWriteFailed;
  }
  // libsndfile's own conversion of doubles to 16 and 24 bits drops the low
  // bits of a rounded 32-bit value, which rounds toward minus infinity
  // (-0.25 step becomes -1): the samples are quantized here instead.
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels);
  mScratch.resize(n);
  for (size_t i = 0; i < n; ++i)
    mScratch[i] = QuantizeSample(interleaved[i], mFormat);
  if (sf_writef_int(mFile, mScratch.data(), frames) != frames)
    mWriteFailed = true;
  return !mWriteFailed;
}

bool AudioWriter::Finish(std::string& error)
{
  if (!mFile)
  {
    error = "nothing to write";
    return false;
  }
  // A flush that fails inside a seek (as libsndfile's header update at the
  // end does) is seen only in the stream's error flag.
  const bool ok = sf_close(mFile) == 0 && !mWriteFailed && std::fflush(mStream) == 0 && !std::ferror(mStream);
  mFile = nullptr;
  if (!ok)
    error = "writing '" + mPath + "' failed (disk full?)";
  return ok;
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
