// Inputs whose length is not known beforehand, and outputs past what their
// container's 32-bit sizes can give:
// - a WAV or AIFF through a pipe or a FIFO is read to its end: the same bytes from a file, a pipe, a FIFO
//   and standard input redirected from a file give the same output and the same warning; the placeholder
//   lengths tools write into a pipe (sox's, all ones, 0) render everything without a warning, also where the
//   placeholder's length ends before the stream does (the placeholder band moved onto small sizes by
//   SetSizeFieldTop); a length in the band that chunks follow to the end was the true one; a stream shorter
//   than its header's length renders what came, with the warning a file cut short gets; a damaged header
//   (one that ends in its format, a WAV's block align that disagrees with its bits and channels) is the
//   same error from all four; so is an AIFF whose samples lie wholly outside its "SSND" chunk or the input
//   (its offset past either's end); an AIFF whose "SSND" size gives fewer frames than its "COMM" count,
//   what follows being no chunk, says so in one warning, not as cut short; two files joined with `cat` (a
//   WAV, AIFF, RF64 or FLAC after a WAV or AIFF, or after a chunk that follows its samples) render the
//   first alone, and a warning says where the second starts and the length its own header gives;
// - a length in a placeholder band that the form's size confirms (counting a 17 MiB chunk after the samples,
//   an RF64's in its "ds64") is believed, from a file and a pipe; a form's size that ends before the samples
//   do (the file's own, of a WAV or AIFF cut short, or of sox's WAV) confirms nothing, and the file renders
//   to its end without a word, as the pipe does; nor does a form's size of all ones (a stream that ends
//   before the length is not cut short of it, samples at its end that open as a chunk play on), nor one that
//   counts past the length where no chunk starts there (the file's size, of sox's WAV or AIFF longer than its
//   placeholder); a stream that ends before a length its form counts past is cut short of it; frames played
//   past a length nothing confirms are noted in the summary, from a file, a pipe, a FIFO and standard
//   input alike; an AIFF whose "SSND" size gives half of what its "COMM" count and FORM size agree on
//   plays the count, with a note;
// - a size that wrapped past the top of its field (moved onto 24 KiB) is read whole where a frame count
//   ("fact", "COMM") or a file's length shows it, and the summary says so; a stream without a count renders
//   the size's length and then says how much it left out; what follows a length and is no chunk is left
//   out with a warning; inputs of more than 4 GiB and 8 GiB (sparse files) whose sizes wrapped once and
//   twice take their whole length from a file and standard input, and a pipe of one cut short is cut short
//   of the count;
// - a plain WAV output is libsndfile's plain WAV, byte for byte (of float samples with an 18-byte "fmt "
//   chunk); one whose sizes pass 32 bits is RF64, which libsndfile and sox read back whole, from a file's
//   render and a stream's alike;
// - a FLAC plays its frames in order up to its header's count, the same from a file, standard input from a
//   file, a pipe and a FIFO: frames after the count and a second FLAC, WAV or AIFF stream after its frames
//   (two files joined) are left out with a warning saying how much; a frame repeated is an error naming both
//   places; a count in a placeholder band whose MD5 signature is unset is no length (a note for frames played
//   past it);
// - a FLAC output past the size limit is the same FLAC as under it: the RF64 step is for WAV alone;
// - an AIFF output past its sizes is refused before the render when the input's length is known (a FLAC's
//   by its header), and fails leaving the file as it was when it is not; the size its line gives never
//   reads as the limit it passes.
// The size limit is lowered for these tests (SetLargestChunkSize), so a few kilobytes pass it.
// vz-label: threaded-cases (none marked: each drives one thread through a reader or a file rule)
// vz-platform: posix
#include "AudioFile.h"
#include "ContainerHeader.h"
#include "FileKinds.h"
#include "FlacBytes.h"
#include "RenderCliFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

using vzrender::SampleFormat;

