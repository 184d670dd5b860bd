/*
 * Opens an input through OpenForReading, checks its container, channel count, sample rate and
 * sample subtype, and records the frame counts it gives. Read hands the caller frames from
 * whichever decoder the InputSource holds (the samples decoded here, libFLAC, or libsndfile) and
 * counts them in mFramesRead. The length getters turn the InputSource's byte counts into frames
 * and compare them with that count. Open is called before the other methods, and Failure and
 * LeftOut are read once reading has stopped. ReadAudioFile drives one reader to the end into a
 * single vector.
 */
#include "AudioReader.h"

#include "AudioInput.h"
#include "CliText.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace vzrender
{

namespace
{

// "2.47 s (frame 118784)": where a frame of the input stands.
std::string AtText(int64_t frame, int sampleRateHz)
{
  std::ostringstream s;
  // At 48000 Hz, frame 118784 gives 118784 / 48000 = 2.4746…, printed as "2.47 s (frame 118784)".
  s << std::fixed << std::setprecision(2) << static_cast<double>(frame) / sampleRateHz << " s (frame " << frame
    << ")";
  return s.str();
}

} // namespace

AudioReader::AudioReader() = default;

AudioReader::~AudioReader() = default;

bool AudioReader::Open(const std::string& path, std::string& error)
{
  SF_INFO info{};
  // Replacing mSource destroys any InputSource from an earlier Open before the new input is
  // opened.
  mSource = std::make_unique<InputSource>();
  if (!OpenForReading(path, &info, *mSource, error))
    return false;
  // libsndfile packs the container and the sample encoding into one int; the masks split them.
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
  // 8-bit input maps to the 16-bit format and 64-bit float to 32-bit float, the narrowest
  // SampleFormat holding them; any other encoding, such as a compressed one, is refused.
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
  const bool lengthGiven = info.frames >= 0 && info.frames < SF_COUNT_MAX;
  // The branch order matters: samples decoded here take their count from InputSource (-1 for a
  // stream), a FLAC is always read to its end, and libsndfile's count is used only when it is not
  // its largest-count placeholder.
  mHeaderFrames = mSource->headerFrames;
  if (mSource->samples)
    mFrames = mSource->frames;
  else if (container == SF_FORMAT_FLAC)
  {
    // A FLAC cut short holds fewer frames than its header gives, which
    // shows only at its end: it is read to its end.
    mFrames = -1;
    mHeaderFrames = lengthGiven ? info.frames : -1;
  }
  else
    mFrames = lengthGiven ? info.frames : -1;
  mPath = path;
  // Integer division drops a part frame: 4002 band bytes of 16-bit stereo (4-byte frames) give
  // 1000 frames.
  if (mSource->samples && mSource->bandBytes >= 0)
    mBandFrames = mSource->bandBytes / mSource->samples->Layout().FrameBytes();
  // For a FLAC the decoder reports the placeholder length itself, in frames.
  if (mSource->flac)
    mBandFrames = mSource->flac->PlaceholderFrames();
  // Integers come in scaled to -1..1; floats as stored (no clipping).
  if (mSource->sndfile)
    sf_command(mSource->sndfile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

int64_t AudioReader::ExpectedFrames() const
{
  // A known length, or a stream's -1, is returned as it is; only a file of unknown length (a FLAC)
  // falls back to its header count.
  if (mFrames >= 0 || mSource->stream >= 0)
    return mFrames;
  return mHeaderFrames;
}

double AudioReader::FractionRead() const
{
  // A stream has no byte length, so its progress is frames over the header count: 24000 of 48000
  // gives 0.5; a file uses its byte position over its length.
  if (mSource && mSource->stream >= 0 && mHeaderFrames > 0)
    return std::min(1.0, static_cast<double>(mFramesRead) / static_cast<double>(mHeaderFrames));
  const int64_t bytes = mSource && mSource->file >= 0 ? mSource->bytes.Length() : 0;
  // A stream without a header count, or a length of 0 as a block device may report, gives -1.
  if (bytes <= 0)
    return -1.0;
  return std::min(1.0, static_cast<double>(mSource->bytes.Position()) / static_cast<double>(bytes));
}

int64_t AudioReader::FramesPastHeader() const
{
  // With a band length of 1000 frames and 1500 read this gives 500; the max keeps it at 0 before
  // the band is reached.
  return mBandFrames >= 0 ? std::max<int64_t>(0, mFramesRead - mBandFrames) : 0;
}

int64_t AudioReader::WrappedSizeFrames() const
{
  if (!mSource || !mSource->samples || mSource->sizeFieldBytes < 0)
    return -1;
  // The size wrapped when the header's end lies past what the size field gives, or when the file's
  // length showed whole wraps at open.
  const bool wrapped = mSource->headerEndBytes > mSource->sizeFieldBytes || mSource->fileWraps > 0;
  return wrapped ? mSource->sizeFieldBytes / mSource->samples->Layout().FrameBytes() : -1;
}

int64_t AudioReader::FramesPastWrappedSize() const
{
  const int64_t sizeFrames = WrappedSizeFrames();
  return sizeFrames >= 0 ? std::max<int64_t>(0, mFramesRead - sizeFrames) : 0;
}

int64_t AudioReader::ShortSizeFrames() const
{
  if (!mSource || !mSource->samples || mSource->shortSizeBytes < 0)
    return -1;
  return mSource->shortSizeBytes / mSource->samples->Layout().FrameBytes();
}

int64_t AudioReader::FramesPastShortSize() const
{
  const int64_t sizeFrames = ShortSizeFrames();
  return sizeFrames >= 0 ? std::max<int64_t>(0, mFramesRead - sizeFrames) : 0;
}

int64_t AudioReader::HeaderEndFrames() const
{
  if (!mSource || !mSource->samples || mSource->headerEndBytes < 0)
    return -1;
  return mSource->headerEndBytes / mSource->samples->Layout().FrameBytes();
}

int64_t AudioReader::BytesLeftOut() const
{
  if (!mSource || !mSource->samples)
    return 0;
  // A stream learns its left-out bytes only while its samples are read; a file's were counted when
  // it opened.
  return mSource->stream >= 0 ? mSource->samples->LeftOutBytes() : mSource->fileLeftOut;
}

int64_t AudioReader::FramesLeftOut() const
{
  const int64_t bytes = BytesLeftOut();
  // 10 left-out bytes with 4-byte frames give 2 frames; the part frame counts only in
  // BytesLeftOut.
  return bytes > 0 ? bytes / mSource->samples->Layout().FrameBytes() : 0;
}

bool AudioReader::LeftOutSizeWrapped() const
{
  return mSource && mSource->samples && mSource->stream >= 0 && mSource->samples->LeftOutWraps() > 0;
}

std::string AudioReader::Failure() const
{
  if (!mSource)
    return std::string();
  // The checks run in order: a failed byte read first, then FLAC damage, then libsndfile's own
  // system error.
  const std::string failed = "reading " + Quoted(mPath) + " failed: ";
  if (mSource->bytes.Error() != 0)
    return failed + std::strerror(mSource->bytes.Error());
  // A frame that does not decode while the file goes on past it.
  if (mSource->flac && mSource->flac->DamagedAt() >= 0)
    return Quoted(mPath) + " is damaged at " + AtText(mSource->flac->DamagedAt(), mSampleRate) +
           ": the FLAC frame there " + mSource->flac->DamageText();
  // libsndfile's own reading (a device that seeks) keeps the system's
  // reason in its text ("System error : Input/output error.").
  if (mSource->sndfile && mSource->file < 0 && sf_error(mSource->sndfile) == SF_ERR_SYSTEM)
  {
    // "System error : Input/output error." becomes "Input/output error", the same form strerror
    // gives above.
    std::string reason = sf_strerror(mSource->sndfile);
    const std::string prefix = "System error : ";
    if (reason.compare(0, prefix.size(), prefix) == 0)
      reason.erase(0, prefix.size());
    if (!reason.empty() && reason.back() == '.')
      reason.pop_back();
    return failed + reason;
  }
  return std::string();
}

std::vector<std::string> AudioReader::LeftOut() const
{
  std::vector<std::string> lines;
  if (!mSource)
    return lines;
  const FlacStream* flac = mSource->flac.get();
  const std::string count = " the " + FramesText(mHeaderFrames, mSampleRate) + " its header gives";
  if (flac && flac->FramesPastCount() > 0)
    lines.push_back(Quoted(mPath) + " holds " + FramesText(flac->FramesPastCount(), mSampleRate) + " after" +
                    count + "; the render leaves them out");
  if (flac && flac->DamagedPastCountAt() >= 0)
    lines.push_back(Quoted(mPath) + " is damaged at " + AtText(flac->DamagedPastCountAt(), mSampleRate) +
                    ", past" + count + ", which the render takes: the FLAC frame there " +
                    flac->DamagePastCountText());
  // A FLAC reports its own second stream; a stream's is found while its samples are read, and a
  // file's was found at open.
  const JoinedStream* second = flac                   ? &flac->SecondStream()
                               : !mSource->samples    ? nullptr
                               : mSource->stream >= 0 ? &mSource->samples->SecondStream()
                                                      : &mSource->fileSecondStream;
  if (second && second->kind)
    lines.push_back(Quoted(mPath) + " holds a second " + second->kind + " stream from " +
                    AtText(second->fromFrame, mSampleRate) + " on, " +
                    (second->frames >= 0 ? FramesText(second->frames, second->rateHz) + " by its own header"
                                         : std::string("its length not given in its header")) +
                    "; the render leaves it out");
  return lines;
}

int AudioReader::Read(double* interleaved, int frames)
{
  if (!mSource || frames <= 0)
    return 0;
  // The decoder is chosen in the same order Open set mFrames: samples decoded here, then FLAC,
  // then libsndfile.
  const sf_count_t got = mSource->samples   ? mSource->samples->Read(interleaved, frames)
                         : mSource->flac    ? mSource->flac->Read(interleaved, frames)
                         : mSource->sndfile ? sf_readf_double(mSource->sndfile, interleaved, frames)
                                            : 0;
  // What a failed read left is not rendered.
  if (got <= 0 || mSource->bytes.Error() != 0)
    return 0;
  // Only frames handed back to the caller are counted, so a failed read adds none.
  mFramesRead += got;
  return static_cast<int>(got);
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
    // A known length is allocated once, zeroed; a count too large for memory throws and is
    // reported rather than ending the program.
    if (lengthKnown)
      out.samples.assign(static_cast<size_t>(out.frames) * ch, 0.0);
  }
  catch (const std::exception&)
  {
    error = "'" + path + "' is too long to hold in memory";
    return false;
  }
  int64_t done = 0;
  // 65536 frames per read, so a stream of unknown length grows by that much at a time.
  constexpr int kChunk = 1 << 16;
  while (!lengthKnown || done < out.frames)
  {
    // For 100000 frames the reads ask for 65536 and then 34464.
    const int want = lengthKnown ? static_cast<int>(std::min<int64_t>(kChunk, out.frames - done)) : kChunk;
    if (!lengthKnown)
    {
      try
      {
        // The buffer grows before each read; the unused tail of the last chunk is trimmed once the
        // count is known.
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
    // A short read means the end or a failure; which one it was is told by Failure below.
    if (got < want)
      break;
  }
  // A failed read is reported in its own words before any short count is, so a read error does not
  // show as "ends early".
  error = reader.Failure();
  if (!error.empty())
    return false;
  if (!lengthKnown)
  {
    out.frames = done;
    out.samples.resize(static_cast<size_t>(done) * ch);
  }
  else if (done != out.frames)
  {
    // The header's count was not reached, for example a file cut short: nothing partial is
    // returned.
    error = "'" + path + "' ends early or is damaged (" + std::to_string(done) + " of " +
            std::to_string(out.frames) + " frames read)";
    return false;
  }
  return true;
}

} // namespace vzrender
