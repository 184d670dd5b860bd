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

bool ReadAudioFile(const std::string& path, AudioData& out, std::string& error)
{
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
  {
    error = "cannot read '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  const int container = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  bool ok = true;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_FLAC &&
      container != SF_FORMAT_AIFF && container != SF_FORMAT_RF64)
  {
    error = "'" + path + "' is not a WAV, FLAC or AIFF file";
    ok = false;
  }
  else if (info.channels < 1 || info.channels > 2)
  {
    error = "'" + path + "' has " + std::to_string(info.channels) + " channels; mono or stereo only";
    ok = false;
  }
  else if (info.samplerate < 8000 || info.samplerate > 384000)
  {
    error = "'" + path + "' has an unsupported sample rate of " + std::to_string(info.samplerate) + " Hz";
    ok = false;
  }
  if (ok)
  {
    switch (subtype)
    {
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      out.format = SampleFormat::kPcm16;
      break;
    case SF_FORMAT_PCM_24:
      out.format = SampleFormat::kPcm24;
      break;
    case SF_FORMAT_PCM_32:
      out.format = SampleFormat::kPcm32;
      break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      out.format = SampleFormat::kFloat32;
      break;
    default:
      error = "'" + path + "' uses a sample format other than 8/16/24/32-bit integer or float";
      ok = false;
      break;
    }
  }
  if (ok)
  {
    out.sampleRateHz = info.samplerate;
    out.channels = info.channels;
    out.frames = info.frames;
    try
    {
      out.samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0);
    }
    catch (const std::exception&)
    {
      error = "'" + path + "' is too long to hold in memory";
      ok = false;
    }
  }
  if (ok)
  {
    // Integers come in scaled to -1..1; floats as stored (no clipping).
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    const sf_count_t got = sf_readf_double(file, out.samples.data(), info.frames);
    if (got != info.frames)
    {
      error = "'" + path + "' ends early or is damaged (" + std::to_string(got) + " of " +
              std::to_string(info.frames) + " frames read)";
      ok = false;
    }
  }
  sf_close(file);
  return ok;
}

bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error)
{
  const int container = ContainerFor(path);
  if (container == 0)
  {
    IsWritableExtension(path, error);
    return false;
  }
  if (container == SF_FORMAT_FLAC && (data.format == SampleFormat::kPcm32 || data.format == SampleFormat::kFloat32))
  {
    error = std::string("FLAC holds 16 or 24 bits, not ") + SampleFormatName(data.format) + " (use --bits 16 or 24)";
    return false;
  }
  SF_INFO info{};
  info.samplerate = data.sampleRateHz;
  info.channels = data.channels;
  info.format = container | SubtypeFor(data.format);
  if (!sf_format_check(&info))
  {
    error = "this combination of container and sample format cannot be written";
    return false;
  }

  const std::string temp = path + ".partial-" + std::to_string(getpid());
  SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (!file)
  {
    error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Integer output is clipped at full scale rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t wrote = sf_writef_double(file, data.samples.data(), data.frames);
  const int closeResult = sf_close(file);
  if (wrote != data.frames || closeResult != 0)
  {
    std::remove(temp.c_str());
    error = "writing '" + path + "' failed (disk full?)";
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0)
  {
    std::remove(temp.c_str());
    error = "cannot move the finished file to '" + path + "'";
    return false;
  }
  return true;
}

} // namespace vzrender