uint32_t LittleEndian32(const std::string& bytes, size_t at)
{
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}
std::string WithLittleEndian32(std::string bytes, size_t at, uint32_t v)
{
  for (size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(v >> (8 * i));
  return bytes;
}
std::string WithLittleEndian16(std::string bytes, size_t at, uint16_t v)
{
  bytes[at] = static_cast<char>(v);
  bytes[at + 1] = static_cast<char>(v >> 8);
  return bytes;
}
std::string WithBigEndian32(std::string bytes, size_t at, uint32_t v)
{
  for (size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  return bytes;
}

// Where the chunk `id` starts (its id), searched after the form's header.
size_t ChunkAt(const std::string& bytes, const std::string& id)
{
  return bytes.find(id, 12);
}

// What `command` writes on its standard output, run by the shell; empty
// when it fails.
std::string OutputOf(const std::string& command)
{
  std::FILE* p = popen(command.c_str(), "r");
  if (!p)
    return std::string();
  std::string out;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
    out.append(buffer, n);
  return pclose(p) == 0 ? out : std::string();
}

std::string ShellQuoted(const std::string& text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class RenderLengths : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    fs::create_directories(Path("settings"));
    // 6000 frames of 24-bit stereo (36 000 bytes of samples): a tone, so
    // every frame counts.
    mClip = Clip(48000, 2, 6000, SampleFormat::kPcm24, 0.0);
    for (size_t i = 0; i < mClip.samples.size(); ++i)
      mClip.samples[i] = 0.3 * std::sin(0.01 * double(i / 2)) * (i % 2 ? 1.0 : -0.5);
    WriteAudio("clip.wav", mClip);
    WriteAudio("clip.aiff", mClip);
  }
  void TearDown() override
  {
    vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
    vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
    vztest::RenderCliFixture::TearDown();
  }

  // Ways an input reaches the renderer.
  enum class Way
  {
    kFile,
    kPipe, // standard input, as "cat in.wav | vz2-render - out.wav"
    kFifo,
    kRedirect, // standard input from a file, as "vz2-render - out.wav < in.wav"
  };
  static const char* WayName(Way way)
  {
    return way == Way::kFile   ? "a file"
           : way == Way::kPipe ? "a pipe"
           : way == Way::kFifo ? "a FIFO"
                               : "standard input from a file";
  }

  // The renderer's options: quiet (unless mQuiet is false: the summary
  // too), no tail unless `options` give one (an option is taken once), then
  // `options`.
  std::vector<std::string> QuietOptions(const std::vector<std::string>& options) const
  {
    std::vector<std::string> args;
    if (mQuiet)
      args.push_back("--quiet");
    if (std::find(options.begin(), options.end(), "--tail") == options.end())
      args.insert(args.end(), {"--tail", "0"});
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }

  // Runs the renderer (QuietOptions) on `bytes` given the way `way`, into
  // `out`; returns its exit code, and the name the input goes by in `name`.
  int RenderBytes(const std::string& bytes, Way way, const std::string& out, std::string& name,
                  std::vector<std::string> options = {})
  {
    std::vector<std::string> args = QuietOptions(options);
    switch (way)
    {
    case Way::kFile:
    case Way::kRedirect:
    {
      const std::string file = Path(bytes.compare(0, 4, "fLaC") == 0 ? "in.flac" : "in.wav");
      WriteFile(file, bytes);
      const int code = RenderFile(file, way, out, name, options);
      fs::remove(file);
      return code;
    }
    case Way::kPipe:
    {
      name = "-";
      args.insert(args.end(), {"-", out});
      const vztest::PipeIntoStandardInput pipe(bytes);
      return Run(args);
    }
    case Way::kFifo:
    {
      name = Path("in.fifo");
      EXPECT_EQ(mkfifo(name.c_str(), 0600), 0);
      int code = 0;
      {
        vztest::FifoWriter writer(name, bytes);
        args.insert(args.end(), {name, out});
        code = Run(args);
      }
      fs::remove(name);
      return code;
    }
    }
    return -1;
  }

  // Runs the renderer (QuietOptions) on the file `file` by its name
  // (kFile) or as standard input (kRedirect), into `out`; returns its exit
  // code, and the name the input goes by in `name`.
  int RenderFile(const std::string& file, Way way, const std::string& out, std::string& name,
                 const std::vector<std::string>& options = {})
  {
    std::vector<std::string> args = QuietOptions(options);
    if (way == Way::kFile)
    {
      name = file;
      args.insert(args.end(), {name, out});
      return Run(args);
    }
    name = "-";
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    dup2(fd, STDIN_FILENO);
    close(fd);
    args.insert(args.end(), {"-", out});
    const int code = Run(args);
    dup2(saved, STDIN_FILENO);
    close(saved);
    return code;
  }

  // Renders `bytes` the way `way` into out.wav with the top of a size field
  // at `sizeFieldTop` (SetSizeFieldTop), and checks all it says on standard
  // error: `says` after "vz2-render: " and the input's name in quotes, or
  // nothing. Its exit code.
  int RenderSaying(const std::string& bytes, Way way, uint64_t sizeFieldTop, std::string says)
  {
    std::string name;
    vzrender::SetSizeFieldTop(sizeFieldTop);
    const int code = RenderBytes(bytes, way, Path("out.wav"), name);
    vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
    if (!says.empty())
      says.insert(says.find(' ') + 1, "'" + name + "' ");
    EXPECT_EQ(mErr.str(), says.empty() ? "" : "vz2-render: " + says);
    return code;
  }

  // The render of the first `frames` frames of the clip, from a whole file.
  std::string ReferenceRender(int64_t frames, const std::string& ext = "wav",
                              std::vector<std::string> options = {})
  {
    vzrender::AudioData part = mClip;
    part.frames = frames;
    part.samples.resize(static_cast<size_t>(frames) * 2);
    WriteAudio("part.wav", part);
    std::vector<std::string> args = QuietOptions(options);
    args.insert(args.end(), {Path("part.wav"), Path("reference." + ext)});
    EXPECT_EQ(Run(args), 0) << mErr.str();
    const std::string bytes = ReadFile(Path("reference." + ext));
    fs::remove(Path("part.wav"));
    fs::remove(Path("reference." + ext));
    return bytes;
  }

  // The clip as sox writes it into a pipe when its input has no length
  // either (raw samples from a pipe): `type` "wav" or "aiff".
  std::string SoxStream(const std::string& type)
  {
    const std::string bytes =
        OutputOf("sox " + ShellQuoted(Path("clip.wav")) +
                 " -t raw - | sox -t raw -r 48000 -c 2 -b 24 -e signed - -t " + type + " - 2>/dev/null");
    EXPECT_GT(bytes.size(), 36000u) << "sox (scripts/setup installs it) must be on the PATH";
    return bytes;
  }

  vzrender::AudioData mClip;
  bool mQuiet = true;
};

// The same bytes from a file, a pipe and a FIFO give the same output: a
// placeholder length, as tools write into a pipe, renders everything without
// a word; a header that gives more than the stream holds renders what came
// and says so, as for a file (but for a length in the band that a RIFF or
// FORM size of all ones confirms nothing of); a damaged header is the same
// error; a second file joined on is left out, and said.
TEST_F(RenderLengths, AStreamIsReadToItsEnd)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string aiff = ReadFile(Path("clip.aiff"));
  const size_t wavData = ChunkAt(wav, "data");
  const size_t comm = ChunkAt(aiff, "COMM");
  const size_t ssnd = ChunkAt(aiff, "SSND");
  ASSERT_NE(wavData, std::string::npos);
  ASSERT_NE(comm, std::string::npos);
  ASSERT_NE(ssnd, std::string::npos);

  // What sox writes into a pipe: the lengths it cannot know left at its
  // placeholders (0x7ffff000 less its header for a WAV, 0x7f000000 for an
  // AIFF), the samples those of the clip.
  const std::string soxWav = SoxStream("wav");
  const std::string soxAiff = SoxStream("aiff");
  ASSERT_GE(LittleEndian32(soxWav, ChunkAt(soxWav, "data") + 4), 0x7f000000u) << "not sox's placeholder";
  ASSERT_EQ(soxAiff.compare(ChunkAt(soxAiff, "SSND") + 4, 4, "\x7f\0\0\x04", 4), 0)
      << "not sox's placeholder";
  // A streaming writer's WAV with all ones for its sizes, and with 0; an
  // AIFF with 0 for its sizes and frame count.
  const std::string onesWav =
      WithLittleEndian32(WithLittleEndian32(wav, 4, 0xFFFFFFFFu), wavData + 4, 0xFFFFFFFFu);
  const std::string zeroWav = WithLittleEndian32(WithLittleEndian32(wav, 4, 0), wavData + 4, 0);
  const std::string zeroAiff =
      WithBigEndian32(WithBigEndian32(WithBigEndian32(aiff, 4, 0), comm + 10, 0), ssnd + 4, 0);
  // The clip's first 1000 frames under headers that give 6000.
  const std::string cutWav = wav.substr(0, wavData + 8 + 1000 * 6);
  const std::string cutAiff = aiff.substr(0, ssnd + 16 + 1000 * 6);
  // A header that ends inside its "fmt " chunk.
  const std::string damaged = wav.substr(0, 30);
  // Headers whose block align disagrees with their bits and channels: a
  // 16-bit stereo WAV's 3 (libsndfile reads on with 4 bytes a frame), the
  // clip's 4 and 0 (24-bit stereo: 6).
  vzrender::AudioData clip16 = mClip;
  clip16.format = SampleFormat::kPcm16;
  WriteAudio("clip16.wav", clip16);
  const std::string wav16 = ReadFile(Path("clip16.wav"));
  fs::remove(Path("clip16.wav"));
  const std::string alignThree = WithLittleEndian16(wav16, ChunkAt(wav16, "fmt ") + 20, 3);
  const std::string alignFour = WithLittleEndian16(wav, ChunkAt(wav, "fmt ") + 20, 4);
  const std::string alignZero = WithLittleEndian16(wav, ChunkAt(wav, "fmt ") + 20, 0);
  const auto alignSays = [](const char* given, const char* frame)
  {
    return std::string("error: is damaged: its header gives ") + given +
           " bytes a frame (its block align), where " + frame + "\n";
  };
  // With the top of a size field at 32 KiB, the placeholder bands are
  // 16 128 to 16 383 bytes and from 32 512 on: sox's WAV and AIFF with
  // placeholders that end the samples at 2700 frames (as sox's end 2 GiB
  // into a longer stream), and a WAV with the largest one (as all ones
  // end them 4 GiB in); the form's size ends with the samples, as sox
  // gives it.
  const uint64_t smallTop = 32768;
  const size_t soxData = ChunkAt(soxWav, "data");
  const size_t soxSsnd = ChunkAt(soxAiff, "SSND");
  const auto soxWavOf = [&](uint32_t dataBytes)
  {
    return WithLittleEndian32(WithLittleEndian32(soxWav, soxData + 4, dataBytes), 4,
                              uint32_t(soxData + 8 + dataBytes - 8));
  };
  const std::string soxWavShort = soxWavOf(16200);
  const std::string soxAiffShort = WithBigEndian32(
      WithBigEndian32(WithBigEndian32(soxAiff, soxSsnd + 4, 16200 + 8), ChunkAt(soxAiff, "COMM") + 10, 2700),
      4, uint32_t(soxSsnd + 8 + 16200 + 8 - 8));
  const std::string soxWavLargest = soxWavOf(32767);
  // The clip's own length in a band (36 000 bytes, under half a top of
  // 72 704), then a chunk to the end: the length was true.
  const uint64_t clipTop = 72704;
  const std::string list = std::string("LIST\x05\0\0\0hello\0", 14);
  const std::string listBig = std::string("LIST\0\0\0\x05hello\0", 14);
  const std::string wavThenList = WithLittleEndian32(wav, 4, uint32_t(wav.size() + list.size() - 8)) + list;
  const std::string aiffThenList =
      WithBigEndian32(aiff, 4, uint32_t(aiff.size() + listBig.size() - 8)) + listBig;
  // A length in the band (2700 frames under a top of 32 KiB) whose RIFF
  // size counts more after it, the stream ending before it: cut short of
  // that length.
  const std::string cutWavFormPast =
      WithLittleEndian32(WithLittleEndian32(cutWav, wavData + 4, 16200), 4, uint32_t(wav.size() - 8));
  // The same length in the band (an AIFF's "COMM" count too), its RIFF or
  // FORM size all ones, as ffmpeg writes into a pipe: that confirms
  // nothing, and the stream that ends before it is not cut short.
  const std::string cutWavFormOnes = WithLittleEndian32(cutWavFormPast, 4, 0xFFFFFFFFu);
  const std::string cutAiffFormOnes = WithBigEndian32(
      WithBigEndian32(WithBigEndian32(cutAiff, ssnd + 4, 16200 + 8), comm + 10, 2700), 4, 0xFFFFFFFFu);
  // AIFFs whose samples lie wholly outside the input: the "SSND" offset
  // (40 000 bytes) passes the chunk's end (its size the clip's 36 008);
  // passes the input's end behind an "SSND" size of 0 (which gives no
  // length); and the input ends inside the 64 bytes the offset puts before
  // the samples.
  const size_t samplesAt = ssnd + 16;
  const std::string offsetPastChunk = WithBigEndian32(aiff, ssnd + 8, 40000);
  // An offset that takes all of the chunk leaves its samples at the end of
  // both: none there, as in a copy cut short.
  const std::string offsetAtChunkEnd = WithBigEndian32(aiff, ssnd + 8, 36000);
  const std::string offsetPastEnd = WithBigEndian32(zeroAiff, ssnd + 8, 40000);
  const std::string cutInOffset =
      WithBigEndian32(WithBigEndian32(aiff.substr(0, samplesAt + 32), ssnd + 4, 36008 + 64), ssnd + 8, 64);
  const auto outsideSays = [&](size_t at, const char* end, size_t endAt)
  {
    return "error: is damaged: its \"SSND\" chunk's offset puts its samples at byte " + std::to_string(at) +
           ", past the end of " + end + " (byte " + std::to_string(endAt) + ")\n";
  };
  // An AIFF whose "SSND" size gives half of its "COMM" count (3000 of 6000
  // frames), its FORM size all ones, all 6000 frames there: the samples end
  // where the "SSND" size says, and what follows is left out with one
  // warning (the input is not cut short).
  const std::string halfSsnd = WithBigEndian32(WithBigEndian32(aiff, ssnd + 4, 18000 + 8), 4, 0xFFFFFFFFu);
  // A data size of 0, which gives no length, its RIFF size the file's less
  // 8: samples whose first bytes read as a chunk the RIFF size would count
  // ("junk", 4 bytes) end nothing; rendered as under the clip's own sizes.
  const std::string junkWav =
      wav.substr(0, wavData + 8) + std::string("junk\x04\0\0\0", 8) + wav.substr(wavData + 16);
  const std::string junkZeroWav =
      WithLittleEndian32(WithLittleEndian32(junkWav, wavData + 4, 0), 4, uint32_t(wav.size() - 8));
  std::string junkRendered;
  {
    std::string name;
    ASSERT_EQ(RenderBytes(junkWav, Way::kFile, Path("junk.wav"), name), 0) << mErr.str();
    junkRendered = ReadFile(Path("junk.wav"));
    fs::remove(Path("junk.wav"));
  }

  // Two files joined with `cat`: the clip, then another (2205 frames of
  // 16-bit mono at 22 050 Hz) as a WAV, an AIFF, an RF64 (its sizes in its
  // "ds64") or a FLAC, or as a WAV whose sizes are 0 (a tool's pipe output);
  // the clip as an AIFF; the clip with a chunk after its samples.
  WriteAudio("other.wav", Clip(22050, 1, 2205, SampleFormat::kPcm16, 0.5));
  WriteAudio("other.aiff", Clip(22050, 1, 2205, SampleFormat::kPcm16, 0.5));
  WriteAudio("other.flac", Clip(22050, 1, 2205, SampleFormat::kPcm16, 0.5));
  const std::string otherWav = ReadFile(Path("other.wav"));
  const std::string otherAiff = ReadFile(Path("other.aiff"));
  const std::string otherFlac = ReadFile(Path("other.flac"));
  for (const char* name : {"other.wav", "other.aiff", "other.flac"})
    fs::remove(Path(name));
  const size_t otherData = ChunkAt(otherWav, "data");
  ASSERT_EQ(otherWav.size(), otherData + 8 + 2205 * 2);
  std::string otherRf64 = "RF64" + std::string(4, '\xff') + "WAVEds64" + std::string("\x1c\0\0\0", 4);
  for (const uint64_t v : {uint64_t(otherWav.size() + 36 - 8), uint64_t(2205 * 2), uint64_t(2205)})
    for (int i = 0; i < 8; ++i)
      otherRf64 += static_cast<char>(v >> (8 * i));
  otherRf64 += std::string(4, '\0') + WithLittleEndian32(otherWav, otherData + 4, 0xFFFFFFFFu).substr(12);
  const std::string otherZeroWav = WithLittleEndian32(WithLittleEndian32(otherWav, 4, 0), otherData + 4, 0);
  const std::string twoWavs = wav + otherWav;
  const std::string twoAiffs = aiff + otherAiff;
  const std::string wavThenAiff = wav + otherAiff;
  const std::string aiffThenWav = aiff + otherWav;
  const std::string wavThenRf64 = wav + otherRf64;
  const std::string wavThenFlac = wav + otherFlac;
  const std::string wavThenZeroWav = wav + otherZeroWav;
  const std::string wavListThenAiff = wavThenList + otherAiff;
  const auto secondSays = [](const char* kind, const char* length)
  {
    return std::string("warning: holds a second ") + kind + " stream from 0.12 s (frame 6000) on, " + length +
           "; the render leaves it out\n";
  };
  const char* const otherLength = "2205 frames (0.10 s) by its own header";

  const std::string whole = ReferenceRender(6000);
  const std::string first1000 = ReferenceRender(1000);
  const std::string first3000 = ReferenceRender(3000);
  const std::string none = ReferenceRender(0);
  const std::string cutShort =
      "is cut short: it holds 1000 frames (0.02 s) of the 6000 frames (0.12 s) its header "
      "gives; the render takes what it holds\n";
  struct Case
  {
    const char* what;
    const std::string& bytes;
    const std::string* rendered; // null: no output
    std::string says;            // after "vz2-render: " and the input's name in quotes
    uint64_t sizeFieldTop = vzrender::kSizeFieldTop;
  } cases[] = {
      {"sox's WAV", soxWav, &whole, ""},
      {"sox's AIFF", soxAiff, &whole, ""},
      {"a WAV whose sizes are all ones", onesWav, &whole, ""},
      {"a WAV whose sizes are 0", zeroWav, &whole, ""},
      {"an AIFF whose sizes and frame count are 0", zeroAiff, &whole, ""},
      {"a WAV cut short", cutWav, &first1000, "warning: " + cutShort},
      {"an AIFF cut short", cutAiff, &first1000, "warning: " + cutShort},
      {"a damaged header", damaged, nullptr, "error: is not a WAV, FLAC or AIFF file (or it is damaged)\n"},
      {"a 16-bit stereo WAV whose block align is 3", alignThree, nullptr,
       alignSays("3", "2 channels of 16-bit samples take 4")},
      {"a 24-bit stereo WAV whose block align is 4", alignFour, nullptr,
       alignSays("4", "2 channels of 24-bit samples take 6")},
      {"a WAV whose block align is 0", alignZero, nullptr,
       alignSays("0", "2 channels of 24-bit samples take 6")},
      {"sox's WAV, its placeholder ending before the stream", soxWavShort, &whole, "", smallTop},
      {"sox's AIFF, its placeholder ending before the stream", soxAiffShort, &whole, "", smallTop},
      {"a WAV whose placeholder is the largest size", soxWavLargest, &whole, "", smallTop},
      {"a WAV whose length in the band chunks follow", wavThenList, &whole, "", clipTop},
      {"an AIFF whose length in the band chunks follow", aiffThenList, &whole, "", clipTop},
      {"a WAV cut short of a length in the band its RIFF size counts past", cutWavFormPast, &first1000,
       "warning: is cut short: it holds 1000 frames (0.02 s) of the 2700 frames (0.06 s) its header "
       "gives; the render takes what it holds\n",
       smallTop},
      {"a WAV cut short of a length in the band, its RIFF size all ones", cutWavFormOnes, &first1000, "",
       smallTop},
      {"an AIFF cut short of a length in the band, its FORM size all ones", cutAiffFormOnes, &first1000, "",
       smallTop},
      {"an AIFF whose \"SSND\" offset passes the chunk's end", offsetPastChunk, nullptr,
       outsideSays(samplesAt + 40000, "that chunk", aiff.size())},
      {"an AIFF whose \"SSND\" offset takes all of the chunk", offsetAtChunkEnd, &none,
       "warning: is cut short: it holds 0 frames (0.00 s) of the 6000 frames (0.12 s) its header gives; the "
       "render takes what it holds\n"},
      {"an AIFF whose \"SSND\" offset passes the input's end", offsetPastEnd, nullptr,
       outsideSays(samplesAt + 40000, "the input", aiff.size())},
      {"an AIFF that ends inside the bytes its \"SSND\" offset passes", cutInOffset, nullptr,
       outsideSays(samplesAt + 64, "the input", samplesAt + 32)},
      {"an AIFF whose \"SSND\" size gives half its \"COMM\" count, its FORM size all ones", halfSsnd,
       &first3000,
       "warning: holds 17.6 KiB after the 3000 frames (0.06 s) its header gives that are no chunk, "
       "as many as 3000 frames (0.06 s); the render leaves them out\n"},
      {"a WAV whose data size is 0, its RIFF size the file's, its samples opening as a chunk", junkZeroWav,
       &junkRendered, ""},
      {"two WAVs joined", twoWavs, &whole, secondSays("WAV", otherLength)},
      {"two AIFFs joined", twoAiffs, &whole, secondSays("AIFF", otherLength)},
      {"a WAV, then an AIFF", wavThenAiff, &whole, secondSays("AIFF", otherLength)},
      {"an AIFF, then a WAV", aiffThenWav, &whole, secondSays("WAV", otherLength)},
      {"a WAV, then an RF64", wavThenRf64, &whole, secondSays("WAV", otherLength)},
      {"a WAV, then a FLAC", wavThenFlac, &whole, secondSays("FLAC", otherLength)},
      {"a WAV, then a WAV whose sizes are 0", wavThenZeroWav, &whole,
       secondSays("WAV", "its length not given in its header")},
      {"a WAV with a chunk after its samples, then an AIFF", wavListThenAiff, &whole,
       secondSays("AIFF", otherLength)},
      {"a WAV whose length in the band a chunk follows, then an AIFF", wavListThenAiff, &whole,
       secondSays("AIFF", otherLength), clipTop},
  };
  for (const Case& c : cases)
    for (const Way way : {Way::kFile, Way::kPipe, Way::kFifo, Way::kRedirect})
    {
      SCOPED_TRACE(std::string(c.what) + " from " + WayName(way));
      const int code = RenderSaying(c.bytes, way, c.sizeFieldTop, c.says);
      if (c.rendered)
      {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(ReadFile(Path("out.wav")) == *c.rendered)
            << "differs from the render of the frames it holds";
      }
      else
      {
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(fs::exists(Path("out.wav")));
      }
      fs::remove(Path("out.wav"));
    }
}

