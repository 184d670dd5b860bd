// The samples written:
// - 16- and 24-bit files hold each sample rounded to the nearest step (-0.25 step is 0, -0.75 is -1), clipped
// at
//   full scale, a value that is not a number as 0; the same through the whole renderer;
// - silence in gives digital silence out (24-bit and float) through the headphone correction, both rooms and
// a
//   speaker, although the filters' anti-denormal offset keeps the plug-in's own output off zero;
// - the silence gate only ever acts on silent input: a -130 dBFS input is never written as zeros, and after a
//   burst the output turns to zeros only once it has stayed below -126 dBFS for 10 ms, then stays zero;
// - the summary's output peak and RMS are those of the samples the file holds, in every sample format: after
//   integer clipping, and after holding to the float range (a float input of the largest floats raised by
//   "Headphone gain" peaks at the largest float, 770.6 dBFS);
// - an input of no frames rendered with no tail gives a valid file of no frames in every format and sample
//   format (a FLAC too: its header alone, also written in place, to a second name or a FIFO), which
//   libsndfile, libFLAC and the renderer read back as no frames of two channels at the input's rate, the
//   summary saying so; rendered again, it gives its tail alone; an AIFF of float samples of 1 to 3 frames
//   holds those frames alone;
// - a WAV of float samples has the 18-byte "fmt " chunk and the "fact" chunk a WAV that is not PCM needs, as
//   a new file, in place, through a FIFO and as RF64 (its "ds64" frame count the "fact" one), read back whole
//   by libsndfile and the renderer, and by sox without a warning; in a header without room for them (no
//   "PAD " chunk, one too short) the samples move on, and a PCM header is left as it is.
// vz-label: threaded-cases (none marked: each drives one thread through the writer's rules)
#include "AudioFile.h"
#include "CliText.h"
#include "FileKinds.h"
#include "RenderCliFixture.h"
#include "WavChunks.h"

#include <FLAC/stream_decoder.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vzrender::AudioData;
using vzrender::SampleFormat;

namespace
{

using RenderOutput = vztest::RenderCliFixture;

AudioData Stereo(int rate, const std::vector<double>& mono, SampleFormat format)
{
  AudioData a;
  a.sampleRateHz = rate;
  a.channels = 2;
  a.frames = static_cast<int64_t>(mono.size());
  a.format = format;
  for (double v : mono)
  {
    a.samples.push_back(v);
    a.samples.push_back(-v);
  }
  return a;
}

// Sample values in steps of the format, with the step each must come back as.
struct Step
{
  double steps;
  double expected;
};
const Step kSteps[] = {{0.0, 0.0},    {-0.25, 0.0}, {0.25, 0.0},   {-0.49, 0.0},   {0.49, 0.0},
                       {-0.51, -1.0}, {0.51, 1.0},  {-0.75, -1.0}, {0.75, 1.0},    {-1.25, -1.0},
                       {1.25, 1.0},   {-2.6, -3.0}, {2.6, 3.0},    {100.3, 100.0}, {-100.7, -101.0}};

// What a reader makes of a file: its frames, channels, rate and format.
struct Heard
{
  bool read = false;
  int64_t frames = -1;
  int channels = 0;
  int rateHz = 0;
  int format = 0; // libsndfile's container and subtype; libFLAC's bits per sample
  bool operator==(const Heard& o) const
  {
    return read == o.read && frames == o.frames && channels == o.channels && rateHz == o.rateHz &&
           format == o.format;
  }
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
  return out << (h.read ? "" : "unread: ") << h.frames << " frames, " << h.channels << " channels, "
             << h.rateHz << " Hz, format 0x" << std::hex << h.format << std::dec;
}

// The frames libsndfile reads to the end, which must be as many as the
// header gives (a FLAC's count of 0 is no count to libsndfile, the most it
// can count).
Heard HeardBySndfile(const std::string& path)
{
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    return Heard{};
  std::vector<double> block(1024 * static_cast<size_t>(std::max(info.channels, 1)));
  int64_t frames = 0;
  for (sf_count_t n; (n = sf_readf_double(file, block.data(), 1024)) > 0;)
    frames += n;
  const bool read =
      sf_error(file) == SF_ERR_NO_ERROR && (info.frames == frames || info.frames == SF_COUNT_MAX);
  sf_close(file);
  return Heard{read, frames, info.channels, info.samplerate, info.format};
}

// The whole stream decoded: its STREAMINFO, and the frames its audio
// frames hold (which must be as many as it gives).
Heard HeardByLibFlac(const std::string& path)
{
  struct Decoding
  {
    Heard heard;
    int64_t given = -1;
    bool damaged = false;
  } decoding;
  const auto write =
      [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* user)
  {
    static_cast<Decoding*>(user)->heard.frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  const auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user)
  {
    auto& d = *static_cast<Decoding*>(user);
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
      return;
    d.given = static_cast<int64_t>(block->data.stream_info.total_samples);
    d.heard.channels = static_cast<int>(block->data.stream_info.channels);
    d.heard.rateHz = static_cast<int>(block->data.stream_info.sample_rate);
    d.heard.format = static_cast<int>(block->data.stream_info.bits_per_sample);
  };
  const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user)
  { static_cast<Decoding*>(user)->damaged = true; };
  std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                               FLAC__stream_decoder_delete);
  decoding.heard.frames = 0;
  const bool read = decoder &&
                    FLAC__stream_decoder_init_file(decoder.get(), path.c_str(), write, metadata, error,
                                                   &decoding) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                    FLAC__stream_decoder_process_until_end_of_stream(decoder.get()) &&
                    FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM &&
                    FLAC__stream_decoder_finish(decoder.get());
  decoding.heard.read = read && !decoding.damaged && decoding.given == decoding.heard.frames;
  return decoding.heard;
}

