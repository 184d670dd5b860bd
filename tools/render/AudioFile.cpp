#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

} // namespace

const char* SampleFormatName(SampleFormat format)
{
  switch (format)
  {
  case SampleFormat::kPcm16:
    return "16";
  case SampleFormat::kPcm24:
    return "24";
  case SampleFormat::kPcm32:
    return "32";
  case SampleFormat::kFloat32:
    return "float";
  }
  return "?";
}

bool ParseSampleFormat(const std::string& text, SampleFormat& out)
{
  if (text == "16")
    out = SampleFormat::kPcm16;
  else if (text == "24")
    out = SampleFormat::kPcm24;
  else if (text == "32")
    out = SampleFormat::kPcm32;
  else if (text == "float" || text == "f32")
    out = SampleFormat::kFloat32;
  else
    return false;
  return true;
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
    sf_close(mFile);
}

bool AudioReader::Open(const std::string& path, std::string& error)
{
  SF_INFO info{};
  mFile = sf_open(path.c_str(), SFM_READ, &info);
  if (!mFile)
  {
    error = "cannot read '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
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
  mFrames = info.frames;
  // Integers come in scaled to -1..1; floats as stored (no clipping).
  sf_command(mFile, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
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
  Abort();
}

bool AudioWriter::Open(const std::string& path, int sampleRateHz, int channels, SampleFormat format,
                       std::string& error)
{
  const int container = ContainerFor(path);
  if (container == 0)
  {
    IsWritableExtension(path, error);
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
  mPath = path;
  mTemp = path + ".partial-" + std::to_string(getpid());
  mFile = sf_open(mTemp.c_str(), SFM_WRITE, &info);
  if (!mFile)
  {
    error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    mTemp.clear();
    return false;
  }
  // Integer output is clipped at full scale rather than wrapped.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioWriter::Write(const double* interleaved, int frames)
{
  if (!mFile || mWriteFailed)
    return false;
  if (sf_writef_double(mFile, interleaved, frames) != frames)
    mWriteFailed = true;
  return !mWriteFailed;
}

bool AudioWriter::Commit(std::string& error)
{
  if (!mFile)
  {
    error = "nothing to write";
    return false;
  }
  const int closeResult = sf_close(mFile);
  mFile = nullptr;
  if (mWriteFailed || closeResult != 0)
  {
    Abort();
    error = "writing '" + mPath + "' failed (disk full?)";
    return false;
  }
  if (std::rename(mTemp.c_str(), mPath.c_str()) != 0)
  {
    Abort();
    error = "cannot move the finished file to '" + mPath + "'";
    return false;
  }
  mTemp.clear();
  return true;
}

void AudioWriter::Abort()
{
  if (mFile)
  {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (!mTemp.empty())
  {
    std::remove(mTemp.c_str());
    mTemp.clear();
  }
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
  try
  {
    out.samples.assign(static_cast<size_t>(out.frames) * static_cast<size_t>(out.channels), 0.0);
  }
  catch (const std::exception&)
  {
    error = "'" + path + "' is too long to hold in memory";
    return false;
  }
  int64_t done = 0;
  while (done < out.frames)
  {
    const int want = static_cast<int>(std::min<int64_t>(1 << 16, out.frames - done));
    const int got = reader.Read(out.samples.data() + done * out.channels, want);
    if (got <= 0)
      break;
    done += got;
  }
  if (done != out.frames)
  {
    error = "'" + path + "' ends early or is damaged (" + std::to_string(done) + " of " +
            std::to_string(out.frames) + " frames read)";
    return false;
  }
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error)
{
  AudioWriter writer;
  if (!writer.Open(path, data.sampleRateHz, data.channels, data.format, error))
    return false;
  int64_t done = 0;
  while (done < data.frames)
  {
    const int n = static_cast<int>(std::min<int64_t>(1 << 16, data.frames - done));
    if (!writer.Write(data.samples.data() + done * data.channels, n))
      break;
    done += n;
  }
  return writer.Commit(error);
}

} // namespace vzrender
