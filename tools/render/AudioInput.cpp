#include "AudioInput.h"

#include "CliText.h"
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
  flac.reset(); // its decoder reads through `bytes`, on `file`
  if (sndfile)
    sf_close(sndfile);
  if (temporary)
    std::fclose(temporary);
  else if (file >= 0)
    close(file);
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

// A file's bytes as libsndfile reads them, through InputBytes: a read that
// fails ends what libsndfile gets, and InputBytes::Error says why.
InputBytes& BytesOf(void* user)
{
  return *static_cast<InputBytes*>(user);
}
sf_count_t InputLength(void* user)
{
  return static_cast<sf_count_t>(BytesOf(user).Length());
}
sf_count_t InputSeek(sf_count_t offset, int whence, void* user)
{
  InputBytes& in = BytesOf(user);
  const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.Position() : in.Length();
  return in.SeekTo(from + offset) ? static_cast<sf_count_t>(in.Position()) : -1;
}
sf_count_t InputRead(void* to, sf_count_t count, void* user)
{
  return static_cast<sf_count_t>(std::max<int64_t>(BytesOf(user).Read(to, count), 0));
}
sf_count_t InputTell(void* user)
{
  return static_cast<sf_count_t>(BytesOf(user).Position());
}
SF_VIRTUAL_IO gInputIo = {InputLength, InputSeek, InputRead, MemoryWrite, InputTell};

// "cannot read 'x': <the system's reason>" for the read of `in` that failed.
std::string ReadFailed(const std::string& quoted, const InputBytes& in)
{
  return "cannot read " + quoted + ": " + std::strerror(in.Error());
}

// What a frame of `layout` holds: "2 channels of 16-bit samples".
std::string FrameText(const SampleLayout& layout)
{
  using Kind = SampleLayout::Kind;
  const bool floating = layout.kind == Kind::kFloat || layout.kind == Kind::kDouble;
  return std::to_string(layout.channels) + (layout.channels == 1 ? " channel of " : " channels of ") +
         std::to_string(layout.SampleBytes() * 8) + (floating ? "-bit float samples" : "-bit samples");
}

// The samples of `header` decoded here from `source.bytes`, which stands at
// their start, up to `end` (-1: as for a stream, to where SamplesEndAt ends
// them). libsndfile tells their format from the header's format chunks into
// `info`; false when it does not know it, or when the header is damaged
// (a WAV's block align that is not the bytes of its frames), with
// `damage` saying how.
bool DecodeHere(InputSource& source, const HeaderLength& header, int64_t end, SF_INFO* info,
                std::string& damage)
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
  // The header's length in frames is counted by its block align, while
  // libsndfile reads frames of their own size whatever it says: one that
  // is not that size is a damaged header, not a length to believe.
  if (header.blockAlign >= 0 && header.blockAlign != layout.FrameBytes())
  {
    damage = "its header gives " + std::to_string(header.blockAlign) +
             " bytes a frame (its block align), where " + FrameText(layout) + " take " +
             std::to_string(layout.FrameBytes());
    return false;
  }
  source.samples =
      std::make_unique<SampleStream>(source.bytes, layout, end, end < 0 ? EndsOf(header) : SamplesEnds());
  source.headerEndBytes = header.placeholder ? -1 : header.samplesEnd - header.samplesAt;
  source.sizeFieldBytes = header.sizeFieldBytes;
  source.shortSizeBytes = header.shortSizeBytes;
  return true;
}

// A FLAC of `source.bytes` decoded by libFLAC, its format in `info` as
// libsndfile gives it; false when it is none libFLAC decodes here.
bool OpenFlac(InputSource& source, SF_INFO* info)
{
  if (!FlacStream::Holds(source.bytes))
    return false;
  auto flac = std::make_unique<FlacStream>(source.bytes);
  if (!flac->Open())
    return false;
  info->samplerate = flac->SampleRateHz();
  info->channels = flac->Channels();
  info->frames = flac->HeaderFrames() >= 0 ? flac->HeaderFrames() : SF_COUNT_MAX;
  info->format = SF_FORMAT_FLAC | (flac->Bits() == 8    ? SF_FORMAT_PCM_S8
                                   : flac->Bits() == 16 ? SF_FORMAT_PCM_16
                                   : flac->Bits() == 24 ? SF_FORMAT_PCM_24
                                                        : SF_FORMAT_PCM_32);
  source.flac = std::move(flac);
  return true;
}

