#pragma once
// Writing the renderer's output file through libsndfile: WAV (RF64 past
// 4 GiB), FLAC and AIFF; 16-, 24- and 32-bit integer and 32-bit float
// samples. [main thread]
#include "AudioFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct sf_private_tag;

namespace vzrender
{

// Writes `data` to `path`, the container chosen by the extension (.wav,
// .flac, .aif/.aiff), by the write rule of OutputPlan.h: a failure never
// leaves a partial file under the final name. FLAC takes 16 or 24 bits
// only; AIFF at most the size LargestChunkSize allows.
bool WriteAudioFile(const std::string& path, const AudioData& data, std::string& error);

// The level of the samples written, as the file holds them: after the
// rounding and clipping of integer samples, or held to the float range.
struct WrittenLevel
{
  double peak = 0.0;         // the largest magnitude, 1.0 at full scale
  double sumOfSquares = 0.0; // over every sample of every channel
  int64_t samples = 0;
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
  // The stream is the staged copy of a file written in place, a temporary
  // file in `folder` (OutputPlan::TemporaryFolderOf): a failed write says
  // so ("writing 'out.wav' failed: the temporary file in '/tmp' could not
  // be written: No space left on device"), as a full disk there is not the
  // file's own. Empty: the stream is the file's own staged copy.
  void SetTemporaryFolder(const std::string& folder) { mTemporaryFolder = folder; }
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
  // What the samples passed to Write so far hold in the file.
  const WrittenLevel& Level() const { return mLevel; }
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
  std::string mTemporaryFolder;
  int mSampleRateHz = 0;
  SampleFormat mFormat = SampleFormat::kPcm24;
  int mContainer = 0;
  int mChannels = 0;
  int64_t mFrameBytes = 0;
  int64_t mHeaderBytes = 0; // what the file holds before its samples
  int64_t mFramesWritten = 0;
  std::string mFailure;
  WrittenLevel mLevel;
  std::vector<int> mScratch;
  std::vector<float> mFloatScratch;
};

} // namespace vzrender
