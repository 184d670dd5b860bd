#pragma once
// Reading an audio file or stream for the renderer: WAV (also RF64 and
// WAVEX), FLAC and AIFF; 8-, 16-, 24- and 32-bit integer and 32- and 64-bit
// float samples; one or two channels. The samples of a WAV or AIFF, file or
// stream, are decoded here as libsndfile decodes them; libFLAC decodes FLAC
// (AudioInput.h). Samples come as interleaved doubles. [main thread]
#include "AudioFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vzrender
{

struct InputSource; // what an AudioReader's libsndfile reads through (AudioInput.h)

// Reads a whole file. False with a one-line reason in `error`, naming the
// file and the cause in the renderer's words, for a file that cannot be
// opened (missing, a folder, empty, not readable), an unsupported container
// or sample format, more than two channels, or a read that failed.
bool ReadAudioFile(const std::string& path, AudioData& out, std::string& error);

// Streams a file block by block: the same checks as ReadAudioFile, without
// holding the whole file in memory. "-" is standard input. A stream (a
// pipe, a FIFO, a socket) holding WAV or AIFF is read as it comes: every
// chunk before the samples read past, whatever its size, and the samples
// read to the end their header gives, or to the stream's end when it gives
// a placeholder (a tool writing into a pipe cannot know the length). A
// file whose header gives a placeholder is read to its end too; where
// chunks follow the placeholder's length to the end, or the header confirms
// it (ContainerHeader.h), that length was the true one. One holding FLAC
// (whose decoder must go back to the stream's start, which a stream
// cannot) is copied whole into an unnamed temporary file first and read
// from there as a file.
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
  // -1 when the length is not known before the end: a FLAC (a FLAC cut
  // short holds fewer than its header gives, and its header may give none,
  // as a streaming encoder's), or a WAV or AIFF stream. Such an input is
  // read until Read gives fewer frames than asked.
  int64_t Frames() const { return mFrames; }
  // The frames the output is planned for before the render: Frames(), or a
  // FLAC's header count; -1 for a WAV or AIFF stream.
  int64_t ExpectedFrames() const;
  // The frames a WAV, AIFF or FLAC header says the input holds (a cut WAV
  // or AIFF file holds fewer, and Frames() gives what it holds; a cut
  // stream or FLAC shows it by FramesRead() at its end); -1 when the header
  // does not say or gives a placeholder (0, or a size at the top of a
  // 32-bit field's range, as tools write into a pipe).
  int64_t HeaderFrames() const { return mHeaderFrames; }
  // The frames Read has given so far.
  int64_t FramesRead() const { return mFramesRead; }
  // How much of the input has been read, 0 to 1: a file's by its bytes, a
  // stream's by the length its header gives; negative when that is not
  // known (a stream without one, a device).
  double FractionRead() const;
  SampleFormat Format() const { return mFormat; }
  // The frames read past the length a placeholder in a band gives (a size
  // under 2 or 4 GiB that a tool writing into a pipe may have written, and
  // the header does not confirm): frames the header does not count, read
  // to the input's end.
  int64_t FramesPastHeader() const;
  // The frames that length gives; -1 when the header gives no such length.
  int64_t BandFrames() const { return mBandFrames; }
  // The frames the samples' size field gives where that size wrapped past
  // the field's top (4 GiB), as a tool writing it in 32 bits leaves it, and
  // the samples past it are read: the input holds whole multiples of the
  // top more, which a frame count in its header shows, or a file's length
  // (nothing but its end, or chunks to it, follows them). -1 otherwise.
  int64_t WrappedSizeFrames() const;
  // The frames played past what WrappedSizeFrames gives.
  int64_t FramesPastWrappedSize() const;
  // The frames an AIFF's "SSND" size gives where its "COMM" count and its
  // FORM size agree on more, which are played (HeaderFrames); -1
  // otherwise.
  int64_t ShortSizeFrames() const;
  // The frames played past what ShortSizeFrames gives.
  int64_t FramesPastShortSize() const;
  // The frames after the length the header gives (HeaderEndFrames) that
  // are no chunk, which are left out: a file's when it opens (none on a
  // block device), a stream's once it has ended (read to its end).
  int64_t FramesLeftOut() const;
  // The bytes of those, a part of a frame included.
  int64_t BytesLeftOut() const;
  // Whether those are the samples of a size that wrapped, as a stream shows
  // only at its end (a file's are read).
  bool LeftOutSizeWrapped() const;
  // The frames the header gives; -1 behind a placeholder.
  int64_t HeaderEndFrames() const;
  // Reads up to `frames` interleaved frames; returns the number read (0 at
  // the end or when a read failed).
  int Read(double* interleaved, int frames);
  // Why the input could not be read to its end: a read that failed
  // ("reading 'in.wav' failed: Input/output error"), or a FLAC damaged
  // where more of it follows ("'in.flac' is damaged at 2.47 s (frame
  // 118784): the FLAC frame there does not decode (the decoder lost its
  // sync)"); empty while neither has happened (a FLAC whose end is missing
  // ends as one whose header gives more: FramesRead() at its end).
  std::string Failure() const;
  // Once the input has been read to its end (a WAV or AIFF file: once it
  // opens): what it holds past the samples read, which the render left
  // out, one warning each, in the renderer's words: a FLAC's frames after
  // the count its header gives ("'in.flac' holds 120000 frames (2.50 s)
  // after the 120000 frames (2.50 s) its header gives; the render leaves
  // them out") and damage after that count; and a second stream after the
  // samples of any input (two files joined: "'in.wav' holds a second AIFF
  // stream from 1.00 s (frame 48000) on, 24000 frames (0.50 s) by its own
  // header; the render leaves it out").
  std::vector<std::string> LeftOut() const;

private:
  std::unique_ptr<InputSource> mSource; // libsndfile's reading, or the samples decoded here
  std::string mPath;
  int mSampleRate = 0;
  int mChannels = 0;
  int64_t mFrames = 0;
  int64_t mHeaderFrames = -1;
  int64_t mFramesRead = 0;
  int64_t mBandFrames = -1;
  SampleFormat mFormat = SampleFormat::kPcm24;
};

} // namespace vzrender