// A header whose sizes add up is believed, whatever follows it: a length in
// a placeholder band (moved onto the clip's own by SetSizeFieldTop) whose
// form's size (an RF64's in its "ds64") declares a chunk after the samples
// renders that length, from a file and from a pipe, however large the chunk
// (here more than the 16 MiB read ahead to look for chunks). A form's size
// that ends before the samples do confirms nothing, also where it is the
// file's own size: a WAV or AIFF cut short so, and sox's WAV with its
// placeholder (0x7ffff000 less its header) whose RIFF size is the file's,
// render from the file as from a pipe, to its end and without a word. A
// length in a band that nothing confirms is read past to the end, and the
// summary says how much was played past it: also where the samples at its
// end open as a chunk would, behind a RIFF or FORM size of all ones.
TEST_F(RenderLengths, AHeaderWhoseSizesAddUpIsBelieved)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string aiff = ReadFile(Path("clip.aiff"));
  const size_t wavData = ChunkAt(wav, "data");
  ASSERT_NE(wavData, std::string::npos);
  ASSERT_EQ(wav.size(), wavData + 8 + 36000);
  // The clip's 36 000 bytes of samples lie in the band under half a top of
  // 72 704; a chunk of 17 MiB follows them, the form's size counting it.
  const uint64_t clipTop = 72704;
  const uint32_t listBytes = uint32_t(17) << 20;
  const std::string listBody = std::string(listBytes, '\x55');
  const std::string wavThenList =
      WithLittleEndian32(wav, 4, uint32_t(wav.size() + 8 + listBytes - 8)) +
      WithLittleEndian32(std::string("LIST\0\0\0\0", 8), 4, listBytes) + listBody;
  const std::string aiffThenList = WithBigEndian32(aiff, 4, uint32_t(aiff.size() + 8 + listBytes - 8)) +
                                   WithBigEndian32(std::string("APPL\0\0\0\0", 8), 4, listBytes) + listBody;
  // The clip's first 1000 frames under a header whose length in the band
  // gives 6000, its RIFF size that of the file.
  const std::string cut = wav.substr(0, wavData + 8 + 1000 * 6);
  const std::string cutWav = WithLittleEndian32(cut, 4, uint32_t(cut.size() - 8));
  // The same of an AIFF: its "COMM" frames (6000) and "SSND" size in the
  // band, its FORM size that of the file.
  const size_t ssnd = ChunkAt(aiff, "SSND");
  ASSERT_EQ(aiff.size(), ssnd + 16 + 36000);
  const std::string cutAiffBytes = aiff.substr(0, ssnd + 16 + 1000 * 6);
  const std::string cutAiff = WithBigEndian32(cutAiffBytes, 4, uint32_t(cutAiffBytes.size() - 8));
  // An RF64 of the clip, its data size in the band and its RIFF size all
  // ones: the "ds64" form size counts the 17 MiB chunk after the samples.
  const auto le64 = [](uint64_t v)
  {
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i)
      bytes[i] = static_cast<char>(v >> (8 * i));
    return bytes;
  };
  const std::string rf64Body =
      wav.substr(12) + WithLittleEndian32(std::string("LIST\0\0\0\0", 8), 4, listBytes);
  const uint64_t rf64Bytes = 12 + 8 + 28 + rf64Body.size() + listBytes;
  const std::string rf64ThenList =
      "RF64" + std::string(4, '\xff') + "WAVE" + WithLittleEndian32(std::string("ds64\0\0\0\0", 8), 4, 28) +
      le64(rf64Bytes - 8) + le64(36000) + le64(6000) + std::string(4, '\0') + rf64Body + listBody;
  // sox's WAV of the clip (its data size 0x7ffff000 less its header, in the
  // band under 2 GiB of the full-size field too), its RIFF size that of the
  // file.
  const std::string soxWavSized = SoxStream("wav");
  const std::string soxWav = WithLittleEndian32(soxWavSized, 4, uint32_t(soxWavSized.size() - 8));
  ASSERT_GE(LittleEndian32(soxWav, ChunkAt(soxWav, "data") + 4), 0x7f000000u) << "not sox's placeholder";

  const std::string whole = ReferenceRender(6000);
  const std::string first1000 = ReferenceRender(1000);
  struct Case
  {
    const char* what;
    const std::string& bytes;
    const std::string& rendered;
    std::vector<Way> ways;
    std::string says; // after "vz2-render: " and the input's name in quotes
  } cases[] = {
      {"a WAV, its RIFF size counting a 17 MiB chunk after the samples", wavThenList, whole,
       {Way::kFile, Way::kPipe}, ""},
      {"an AIFF, its FORM size counting a 17 MiB chunk after the samples", aiffThenList, whole,
       {Way::kFile, Way::kPipe}, ""},
      {"an RF64, its \"ds64\" RIFF size counting a 17 MiB chunk after the samples", rf64ThenList, whole,
       {Way::kFile, Way::kPipe}, ""},
      {"a WAV cut short, its RIFF size that of the file", cutWav, first1000, {Way::kFile, Way::kPipe}, ""},
      {"an AIFF cut short, its FORM size that of the file", cutAiff, first1000, {Way::kFile, Way::kPipe}, ""},
      {"sox's WAV, its RIFF size that of the file", soxWav, whole, {Way::kFile, Way::kPipe}, ""},
  };
  for (const Case& c : cases)
    for (const Way way : c.ways)
    {
      SCOPED_TRACE(std::string(c.what) + " from " + WayName(way));
      EXPECT_EQ(RenderSaying(c.bytes, way, clipTop, c.says), 0);
      EXPECT_TRUE(ReadFile(Path("out.wav")) == c.rendered) << "differs from the render of the frames it holds";
      fs::remove(Path("out.wav"));
    }

  // A length of 2700 frames in the band under half a top of 32 KiB, the
  // form ending with the samples as a tool writing into a pipe gives it:
  // all 6000 frames play, and the summary says 3300 of them lie past it. So
  // too where the form's size is all ones, which gives no length to
  // confirm one (a WAV's RIFF size, an AIFF's FORM size), and where it is
  // the file's own size (the file's length, or that less 8), which counts
  // what follows that length while no chunk starts there (sox's
  // placeholder in a file of more than 2 GiB whose RIFF or FORM size was
  // set to the file's, here at a small scale).
  const std::string shortWav = WithLittleEndian32(WithLittleEndian32(wav, wavData + 4, 16200), 4,
                                                  uint32_t(wavData + 8 + 16200 - 8));
  const std::string shortWavFormOnes = WithLittleEndian32(shortWav, 4, 0xFFFFFFFFu);
  const std::string shortWavFormFile = WithLittleEndian32(shortWav, 4, uint32_t(wav.size() - 8));
  const std::string shortWavFormLength = WithLittleEndian32(shortWav, 4, uint32_t(wav.size()));
  const std::string shortAiffFormOnes =
      WithBigEndian32(WithBigEndian32(aiff, ssnd + 4, 16200 + 8), 4, 0xFFFFFFFFu);
  const std::string shortAiffFormFile = WithBigEndian32(
      WithBigEndian32(shortAiffFormOnes, ChunkAt(aiff, "COMM") + 10, 2700), 4, uint32_t(aiff.size() - 8));
  // A length in the band, its RIFF or FORM size all ones, where the
  // samples at the length's end open as a chunk would ("junk", 4 bytes):
  // nothing confirms it, and they play on; the render that of the same
  // samples under the clip's own sizes.
  const auto junkAt = [](std::string bytes, size_t at)
  { return bytes.replace(at, 8, std::string("junk\x04\0\0\0", 8)); };
  const std::string junkWav = junkAt(wav, wavData + 8 + 16200);
  const std::string junkAiff = junkAt(aiff, ssnd + 16 + 16200);
  const std::string junkWavFormOnes =
      WithLittleEndian32(WithLittleEndian32(junkWav, wavData + 4, 16200), 4, 0xFFFFFFFFu);
  const std::string junkAiffFormOnes = WithBigEndian32(
      WithBigEndian32(WithBigEndian32(junkAiff, ssnd + 4, 16200 + 8), ChunkAt(aiff, "COMM") + 10, 2700), 4,
      0xFFFFFFFFu);
  const auto renderOf = [this](const std::string& bytes)
  {
    std::string name;
    EXPECT_EQ(RenderBytes(bytes, Way::kFile, Path("junk.wav"), name), 0) << mErr.str();
    const std::string rendered = ReadFile(Path("junk.wav"));
    fs::remove(Path("junk.wav"));
    return rendered;
  };
  const std::string junkWavRendered = renderOf(junkWav);
  const std::string junkAiffRendered = renderOf(junkAiff);
  // An AIFF whose "SSND" size gives half (3000 frames) of what its "COMM"
  // count and its FORM size agree on (6000): all 6000 play, and the
  // summary says 3000 of them lie past the "SSND" size.
  const std::string halfSsnd = WithBigEndian32(aiff, ssnd + 4, 18000 + 8);
  const std::string pastBand = "played 3300 frames (0.07 s) past the 2700 frames (0.06 s) the input's "
                               "header gives: that length is one tools write into a pipe, and the header "
                               "does not confirm it\n";
  struct BandCase
  {
    const char* what;
    const std::string& bytes;
    std::string note; // after "  note: "
    uint64_t sizeFieldTop = 32768;
    const std::string* rendered = nullptr; // null: the clip's whole render
  } bandCases[] = {
      {"a length in the band, the form ending with the samples", shortWav, pastBand},
      {"a length in the band, a RIFF size of all ones", shortWavFormOnes, pastBand},
      {"a length in the band, an AIFF's FORM size of all ones", shortAiffFormOnes, pastBand},
      {"a length in the band, a RIFF size of all ones, the samples at its end opening as a chunk",
       junkWavFormOnes, pastBand, 32768, &junkWavRendered},
      {"a length in the band, an AIFF's FORM size of all ones, the samples at its end opening as a chunk",
       junkAiffFormOnes, pastBand, 32768, &junkAiffRendered},
      {"a length in the band, a RIFF size the file's less 8", shortWavFormFile, pastBand},
      {"a length in the band, a RIFF size the file's length", shortWavFormLength, pastBand},
      {"a length in the band, an AIFF's FORM size the file's less 8", shortAiffFormFile, pastBand},
      {"an \"SSND\" size of half what the \"COMM\" count and the FORM size agree on", halfSsnd,
       "played 3000 frames (0.06 s) past the 3000 frames (0.06 s) the size of the input's \"SSND\" chunk "
       "gives: its \"COMM\" chunk's frame count and its FORM size agree on 6000 frames (0.12 s)\n",
       vzrender::kSizeFieldTop},
  };
  for (const BandCase& c : bandCases)
    for (const Way way : {Way::kFile, Way::kPipe, Way::kFifo, Way::kRedirect})
    {
      SCOPED_TRACE(std::string(c.what) + ", from " + WayName(way));
      std::string name;
      vzrender::SetSizeFieldTop(c.sizeFieldTop);
      mQuiet = false; // the summary's note
      EXPECT_EQ(RenderBytes(c.bytes, way, Path("out.wav"), name), 0) << mErr.str();
      mQuiet = true;
      vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
      EXPECT_EQ(mErr.str(), "");
      EXPECT_TRUE(ReadFile(Path("out.wav")) == (c.rendered ? *c.rendered : whole));
      EXPECT_NE(mOut.str().find("\n  note: " + c.note), std::string::npos) << mOut.str();
      fs::remove(Path("out.wav"));
    }
}