// Reads the file `source.file` (a regular file or a block device): a WAV or
// AIFF decoded here, to the file's end behind a placeholder unless chunks
// end it where the placeholder says; a FLAC by libFLAC; anything else (a
// header not read here) through libsndfile.
bool OpenFile(InputSource& source, SF_INFO* info, const std::string& quoted, std::string& reason)
{
  struct stat st
  {
  };
  const bool device = fstat(source.file, &st) == 0 && S_ISBLK(st.st_mode);
  if (!source.bytes.SetFile(source.file))
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return false;
  }
  if (source.bytes.Length() == 0)
  {
    reason = quoted + " is empty";
    return false;
  }
  const HeaderLength header = ReadHeader(source.bytes);
  if (!header.damage.empty())
  {
    reason = quoted + " is damaged: " + header.damage;
    return false;
  }
  source.headerFrames = header.frames;
  source.bandBytes = header.lengthInBand ? header.samplesEnd - header.samplesAt : -1;
  if (header.samplesAt >= 0)
  {
    // Where a stream's samples would end (SampleStream), but for a size
    // that wrapped: its length shows that, and they go on to the place of
    // SamplesEnds where it does.
    const int64_t length = source.bytes.Length();
    const SamplesEnds ends = EndsOf(header);
    int64_t end = std::min(header.samplesEnd, length);
    std::string held;
    JoinedStream& joined = source.fileSecondStream;
    if (header.samplesEnd < length &&
        !(source.bytes.SeekTo(header.samplesEnd) && SamplesEndAt(source.bytes, ends, 0, held, joined)))
    {
      if (header.placeholder)
        end = length;
      else
      {
        for (int64_t k = 1; ends.At(k) >= 0 && ends.At(k) <= length && source.fileWraps == 0; ++k)
          if (source.bytes.SeekTo(ends.At(k)) && SamplesEndAt(source.bytes, ends, k, held, joined))
          {
            end = ends.At(k);
            source.fileWraps = k;
          }
        if (source.fileWraps == 0 && !device)
          source.fileLeftOut = length - header.samplesEnd;
      }
    }
    std::string damage;
    if (source.bytes.Error() == 0 && source.bytes.SeekTo(header.samplesAt) &&
        DecodeHere(source, header, end, info, damage))
    {
      if (source.samples)
        source.frames = std::max<int64_t>(0, end - header.samplesAt) / source.samples->Layout().FrameBytes();
      joined.fromFrame = source.frames;
      return true;
    }
    if (!damage.empty())
    {
      reason = quoted + " is damaged: " + damage;
      return false;
    }
  }
  if (source.bytes.Error() == 0 && OpenFlac(source, info))
    return true;
  if (source.bytes.Error() != 0)
  {
    reason = ReadFailed(quoted, source.bytes);
    return false;
  }
  if (!source.bytes.SeekTo(0))
  {
    reason = "cannot read " + quoted + ": " + std::strerror(errno);
    return false;
  }
  source.sndfile = sf_open_virtual(&gInputIo, SFM_READ, info, &source.bytes);
  if (!source.sndfile)
    reason = source.bytes.Error() != 0 ? ReadFailed(quoted, source.bytes) : quoted + kNotAudio;
  return source.sndfile != nullptr;
}

// `prefix`, then what is left of `in`, copied into an unnamed temporary
// file (nothing to remove afterwards, and no more memory than one chunk),
// rewound; null when it could not be, with `reason` saying why.
std::FILE* CopyIntoTemporaryFile(const std::string& prefix, InputBytes& in, const std::string& quoted,
                                 std::string& reason)
{
  // Named with its folder, as a full disk there is not the input's own.
  const auto failed = [&reason, &quoted](std::FILE* f, const char* how)
  {
    reason = "cannot read " + quoted + ": the temporary file in " + Quoted(TemporaryFolder()) +
             " that holds a copy of it could not be " + how + ": " + std::strerror(errno);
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
    return failed(f, "written");
  std::vector<char> chunk(size_t(1) << 16);
  for (;;)
  {
    const int64_t n = in.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
    if (n < 0)
    {
      reason = ReadFailed(quoted, in);
      std::fclose(f);
      return nullptr;
    }
    if (n == 0)
      break;
    if (!WriteAllBytes(fileno(f), std::string_view(chunk.data(), static_cast<size_t>(n))))
      return failed(f, "written");
  }
  if (lseek(fileno(f), 0, SEEK_SET) != 0)
    return failed(f, "read");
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
    reason = n < 0 ? ReadFailed(quoted, source.bytes) : quoted + " is empty";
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
    source.bandBytes = header.lengthInBand ? header.samplesEnd - header.samplesAt : -1;
    if (source.bytes.Error() != 0)
    {
      reason = ReadFailed(quoted, source.bytes);
      return false;
    }
    if (!header.damage.empty())
    {
      reason = quoted + " is damaged: " + header.damage;
      return false;
    }
  }
  if (flac || header.formatAfterSamples)
  {
    source.temporary = CopyIntoTemporaryFile(header.kept, source.bytes, quoted, reason);
    close(source.stream);
    source.stream = -1;
    if (!source.temporary)
      return false;
    source.file = fileno(source.temporary);
    return OpenFile(source, info, quoted, reason);
  }
  if (header.samplesAt >= 0)
  {
    std::string damage;
    if (!DecodeHere(source, header, -1, info, damage))
    {
      reason = quoted + (damage.empty() ? kNotAudio : " is damaged: " + damage);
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
  const int64_t got = source.bytes.Read(&start[0], int64_t(start.size()));
  if (got < 0)
  {
    reason = ReadFailed(quoted, source.bytes);
    return false;
  }
  start.resize(static_cast<size_t>(got));
  MemoryFile memory{start};
  if (SNDFILE* other = sf_open_virtual(&gMemoryIo, SFM_READ, info, &memory))
  {
    sf_close(other);
    reason = quoted + kNotWavFlacOrAiff;
  }
  return false;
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
  // Standard input from a file (or a block device) at its start is read as
  // that file, so its header's length counts as it does for the file by
  // name.
  if ((S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) &&
      (!standardInput || lseek(STDIN_FILENO, 0, SEEK_CUR) == 0))
  {
    // Standard input by a descriptor of the source's own, which it closes.
    source.file =
        standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.file < 0)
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
  // A character device that seeks (or standard input from a file read
  // part-way already) keeps libsndfile's own reading.
  close(source.stream);
  source.stream = -1;
  source.sndfile = sf_open(path.c_str(), SFM_READ, info);
  if (!source.sndfile)
    reason = quoted + kNotAudio;
  return source.sndfile != nullptr;
}

} // namespace vzrender