uint32_t LittleEndian32At(const std::string& bytes, size_t at)
{
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

std::string LittleEndian32Bytes(uint32_t v)
{
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(v >> (8 * i));
  return bytes;
}

// The chunks of a WAV (or RF64) file in order, up to its "data" chunk:
// each one's id, where its body starts and the size its header gives.
struct WavChunk
{
  std::string id;
  size_t body;
  uint32_t bytes;
};
std::vector<WavChunk> WavChunksOf(const std::string& file)
{
  std::vector<WavChunk> chunks;
  for (size_t at = 12; at + 8 <= file.size();)
  {
    chunks.push_back({file.substr(at, 4), at + 8, LittleEndian32At(file, at + 4)});
    if (chunks.back().id == "data")
      break;
    at += 8 + chunks.back().bytes + (chunks.back().bytes & 1);
  }
  return chunks;
}

// Checks the format chunks of a WAV of float samples: an 18-byte "fmt "
// (format 3, 32 bits, its extension's size 0) and, right after it, a
// "fact" chunk giving `frames`.
void ExpectFloatFormatChunks(const std::string& file, int64_t frames)
{
  const std::vector<WavChunk> chunks = WavChunksOf(file);
  const auto fmt =
      std::find_if(chunks.begin(), chunks.end(), [](const WavChunk& c) { return c.id == "fmt "; });
  ASSERT_NE(fmt, chunks.end());
  EXPECT_EQ(fmt->bytes, 18u);
  EXPECT_EQ(file.substr(fmt->body, 2), std::string("\x03\x00", 2)) << "not IEEE float";
  EXPECT_EQ(file.substr(fmt->body + 14, 2), std::string("\x20\x00", 2)) << "not 32 bits";
  EXPECT_EQ(file.substr(fmt->body + 16, 2), std::string(2, '\0')) << "an extension";
  ASSERT_NE(fmt + 1, chunks.end());
  EXPECT_EQ((fmt + 1)->id, "fact");
  EXPECT_EQ((fmt + 1)->bytes, 4u);
  EXPECT_EQ(LittleEndian32At(file, (fmt + 1)->body), static_cast<uint32_t>(frames));
}

// What sox says reading `path` (its warnings); empty when it says nothing.
std::string SoxSays(const std::string& path)
{
  std::FILE* p = popen(("sox '" + path + "' -n 2>&1").c_str(), "r");
  if (!p)
    return "sox did not run";
  std::string said;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    said.append(buffer, n);
  return pclose(p) == 0 ? said : "sox failed: " + said;
}

} // namespace

