#pragma once
// The samples of a WAV or AIFF read in order and decoded here, as
// libsndfile decodes them: a stream's as they come, to its end when its
// header gives a placeholder for their length; a file's whose header gives
// one. Only whole frames are given: a last frame cut part-way is dropped.
// [main thread]
#include "ContainerHeader.h"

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
  // input position `end` (-1: the input's end). With places in `ends` (a
  // stream's, whose end shows only as it comes): behind a placeholder, the
  // samples stop at its end where SamplesEndAt says so, and go on to the
  // input's end otherwise; after a size, they stop at its end, and what
  // follows that is no chunk is read to the input's end, counted, and left
  // out (the places after it tell whether the size wrapped).
  SampleStream(InputBytes& in, const SampleLayout& layout, int64_t end, const SamplesEnds& ends = {});

  const SampleLayout& Layout() const { return mLayout; }

  // Reads up to `frames` interleaved frames; fewer only at the end.
  int Read(double* interleaved, int frames);

  // Once the samples have ended after a size: the bytes left out after
  // it, to the input's end or to a place after which chunks follow to it
  // (0 when chunks follow the size's end); and that place (1 on: the size
  // wrapped so many times), or 0 when the input ended elsewhere.
  int64_t LeftOutBytes() const { return mLeftOut; }
  int64_t LeftOutWraps() const { return mLeftOutWraps; }
  // Once the samples have ended: a second stream after them (its kind null:
  // none), its fromFrame where they end.
  const JoinedStream& SecondStream() const { return mSecondStream; }

private:
  // Reads the rest of the input after the samples' end, counting it and
  // looking at each place after it (SamplesEnds).
  void CountWhatFollows();
  // Whether the samples end at place `k` (SamplesEndAt), a second stream
  // there kept.
  bool EndAt(int64_t k, std::string& held);

  InputBytes& mIn;
  SampleLayout mLayout;
  int64_t mStart; // where the samples start in the input
  int64_t mEnd;
  SamplesEnds mEnds;
  bool mLookAtEnd; // the samples' end (place 0) is still to be looked at
  int64_t mLeftOut = 0;
  int64_t mLeftOutWraps = 0;
  JoinedStream mSecondStream;
  bool mEnded = false;
  std::vector<unsigned char> mBytes; // the bytes of one read
};

} // namespace vzrender