// A FLAC plays its frames in order up to the count its header gives, and
// says what else it holds, the same from a file, from standard input
// redirected from it and through a pipe (the reader's account of each kind
// of FLAC: render_stream_read_test): frames after that count (a count set
// lower, as metaflac sets it) and a second FLAC, WAV or AIFF stream after
// the frames (two files joined) are left out with a warning saying how much;
// also from a FIFO; a frame
// repeated is an error naming both places, and nothing is written; a count
// in a placeholder band with no MD5 signature (as flac writing into a pipe
// copies sox's placeholder: the band moved onto the clip by SetSizeFieldTop)
// is no length: the file is read to its end without a word, and the summary
// notes the frames played past it.
TEST_F(RenderLengths, EveryFrameOfAFlacPlaysOrIsSaid)
{
  // A second of 16-bit stereo at 8 kHz in blocks of 576 (0.072 s): 14
  // frames, the last of 512. Another file's 2400 frames.
  const std::vector<int32_t> ints = vztest::ToneInts(8000, 0.03);
  const std::string flac = vztest::EncodedFlac(ints, 2, 16, 8000, 576);
  vztest::FlacParts repeated = vztest::SplitFlac(flac);
  ASSERT_EQ(repeated.frames.size(), 14u);
  repeated.frames.insert(repeated.frames.begin() + 6, repeated.frames[5]);
  const std::string other = vztest::EncodedFlac(vztest::ToneInts(2400, 0.07), 2, 16, 8000, 1152);
  // Those 2400 frames as a WAV and as an AIFF.
  WriteAudio("other.wav", Clip(8000, 2, 2400, SampleFormat::kPcm16, 0.5));
  WriteAudio("other.aiff", Clip(8000, 2, 2400, SampleFormat::kPcm16, 0.5));
  const std::string otherWav = ReadFile(Path("other.wav"));
  const std::string otherAiff = ReadFile(Path("other.aiff"));
  fs::remove(Path("other.wav"));
  fs::remove(Path("other.aiff"));

  // The render of the first `frames` of the tone, from a WAV.
  const auto renderOf = [&](int64_t frames)
  {
    vzrender::AudioData part = Clip(8000, 2, frames, SampleFormat::kPcm16, 0.0);
    for (size_t i = 0; i < part.samples.size(); ++i)
      part.samples[i] = ints[i] / 32768.0;
    WriteAudio("part.wav", part);
    EXPECT_EQ(Run(QuietOptions({Path("part.wav"), Path("part-out.wav")})), 0) << mErr.str();
    return ReadFile(Path("part-out.wav"));
  };
  const std::string whole = renderOf(8000);
  const std::string first4000 = renderOf(4000);

  struct Case
  {
    const char* what;
    std::string bytes;
    const std::string* rendered; // null: an error, no output
    std::string says;            // after "vz2-render: ", the input's name put after its first word
    std::string note = "";       // the summary's
    uint64_t sizeFieldTop = vzrender::kSizeFieldTop;
  } cases[] = {
      {"its header giving fewer frames than it holds",
       vztest::WithFlacLength(flac, 4000),
       &first4000,
       "warning: holds 4000 frames (0.50 s) after the 4000 frames (0.50 s) its header gives; the render leaves "
       "them out\n"},
      {"two FLAC files joined",
       flac + other,
       &whole,
       "warning: holds a second FLAC stream from 1.00 s (frame 8000) on, 2400 frames (0.30 s) by its own header; "
       "the render leaves it out\n"},
      {"a FLAC, then a WAV",
       flac + otherWav,
       &whole,
       "warning: holds a second WAV stream from 1.00 s (frame 8000) on, 2400 frames (0.30 s) by its own header; "
       "the render leaves it out\n"},
      {"a FLAC, then an AIFF",
       flac + otherAiff,
       &whole,
       "warning: holds a second AIFF stream from 1.00 s (frame 8000) on, 2400 frames (0.30 s) by its own header; "
       "the render leaves it out\n"},
      {"a frame repeated",
       repeated.Joined(),
       nullptr,
       "error: is damaged at 0.43 s (frame 3456): the FLAC frame there is out of order (its header places it at "
       "0.36 s, frame 2880); '" +
           Path("out.wav") + "' was not written\n"},
      {"a placeholder in the band under 16 KiB",
       vztest::WithoutMd5(vztest::WithFlacLength(flac, 4050)),
       &whole,
       "",
       "\n  note: played 3950 frames (0.49 s) past the 4050 frames (0.51 s) the input's header gives: that length "
       "is one tools write into a pipe, and the header does not confirm it\n",
       32768},
  };
  for (const Case& c : cases)
    for (const Way way : {Way::kFile, Way::kRedirect, Way::kPipe, Way::kFifo})
    {
      SCOPED_TRACE(std::string(c.what) + " from " + WayName(way));
      mQuiet = false; // the summary's note
      const int code = RenderSaying(c.bytes, way, c.sizeFieldTop, c.says);
      mQuiet = true;
      EXPECT_EQ(code, c.rendered ? 0 : 1);
      if (c.rendered)
        EXPECT_TRUE(ReadFile(Path("out.wav")) == *c.rendered) << "differs from the render of the frames it plays";
      else
        EXPECT_FALSE(fs::exists(Path("out.wav")));
      const size_t note = mOut.str().find("\n  note: played ");
      EXPECT_EQ(note == std::string::npos ? std::string() : mOut.str().substr(note, c.note.size()), c.note)
          << mOut.str();
      fs::remove(Path("out.wav"));
    }
}

