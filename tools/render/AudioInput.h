#pragma once
// An input opened for reading: a regular file, standard input, or a stream
// (a pipe, a FIFO, a socket: anything that cannot seek) read as it comes.
// libsndfile reads a file whose header gives its length, and FLAC; the
// samples of a WAV or AIFF stream, and of a file whose header gives a
// placeholder for their length, are read and decoded here (SampleStream.h),
// libsndfile telling their format from their header. [main thread]
#include "ContainerHeader.h"
#include "InputBytes.h"
#include "SampleStream.h"

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vzrender
{

struct InputSource
{
  // A regular file, or a stream's bytes copied into a temporary one, read
  // through stdio with a large buffer.
  std::FILE* file = nullptr;
  std::vector<char> buffer;
  // A stream's descriptor.
  int stream = -1;
  // The file's or the stream's bytes in order, for a header read here and
  // the samples decoded here.
  InputBytes bytes;

  // libsndfile reading the input (null when the samples are decoded here).
  SNDFILE* sndfile = nullptr;
  // The samples decoded here; `frames` of them in a file (-1 in a stream).
  std::unique_ptr<SampleStream> samples;
  int64_t frames = -1;
  // The frames a WAV or AIFF header gives (HeaderLength::frames).
  int64_t headerFrames = -1;

  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();
};

// Opens `path` ("-": standard input) for reading through `source`, its
// format in `info`. False with `reason` saying why, in the renderer's
// words: the input cannot be read, is a folder, is empty, or is no audio
// file libsndfile knows (or is damaged).
bool OpenForReading(const std::string& path, SF_INFO* info, InputSource& source, std::string& reason);

} // namespace vzrender
