#pragma once
// Reading and writing audio files for the renderer, through libsndfile:
// WAV, FLAC and AIFF; 16-, 24- and 32-bit integer and 32-bit float samples;
// one or two channels. Samples are held as interleaved doubles.
#include <cstdint>
#include <cstdio>
#include <memory>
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

// Reads a whole file. False with a one-line reason in `error`, naming the
// file and the cause in the renderer's words, for a file that cannot be
// opened (missing, a folder, empty, not readable), an unsupported container
// or sample format, or more than two channels.
bool ReadAudioFile(const std::string& path, AudioData& out, std::string& error);

// Writes `data` to `path`, the container chosen by the extension (.wav,
// .flac, .aif/.aiff), by the write rule of OutputPlan.h: a failure never
// leaves a partial file under the final name. FLAC takes 16 or 24 bits
// only; AIFF at most the size LargestChunkSize allows.
bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error);

// The largest size a 32-bit chunk size of a WAV or AIFF file gives: the
// RIFF or FORM size, which counts all of the file but its first 8 bytes. A
// WAV file past it is written as RF64 (the same chunks, its sizes in a
// "ds64" chunk after the RIFF header); an AIFF file past it is refused.
constexpr uint64_t kLargestChunkSize = 0xFFFFFFFFu;
uint64_t LargestChunkSize();
// Sets the size LargestChunkSize gives (kLargestChunkSize until then), so
// tests can try the rules past it with small files.
void SetLargestChunkSize(uint64_t bytes);

// True when the extension names a container the writer knows.
bool IsWritableExtension(const std::string& path, std::string& error);

} // namespace vzrender

struct sf_private_tag;

namespace vzrender
{

struct InputSource; // what an AudioReader's libsndfile reads through

// Streams a file block by block: the same checks as ReadAudioFile, without
// holding the whole file in memory. "-" is standard input. A pipe or a FIFO
// holding WAV or AIFF is read as it comes, to its end: the length in its
// header is no promise (a tool writing into a pipe cannot know it, and
// writes a placeholder). One holding FLAC (whose decoder must go back to
// the stream's start, which a pipe cannot) is copied whole into an unnamed
// temporary file first and read from there as a file.
class AudioReader
{
public:
  AudioReader();
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }
  // -1 when the length is not known before the end: a FLAC whose header
  // gives none (a streaming encoder's), or a WAV or AIFF through a pipe or
  // a FIFO. Such an input is read until Read gives fewer frames than asked.
  int64_t Frames() const { return mFrames; }
  // The frames a WAV or AIFF header says the input holds (a cut file holds
  // fewer, and Frames() gives what it holds; a cut stream shows it by
  // FramesRead() at its end); -1 when the header does not say, gives a
  // placeholder (0, or a size at the top of a 32-bit field's range, as
  // tools write into a pipe), or the input is no WAV or AIFF.
  int64_t HeaderFrames() const { return mHeaderFrames; }
  // The frames Read has given so far.
  int64_t FramesRead() const { return mFramesRead; }
  // How much of the input has been read, 0 to 1: a file's by its bytes, a
  // stream's by the length its header gives; negative when that is not
  // known (a stream without one, a device).
  double FractionRead() const;
  SampleFormat Format() const { return mFormat; }
  // Reads up to `frames` interleaved frames; returns the number read (0 at
  // the end or on a read error).
  int Read(double* interleaved, int frames);

private:
  sf_private_tag* mFile = nullptr;
  std::unique_ptr<InputSource> mSource; // what mFile reads through
  int64_t mBytes = 0;                   // the file's size, when it is a regular file
  int mSampleRate = 0;
  int mChannels = 0;
  int64_t mFrames = 0;
  int64_t mHeaderFrames = -1;
  int64_t mFramesRead = 0;
  SampleFormat mFormat = SampleFormat::kPcm24;
};

// Writes a sound file into a stream staged by an OutputPlan (which puts
// it in place): the container chosen by `name`'s extension (.wav, .flac,
// .aif/.aiff). Integer samples are rounded to the nearest step and clipped
// at full scale (a value that is not a number is written as 0); float
// samples are written as they are, one beyond the float range as the
// largest float of its sign. A float file carries no PEAK chunk (it would
// hold the time of writing). A WAV file whose length its 32-bit sizes
// cannot give (past 4 GiB) becomes RF64 once finished; an AIFF file is
// refused there (see LargestChunkSize).
class AudioWriter
{
public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // `stream` stays the caller's; `name` is the file it becomes, for the
  // container and for messages.
  bool Open(std::FILE* stream, const std::string& name, int sampleRateHz, int channels, SampleFormat format,
            std::string& error);
  // Whether the file can hold `frames` frames: false for an AIFF whose
  // sizes would pass LargestChunkSize, with `error` naming the file and the
  // limit.
  bool Holds(int64_t frames, std::string& error) const;
  // False once a write failed, or for a block an AIFF cannot hold;
  // Failure() then says why.
  bool Write(const double* interleaved, int frames);
  // Why Write or Finish failed, in one line naming the file and the cause
  // ("writing 'out.wav' failed: File too large", or the AIFF's limit);
  // empty while nothing did.
  const std::string& Failure() const { return mFailure; }
  // Completes the file (its header) in the stream. False with `error`
  // (Failure()) when anything written failed, or the file was refused.
  bool Finish(std::string& error);

private:
  // The refusal of an AIFF: with the `bytes` it would take, or, when that
  // is negative, once the render has passed the limit.
  std::string TooLargeText(int64_t bytes) const;
  // Notes the first failure: `text`, or the write that failed with `why`
  // (an errno value; 0 when the system gave none). Returns false.
  bool Fail(const std::string& text, int why = 0);

  sf_private_tag* mFile = nullptr;
  std::FILE* mStream = nullptr;
  std::string mPath;
  SampleFormat mFormat = SampleFormat::kPcm24;
  int mContainer = 0;
  int mChannels = 0;
  int64_t mFrameBytes = 0;
  int64_t mHeaderBytes = 0; // what the file holds before its samples
  int64_t mFramesWritten = 0;
  std::string mFailure;
  std::vector<int> mScratch;
  std::vector<float> mFloatScratch;
  bool mWriteFailed = false;
};

} // namespace vzrender
