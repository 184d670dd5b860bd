#pragma once
// Reading and writing audio files for the renderer, through libsndfile:
// WAV, FLAC and AIFF; 16-, 24- and 32-bit integer and 32-bit float samples;
// one or two channels. Samples are held as interleaved doubles.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vzrender
{

enum class SampleFormat
{
  kPcm16,
  kPcm24,
  kPcm32,
  kFloat32
};

// "16", "24", "32", "float": the names --bits takes (in any case).
const char* SampleFormatName(SampleFormat format);
bool ParseSampleFormat(const std::string& text, SampleFormat& out);
// "16-bit", "24-bit", "32-bit", "32-bit float".
const char* SampleFormatDescription(SampleFormat format);

struct AudioData
{
  int sampleRateHz = 0;
  int channels = 0;
  int64_t frames = 0;
  SampleFormat format = SampleFormat::kPcm24;
  std::vector<double> samples; // interleaved, frames * channels
};

// Reads a whole file. False with a one-line reason in `error` for a file
// that cannot be opened, an unsupported container or sample format, or more
// than two channels.
bool ReadAudioFile(const std::string& path, AudioData& out, std::string& error);

// Writes `data` to `path`, the container chosen by the extension (.wav,
// .flac, .aif/.aiff). The file is written under a temporary name beside the
// target and renamed only when complete, so a failure never leaves a partial
// file under the final name. FLAC takes 16 or 24 bits only.
bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error);

// True when the extension names a container the writer knows.
bool IsWritableExtension(const std::string& path, std::string& error);

} // namespace vzrender

struct sf_private_tag;

namespace vzrender
{

// Streams a file block by block: the same checks as ReadAudioFile, without
// holding the whole file in memory.
class AudioReader
{
public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }
  // -1 when the header gives no length (a FLAC from a streaming encoder):
  // such a file is read until Read gives fewer frames than asked.
  int64_t Frames() const { return mFrames; }
  // How much of the file has been read, 0 to 1, by its bytes; negative for a
  // pipe or a device.
  double FractionRead() const;
  SampleFormat Format() const { return mFormat; }
  // Reads up to `frames` interleaved frames; returns the number read (0 at
  // the end or on a read error).
  int Read(double* interleaved, int frames);

private:
  sf_private_tag* mFile = nullptr;
  std::FILE* mStream = nullptr; // what mFile reads through
  std::vector<char> mStreamBuffer;
  int64_t mBytes = 0; // the file's size, when it is a regular file
  int mSampleRate = 0;
  int mChannels = 0;
  int64_t mFrames = 0;
  SampleFormat mFormat = SampleFormat::kPcm24;
};

// Streams a file out under a temporary name beside `path`; Commit renames it
// into place, and destruction without a Commit removes it. Integer samples
// are rounded to the nearest step and clipped at full scale (a value that is
// not a number is written as 0); float samples are written as they are.
class AudioWriter
{
public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  bool Open(const std::string& path, int sampleRateHz, int channels, SampleFormat format, std::string& error);
  bool Write(const double* interleaved, int frames);
  bool Commit(std::string& error);

private:
  void Abort();
  sf_private_tag* mFile = nullptr;
  std::FILE* mStream = nullptr; // what mFile writes through
  std::vector<char> mStreamBuffer;
  std::string mPath;
  std::string mTemp;
  SampleFormat mFormat = SampleFormat::kPcm24;
  int mChannels = 0;
  std::vector<int> mScratch;
  bool mWriteFailed = false;
  bool mArmed = false; // the temporary file is the one a signal removes
};

// For programs: from now on SIGINT, SIGTERM, SIGHUP and SIGXFSZ (the file
// size limit reached) remove the temporary file of the AudioWriter being
// written, if any, and then end the process by the same signal, so the
// caller sees the usual status (a shell reports 130, 143, 129 and 153). A
// signal ignored when this is called stays ignored. Call once, before any
// writer opens.
void RemovePartialOutputOnSignals();

} // namespace vzrender
