/*
 * Turns raw sample bytes from an InputBytes into interleaved doubles, full scale at 1. LayoutFor
 * maps a libsndfile subtype and swap flag to a SampleLayout, and DecodeFrames reads each sample in
 * that byte order and scales it by a power of two. SampleStream::Read fills whole frames up to the
 * end the header gives, then lets SamplesEndAt judge what follows: a true end stops, a placeholder
 * reads on to the input's end, and otherwise CountWhatFollows measures the bytes left out, trying
 * each later end the SamplesEnds offer.
 */
#include "SampleStream.h"

#include "ContainerHeader.h"
#include "InputBytes.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vzrender
{
namespace
{

bool MachineIsLittleEndian()
{
  const uint16_t one = 1;
  unsigned char first = 0;
  // On a little-endian machine the low byte of 1 comes first.
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Each sample of `count` as the unsigned integer of its `width` bytes in
// their order, handed to `put` with its index.
template <class Put>
void EachSample(const unsigned char* bytes, size_t count, int width, bool littleEndian, const Put& put)
{
  for (size_t i = 0; i < count; ++i, bytes += width)
  {
    uint64_t v = 0;
    for (int k = 0; k < width; ++k)
      v |= uint64_t(bytes[littleEndian ? k : width - 1 - k]) << (8 * k);
    put(i, v);
  }
}

} // namespace

int SampleLayout::SampleBytes() const
{
  switch (kind)
  {
  case Kind::kUnsigned8:
  case Kind::kSigned8:
    return 1;
  case Kind::kInt16:
    return 2;
  case Kind::kInt24:
    return 3;
  case Kind::kInt32:
  case Kind::kFloat:
    return 4;
  case Kind::kDouble:
    return 8;
  }
  // A kind outside the switch counts as one byte.
  return 1;
}

bool LayoutFor(int subtype, int channels, bool swapped, SampleLayout& out)
{
  using Kind = SampleLayout::Kind;
  switch (subtype)
  {
  case SF_FORMAT_PCM_U8:
    out.kind = Kind::kUnsigned8;
    break;
  case SF_FORMAT_PCM_S8:
    out.kind = Kind::kSigned8;
    break;
  case SF_FORMAT_PCM_16:
    out.kind = Kind::kInt16;
    break;
  case SF_FORMAT_PCM_24:
    out.kind = Kind::kInt24;
    break;
  case SF_FORMAT_PCM_32:
    out.kind = Kind::kInt32;
    break;
  case SF_FORMAT_FLOAT:
    out.kind = Kind::kFloat;
    break;
  case SF_FORMAT_DOUBLE:
    out.kind = Kind::kDouble;
    break;
  // Any other subtype has no layout; `out` is left as it was.
  default:
    return false;
  }
  out.channels = channels;
  // The file's byte order is the machine's unless swapped: a little-endian machine with swapped
  // set reads big-endian.
  out.littleEndian = MachineIsLittleEndian() != swapped;
  return true;
}

void DecodeFrames(const unsigned char* bytes, size_t frames, const SampleLayout& layout, double* out)
{
  using Kind = SampleLayout::Kind;
  const size_t count = frames * static_cast<size_t>(layout.channels);
  const int width = layout.SampleBytes();
  const bool little = layout.littleEndian;
  // Each full scale a power of two, so the quotients are exact, as
  // libsndfile's products by its reciprocal are.
  switch (layout.kind)
  {
  case Kind::kUnsigned8:
    // Unsigned 8-bit centres on 128: 0 gives -1, 128 gives 0, 255 gives 0.9921875.
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v) { out[i] = (static_cast<double>(v) - 128.0) / 128.0; });
    break;
  case Kind::kSigned8:
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v) { out[i] = static_cast<int8_t>(v) / 128.0; });
    break;
  case Kind::kInt16:
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v) { out[i] = static_cast<int16_t>(v) / 32768.0; });
    break;
  // Shifting 24 bits up by 8 puts bit 23 on the sign bit; dividing by 2^31 instead of 2^23 keeps
  // the scale: 0xFFFFFF becomes -256, so -1/2^23.
  case Kind::kInt24:
    // Its sign carried up from bit 23.
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v)
               { out[i] = static_cast<int32_t>(static_cast<uint32_t>(v) << 8) / 2147483648.0; });
    break;
  case Kind::kInt32:
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v) { out[i] = static_cast<int32_t>(v) / 2147483648.0; });
    break;
  case Kind::kFloat:
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v)
               {
                 const uint32_t bits = static_cast<uint32_t>(v);
                 float f = 0.0f;
                 std::memcpy(&f, &bits, sizeof f);
                 out[i] = f;
               });
    break;
  case Kind::kDouble:
    EachSample(bytes, count, width, little,
               [out](size_t i, uint64_t v) { std::memcpy(&out[i], &v, sizeof v); });
    break;
  }
}