TEST_F(RenderOutput, IntegerSamplesRoundToNearest)
{
  for (const auto& [format, scale] : {std::pair<SampleFormat, double>{SampleFormat::kPcm16, 32768.0},
                                      std::pair<SampleFormat, double>{SampleFormat::kPcm24, 8388608.0}})
  {
    SCOPED_TRACE(vzrender::SampleFormatName(format));
    std::vector<double> mono, expected;
    for (const Step& s : kSteps)
    {
      mono.push_back(s.steps / scale);
      expected.push_back(s.expected / scale);
    }
    // Full scale, overs and values that are no number.
    const double clipped[][2] = {{1.0, (scale - 1.0) / scale},
                                 {(scale - 0.6) / scale, (scale - 1.0) / scale},
                                 {1.7, (scale - 1.0) / scale},
                                 {-1.0, -1.0},
                                 {-1.3, -1.0},
                                 {std::numeric_limits<double>::infinity(), (scale - 1.0) / scale},
                                 {-std::numeric_limits<double>::infinity(), -1.0},
                                 {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& c : clipped)
    {
      mono.push_back(c[0]);
      expected.push_back(c[1]);
    }
    AudioData direct;
    direct.sampleRateHz = 48000;
    direct.channels = 1;
    direct.frames = static_cast<int64_t>(mono.size());
    direct.format = format;
    direct.samples = mono;
    WriteAudio("direct.wav", direct);
    const AudioData back = ReadBack("direct.wav");
    ASSERT_EQ(back.frames, static_cast<int64_t>(mono.size()));
    for (size_t i = 0; i < mono.size(); ++i)
      EXPECT_EQ(back.samples[i] * scale, expected[i] * scale) << "sample " << mono[i] * scale << " steps";

    // The same through the renderer with both branches off: a float input
    // written out at the format's size.
    std::vector<double> quiet;
    for (const Step& s : kSteps)
      quiet.push_back(s.steps / scale);
    WriteAudio("in.wav", Stereo(48000, quiet, SampleFormat::kFloat32));
    ASSERT_EQ(Run({"--quiet", "--tail", "0", "--room", "off", "--param", "Enable headphone correction=off",
                   "--bits", format == SampleFormat::kPcm16 ? "16" : "24", Path("in.wav"), Path("out.wav")}),
              0)
        << mErr.str();
    const AudioData rendered = ReadBack("out.wav");
    ASSERT_EQ(rendered.frames, static_cast<int64_t>(quiet.size()));
    for (size_t i = 0; i < quiet.size(); ++i)
    {
      EXPECT_EQ(rendered.samples[2 * i] * scale, kSteps[i].expected) << kSteps[i].steps << " steps";
      EXPECT_EQ(rendered.samples[2 * i + 1] * scale, -kSteps[i].expected) << -kSteps[i].steps << " steps";
    }
  }
}

TEST_F(RenderOutput, SilenceInGivesDigitalSilenceOut)
{
  AudioData silence = Stereo(48000, std::vector<double>(24000, 0.0), SampleFormat::kPcm24);
  WriteAudio("silence.wav", silence);
  const std::vector<std::vector<std::string>> chains = {
      {"--room", "off", "--headphone", "Sennheiser HD 600"},
      {"--headphone", "Sennheiser HD 600"},
      {"--room", "advanced", "--speaker", "Yamaha NS10", "--headphone", "Sennheiser HD 600"},
      {"--room", "simple", "--speaker", "Neumann KH310", "--headphone", "Beyerdynamic DT 770 80 Ohm"},
  };
  for (const auto& chain : chains)
    for (const char* bits : {"24", "float"})
    {
      SCOPED_TRACE(testing::PrintToString(chain) + " " + bits);
      std::vector<std::string> args = chain;
      args.insert(args.end(),
                  {"--quiet", "--tail", "0.5", "--bits", bits, Path("silence.wav"), Path("out.wav")});
      ASSERT_EQ(Run(args), 0) << mErr.str();
      const AudioData out = ReadBack("out.wav");
      ASSERT_EQ(out.frames, 48000);
      size_t nonZero = 0;
      for (double v : out.samples)
        nonZero += v != 0.0 ? 1 : 0;
      EXPECT_EQ(nonZero, 0u);
    }
}

TEST_F(RenderOutput, SilenceGateActsOnlyOnSilentInput)
{
  // A very quiet input is no silence: never written as zeros.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> dither(-1.0, 1.0);
  std::vector<double> faint(24000);
  for (double& v : faint)
    v = 3e-7 * (dither(rng) >= 0.0 ? 1.0 : -1.0); // -130 dBFS, below the gate's floor
  WriteAudio("faint.wav", Stereo(48000, faint, SampleFormat::kFloat32));
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--room", "off", "--headphone", "Sennheiser HD 600", "--bits",
                 "float", Path("faint.wav"), Path("faint-out.wav")}),
            0)
      << mErr.str();
  const AudioData faintOut = ReadBack("faint-out.wav");
  int zeroFrames = 0;
  for (int64_t f = 0; f < faintOut.frames; ++f)
    zeroFrames += faintOut.samples[size_t(f) * 2] == 0.0 && faintOut.samples[size_t(f) * 2 + 1] == 0.0;
  EXPECT_EQ(zeroFrames, 0);

  // A burst, then silence: the tail rings down, turns to zeros only after
  // 10 ms (480 frames, the last of them the first zero) below -126 dBFS,
  // and stays zero.
  std::vector<double> burst(4800, 0.0);
  for (size_t i = 0; i < 480; ++i)
    burst[i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0);
  WriteAudio("burst.wav", Stereo(48000, burst, SampleFormat::kFloat32));
  ASSERT_EQ(Run({"--quiet", "--tail", "1", "--room", "off", "--headphone", "Sennheiser HD 600", "--bits",
                 "float", Path("burst.wav"), Path("burst-out.wav")}),
            0)
      << mErr.str();
  const AudioData out = ReadBack("burst-out.wav");
  auto frameZero = [&out](int64_t f)
  { return out.samples[size_t(f) * 2] == 0.0 && out.samples[size_t(f) * 2 + 1] == 0.0; };
  int64_t firstZero = -1;
  for (int64_t f = 480; f < out.frames && firstZero < 0; ++f)
    if (frameZero(f))
      firstZero = f;
  ASSERT_GE(firstZero, 960) << "the burst and 10 ms of quiet ringing are heard";
  ASSERT_LT(firstZero, out.frames - 48000 / 2) << "the tail falls silent";
  for (int64_t f = firstZero - 479; f < firstZero; ++f)
  {
    ASSERT_LT(std::fabs(out.samples[size_t(f) * 2]), 5e-7) << f;
    ASSERT_LT(std::fabs(out.samples[size_t(f) * 2 + 1]), 5e-7) << f;
  }
  for (int64_t f = firstZero; f < out.frames; ++f)
    ASSERT_TRUE(frameZero(f)) << f;
}

