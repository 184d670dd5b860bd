#pragma once
// An input as libsndfile reads it: a regular file, standard input, or a
// pipe or a FIFO read as it comes, each through libsndfile's virtual I/O.
// [main thread]
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vzrender
{

// An input as libsndfile reads it, through its virtual I/O.
struct InputSource
{
  // A regular file, or a pipe's bytes copied into a temporary one, read
  // through stdio with a large buffer.
  FILE* file = nullptr;
  std::vector<char> buffer;

  // A pipe or a FIFO read as it comes. libsndfile takes it for a file: it
  // skips chunks before the samples by seeking, tries to seek past the
  // samples for chunks after them, and goes back to the samples' start. The
  // stream's first bytes are kept: its header, and up to 1 MiB after the
  // samples' start as they are read. A seek within them, or on to the
  // samples' start, works; any other fails: nothing of the stream is
  // skipped, and nothing is read ahead of the render.
  int pipe = -1;
  std::string head;  // the first bytes taken from the pipe
  int64_t taken = 0; // every byte taken from the pipe
  int64_t at = 0;    // where the next read starts
  bool ended = false;
  static constexpr int64_t kKeptAfterHeader = int64_t(1) << 20;
  static constexpr int64_t kLargestHeader = int64_t(64) << 20;
  int64_t keep = kLargestHeader; // how much of the stream `head` may hold

  // See HeaderLength; for a pipe, a "data" size of 0 is changed in `head`
  // itself.
  int64_t zeroDataSizeAt = -1;
  int64_t samplesAt = -1;
  int64_t headerFrames = -1;

  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();

  // Takes from the pipe into `head` until it holds `bytes` (at most
  // `keep`), while it holds all that was taken; waits for the writer.
  // False on a read error, with errno.
  bool Fill(int64_t bytes);

  // Up to `count` bytes of the pipe from `offset`, within the kept head.
  int64_t PeekAt(void* to, size_t count, int64_t offset);

  // Reads the pipe as a file is read: all `count` bytes unless it ends.
  int64_t ReadPipe(char* to, int64_t count);

  int64_t SeekPipe(int64_t to);

  // Reads the file, a "data" size of 0 read as all ones.
  int64_t ReadFile(void* to, int64_t count);
};

// Opens `path` ("-": standard input) for reading through `source`; on
// failure `reason` says why, in the renderer's words.
SNDFILE* OpenForReading(const std::string& path, SF_INFO* info, InputSource& source, std::string& reason);

} // namespace vzrender
