#pragma once
// An input opened for reading: a regular file or a block device (a disk, a
// loop device), standard input, or a stream (a pipe, a FIFO, a socket:
// anything that cannot seek) read as it comes. The samples of a WAV or
// AIFF, file or stream alike, are read and decoded here (SampleStream.h),
// libsndfile telling their format from their header; FLAC is decoded by
// libFLAC (FlacStream.h); libsndfile reads a file whose header is not read
// here. [main thread]
#include "ContainerHeader.h"
#include "FlacStream.h"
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
  // A regular file's descriptor, or that of a stream's bytes copied into a
  // temporary file (which `temporary` holds open).
  int file = -1;
  std::FILE* temporary = nullptr;
  // A stream's descriptor.
  int stream = -1;
  // The file's or the stream's bytes in order, for a header read here, the
  // samples decoded here, and what libsndfile reads of a FLAC; every read
  // of the input goes through it, so a read that failed is known there.
  InputBytes bytes;

  // libsndfile reading the input (null when the samples are decoded here).
  SNDFILE* sndfile = nullptr;
  // A FLAC's samples, decoded by libFLAC.
  std::unique_ptr<FlacStream> flac;
  // The samples decoded here; `frames` of them in a file (-1 in a stream).
  std::unique_ptr<SampleStream> samples;
  int64_t frames = -1;
  // The frames a WAV or AIFF header gives (HeaderLength::frames).
  int64_t headerFrames = -1;
  // The length in bytes a placeholder in a band gives (HeaderLength::
  // lengthInBand), which the samples may go past; -1 for none.
  int64_t bandBytes = -1;
  // The bytes of samples the header gives them (-1 behind a placeholder),
  // and what their size field gives (HeaderLength::sizeFieldBytes).
  int64_t headerEndBytes = -1;
  int64_t sizeFieldBytes = -1;
  // The bytes an AIFF's "SSND" size gives where its "COMM" count and its
  // form agree on more (HeaderLength::shortSizeBytes); -1 otherwise.
  int64_t shortSizeBytes = -1;
  // A file's: how many times the size of its samples wrapped, as its
  // length shows (SamplesEnds' place where they end); and the bytes after
  // the end its header gives that are no chunk, left out (none counted on
  // a block device, whose length is not its file's).
  int64_t fileWraps = 0;
  int64_t fileLeftOut = 0;
  // A file's: a second stream after its samples (two files joined; its
  // kind null: none), its fromFrame where they end.
  JoinedStream fileSecondStream;

  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();
};

// Opens `path` ("-": standard input) for reading through `source`, its
// format in `info` (a FLAC's as libsndfile gives it, its length the
// largest count when the header gives none). False with `reason` saying
// why, in the renderer's words: the input cannot be read (a read that
// fails gives the system's reason), is a folder, is empty, or is no audio
// file libsndfile knows (or is damaged).
bool OpenForReading(const std::string& path, SF_INFO* info, InputSource& source, std::string& reason);

} // namespace vzrender