TEST_F(RenderOutput, TheSummarysOutputLevelsAreThoseOfTheFile)
{
  struct Case
  {
    const char* bits;
    double level; // of the input's samples, alternating in sign
  } cases[] = {{"16", 0.5}, {"24", 0.5}, {"32", 0.5}, {"float", 0.5}, {"float", FLT_MAX}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.bits << " from " << c.level);
    std::vector<double> mono;
    for (int i = 0; i < 4800; ++i)
      mono.push_back(i % 96 < 48 ? c.level : -c.level);
    WriteAudio("in.wav", Stereo(48000, mono, SampleFormat::kFloat32));
    // Raised 20 dB: beyond full scale, and beyond the float range.
    ASSERT_EQ(Run({"--param", "Headphone gain=20", "--tail", "0", "--bits", c.bits, Path("in.wav"),
                   Path("out.wav")}),
              0)
        << mErr.str();
    const AudioData out = ReadBack("out.wav");
    double peak = 0.0, sum = 0.0;
    for (double v : out.samples)
    {
      peak = std::max(peak, std::fabs(v));
      sum += v * v;
    }
    const double rms = std::sqrt(sum / static_cast<double>(out.samples.size()));
    const std::string line =
        "  output: peak " + vzrender::DbText(peak) + ", RMS " + vzrender::DbText(rms) + "\n";
    EXPECT_NE(mOut.str().find(line), std::string::npos) << "wanted " << line << mOut.str();
  }
}

