// The renderer's reader against libsndfile reading the same bytes as a file, sample for sample and bit
// for bit, at every sample format it takes (8-bit unsigned WAV and signed AIFF, 16/24/32-bit integer,
// 32/64-bit float) in every container (WAV, WAVEX, RIFX, RF64, AIFF, AIFC big- and little-endian and
// unsigned 8-bit), mono and stereo:
// - from a FIFO, with a chunk of odd size (and its pad byte) before the samples and one after them;
// - with a placeholder for the samples' length, from a FIFO and from a file: read to the end;
// - a stream cut part-way through a frame ends at the last whole frame, with or without a placeholder;
// - a placeholder whose length ends the samples where chunks follow to the end stops there; one that
//   ends them where more samples follow goes on;
// - an AIFF whose "COMM" follows its samples (behind a chunk larger than the reader's buffer), and one
//   whose samples start at an offset in their "SSND", from a FIFO;
// - a stream gives its first frames while its writer has not finished (nothing is read to the end
//   first); the file a stream's bytes were copied into gives its own bytes, wherever it is read from;
// - a FLAC of 8, 16 and 24 bits, mono and stereo, from a file and from a FIFO; one of 32 bits as libsndfile
//   reads a WAV of the same integers; one behind ID3v2 tags (with a footer, two in a row) as without them;
// - a FLAC gives its frames in order up to its header's count, from a file and a FIFO, and tells the frames
//   after the count, damage among them, and a second stream after them (two files joined: a FLAC, a WAV with
//   its length or without); a frame out of order (repeated, left out, spliced in, counted in blocks of
//   another size, a sample number repeated among blocks that vary) is damage; a count in a placeholder band
//   with its MD5 signature unset is no length;
// - a file and a FIFO of the same bytes give the same samples: the format chunk after the samples, and a
//   chunk of odd size with its pad byte before them (in an RF64 too), from a file and from a FIFO;
// - a read of the input that fails (EIO, made by the read seam below) part-way through a file, a FIFO (also
//   in a second file joined on, which is read to the stream's end) or a FLAC, or in the header: the run fails
//   with the system's reason, its output left as it was.
// vz-platform: posix
#include "AudioFile.h"
#include "ContainerHeader.h"
#include "FileKinds.h"
#include "FlacBytes.h"
#include "InputBytes.h"
#include "RenderCliFixture.h"

#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

// The read seam: every byte of the renderer's input is read by one read(2)
// call (InputBytes.h), which this test's link routes through __wrap_read
// (tests/CMakeLists.txt). A read of the file armed by FailReadsOf fails
// with EIO once the bytes it allows were given, as a failing disk or a
// remote end that died makes it fail.
extern "C" ssize_t __real_read(int fd, void* to, size_t count);
namespace
{
std::atomic<bool> gReadsFail{false};
dev_t gFailingDevice = 0;
ino_t gFailingInode = 0;
std::atomic<int64_t> gBytesBeforeFailing{0};
} // namespace
extern "C" ssize_t __wrap_read(int fd, void* to, size_t count)
{
  struct stat info
  {
  };
  if (!gReadsFail.load() || fstat(fd, &info) != 0 || info.st_dev != gFailingDevice ||
      info.st_ino != gFailingInode)
    return __real_read(fd, to, count);
  const int64_t left = gBytesBeforeFailing.load();
  if (left <= 0)
  {
    errno = EIO;
    return -1;
  }
  const ssize_t n = __real_read(fd, to, std::min<size_t>(count, static_cast<size_t>(left)));
  if (n > 0)
    gBytesBeforeFailing -= n;
  return n;
}

