#pragma once
// The samples of a WAV or AIFF read in order and decoded here, as
// libsndfile decodes them: a stream's as they come, to its end when its
// header gives a placeholder for their length; a file's whose header gives
// one. Only whole frames are given: a last frame cut part-way is dropped.
// [main thread]
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vzrender
{

class InputBytes;

// How one frame of samples is stored.
struct SampleLayout
{
  enum class Kind
  {
    kUnsigned8, // WAV's 8 bits, about 128
    kSigned8,
    kInt16,
    kInt24,
    kInt32,
    kFloat,
    kDouble
  };
  Kind kind = Kind::kInt16;
  int channels = 0;
  bool littleEndian = true;

  int SampleBytes() const;
  int FrameBytes() const { return SampleBytes() * channels; }
};

// The layout of libsndfile's sample format `subtype` (its SF_FORMAT_SUBMASK
// part), stored in the machine's byte order unless `swapped` (libsndfile's
// SFC_RAW_DATA_NEEDS_ENDSWAP). False for a format not decoded here: other
// than 8/16/24/32-bit integer, 32- or 64-bit float.
bool LayoutFor(int subtype, int channels, bool swapped, SampleLayout& out);

// Decodes `frames` frames from `bytes` into interleaved doubles as
// libsndfile's sf_readf_double gives them with SFC_SET_NORM_DOUBLE:
// integers over their full scale (2 to the power of their bits less one,
// so -1 to just under 1; unsigned 8-bit about 128), floats as stored.
void DecodeFrames(const unsigned char* bytes, size_t frames, const SampleLayout& layout, double* out);

class SampleStream
{
public:
  // Reads the samples from `in`, which stands at their start, until the
  // input position `end` (-1: the input's end). With `checkAt` >= 0 (a
  // placeholder's end, a pad byte before the next chunk when `padBytes` is
  // 1), the samples stop there only when chunks end the input there
  // (ChunksToTheEnd), and go on to the end otherwise.
  SampleStream(InputBytes& in, const SampleLayout& layout, int64_t end, int64_t checkAt, int64_t padBytes,
               bool bigEndian);

  const SampleLayout& Layout() const { return mLayout; }

  // Reads up to `frames` interleaved frames; fewer only at the end.
  int Read(double* interleaved, int frames);

private:
  InputBytes& mIn;
  SampleLayout mLayout;
  int64_t mEnd;
  int64_t mCheckAt;
  int64_t mPadBytes;
  bool mBigEndian;
  bool mEnded = false;
  std::vector<unsigned char> mBytes; // the bytes of one read
};

} // namespace vzrender