// An input of no frames (a WAV whose data chunk is empty) rendered with no
// tail: the output is a valid file of no frames in every format, replacing
// the user's earlier file, as "wrote" says; the readers find two channels at
// the input's rate in the format asked for. A FLAC is its header alone, also
// where it is written in place (a file with a second name, a FIFO). That
// file rendered again is an input of no frames: its tail alone.
TEST_F(RenderOutput, AnOutputOfNoFramesIsAValidFileOfItsFormat)
{
  // At 8 kHz, where the plug-in's room buffers are smallest: each run
  // starts an instance.
  WriteAudio("none.wav", Clip(8000, 1, 0, SampleFormat::kPcm16, 0.0));
  const auto FirstLine = [](const char* seconds, const char* in, const char* format)
  {
    return std::string("rendered ") + seconds + " s at 8000 Hz (" + in + " in, stereo out, " + format +
           ")\n";
  };
  struct Case
  {
    const char* ext;
    const char* bits;
    SampleFormat format;
    int sndfileFormat;
    const char* description; // in the summary
    bool again;              // rendered again; written in place too, for a FLAC
  } cases[] = {
      {"wav", "16", SampleFormat::kPcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "16-bit", false},
      {"wav", "24", SampleFormat::kPcm24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "24-bit", false},
      {"wav", "32", SampleFormat::kPcm32, SF_FORMAT_WAV | SF_FORMAT_PCM_32, "32-bit", false},
      {"wav", "float", SampleFormat::kFloat32, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "32-bit float", false},
      {"aiff", "16", SampleFormat::kPcm16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "16-bit", false},
      {"aiff", "24", SampleFormat::kPcm24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "24-bit", false},
      {"aiff", "32", SampleFormat::kPcm32, SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "32-bit", false},
      {"aiff", "float", SampleFormat::kFloat32, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "32-bit float", true},
      {"flac", "16", SampleFormat::kPcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "16-bit", true},
      {"flac", "24", SampleFormat::kPcm24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.ext) + " " + c.bits);
    const std::string ext = c.ext, out = Path("keep." + ext);
    WriteFile(out, "the user's earlier file");
    ASSERT_EQ(Run({"--tail", "0", "--bits", c.bits, Path("none.wav"), out}), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    const std::string summary = mOut.str();
    EXPECT_EQ(summary.rfind(FirstLine("0.00", "mono", c.description), 0), 0u) << summary;
    const std::string last = "  wrote " + out + "\n";
    EXPECT_TRUE(summary.size() > last.size() &&
                summary.compare(summary.size() - last.size(), last.size(), last) == 0)
        << summary;

    const Heard expected{true, 0, 2, 8000, c.sndfileFormat};
    EXPECT_EQ(HeardBySndfile(out), expected);
    if (ext == "flac")
    {
      EXPECT_EQ(HeardByLibFlac(out), (Heard{true, 0, 2, 8000, c.format == SampleFormat::kPcm16 ? 16 : 24}));
    }
    vzrender::AudioReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(out, error)) << error;
    double frame[2];
    EXPECT_EQ(reader.Read(frame, 1), 0);
    EXPECT_EQ(reader.Failure(), "");
    EXPECT_EQ(reader.FramesRead(), 0);
    EXPECT_EQ(reader.Channels(), 2);
    EXPECT_EQ(reader.SampleRate(), 8000);
    EXPECT_EQ(reader.Format(), c.format);

    // Rendered again: 0.01 s of tail alone, digital silence.
    if (!c.again)
      continue;
    ASSERT_EQ(Run({"--tail", "0.01", "--bits", c.bits, out, Path("again." + ext)}), 0) << mErr.str();
    EXPECT_EQ(mOut.str().rfind(FirstLine("0.01", "stereo", c.description), 0), 0u) << mOut.str();
    const AudioData again = ReadBack("again." + ext);
    EXPECT_EQ(again.frames, 80);
    EXPECT_EQ(std::count(again.samples.begin(), again.samples.end(), 0.0), 160);

    // Written in place: the same bytes under both names, and through a FIFO.
    if (ext != "flac")
      continue;
    const std::string plain = ReadFile(out);
    WriteFile(Path("linked.flac"), "the user's earlier file");
    ASSERT_EQ(link(Path("linked.flac").c_str(), Path("second-name").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo.flac").c_str(), 0600), 0);
    for (const char* name : {"linked.flac", "fifo.flac"})
    {
      SCOPED_TRACE(name);
      const std::string path = Path(name);
      const vztest::PathIdentity before = vztest::IdentityOf(path);
      std::unique_ptr<vztest::FifoReader> fifo;
      if (std::string(name) == "fifo.flac")
        fifo = std::make_unique<vztest::FifoReader>(path);
      ASSERT_EQ(Run({"--quiet", "--tail", "0", "--bits", c.bits, Path("none.wav"), path}), 0) << mErr.str();
      EXPECT_EQ(vztest::IdentityOf(path), before) << "written in place";
      EXPECT_TRUE((fifo ? fifo->Finish() : ReadFile(path)) == plain);
    }
    EXPECT_TRUE(ReadFile(Path("second-name")) == plain);
    for (const char* name : {"linked.flac", "second-name", "fifo.flac"})
      std::filesystem::remove(Path(name));
  }
}

// The first header of an AIFF of float samples is longer than its last (it
// had a PEAK chunk): a file of fewer samples than that difference holds its
// own samples alone, nothing of that first header after them.
TEST_F(RenderOutput, AFloatAiffOfAFewFramesHoldsThoseAlone)
{
  for (int64_t frames = 1; frames <= 3; ++frames)
  {
    SCOPED_TRACE(frames);
    AudioData written = Clip(44100, 2, frames, SampleFormat::kFloat32, 0.5, -0.25);
    WriteAudio("few.aiff", written);
    EXPECT_EQ(HeardBySndfile(Path("few.aiff")),
              (Heard{true, frames, 2, 44100, SF_FORMAT_AIFF | SF_FORMAT_FLOAT}));
    EXPECT_EQ(ReadBack("few.aiff").samples, written.samples);
  }
}

// A WAV of float samples holds what its format asks of a WAV that is not
// PCM: an 18-byte "fmt " chunk and a "fact" chunk with the frame count
// after it, written as a new file, in place (a second name), into a FIFO,
// and past the size limit (lowered here) as RF64, whose "ds64" frame count
// is the "fact" one. libsndfile and the renderer read each back whole, and
// sox without a warning.
TEST_F(RenderOutput, AFloatWavHoldsTheChunksOfAWavThatIsNotPcm)
{
  constexpr int64_t kFrames = 1000;
  WriteAudio("in.wav", Clip(48000, 2, kFrames, SampleFormat::kFloat32, 0.5, -0.25));
  const auto render = [this](const std::string& out)
  { return Run({"--quiet", "--tail", "0", "--bits", "float", Path("in.wav"), out}); };
  ASSERT_EQ(render(Path("new.wav")), 0) << mErr.str();
  const std::string plain = ReadFile(Path("new.wav"));
  ExpectFloatFormatChunks(plain, kFrames);
  EXPECT_EQ(LittleEndian32At(plain, 4), plain.size() - 8);
  EXPECT_EQ(WavChunksOf(plain).back().bytes, kFrames * 8);
  EXPECT_EQ(HeardBySndfile(Path("new.wav")),
            (Heard{true, kFrames, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT}));
  const AudioData heard = ReadBack("new.wav");
  EXPECT_EQ(heard.frames, kFrames);
  EXPECT_EQ(SoxSays(Path("new.wav")), "");

  // In place and into a FIFO: the same bytes.
  WriteFile(Path("linked.wav"), "the user's earlier file");
  ASSERT_EQ(link(Path("linked.wav").c_str(), Path("second-name").c_str()), 0);
  ASSERT_EQ(render(Path("linked.wav")), 0) << mErr.str();
  EXPECT_TRUE(ReadFile(Path("second-name")) == plain) << "not written in place as a new file";
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
  {
    vztest::FifoReader fifo(Path("fifo.wav"));
    ASSERT_EQ(render(Path("fifo.wav")), 0) << mErr.str();
    EXPECT_TRUE(fifo.Finish() == plain) << "other bytes through a FIFO";
  }

  // RF64: the "ds64" chunk after the header, every other chunk as in the
  // plain file.
  vzrender::SetLargestChunkSize(plain.size() - 9);
  ASSERT_EQ(render(Path("rf64.wav")), 0) << mErr.str();
  vzrender::SetLargestChunkSize(vzrender::kLargestChunkSize);
  const std::string rf64 = ReadFile(Path("rf64.wav"));
  ASSERT_EQ(rf64.substr(0, 4), "RF64");
  ASSERT_EQ(WavChunksOf(rf64).front().id, "ds64");
  const size_t ds64 = WavChunksOf(rf64).front().body;
  EXPECT_EQ(LittleEndian32At(rf64, ds64 + 16), kFrames) << "the ds64 frame count";
  EXPECT_EQ(LittleEndian32At(rf64, ds64 + 20), 0u);
  ExpectFloatFormatChunks(rf64, kFrames);
  EXPECT_TRUE(rf64.substr(12 + 36, plain.find("data") - 12) == plain.substr(12, plain.find("data") - 12));
  EXPECT_EQ(HeardBySndfile(Path("rf64.wav")),
            (Heard{true, kFrames, 2, 48000, SF_FORMAT_RF64 | SF_FORMAT_FLOAT}));
  EXPECT_EQ(ReadBack("rf64.wav").samples, heard.samples);
  EXPECT_EQ(SoxSays(Path("rf64.wav")), "");
}

// The format chunk of a WAV of float samples is completed in any header:
// the bytes it and a "fact" chunk take more come out of a "PAD " chunk
// (what is left of it stays one, or goes where less than its own header
// would be left), and where there is no such room the samples move on. A
// PCM file is left as it is. libsndfile reads the same samples after.
TEST_F(RenderOutput, TheFloatFormatChunkIsCompletedInAnyHeader)
{
  const std::string fmtBody = std::string("\x03\x00\x02\x00", 4) + LittleEndian32Bytes(8000) +
                              LittleEndian32Bytes(64000) + std::string("\x08\x00\x20\x00", 4);
  const std::string pcmBody = std::string("\x01\x00\x02\x00", 4) + LittleEndian32Bytes(8000) +
                              LittleEndian32Bytes(32000) + std::string("\x04\x00\x10\x00", 4);
  const auto chunk = [](const std::string& id, const std::string& body)
  { return id + LittleEndian32Bytes(static_cast<uint32_t>(body.size())) + body; };
  const std::string fact = chunk("fact", LittleEndian32Bytes(3));
  std::string samples;
  for (const float v : {0.5f, -0.25f, 0.125f, 0.75f, -0.5f, 0.0f})
    samples.append(reinterpret_cast<const char*>(&v), sizeof v);
  const struct Case
  {
    const char* what;
    std::string chunks; // before "data"
    int64_t moved;      // bytes the samples move on
  } cases[] = {
      {"libsndfile's: a PAD chunk of 24 bytes",
       chunk("fmt ", fmtBody) + fact + chunk("PAD ", std::string(24, '\0')), 0},
      {"no fact, no PAD", chunk("fmt ", fmtBody), 14},
      {"a fact chunk, no PAD", chunk("fmt ", fmtBody) + fact, 2},
      {"a PAD chunk of 2 bytes: an empty one left",
       chunk("fmt ", fmtBody) + fact + chunk("PAD ", std::string(2, '\0')), 0},
      {"an empty PAD chunk: less than its header left", chunk("fmt ", fmtBody) + fact + chunk("PAD ", ""), 2},
      {"a LIST chunk first, the fact chunk after a PAD chunk",
       chunk("LIST", "INFOabcd") + chunk("fmt ", fmtBody) + chunk("PAD ", std::string(10, '\0')) + fact, 0},
      {"PCM", chunk("fmt ", pcmBody), 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string body = "WAVE" + c.chunks + chunk("data", samples);
    const std::string before = "RIFF" + LittleEndian32Bytes(static_cast<uint32_t>(body.size())) + body;
    WriteFile(Path("few.wav"), before);
    const Heard heardBefore = HeardBySndfile(Path("few.wav"));
    const AudioData samplesBefore = ReadBack("few.wav");
    std::FILE* f = std::fopen(Path("few.wav").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(vzrender::CompleteNonPcmFormat(f, 3));
    std::fclose(f);
    const std::string after = ReadFile(Path("few.wav"));
    EXPECT_EQ(after.size(), before.size() + static_cast<size_t>(c.moved));
    EXPECT_EQ(LittleEndian32At(after, 4), after.size() - 8);
    EXPECT_EQ(after.substr(after.size() - samples.size() - 8), chunk("data", samples));
    if (std::string(c.what) == "PCM")
      EXPECT_EQ(after, before);
    else
      ExpectFloatFormatChunks(after, 3);
    EXPECT_EQ(HeardBySndfile(Path("few.wav")), heardBefore);
    EXPECT_EQ(ReadBack("few.wav").samples, samplesBefore.samples);
    EXPECT_EQ(SoxSays(Path("few.wav")), "");
  }
}
