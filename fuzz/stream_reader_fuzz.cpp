// Fuzzes the renderer's reading of a WAV or AIFF (RIFF, RIFX, RF64, BW64,
// AIFF, AIFC): its header read chunk by chunk, the chunks before and after
// the samples, placeholders for their length (the bands moved onto small
// sizes by SetSizeFieldTop), an RF64's "ds64", the samples decoded here,
// and a second stream joined on after them (a WAV, an AIFF, a FLAC). The same bytes are read as a file (a memory file) and as a stream
// (a pipe) through AudioReader, as the renderer reads its input.
//
// Input: one control byte (FuzzInputs.h: the size field's top), then the
// input's bytes; FLAC (and ID3-tagged) inputs are left to libFLAC's own
// fuzzing. Checks: a read never fails (neither input gives an error), no
// more frames come than a file says it holds, integer samples lie in
// -1..1, and a stream that opens gives what its file gives: the same format
// and the same samples, bit for bit (but for the samples of a size that
// wrapped, which a stream leaves out and says so: then its samples are the
// first of its file's), and the same second stream joined on (its kind and
// where it starts; the length its header gives may be known to a file
// alone, whose header a stream cannot read back to).
#include "AudioReader.h"
#include "ContainerHeader.h"
#include "FuzzInputs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

struct Read
{
  bool opened = false;
  int rate = 0;
  int channels = 0;
  vzrender::SampleFormat format = vzrender::SampleFormat::kPcm24;
  int64_t frames = -1;
  std::vector<double> samples;
  bool leftOutWrappedSize = false;
  // What the reader says of a second stream joined on: its kind and where
  // it starts ("AIFF stream from 0.01 s (frame 64)"); empty for none.
  std::string secondStream;
};

// Everything AudioReader gives for the input at `path`.
Read ReadAll(const std::string& path)
{
  Read read;
  vzrender::AudioReader reader;
  std::string error;
  read.opened = reader.Open(path, error);
  Check(reader.Failure().empty());
  if (!read.opened)
    return read;
  read.rate = reader.SampleRate();
  read.channels = reader.Channels();
  read.format = reader.Format();
  read.frames = reader.Frames();
  std::vector<double> block(size_t(512) * 2);
  for (;;)
  {
    const int got = reader.Read(block.data(), 512);
    Check(got >= 0 && got <= 512);
    read.samples.insert(read.samples.end(), block.begin(), block.begin() + got * read.channels);
    if (got < 512)
      break;
  }
  Check(reader.Failure().empty());
  read.leftOutWrappedSize = reader.LeftOutSizeWrapped();
  for (const std::string& line : reader.LeftOut())
  {
    const size_t from = line.find(" holds a second ");
    const size_t on = line.find(" on, ", from);
    Check(from != std::string::npos && on != std::string::npos);
    read.secondStream = line.substr(from, on - from);
  }
  Check(reader.FramesRead() * read.channels == static_cast<int64_t>(read.samples.size()));
  if (read.frames >= 0)
    Check(reader.FramesRead() <= read.frames);
  if (read.format != vzrender::SampleFormat::kFloat32)
    for (const double x : read.samples)
      Check(x >= -1.0 && x < 1.0);
  return read;
}

std::string FdPath(int fd)
{
  return "/proc/self/fd/" + std::to_string(fd);
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
  while (size > 0)
  {
    const ssize_t n = write(fd, data, size);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using namespace vzfuzz::streamreader;
  if (size < kControlBytes + 4 || size > kControlBytes + kLargestInput)
    return 0;
  const uint8_t* bytes = data + kControlBytes;
  const size_t count = size - kControlBytes;
  if (std::memcmp(bytes, "fLaC", 4) == 0 || std::memcmp(bytes, "ID3", 3) == 0)
    return 0;
  vzrender::SetSizeFieldTop(kSizeFieldTops[data[0] & 7]);

  const int file = memfd_create("input", MFD_CLOEXEC);
  Check(file >= 0 && WriteAll(file, bytes, count));
  int ends[2];
  Check(pipe2(ends, O_CLOEXEC) == 0);
  Check(WriteAll(ends[1], bytes, count)); // a pipe holds 64 KiB
  close(ends[1]);

  const Read fromFile = ReadAll(FdPath(file));
  const Read fromStream = ReadAll(FdPath(ends[0]));
  close(file);
  close(ends[0]);
  vzrender::SetSizeFieldTop(vzrender::kSizeFieldTop);

  // What a stream gives, its file gives too (the file may give more: a
  // header libsndfile reads where the stream's reader stops).
  if (fromStream.opened)
  {
    Check(fromFile.opened);
    Check(fromFile.rate == fromStream.rate && fromFile.channels == fromStream.channels &&
          fromFile.format == fromStream.format);
    Check(fromStream.leftOutWrappedSize ? fromFile.samples.size() > fromStream.samples.size()
                                        : fromFile.samples.size() == fromStream.samples.size());
    Check(fromStream.samples.empty() || std::memcmp(fromFile.samples.data(), fromStream.samples.data(),
                                                    fromStream.samples.size() * sizeof(double)) == 0);
    Check(fromFile.secondStream == fromStream.secondStream);
  }
  return 0;
}