// The samples' first byte is the input's position at construction; the header's end is looked at
// only when the ends give one at index 0.
SampleStream::SampleStream(InputBytes& in, const SampleLayout& layout, int64_t end, const SamplesEnds& ends)
    : mIn(in), mLayout(layout), mStart(in.Position()), mEnd(end), mEnds(ends), mLookAtEnd(ends.At(0) >= 0)
{
}

bool SampleStream::EndAt(int64_t k, std::string& held)
{
  JoinedStream joined;
  if (!SamplesEndAt(mIn, mEnds, k, held, joined))
    return false;
  if (joined.kind)
  {
    mSecondStream = joined;
    // The second stream's first frame counts from the samples' start: end at 1,000,044, start 44
    // and 4-byte frames give frame 250,000. The max keeps a zero frame size from dividing by zero.
    mSecondStream.fromFrame = (mEnds.At(k) - mStart) / std::max(mLayout.FrameBytes(), 1);
  }
  return true;
}

void SampleStream::CountWhatFollows()
{
  const int64_t from = mIn.Position();
  for (int64_t k = 1;; ++k)
  {
    const int64_t at = mEnds.At(k);
    // With no k-th end the skip runs to the input's end, and the loop stops there.
    const int64_t want = at >= 0 ? at - mIn.Position() : INT64_MAX;
    const int64_t passed = mIn.Skip(want);
    if (passed < want)
      break;
    std::string held;
    if (EndAt(k, held))
    {
      mLeftOut = at - from;
      mLeftOutWraps = k;
      return;
    }
    // Bytes SamplesEndAt looked at are put back so the next skip passes over them too.
    mIn.PutBack(held);
  }
  // No later end held: every byte skipped to the input's end is left out.
  mLeftOut = mIn.Position() - from;
}

int SampleStream::Read(double* interleaved, int frames)
{
  const size_t frameBytes = static_cast<size_t>(mLayout.FrameBytes());
  // Zero frames asked for, or a layout with zero bytes a frame, reads nothing.
  if (frames <= 0 || frameBytes == 0)
    return 0;
  const size_t want = static_cast<size_t>(frames) * frameBytes;
  if (mBytes.size() < want)
    mBytes.resize(want);
  // Filled to whole frames until the end, where a frame begun is dropped.
  size_t have = 0;
  while (have < want && !mEnded)
  {
    int64_t room = static_cast<int64_t>(want - have);
    const int64_t endAt = mLookAtEnd ? mEnds.At(0) : -1;
    if (endAt >= 0 && mIn.Position() >= endAt)
    {
      // At the end the header gives: what follows tells.
      mLookAtEnd = false;
      std::string held;
      if (EndAt(0, held))
      {
        mEnded = true;
        break;
      }
      mIn.PutBack(held);
      if (mEnds.placeholder)
        continue; // more samples, to the input's end
      mEnded = true;
      CountWhatFollows();
      break;
    }
    if (endAt >= 0)
      room = std::min(room, endAt - mIn.Position());
    if (mEnd >= 0)
      room = std::min(room, mEnd - mIn.Position());
    if (room <= 0)
    {
      mEnded = true;
      break;
    }
    const int64_t n = mIn.Read(mBytes.data() + have, room);
    // A read error ends the samples as the input's end does.
    have += static_cast<size_t>(std::max<int64_t>(n, 0));
    // A short read ends the samples, so the next call returns what is left and no more.
    mEnded = n < room;
  }
  // Partial frames are not decoded: 10 bytes with 4-byte frames give 2 frames, the last 2 bytes
  // dropped.
  const size_t whole = have / frameBytes;
  DecodeFrames(mBytes.data(), whole, mLayout, interleaved);
  return static_cast<int>(whole);
}

} // namespace vzrender