// A size that wrapped past the top of its 32-bit field (moved onto 24 KiB
// by SetSizeFieldTop, so the clip's 36 000 bytes of samples wrap once, to
// 11 424 bytes: 1904 frames) never cuts the samples without a word. A frame
// count in the header that passes the size by whole multiples of the top
// (a WAV's "fact", an AIFF's "COMM") gives the length, from a file and a
// stream alike; without one, a file's length shows it (the file ends the
// top on, or chunks follow there to its end), and the summary says what was
// played past the size (also where a chunk too large to read through, 17
// MiB, follows the samples, counted by a form size that wrapped as often);
// a stream, which shows it only at its end, renders
// the length its header gives and then says how much it left out. What
// follows a header's length that is neither chunks nor samples of a wrapped
// size (an ID3 tag) is left out, with a warning that says how much.
TEST_F(RenderLengths, ASizeThatWrappedNeverCutsTheSamplesSilently)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string aiff = ReadFile(Path("clip.aiff"));
  const size_t data = ChunkAt(wav, "data");
  const size_t ssnd = ChunkAt(aiff, "SSND");
  ASSERT_EQ(wav.size(), data + 8 + 36000);
  ASSERT_EQ(aiff.size(), ssnd + 16 + 36000);
  ASSERT_EQ(ChunkAt(wav, "fact"), std::string::npos);
  const uint32_t top = 24576;
  // The RIFF and data sizes wrapped; the same with a "fact" chunk counting
  // the 6000 frames; and with a chunk after the samples, which the RIFF
  // size counts.
  const std::string wavWrapped =
      WithLittleEndian32(WithLittleEndian32(wav, 4, uint32_t(wav.size() - 8 - top)), data + 4, 36000 - top);
  const std::string fact = WithLittleEndian32(std::string("fact\x04\0\0\0\0\0\0\0", 12), 8, 6000);
  const std::string wavWithFact =
      WithLittleEndian32(wavWrapped.substr(0, data) + fact + wavWrapped.substr(data), 4,
                         uint32_t(wav.size() + fact.size() - 8 - top));
  const std::string list = std::string("LIST\x05\0\0\0hello\0", 14);
  const std::string wavThenList =
      WithLittleEndian32(wavWrapped, 4, uint32_t(wav.size() + list.size() - 8 - top)) + list;
  // A chunk after the samples too large to be read through (17 MiB), which
  // only the RIFF size, wrapped as often, counts.
  const std::string bigList = "LIST" + std::string("\0\0\x10\x01", 4) + std::string(size_t(17) << 20, '\0');
  const std::string wavThenBigList =
      WithLittleEndian32(wavWrapped, 4, uint32_t(wav.size() + bigList.size() - 8 - top)) + bigList;
  // An AIFF's SSND and FORM sizes wrapped, its "COMM" counting the 6000
  // frames; and its FORM size all ones.
  const std::string aiffWrapped =
      WithBigEndian32(WithBigEndian32(aiff, 4, uint32_t(aiff.size() - 8 - top)), ssnd + 4, 36008 - top);
  const std::string aiffFormOnes = WithBigEndian32(aiffWrapped, 4, 0xFFFFFFFFu);
  // A "fact" count that passes the data size by less than the top (the
  // size gives 1905 frames): no wrap, and the 4095 frames after them are
  // no chunk.
  const std::string wavWithOtherFact =
      WithLittleEndian32(wavWithFact, data + fact.size() + 4, 36000 - top + 6);
  // The clip's own sizes, then an ID3 tag of 128 bytes.
  const std::string wavThenTag = wav + "TAG" + std::string(125, 'x');

  const std::string whole = ReferenceRender(6000);
  const std::string first1904 = ReferenceRender(1904);
  const std::string first1905 = ReferenceRender(1905);
  const std::string played =
      "\n  note: played 4096 frames (0.09 s) past the 1904 frames (0.04 s) the size of the input's samples "
      "gives: that size wrapped past 24 KiB\n";
  const std::string leftOut =
      "holds 4096 frames (0.09 s) after the 1904 frames (0.04 s) its header gives: the "
      "size of its samples wrapped past 24 KiB, which a stream shows only at its end, and "
      "the render left them out (from a file, it takes them)\n";
  const std::string otherFactLeftOut = "holds 24 KiB after the 1905 frames (0.04 s) its header gives that are no "
                                       "chunk, as many as 4095 frames (0.09 s); the render leaves them out\n";
  const std::string tagLeftOut =
      "holds 128 bytes after the 6000 frames (0.12 s) its header gives that are no chunk, as many as 21 frames "
      "(0.00 s); the render leaves them out\n";
  // What a way gives: the output, the summary's note (or none), the
  // warning after the input's name (or none).
  struct Gives
  {
    const std::string& rendered;
    std::string note;
    std::string warning;
  };
  struct Case
  {
    const char* what;
    const std::string& bytes;
    Gives file;   // by its name
    Gives stream; // through a pipe
    uint64_t sizeFieldTop = 24576;
  } cases[] = {
      {"a WAV", wavWrapped, {whole, played, ""}, {first1904, "", leftOut}},
      {"a WAV with a \"fact\" chunk", wavWithFact, {whole, played, ""}, {whole, played, ""}},
      {"a WAV with a chunk after its samples", wavThenList, {whole, played, ""}, {first1904, "", leftOut}},
      {"a WAV with a chunk of 17 MiB after its samples",
       wavThenBigList,
       {whole, played, ""},
       {first1904, "", leftOut}},
      {"an AIFF", aiffWrapped, {whole, played, ""}, {whole, played, ""}},
      {"an AIFF whose FORM size is all ones", aiffFormOnes, {whole, played, ""}, {whole, played, ""}},
      {"a WAV whose \"fact\" count passes its size by less than the top",
       wavWithOtherFact,
       {first1905, "", otherFactLeftOut},
       {first1905, "", otherFactLeftOut}},
      {"a WAV whose sizes did not wrap, then an ID3 tag",
       wavThenTag,
       {whole, "", tagLeftOut},
       {whole, "", tagLeftOut},
       vzrender::kSizeFieldTop},
  };
  for (const Case& c : cases)
    for (const Way way : {Way::kFile, Way::kPipe})
    {
      SCOPED_TRACE(std::string(c.what) + " from " + WayName(way));
      const Gives& gives = way == Way::kFile ? c.file : c.stream;
      std::string name;
      vzrender::SetSizeFieldTop(c.sizeFieldTop);
      mQuiet = false; // the summary's note
      const int code = RenderBytes(c.bytes, way, Path("out.wav"), name);
      mQuiet = true;
      vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);
      EXPECT_EQ(code, 0) << mErr.str();
      EXPECT_EQ(mErr.str(),
                gives.warning.empty() ? "" : "vz2-render: warning: '" + name + "' " + gives.warning);
      EXPECT_TRUE(ReadFile(Path("out.wav")) == gives.rendered)
          << "differs from the render of the frames it plays";
      const size_t note = mOut.str().find("\n  note: played ");
      EXPECT_EQ(note == std::string::npos ? std::string() : mOut.str().substr(note, gives.note.size()),
                gives.note)
          << mOut.str();
      fs::remove(Path("out.wav"));
    }
}

