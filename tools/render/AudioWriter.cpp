#include "AudioWriter.h"

#include "FlacOfNoFrames.h"
#include "FloatSample.h"
#include "OutputPlan.h"
#include "Rf64.h"
#include "SndfileStdio.h"
#include "WavChunks.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace vzrender
{
namespace
{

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

// Adds `n` samples, each `scale` times its value, to `level`. Not inlined:
// the totals stay in registers through the loop.
template <typename Sample>
[[gnu::noinline]] void AddLevel(WrittenLevel& level, const Sample* v, size_t n, double scale)
{
  double peak = level.peak, sum = level.sumOfSquares;
  for (size_t i = 0; i < n; ++i)
  {
    const double x = static_cast<double>(v[i]) * scale;
    if (!std::isfinite(x))
      continue; // NaN, written as it is, counted by the render
    const double magnitude = std::fabs(x);
    if (peak < magnitude)
      peak = magnitude;
    sum += x * x;
  }
  level.peak = peak;
  level.sumOfSquares = sum;
  level.samples += static_cast<int64_t>(n);
}

} // namespace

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
  if (!ContainerHolds(name, format))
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
  mSampleRateHz = sampleRateHz;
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
  // An AIFF's header without the PEAK chunk is shorter than the first one
  // (a WAV's keeps its length, a PAD chunk where the PEAK was): the end of
  // the first one, past it, is cut off, as the AIFF's close counts every
  // byte after its header as samples, and an AIFF of fewer samples than
  // those bytes would hold them among its own.
  const int64_t bytes = StreamLength(stream);
  if (bytes < 0 || (bytes > mHeaderBytes && ftruncate(fileno(stream), static_cast<off_t>(mHeaderBytes)) != 0))
  {
    error = "cannot write '" + name + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string AudioWriter::TooLargeText(int64_t bytes) const
{
  const uint64_t largest = LargestChunkSize() + 8;
  if (bytes < 0)
    return "'" + mPath + "' cannot hold the render: an AIFF file holds at most " + ByteSizeText(largest) +
           ", which the render passed (use a .wav or .flac output)";
  // The size is given so that it never reads as the limit it passes.
  std::string size, limit;
  ByteSizeTexts(static_cast<uint64_t>(bytes), largest, size, limit);
  return "'" + mPath + "' cannot hold the render: it would take " + size +
         ", and an AIFF file holds at most " + limit + " (use a .wav or .flac output)";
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
    AddLevel(mLevel, mFloatScratch.data(), mFloatScratch.size(), 1.0);
    return sf_writef_float(mFile, mFloatScratch.data(), frames) == frames || Fail(std::string(), errno);
  }
  // libsndfile's own conversion of doubles to 16 and 24 bits drops the low
  // bits of a rounded 32-bit value, which rounds toward minus infinity
  // (-0.25 step becomes -1): the samples are quantized here instead.
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels);
  mScratch.resize(n);
  for (size_t i = 0; i < n; ++i)
    mScratch[i] = QuantizeSample(interleaved[i], mFormat);
  // Full scale is 2^31 in the top bits, whatever the format.
  AddLevel(mLevel, mScratch.data(), n, 1.0 / 2147483648.0);
  return sf_writef_int(mFile, mScratch.data(), frames) == frames || Fail(std::string(), errno);
}

bool AudioWriter::Fail(const std::string& text, int why)
{
  if (mFailure.empty())
    mFailure = !text.empty()
                   ? text
                   : "writing '" + mPath + "' failed" +
                         (mTemporaryFolder.empty()
                              ? std::string()
                              : ": the temporary file in '" + mTemporaryFolder + "' could not be written") +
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
  // A FLAC file closed before its first frame is left with no bytes at
  // all: its header is written here, a valid file of no frames.
  if (mFailure.empty() && mContainer == SF_FORMAT_FLAC && mFramesWritten == 0 && StreamLength(mStream) <= 0 &&
      !(WriteFlacOfNoFrames(mStream, mSampleRateHz, mChannels, mFormat == SampleFormat::kPcm16 ? 16 : 24) &&
        std::fflush(mStream) == 0))
    Fail(std::string(), errno);
  // A WAV of float samples gets the format chunk its format asks for.
  if (mFailure.empty() && mContainer == SF_FORMAT_WAV && mFormat == SampleFormat::kFloat32 &&
      !CompleteNonPcmFormat(mStream, mFramesWritten))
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