namespace
{

// Reads of the file `path` (a FIFO too) fail after `bytes` of it while
// this lives.
class FailReadsOf
{
public:
  FailReadsOf(const std::string& path, int64_t bytes)
  {
    struct stat info
    {
    };
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    gFailingDevice = info.st_dev;
    gFailingInode = info.st_ino;
    gBytesBeforeFailing = bytes;
    gReadsFail = true;
  }
  ~FailReadsOf() { gReadsFail = false; }
  FailReadsOf(const FailReadsOf&) = delete;
  FailReadsOf& operator=(const FailReadsOf&) = delete;
};

struct Layout
{
  const char* name;
  int format; // libsndfile's, container and sample format
};

constexpr Layout kLayouts[] = {
    {"WAV 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"WAV 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
    {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"WAV double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    {"WAVEX 8-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8},
    {"WAVEX 16-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
    {"WAVEX 24-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
    {"WAVEX 32-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32},
    {"WAVEX float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
    {"WAVEX double", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE},
    {"RIFX 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
    {"RIFX 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG},
    {"RIFX 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG},
    {"RIFX float", SF_FORMAT_WAV | SF_FORMAT_FLOAT | SF_ENDIAN_BIG},
    {"RF64 16-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"RF64 24-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
    {"RF64 float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
    {"AIFF 8-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
    {"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"AIFF 24-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"AIFF 32-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
    {"AIFC float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"AIFC double", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},
    {"AIFC little-endian 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
    {"AIFC little-endian 24-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
    {"AIFC little-endian 32-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE},
    {"AIFC unsigned 8-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_U8},
};

// 257 frames: a mono 8-bit file's samples take an odd number of bytes.
constexpr int kFrames = 257;

class RenderStreamRead : public vztest::RenderCliFixture
{
protected:
  // A file of `layout` whose sample bytes are random (every bit pattern:
  // extremes, float infinities and NaNs, denormals), as libsndfile writes
  // it; its bytes.
  std::string Written(const Layout& layout, int channels, std::mt19937& random)
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = layout.format;
    const std::string path = Path("written");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << layout.name << ": " << sf_strerror(nullptr);
    if (!file)
      return std::string();
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::string samples(static_cast<size_t>(kFrames * channels * BytesPerSample(layout.format)), '\0');
    for (char& c : samples)
      c = static_cast<char>(random());
    EXPECT_EQ(sf_write_raw(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return ReadFile(path);
  }
  static int BytesPerSample(int format)
  {
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 4;
    }
  }

  // The samples libsndfile reads from `bytes` as a file, scaled as the
  // renderer asks it to; at most `frames` frames.
  std::vector<double> FromLibsndfile(const std::string& bytes, int64_t frames = -1)
  {
    WriteFile(Path("reference"), bytes);
    SF_INFO info{};
    SNDFILE* file = sf_open(Path("reference").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
      return {};
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    const int64_t n = frames >= 0 ? std::min<int64_t>(frames, info.frames) : info.frames;
    std::vector<double> samples(static_cast<size_t>(n * info.channels));
    EXPECT_EQ(sf_readf_double(file, samples.data(), n), n);
    sf_close(file);
    return samples;
  }

  // The samples the renderer's reader gives for `bytes` from a FIFO (or a
  // file); empty with a failure when it refuses them.
  std::vector<double> FromReader(const std::string& bytes, bool fifo)
  {
    const std::string path = Path(fifo ? "in.fifo" : "in.audio");
    vzrender::AudioData data;
    std::string error;
    if (fifo)
    {
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
      vztest::FifoWriter writer(path, bytes);
      EXPECT_TRUE(vzrender::ReadAudioFile(path, data, error)) << error;
    }
    else
    {
      WriteFile(path, bytes);
      EXPECT_TRUE(vzrender::ReadAudioFile(path, data, error)) << error;
    }
    fs::remove(path);
    return data.samples;
  }

  static bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
  {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  }
};

bool BigEndianSizes(const std::string& bytes)
{
  return bytes.compare(0, 4, "FORM") == 0 || bytes.compare(0, 4, "RIFX") == 0;
}

void PutSize(std::string& bytes, size_t at, uint32_t v, bool bigEndian)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + size_t(i)] = static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}
uint32_t SizeAt(const std::string& bytes, size_t at, bool bigEndian)
{
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (bigEndian ? 24 - 8 * i : 8 * i);
  return v;
}

// Where the chunk of the samples starts ("data" or "SSND"), and where its
// samples end.
struct SamplesChunk
{
  size_t at;
  size_t samplesAt;
  size_t end;
};
SamplesChunk FindSamples(const std::string& bytes)
{
  const bool aiff = bytes.compare(0, 4, "FORM") == 0;
  const size_t at = bytes.find(aiff ? "SSND" : "data", 12);
  const bool rf64 = bytes.compare(0, 4, "RF64") == 0;
  uint64_t size = SizeAt(bytes, at + 4, BigEndianSizes(bytes));
  if (rf64)
    size = SizeAt(bytes, bytes.find("ds64") + 16, false);
  return {at, at + 8 + (aiff ? 8 : 0), at + 8 + size};
}

// The form's size fields made to count `bytes` whole.
void FixFormSize(std::string& bytes)
{
  if (bytes.compare(0, 4, "RF64") == 0)
  {
    const size_t ds64 = bytes.find("ds64");
    const uint64_t size = bytes.size() - 8;
    PutSize(bytes, ds64 + 8, static_cast<uint32_t>(size), false);
    PutSize(bytes, ds64 + 12, static_cast<uint32_t>(size >> 32), false);
  }
  else
    PutSize(bytes, 4, static_cast<uint32_t>(bytes.size() - 8), BigEndianSizes(bytes));
}

// `bytes` with a chunk of three bytes (and its pad byte) before the
// samples, and one of five after them, in place of whatever followed. An
// RF64's is of four bytes unless `oddInRf64`: libsndfile reads no pad byte
// there.
std::string WithChunksAround(const std::string& bytes, bool oddInRf64 = false)
{
  const bool big = BigEndianSizes(bytes);
  const SamplesChunk samples = FindSamples(bytes);
  const bool rf64 = bytes.compare(0, 4, "RF64") == 0 && !oddInRf64;
  std::string before = std::string("odd ") + std::string(4, '\0') + "abc" + std::string(1, rf64 ? 'd' : '\0');
  PutSize(before, 4, rf64 ? 4 : 3, big);
  std::string after = std::string("LIST") + std::string(4, '\0') + "hello" + std::string(1, '\0');
  PutSize(after, 4, 5, big);
  const size_t padded = samples.end + ((samples.end - samples.at) & 1);
  std::string out = bytes.substr(0, samples.at) + before +
                    bytes.substr(samples.at, samples.end - samples.at) +
                    std::string(padded - samples.end, '\0') + after;
  FixFormSize(out);
  return out;
}

// `bytes` with their format chunk ("fmt " or "COMM") moved after the
// samples (and their pad byte).
std::string WithFormatAfterSamples(const std::string& bytes)
{
  const bool aiff = bytes.compare(0, 4, "FORM") == 0;
  const bool big = BigEndianSizes(bytes);
  const size_t format = bytes.find(aiff ? "COMM" : "fmt ", 12);
  const uint32_t formatSize = SizeAt(bytes, format + 4, big);
  const std::string chunk = bytes.substr(format, 8 + formatSize + (formatSize & 1));
  std::string out = bytes.substr(0, format) + bytes.substr(format + chunk.size());
  const SamplesChunk samples = FindSamples(out);
  out = out.substr(0, samples.end) + std::string((samples.end - samples.at) & 1, '\0') + chunk;
  FixFormSize(out);
  return out;
}

// `bytes` ending with their samples, the samples' size a placeholder (all
// ones in a WAV, 0 in an RF64's "ds64" and in an AIFF).
std::string WithPlaceholder(const std::string& bytes)
{
  const SamplesChunk samples = FindSamples(bytes);
  std::string out = bytes.substr(0, samples.end);
  if (out.compare(0, 4, "RF64") == 0)
  {
    const size_t ds64 = out.find("ds64");
    PutSize(out, ds64 + 16, 0, false);
    PutSize(out, ds64 + 20, 0, false);
  }
  else if (out.compare(0, 4, "FORM") == 0)
    PutSize(out, samples.at + 4, 0, true);
  else
    PutSize(out, samples.at + 4, 0xFFFFFFFFu, BigEndianSizes(out));
  return out;
}

} // namespace

// Every layout, mono and stereo, gives libsndfile's samples from a FIFO,
// with chunks around the samples or a placeholder for their length, and
// from a file with a placeholder; a stream cut in a frame ends before it.
TEST_F(RenderStreamRead, EveryLayoutReadsAsLibsndfileReadsItsFile)
{
  std::mt19937 random(57);
  for (const Layout& layout : kLayouts)
    for (const int channels : {1, 2})
    {
      SCOPED_TRACE(std::string(layout.name) + (channels == 1 ? " mono" : " stereo"));
      const std::string written = Written(layout, channels, random);
      ASSERT_FALSE(written.empty());
      const std::string around = WithChunksAround(written);
      const std::vector<double> expected = FromLibsndfile(around);
      // (libsndfile rounds an 8-bit mono AIFF's samples up to an even
      // number of bytes with a frame of its own.)
      ASSERT_GE(expected.size(), size_t(kFrames * channels));
      ASSERT_TRUE(SameBits(FromLibsndfile(written), expected))
          << "the chunks around change libsndfile's samples";
      EXPECT_TRUE(SameBits(FromReader(around, true), expected)) << "from a FIFO, chunks around the samples";

      // The same bytes from a file and a FIFO, where libsndfile reads the
      // file otherwise or not at all: the format after the samples, and an
      // odd chunk and its pad byte before them in an RF64 too.
      const std::vector<double> samples = FromLibsndfile(written);
      for (const std::string& bytes : {WithFormatAfterSamples(written), WithChunksAround(written, true)})
      {
        EXPECT_TRUE(SameBits(FromReader(bytes, false), samples)) << "from a file";
        EXPECT_TRUE(SameBits(FromReader(bytes, true), samples)) << "from a FIFO";
      }

      const std::string placeholder = WithPlaceholder(written);
      EXPECT_TRUE(SameBits(FromReader(placeholder, true), expected)) << "from a FIFO, a placeholder";
      EXPECT_TRUE(SameBits(FromReader(placeholder, false), expected)) << "from a file, a placeholder";

      // Cut one byte into frame 101 (or after 101 frames of one byte).
      const int frameBytes = channels * BytesPerSample(layout.format);
      const size_t cutAt =
          FindSamples(written).samplesAt + size_t(101 * frameBytes) + (frameBytes > 1 ? 1 : 0);
      const std::vector<double> first101 = FromLibsndfile(around, 101);
      EXPECT_TRUE(SameBits(FromReader(written.substr(0, cutAt), true), first101))
          << "a stream cut in a frame";
      EXPECT_TRUE(SameBits(FromReader(placeholder.substr(0, cutAt), true), first101))
          << "a stream with a placeholder cut in a frame";
    }
}

// A FLAC of 8, 16 and 24 bits, mono and stereo, gives libsndfile's samples,
// bit for bit, from a file and from a FIFO: the full scale of each width
// and random samples between, over more than one block.
TEST_F(RenderStreamRead, AFlacReadsAsLibsndfileReadsIt)
{
  std::mt19937 random(58);
  constexpr int kFlacFrames = 5000;
  for (const int subtype : {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24})
    for (const int channels : {1, 2})
    {
      SCOPED_TRACE(std::to_string(BytesPerSample(subtype) * 8) + "-bit" +
                   (channels == 1 ? " mono" : " stereo"));
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = channels;
      info.format = SF_FORMAT_FLAC | subtype;
      SNDFILE* file = sf_open(Path("written.flac").c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
      std::vector<int> samples(size_t(kFlacFrames * channels));
      for (int& sample : samples)
        sample = static_cast<int>(random());
      samples[0] = INT32_MIN;
      samples[1] = INT32_MAX;
      ASSERT_EQ(sf_writef_int(file, samples.data(), kFlacFrames), kFlacFrames);
      sf_close(file);
      const std::string written = ReadFile(Path("written.flac"));
      const std::vector<double> expected = FromLibsndfile(written);
      ASSERT_EQ(expected.size(), samples.size());
      EXPECT_TRUE(SameBits(FromReader(written, false), expected)) << "from a file";
      EXPECT_TRUE(SameBits(FromReader(written, true), expected)) << "from a FIFO";
    }
}

// A 32-bit FLAC (as flac writes a 32-bit WAV by default), mono and stereo,
// gives the samples of a 32-bit WAV of the same integers as libsndfile reads
// it, full scale and random between; a FLAC behind ID3v2 tags (one with a
// footer, "3DI"; two in a row) gives its samples untagged; from a file and
// from a FIFO.
TEST_F(RenderStreamRead, AFlacOf32BitsOrBehindTagsReadsWhole)
{
  std::mt19937 random(59);
  constexpr int kFlacFrames = 5000;
  for (const unsigned channels : {1u, 2u})
  {
    SCOPED_TRACE(channels == 1 ? "32-bit mono" : "32-bit stereo");
    std::vector<int32_t> samples(size_t(kFlacFrames) * channels);
    for (int32_t& sample : samples)
      sample = static_cast<int32_t>(random());
    samples[0] = INT32_MIN;
    samples[1] = INT32_MAX;
    const std::string flac = vztest::EncodedFlac(samples, channels, 32, 44100, 4096);
    ASSERT_FALSE(flac.empty()) << "libFLAC's encoder refused 32 bits";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* file = sf_open(Path("written.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_int(file, samples.data(), kFlacFrames), kFlacFrames);
    sf_close(file);
    const std::vector<double> expected = FromLibsndfile(ReadFile(Path("written.wav")));
    ASSERT_EQ(expected.size(), samples.size());
    EXPECT_TRUE(SameBits(FromReader(flac, false), expected)) << "from a file";
    EXPECT_TRUE(SameBits(FromReader(flac, true), expected)) << "from a FIFO";
  }

  std::vector<int32_t> samples(size_t(kFlacFrames) * 2);
  for (int32_t& sample : samples)
    sample = static_cast<int32_t>(random() >> 16) - 32768;
  const std::string flac = vztest::EncodedFlac(samples, 2, 16, 44100, 4096);
  const std::vector<double> expected = FromLibsndfile(flac);
  ASSERT_EQ(expected.size(), samples.size());
  // A title frame ("x") in tags of ID3v2.4, the second with a footer (its
  // flag, and the header again as "3DI" after the frames).
  const std::string title = std::string("TIT2\0\0\0\x02\0\0\x03x", 12);
  const std::string plain = std::string("ID3\x04\0\0\0\0\0\x0c", 10) + title;
  const std::string footed = std::string("ID3\x04\0\x10\0\0\0\x0c", 10) + title + "3DI" +
                             std::string("\x04\0\x10\0\0\0\x0c", 7);
  for (const std::string& tags : {footed, plain + footed})
  {
    SCOPED_TRACE(tags.size() > footed.size() ? "two tags" : "a tag with a footer");
    EXPECT_TRUE(SameBits(FromReader(tags + flac, false), expected)) << "from a file";
    EXPECT_TRUE(SameBits(FromReader(tags + flac, true), expected)) << "from a FIFO";
  }
}

// A FLAC gives its frames in order up to the count its header gives, and
// tells what else it holds, from a file and from a FIFO alike (in the words
// the renderer prints after "error: " and "warning: "): the frames after
// that count (a count set lower, as metaflac sets it) and damage among
// them; a second FLAC stream after the frames (two files joined), behind an
// ID3 tag or not, with the length its own header gives or none. A frame
// whose header places it elsewhere than where the frames before it end (a
// frame repeated or left out, frames of a file of another block size
// spliced in, frame numbers counted in blocks of another size than
// STREAMINFO's, a sample number repeated among blocks that vary in size) is
// damage, the frames before it given; blocks that vary, in order, are read
// whole. A count in a placeholder band with no MD5 signature (as flac
// writing into a pipe copies sox's placeholder) is no length, the frames
// read past it counted (the band moved onto the clip by SetSizeFieldTop);
// with its signature set, it is the header's length.
TEST_F(RenderStreamRead, AFlacGivesItsFramesInOrderAndTellsWhatElseItHolds)
{
  // A second of 16-bit stereo at 8 kHz in blocks of 576 (0.072 s): 14
  // frames, the last of 512. Another file's 2400 frames in blocks of 1152.
  const std::vector<int32_t> ints = vztest::ToneInts(8000, 0.03);
  const std::string flac = vztest::EncodedFlac(ints, 2, 16, 8000, 576);
  const vztest::FlacParts parts = vztest::SplitFlac(flac);
  ASSERT_EQ(parts.frames.size(), 14u);
  ASSERT_TRUE(parts.Joined() == flac);
  const std::string other = vztest::EncodedFlac(vztest::ToneInts(2400, 0.07), 2, 16, 8000, 1152);
  const vztest::FlacParts otherParts = vztest::SplitFlac(other);
  ASSERT_EQ(otherParts.frames.size(), 3u);
  // As many frames at 44.1 kHz as a WAV; and as one whose sizes are all
  // ones (a tool's pipe output), which give no length.
  WriteAudio("other.wav", Clip(44100, 2, 2400, vzrender::SampleFormat::kPcm16, 0.5));
  const std::string otherWav = ReadFile(Path("other.wav"));
  fs::remove(Path("other.wav"));
  std::string otherWavOnes = otherWav;
  for (const size_t at : {size_t(4), otherWav.find("data", 12) + 4})
    otherWavOnes.replace(at, 4, std::string(4, '\xff'));
  const auto withFrames = [&parts](const std::vector<std::string>& frames)
  {
    vztest::FlacParts changed = parts;
    changed.frames = frames;
    return changed.Joined();
  };
  std::vector<std::string> repeated = parts.frames;
  repeated.insert(repeated.begin() + 6, parts.frames[5]);
  std::vector<std::string> leftOut = parts.frames;
  leftOut.erase(leftOut.begin() + 5);
  std::vector<std::string> spliced = parts.frames;
  spliced.insert(spliced.begin() + 5, otherParts.frames.begin() + 1, otherParts.frames.end());
  std::vector<std::string> varying;
  for (size_t k = 0; k < parts.frames.size(); ++k)
    varying.push_back(vztest::RenumberedFrame(parts.frames[k], k * 576, true));
  std::vector<std::string> varyingRepeated = varying;
  varyingRepeated.insert(varyingRepeated.begin() + 6, varying[5]);
  std::vector<std::string> damaged = parts.frames;
  for (size_t i = damaged[10].size() / 2; i < damaged[10].size() / 2 + 20; ++i)
    damaged[10][i] = static_cast<char>(~damaged[10][i]);
  // STREAMINFO giving blocks of 1152 (its bytes 8 to 11: the least and the
  // most), in which frame numbers count.
  std::string blocksWrong = flac;
  blocksWrong.replace(8, 4, std::string("\x04\x80\x04\x80", 4));
  const std::string tag = std::string("ID3\x04\0\0\0\0\0\x0c", 10) + std::string("TIT2\0\0\0\x02\0\0\x03x", 12);
  // sox's placeholder for 16-bit stereo: 0x7ffff000 bytes.
  const int64_t soxFrames = 0x7ffff000 / 4;
  const std::string outOfOrder = "is damaged at ";

  struct Case
  {
    const char* what;
    std::string bytes;
    int64_t frames;                    // of the tone, given
    std::string failure;               // after the input's name
    std::vector<std::string> leftOut;  // each after the input's name
    int64_t headerFrames;
    int64_t placeholderFrames = -1;
    uint64_t sizeFieldTop = vzrender::kSizeFieldTop;
  } cases[] = {
      {"in order", flac, 8000, "", {}, 8000},
      {"its header giving fewer frames than it holds",
       vztest::WithFlacLength(flac, 4000),
       4000,
       "",
       {"holds 4000 frames (0.50 s) after the 4000 frames (0.50 s) its header gives; the render leaves them out"},
       4000},
      {"its header giving fewer frames, damaged after them",
       vztest::WithFlacLength(withFrames(damaged), 4000),
       4000,
       "",
       {"holds 1760 frames (0.22 s) after the 4000 frames (0.50 s) its header gives; the render leaves them out",
        "is damaged at 0.72 s (frame 5760), past the 4000 frames (0.50 s) its header gives, which the render "
        "takes: the FLAC frame there does not decode (the decoder lost its sync)"},
       4000},
      {"two FLAC files joined",
       flac + other,
       8000,
       "",
       {"holds a second FLAC stream from 1.00 s (frame 8000) on, 2400 frames (0.30 s) by its own header; the "
        "render leaves it out"},
       8000},
      {"a FLAC, then a WAV at another rate",
       flac + otherWav,
       8000,
       "",
       {"holds a second WAV stream from 1.00 s (frame 8000) on, 2400 frames (0.05 s) by its own header; the "
        "render leaves it out"},
       8000},
      {"a FLAC without a count, then a WAV whose sizes give no length",
       vztest::WithFlacLength(flac, 0) + otherWavOnes,
       8000,
       "",
       {"holds a second WAV stream from 1.00 s (frame 8000) on, its length not given in its header; the render "
        "leaves it out"},
       -1},
      {"two FLAC files joined, the first without a count, the second behind an ID3 tag",
       vztest::WithFlacLength(flac, 0) + tag + vztest::WithFlacLength(other, 0),
       8000,
       "",
       {"holds a second FLAC stream from 1.00 s (frame 8000) on, its length not given in its header; the render "
        "leaves it out"},
       -1},
      {"a frame repeated",
       withFrames(repeated),
       3456,
       outOfOrder + "0.43 s (frame 3456): the FLAC frame there is out of order (its header places it at 0.36 s, "
                    "frame 2880)",
       {},
       8000},
      {"a frame left out",
       withFrames(leftOut),
       2880,
       outOfOrder + "0.36 s (frame 2880): the FLAC frame there is out of order (its header places it at 0.43 s, "
                    "frame 3456)",
       {},
       8000},
      {"frames of another block size spliced in",
       withFrames(spliced),
       2880,
       outOfOrder + "0.36 s (frame 2880): the FLAC frame there is out of order (its header places it at 0.07 s, "
                    "frame 576)",
       {},
       8000},
      {"its STREAMINFO giving another block size than its frames have",
       blocksWrong,
       576,
       outOfOrder + "0.07 s (frame 576): the FLAC frame there is out of order (its header places it at 0.14 s, "
                    "frame 1152)",
       {},
       8000},
      {"blocks that vary in size", withFrames(varying), 8000, "", {}, 8000},
      {"blocks that vary in size, a frame repeated",
       withFrames(varyingRepeated),
       3456,
       outOfOrder + "0.43 s (frame 3456): the FLAC frame there is out of order (its header places it at 0.36 s, "
                    "frame 2880)",
       {},
       8000},
      {"sox's placeholder for its count", vztest::WithoutMd5(vztest::WithFlacLength(flac, soxFrames)), 8000, "", {},
       -1, soxFrames},
      {"sox's placeholder for its count, its MD5 signature set", vztest::WithFlacLength(flac, soxFrames), 8000, "",
       {}, soxFrames},
      {"a placeholder in the band under 16 KiB", vztest::WithoutMd5(vztest::WithFlacLength(flac, 4050)), 8000, "",
       {}, -1, 4050, 32768},
  };
  for (const Case& c : cases)
    for (const bool fifo : {false, true})
    {
      SCOPED_TRACE(std::string(c.what) + (fifo ? " from a FIFO" : " from a file"));
      const std::string path = Path(fifo ? "in.fifo" : "in.flac");
      vzrender::AudioReader reader;
      std::string error;
      std::vector<double> samples;
      vzrender::SetSizeFieldTop(c.sizeFieldTop);
      {
        std::unique_ptr<vztest::FifoWriter> writer;
        if (fifo)
        {
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          writer = std::make_unique<vztest::FifoWriter>(path, c.bytes);
        }
        else
          WriteFile(path, c.bytes);
        ASSERT_TRUE(reader.Open(path, error)) << error;
      }
      std::vector<double> block(1000 * 2);
      for (int got = 0; (got = reader.Read(block.data(), 1000)) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + got * 2);
      vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
      fs::remove(path);
      EXPECT_EQ(samples.size(), size_t(c.frames) * 2);
      size_t same = 0;
      while (same < samples.size() && same < ints.size() && samples[same] == ints[same] / 32768.0)
        ++same;
      EXPECT_EQ(same, samples.size()) << "the samples differ from the tone's there";
      const std::string name = "'" + path + "' ";
      EXPECT_EQ(reader.Failure(), c.failure.empty() ? "" : name + c.failure);
      std::vector<std::string> leftOutLines;
      for (const std::string& line : c.leftOut)
        leftOutLines.push_back(name + line);
      EXPECT_EQ(reader.LeftOut(), leftOutLines);
      EXPECT_EQ(reader.HeaderFrames(), c.headerFrames);
      EXPECT_EQ(reader.BandFrames(), c.placeholderFrames);
    }
}

// A placeholder's length that ends the samples where chunks follow to the
// input's end was the true one: from a stream and a file alike the samples
// stop there. Where more samples follow, they are read on to the end.
TEST_F(RenderStreamRead, ChunksAfterAPlaceholderLengthEndTheSamples)
{
  std::mt19937 random(58);
  const Layout wav = kLayouts[1]; // 16-bit
  const Layout aiff = kLayouts[20];
  for (const Layout& layout : {wav, aiff})
  {
    SCOPED_TRACE(layout.name);
    const std::string written = Written(layout, 2, random);
    const std::string around = WithChunksAround(written);
    const std::vector<double> expected = FromLibsndfile(around);
    // The samples' own size made a placeholder: the band under the top
    // moved onto it.
    const SamplesChunk samples = FindSamples(written);
    const uint64_t bytes = samples.end - samples.samplesAt;
    vzrender::SetSizeFieldTop(2 * (bytes + 8));
    ASSERT_TRUE(vzrender::IsPlaceholderSize(bytes));
    EXPECT_TRUE(SameBits(FromReader(around, true), expected)) << "from a FIFO";
    EXPECT_TRUE(SameBits(FromReader(around, false), expected)) << "from a file";
    // The same header before twice the samples: all of them are read.
    const std::string twice = written.substr(0, samples.end) + written.substr(samples.samplesAt, bytes);
    std::vector<double> both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_TRUE(SameBits(FromReader(twice, true), both)) << "from a FIFO, more samples";
    EXPECT_TRUE(SameBits(FromReader(twice, false), both)) << "from a file, more samples";
    vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
  }
}

// An AIFF may give its format after its samples (a stream is then held in
// a temporary file first), and start its samples at an offset.
TEST_F(RenderStreamRead, AnAiffReadsWhereverItsHeaderPutsItsSamples)
{
  std::mt19937 random(60);
  const std::string written = Written(kLayouts[20], 2, random); // 16-bit
  const size_t comm = written.find("COMM");
  const std::string commChunk = written.substr(comm, 8 + SizeAt(written, comm + 4, true));
  const SamplesChunk samples = FindSamples(written);
  const std::string ssnd = written.substr(samples.at, samples.end - samples.at);
  std::string junk = "JUNK" + std::string(4, '\0') + std::string(size_t(1) << 20, '\0');
  PutSize(junk, 4, uint32_t(junk.size() - 8), true);
  std::string late = "FORM" + std::string(4, '\0') + "AIFF" + junk + ssnd + commChunk;
  FixFormSize(late);
  std::string offset = ssnd.substr(0, 16) + "abcd" + ssnd.substr(16);
  PutSize(offset, 4, SizeAt(ssnd, 4, true) + 4, true); // its size
  PutSize(offset, 8, 4, true);                         // its offset
  offset = "FORM" + std::string(4, '\0') + "AIFF" + commChunk + offset;
  FixFormSize(offset);
  const std::vector<double> expected = FromLibsndfile(written);
  for (const std::string* bytes : {&late, &offset})
  {
    SCOPED_TRACE(bytes == &late ? "\"COMM\" after the samples" : "an offset");
    ASSERT_TRUE(SameBits(FromLibsndfile(*bytes), expected));
    EXPECT_TRUE(SameBits(FromReader(*bytes, true), expected)) << "from a FIFO";
  }
}

// A stream's first frames come while its writer still writes: the reader
// waits for no more than the frames asked for.
TEST_F(RenderStreamRead, AStreamIsReadAsItComes)
{
  std::mt19937 random(59);
  const std::string written = Written(kLayouts[2], 2, random);
  const std::vector<double> expected = FromLibsndfile(written);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  // All but the last frame, the writing end kept open.
  const size_t last = FindSamples(written).end - 6;
  ASSERT_EQ(write(ends[1], written.data(), last), static_cast<ssize_t>(last));
  std::atomic<bool> done{false};
  std::vector<double> first(size_t(kFrames - 1) * 2);
  std::thread reader(
      [&]
      {
        vzrender::AudioReader r;
        std::string error;
        if (r.Open("-", error) && r.Read(first.data(), kFrames - 1) == kFrames - 1)
          done.store(true);
      });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const bool readWhileWritten = done.load();
  close(ends[1]); // a reader waiting for the end gets it now
  reader.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_TRUE(readWhileWritten) << "the reader waited for the stream's end";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
}

// The bytes of a stream read to its end, then those of a file (as a
// stream copied into a temporary file is read): the file's own bytes come,
// read from its start or from where it is sought to, none of the stream's.
TEST_F(RenderStreamRead, AFileReadAfterAStreamGivesItsOwnBytes)
{
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string streamed(100, 's');
  ASSERT_EQ(write(ends[1], streamed.data(), streamed.size()), static_cast<ssize_t>(streamed.size()));
  close(ends[1]);
  vzrender::InputBytes in;
  in.SetStream(ends[0]);
  std::string got(200, '\0');
  EXPECT_EQ(in.Read(&got[0], 200), 100);
  EXPECT_EQ(in.Read(&got[0], 200), 0);
  close(ends[0]);

  std::string file(300, '\0');
  for (size_t i = 0; i < file.size(); ++i)
    file[i] = static_cast<char>('a' + i % 26);
  // Written by write(2): no buffer of the writer's, freed, holds them where
  // the reader's may come to lie.
  const int fd = open(Path("file.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  ASSERT_TRUE(in.SetFile(fd));
  ASSERT_TRUE(in.SeekTo(10));
  EXPECT_EQ(in.Read(&got[0], 20), 20);
  EXPECT_EQ(got.substr(0, 20), file.substr(10, 20));
  ASSERT_TRUE(in.SeekTo(0));
  EXPECT_EQ(in.Read(&got[0], 50), 50);
  EXPECT_EQ(got.substr(0, 50), file.substr(0, 50));
  close(fd);
}

// A read of the input that fails part-way (EIO) fails the run with the
// system's reason and leaves the output as it was: a WAV file, a WAV
// through a FIFO (also in a second WAV joined on, which the render leaves
// out but reads to the stream's end), a FLAC file (which libsndfile reads
// through the same reads); one that fails in the header says so before the
// render.
TEST_F(RenderStreamRead, AReadThatFailsIsAnError)
{
  std::mt19937 random(61);
  const std::string wav = Written(kLayouts[1], 2, random); // 16-bit stereo, 1028 bytes of samples
  // A FLAC of noise, so that libsndfile's reader reads it in several
  // pieces.
  vzrender::AudioData noise = Clip(44100, 2, 30000, vzrender::SampleFormat::kPcm16, 0.0);
  for (double& sample : noise.samples)
    sample = std::uniform_real_distribution<double>(-0.5, 0.5)(random);
  std::string error;
  ASSERT_TRUE(vzrender::WriteAudioFile(Path("noise.flac"), noise, error)) << error;
  const std::string flac = ReadFile(Path("noise.flac"));
  ASSERT_GT(flac.size(), size_t(100000));
  fs::create_directories(Path("settings"));
  const std::string twoWavs = wav + wav;
  struct Case
  {
    const char* what;
    const std::string& bytes;
    bool fifo;
    int64_t failAfter; // bytes
    bool inHeader;
  } cases[] = {
      {"a WAV file", wav, false, 500, false},
      {"a WAV through a FIFO", wav, true, 500, false},
      {"a WAV through a FIFO, in a second WAV joined on", twoWavs, true, int64_t(wav.size() + 500), false},
      {"a FLAC file", flac, false, int64_t(flac.size() * 3 / 4), false},
      {"a WAV file, in its header", wav, false, 20, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string in = Path(c.fifo ? "in.fifo" : "in.audio");
    const std::string earlier = "the user's earlier render";
    WriteFile(Path("out.wav"), earlier);
    int code = 0;
    if (c.fifo)
    {
      ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
      vztest::FifoWriter writer(in, c.bytes);
      {
        const FailReadsOf failing(in, c.failAfter);
        code = Run({"--quiet", in, Path("out.wav")});
      }
    }
    else
    {
      WriteFile(in, c.bytes);
      const FailReadsOf failing(in, c.failAfter);
      code = Run({"--quiet", in, Path("out.wav")});
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(mErr.str(), c.inHeader
                              ? "vz2-render: error: cannot read '" + in + "': Input/output error\n"
                              : "vz2-render: error: reading '" + in + "' failed: Input/output error; '" +
                                    Path("out.wav") + "' was left as it was\n");
    EXPECT_EQ(ReadFile(Path("out.wav")), earlier);
    for (const std::string& name : Leftovers())
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name << " left behind";
    fs::remove(in);
    fs::remove(Path("out.wav"));
    // The reader alone says the same.
    if (!c.fifo && !c.inHeader)
    {
      WriteFile(in, c.bytes);
      vzrender::AudioData data;
      {
        const FailReadsOf failing(in, c.failAfter);
        EXPECT_FALSE(vzrender::ReadAudioFile(in, data, error));
      }
      EXPECT_EQ(error, "reading '" + in + "' failed: Input/output error");
      fs::remove(in);
    }
  }
}