// Inputs of more than 4 GiB whose sizes wrapped, as tools that write them
// in 32 bits leave them (sparse files: a header, then zeros to the length):
// 11 400 s of 32-bit stereo at 48 kHz (547 200 000 frames, 4.38 GB) whose
// sizes give 215.19 s; a WAV with a "fact" chunk counting the frames (as
// sox writes it) and one without, and an AIFF whose "COMM" counts them,
// its FORM size all ones (as sox writes it) or wrapped, or its SSND size
// the placeholder sox writes into a pipe; and an RF64 of as many frames,
// whose 64-bit sizes wrapped nothing. Past 8 GiB (22 369.67 s, 8.6 GB),
// sizes that wrapped twice and give 2400 frames: a WAV with a "fact" chunk
// and one without, an AIFF whose FORM size is all ones. From the file, by
// its name and as standard input, the render takes all of them (the
// reader says which size wrapped, for the summary's note): an AIFF
// output of them (the size limit lowered to 64 MiB, which the 215 s would
// pass too) is refused before the render, with their size. Through a pipe
// cut after 4800 frames, the count gives the length it is cut short of.
TEST_F(RenderLengths, AnInputPast4GiBWhoseSizesWrappedIsReadWhole)
{
  const auto le = [](uint64_t v, int bytes)
  {
    std::string out;
    for (int i = 0; i < bytes; ++i)
      out += static_cast<char>(v >> (8 * i));
    return out;
  };
  const auto be = [](uint64_t v, int bytes)
  {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
      out += static_cast<char>(v >> (8 * i));
    return out;
  };
  const uint64_t frames = 547200000;
  // Twice the 4 GiB of a size field, and 2400 frames (8 bytes each) more.
  const uint64_t twiceFrames = (uint64_t(2) << 32) / 8 + 2400;
  const auto wrapped = [](uint64_t size) { return static_cast<uint32_t>(size); };
  const std::string fmt = "fmt " + le(40, 4) + le(0xFFFE, 2) + le(2, 2) + le(48000, 4) + le(384000, 4) +
                          le(8, 2) + le(32, 2) + le(22, 2) + le(32, 2) + le(3, 4) +
                          std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);
  const auto wavHeader = [&](bool withFact, uint64_t count)
  {
    const std::string body = "WAVE" + fmt + (withFact ? "fact" + le(4, 4) + le(count, 4) : std::string()) +
                             "data" + le(wrapped(count * 8), 4);
    return "RIFF" + le(wrapped(body.size() + count * 8), 4) + body;
  };
  const auto aiffHeader = [&](bool formAllOnes, uint32_t ssndSize, uint64_t count)
  {
    const std::string body = "AIFF" +
                             ("COMM" + be(18, 4) + be(2, 2) + be(count, 4) + be(32, 2) +
                              std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10)) +
                             "SSND" + be(ssndSize, 4) + std::string(8, '\0');
    return "FORM" + be(formAllOnes ? 0xFFFFFFFFu : wrapped(body.size() + count * 8), 4) + body;
  };
  const std::string soxWav = wavHeader(true, frames);
  const std::string wavWithoutFact = wavHeader(false, frames);
  const std::string soxAiff = aiffHeader(true, wrapped(frames * 8 + 8), frames);
  const std::string aiff = aiffHeader(false, wrapped(frames * 8 + 8), frames);
  // The SSND size sox writes into a pipe, a placeholder.
  const std::string aiffPlaceholder = aiffHeader(true, 0x7f000008u, frames);
  // An RF64, whose sizes are 64-bit ones in its "ds64": nothing wrapped.
  const std::string rf64Body =
      "WAVE" + ("ds64" + le(28, 4) + le(0, 8) + le(frames * 8, 8) + le(frames, 8) + le(0, 4)) + fmt + "data" +
      le(0xFFFFFFFFu, 4);
  std::string rf64 = "RF64" + le(0xFFFFFFFFu, 4) + rf64Body;
  rf64.replace(20, 8, le(rf64Body.size() + frames * 8, 8));
  ASSERT_EQ(soxWav.size(), 80u);
  ASSERT_EQ(soxAiff.size(), 54u);
  const std::string soxWavTwice = wavHeader(true, twiceFrames);
  const std::string wavWithoutFactTwice = wavHeader(false, twiceFrames);
  const std::string soxAiffTwice = aiffHeader(true, wrapped(twiceFrames * 8 + 8), twiceFrames);
  ASSERT_EQ(wrapped(twiceFrames * 8), 2400u * 8);

  vzrender::AudioData silence = Clip(48000, 2, 4800, SampleFormat::kPcm32, 0.0);
  WriteAudio("silence.wav", silence);
  std::string name;
  ASSERT_EQ(RenderFile(Path("silence.wav"), Way::kFile, Path("silence-out.wav"), name), 0) << mErr.str();
  const std::string rendered4800 = ReadFile(Path("silence-out.wav"));

  const std::string out = Path("out.aiff");
  struct Case
  {
    const char* what;
    const std::string& header;
    uint64_t frames;
    bool countGiven; // a pipe of it is cut short of the count
    // The frames the size field gives where it wrapped, which the summary's
    // note plays past; -1 where no size wrapped.
    int64_t wrappedSizeFrames;
    const char* takes;  // the AIFF output's size, as its refusal gives it
    const char* length; // the frames, as the warning of a pipe cut short gives them
  } cases[] = {
      {"a WAV with a \"fact\" chunk", soxWav, frames, true, 10329088, "4.1 GiB",
       "547200000 frames (11400.00 s)"},
      {"a WAV", wavWithoutFact, frames, false, 10329088, "4.1 GiB", "547200000 frames (11400.00 s)"},
      {"an AIFF whose FORM size is all ones", soxAiff, frames, true, 10329088, "4.1 GiB",
       "547200000 frames (11400.00 s)"},
      {"an AIFF", aiff, frames, true, 10329088, "4.1 GiB", "547200000 frames (11400.00 s)"},
      {"an AIFF whose SSND size is a placeholder", aiffPlaceholder, frames, true, -1, "4.1 GiB",
       "547200000 frames (11400.00 s)"},
      {"an RF64", rf64, frames, true, -1, "4.1 GiB", "547200000 frames (11400.00 s)"},
      {"a WAV with a \"fact\" chunk, its sizes wrapped twice", soxWavTwice, twiceFrames, true, 2400, "8 GiB",
       "1073744224 frames (22369.67 s)"},
      {"a WAV, its sizes wrapped twice", wavWithoutFactTwice, twiceFrames, false, 2400, "8 GiB",
       "1073744224 frames (22369.67 s)"},
      {"an AIFF whose FORM size is all ones, its sizes wrapped twice", soxAiffTwice, twiceFrames, true, 2400,
       "8 GiB", "1073744224 frames (22369.67 s)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    WriteFile(Path("big"), c.header);
    fs::resize_file(Path("big"), c.header.size() + c.frames * 8);
    {
      vzrender::AudioReader reader;
      std::string error;
      ASSERT_TRUE(reader.Open(Path("big"), error)) << error;
      EXPECT_EQ(reader.Frames(), int64_t(c.frames));
      EXPECT_EQ(reader.HeaderFrames(), c.countGiven ? int64_t(c.frames) : c.wrappedSizeFrames);
      EXPECT_EQ(reader.WrappedSizeFrames(), c.wrappedSizeFrames);
    }
    for (const Way way : {Way::kFile, Way::kRedirect})
    {
      SCOPED_TRACE(WayName(way));
      vzrender::SetLargestChunkSize(uint64_t(64) << 20);
      EXPECT_EQ(RenderFile(Path("big"), way, out, name), 1);
      vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
      EXPECT_EQ(mErr.str(), "vz2-render: error: '" + out + "' cannot hold the render: it would take " +
                                c.takes +
                                ", and an AIFF file holds at most 64 MiB (use a .wav or .flac output)\n");
      EXPECT_FALSE(fs::exists(out));
    }
    fs::remove(Path("big"));
    if (!c.countGiven)
      continue;
    SCOPED_TRACE("a pipe cut short");
    EXPECT_EQ(RenderBytes(c.header + std::string(4800 * 8, '\0'), Way::kPipe, Path("out.wav"), name), 0);
    EXPECT_EQ(mErr.str(),
              std::string("vz2-render: warning: '-' is cut short: it holds 4800 frames (0.10 s) of the ") +
                  c.length + " its header gives; the render takes what it holds\n");
    EXPECT_TRUE(ReadFile(Path("out.wav")) == rendered4800) << "differs from the render of 4800 silent frames";
    fs::remove(Path("out.wav"));
  }
}

// A WAV output under the limit is the plain WAV libsndfile writes for the
// same samples, byte for byte, at every sample format (of float samples
// with the 18-byte "fmt " chunk a WAV that is not PCM has: two zero bytes
// more there, two fewer in the "PAD " chunk after it); at the limit it
// stays one.
TEST_F(RenderLengths, AWavUnderTheLimitIsPlainWav)
{
  struct Format
  {
    SampleFormat format;
    int subtype;
  } formats[] = {{SampleFormat::kPcm16, SF_FORMAT_PCM_16},
                 {SampleFormat::kPcm24, SF_FORMAT_PCM_24},
                 {SampleFormat::kPcm32, SF_FORMAT_PCM_32},
                 {SampleFormat::kFloat32, SF_FORMAT_FLOAT}};
  // Samples every format holds exactly.
  vzrender::AudioData clip = Clip(44100, 2, 3000, SampleFormat::kPcm16, 0.0);
  std::vector<int> ints(clip.samples.size());
  std::vector<float> floats(clip.samples.size());
  for (size_t i = 0; i < clip.samples.size(); ++i)
  {
    const int step = static_cast<int>(i * 37 % 20000) - 10000;
    clip.samples[i] = step / 32768.0;
    ints[i] = step * 65536;
    floats[i] = static_cast<float>(clip.samples[i]);
  }
  for (const Format& f : formats)
  {
    SCOPED_TRACE(vzrender::SampleFormatName(f.format));
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | f.subtype;
    SNDFILE* file = sf_open(Path("libsndfile.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (f.format == SampleFormat::kFloat32)
      sf_writef_float(file, floats.data(), clip.frames);
    else
      sf_writef_int(file, ints.data(), clip.frames);
    ASSERT_EQ(sf_close(file), 0);
    std::string plain = ReadFile(Path("libsndfile.wav"));
    if (f.format == SampleFormat::kFloat32)
    {
      const size_t fmt = ChunkAt(plain, "fmt "), pad = ChunkAt(plain, "PAD ");
      ASSERT_EQ(LittleEndian32(plain, fmt + 4), 16u);
      ASSERT_GT(pad, fmt);
      const uint32_t padBytes = LittleEndian32(plain, pad + 4);
      plain = WithLittleEndian32(WithLittleEndian32(plain, fmt + 4, 18), pad + 4, padBytes - 2);
      plain.erase(pad + 8 + padBytes - 2, 2);
      plain.insert(fmt + 8 + 16, 2, '\0');
    }

    clip.format = f.format;
    for (const uint64_t limit : {vzrender::kLargestChunkSize, uint64_t(plain.size() - 8)})
    {
      vzrender::SetLargestChunkSize(limit);
      WriteAudio("out.wav", clip);
      EXPECT_TRUE(ReadFile(Path("out.wav")) == plain) << "not libsndfile's plain WAV (limit " << limit << ")";
    }
    vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
  }
}

// A WAV output whose RIFF size would pass the limit is RF64: a "ds64" chunk
// after the header gives the real sizes, the 32-bit ones hold all ones, and
// every other byte is the plain file's, 36 bytes on. libsndfile and sox read
// it whole. A file's render and a stream's (whose length shows only at its
// end) are the same bytes.
TEST_F(RenderLengths, AWavPastTheLimitIsRf64)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string soxWav = SoxStream("wav");
  for (const char* bits : {"16", "24", "float"})
  {
    SCOPED_TRACE(std::string("--bits ") + bits);
    const std::string plain = ReferenceRender(6000, "wav", {"--bits", bits});
    const size_t data = ChunkAt(plain, "data");
    ASSERT_NE(data, std::string::npos);
    const uint32_t dataBytes = LittleEndian32(plain, data + 4);
    ASSERT_EQ(dataBytes, 6000u * 2 * (bits[0] == '1' ? 2 : bits[0] == '2' ? 3 : 4));
    ASSERT_EQ(plain.size(), data + 8 + dataBytes);
    const vzrender::AudioData expected = [&]
    {
      WriteFile(Path("plain.wav"), plain);
      return ReadBack("plain.wav");
    }();
    std::string rf64 = "RF64" + std::string(4, '\xff') + "WAVEds64" + std::string("\x1c\0\0\0", 4);
    for (const uint64_t v : {uint64_t(plain.size() + 36 - 8), uint64_t(dataBytes), uint64_t(6000)})
      for (int i = 0; i < 8; ++i)
        rf64 += static_cast<char>(v >> (8 * i));
    rf64 += std::string(4, '\0');
    rf64 += WithLittleEndian32(plain, data + 4, 0xFFFFFFFFu).substr(12);

    vzrender::SetLargestChunkSize(plain.size() - 9); // one byte short
    for (const Way way : {Way::kFile, Way::kPipe})
    {
      SCOPED_TRACE(WayName(way));
      std::string name;
      ASSERT_EQ(RenderBytes(way == Way::kFile ? wav : soxWav, way, Path("out.wav"), name, {"--bits", bits}),
                0)
          << mErr.str();
      EXPECT_EQ(mErr.str(), "");
      const std::string out = ReadFile(Path("out.wav"));
      EXPECT_TRUE(out == rf64) << "not the RF64 form of the plain file";
      const vzrender::AudioData back = ReadBack("out.wav");
      EXPECT_EQ(back.frames, 6000);
      EXPECT_TRUE(back.samples == expected.samples) << "libsndfile reads other samples";
      // sox: the frame count, and the samples as raw bytes (the plain
      // file's "data", sox converting its float to 32-bit integers alike).
      EXPECT_EQ(OutputOf("sox --i -s " + ShellQuoted(Path("out.wav")) + " 2>/dev/null"), "6000\n");
      EXPECT_TRUE(OutputOf("sox " + ShellQuoted(Path("out.wav")) + " -t raw - 2>/dev/null") ==
                  OutputOf("sox " + ShellQuoted(Path("plain.wav")) + " -t raw - 2>/dev/null"))
          << "sox reads other samples";
      fs::remove(Path("out.wav"));
    }
    vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
  }
}

// A FLAC output has no 32-bit sizes: past the limit that makes a WAV RF64,
// from a file's render and a stream's alike, it is the FLAC written under
// it, byte for byte.
TEST_F(RenderLengths, AFlacPastTheLimitStaysFlac)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string soxWav = SoxStream("wav");
  const std::string plain = ReferenceRender(6000, "flac");
  ASSERT_EQ(plain.compare(0, 4, "fLaC"), 0);
  vzrender::SetLargestChunkSize(1024); // far below the file
  for (const Way way : {Way::kFile, Way::kPipe})
  {
    SCOPED_TRACE(WayName(way));
    std::string name;
    ASSERT_EQ(RenderBytes(way == Way::kFile ? wav : soxWav, way, Path("out.flac"), name), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    EXPECT_TRUE(ReadFile(Path("out.flac")) == plain) << "not the FLAC written under the limit";
    fs::remove(Path("out.flac"));
  }
  vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
}

// The size a refusal gives beside the limit it passes: each as ByteSizeText
// gives it while the two read apart, else both with two or three decimals,
// else in bytes.
TEST_F(RenderLengths, ASizePastTheLimitNeverReadsAsTheLimit)
{
  const uint64_t aiffLimit = vzrender::kLargestChunkSize + 8; // 4 GiB and 7 bytes
  struct Case
  {
    uint64_t bytes, limit;
    const char* size;
    const char* limitText;
  } cases[] = {
      {uint64_t(4.8 * 1073741824.0), aiffLimit, "4.8 GiB", "4 GiB"},
      {uint64_t(4.005 * 1073741824.0), aiffLimit, "4.005 GiB", "4.000 GiB"},
      {aiffLimit + 1, aiffLimit, "4294967304 bytes", "4294967303 bytes"},
      {36045, 36044, "35.200 KiB", "35.199 KiB"},
      {1048576, 1048570, "1048576 bytes", "1048570 bytes"},
      {1048576 + 10 * 1024, 1048576, "1.01 MiB", "1.00 MiB"},
      {600, 512, "600 bytes", "512 bytes"},
  };
  for (const Case& c : cases)
  {
    std::string size, limit;
    vzrender::ByteSizeTexts(c.bytes, c.limit, size, limit);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(limit, c.limitText);
  }
}

// An AIFF output whose FORM size would pass the limit: with the input's
// length known (a file; a FLAC by its header) it is refused before the
// render, the tail counted; with a stream it fails once the render passes
// the limit. The file is left as it was, with nothing of the run's beside
// it; at the limit it is written.
TEST_F(RenderLengths, AnAiffPastTheLimitIsRefused)
{
  const std::string wav = ReadFile(Path("clip.wav"));
  const std::string soxWav = SoxStream("wav");
  WriteAudio("clip.flac", mClip);
  const std::string flac = ReadFile(Path("clip.flac"));
  fs::remove(Path("clip.flac"));
  const std::string plain = ReferenceRender(6000, "aiff");
  const std::string withTail = ReferenceRender(6000, "aiff", {"--tail", "0.01"}); // 480 frames more
  ASSERT_EQ(withTail.size(), plain.size() + 480 * 6);
  // A float AIFF (AIFC) has a header of its own size.
  const std::string plainFloat = ReferenceRender(6000, "aiff", {"--bits", "float"});
  ASSERT_GT(plainFloat.size(), 6000u * 8);
  const std::string out = Path("out.aiff");
  const std::string cannot = "vz2-render: error: '" + out + "' cannot hold the render: ";
  struct Case
  {
    const char* what;
    Way way;
    std::vector<std::string> options;
    uint64_t limit;
    const std::string* written; // null: refused
    std::string says;
    const std::string* input = nullptr; // null: the clip's WAV, or sox's from a stream
  } cases[] = {
      {"a file, one byte past",
       Way::kFile,
       {},
       plain.size() - 9,
       nullptr,
       cannot + "it would take 35.209 KiB, and an AIFF file holds at most 35.208 KiB (use a .wav or .flac "
                "output)\n"},
      {"a file whose tail passes",
       Way::kFile,
       {"--tail", "0.01"},
       plain.size() - 8,
       nullptr,
       cannot +
           "it would take 38 KiB, and an AIFF file holds at most 35.2 KiB (use a .wav or .flac output)\n"},
      {"a stream, one byte past",
       Way::kPipe,
       {},
       plain.size() - 9,
       nullptr,
       cannot +
           "an AIFF file holds at most 35.2 KiB, which the render passed (use a .wav or .flac output); '" +
           out + "' was left as it was\n"},
      {"a FLAC file, one byte past",
       Way::kFile,
       {},
       plain.size() - 9,
       nullptr,
       cannot + "it would take 35.209 KiB, and an AIFF file holds at most 35.208 KiB (use a .wav or .flac "
                "output)\n",
       &flac},
      {"a file at the limit", Way::kFile, {}, plain.size() - 8, &plain, ""},
      {"a stream at the limit", Way::kPipe, {}, plain.size() - 8, &plain, ""},
      {"a float file, one byte past",
       Way::kFile,
       {"--bits", "float"},
       plainFloat.size() - 9,
       nullptr,
       cannot + "it would take 46.95 KiB, and an AIFF file holds at most 46.94 KiB (use a .wav or .flac "
                "output)\n"},
      {"a float file at the limit", Way::kFile, {"--bits", "float"}, plainFloat.size() - 8, &plainFloat, ""},
      {"a float stream at the limit",
       Way::kPipe,
       {"--bits", "float"},
       plainFloat.size() - 8,
       &plainFloat,
       ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    WriteFile(out, "the user's own bytes");
    vzrender::SetLargestChunkSize(c.limit);
    std::string name;
    const int code = RenderBytes(c.input               ? *c.input
                                 : c.way == Way::kFile ? wav
                                                       : soxWav,
                                 c.way, out, name, c.options);
    vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
    EXPECT_EQ(code, c.written ? 0 : 1);
    EXPECT_EQ(mErr.str(), c.says);
    EXPECT_TRUE(ReadFile(out) == (c.written ? *c.written : std::string("the user's own bytes")));
    std::vector<std::string> left = Leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"clip.aiff", "clip.wav", "out.aiff", "settings"}));
  }
}

} // namespace
