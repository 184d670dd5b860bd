/*
 * Implements the in-memory IBStream: one byte vector and one position shared by read, write, seek
 * and tell. Each read and write is numbered by a counter, so that StreamOptions can fail a chosen
 * call. Reads may be cut into pieces, and writes may be held to a capacity. A seek may move past
 * the end: later reads there deliver nothing, and later writes grow the vector to reach the
 * position.
 */
#include "MemoryStream.h"

#include <algorithm>

namespace Steinberg
{
namespace TestHost
{

MemoryStream::MemoryStream(StreamOptions options) : mOptions(options) {}

// startOffset is clamped into [0, size], so an offset of 10 on 4 bytes starts at position 4, the
// end.
MemoryStream::MemoryStream(const std::vector<uint8>& bytes, int64 startOffset, StreamOptions options)
    : mBytes(bytes), mPos(std::clamp<int64>(startOffset, 0, static_cast<int64>(bytes.size()))), mOptions(options)
{
}

std::vector<uint8> MemoryStream::bytesFrom(int64 from) const
{
  // A negative from yields every byte, and one past the end yields none.
  from = std::clamp<int64>(from, 0, static_cast<int64>(mBytes.size()));
  return std::vector<uint8>(mBytes.begin() + from, mBytes.end());
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  // The counter moves on before any check, so a failed or invalid call still uses its number;
  // failReadAt = 2 fails the third call whatever the first two did.
  const int32 readNumber = mReads++;
  if (numBytesRead)
    *numBytesRead = 0;
  if (readNumber == mOptions.failReadAt)
    return kResultFalse;
  if (!buffer || numBytes < 0)
    return kInvalidArgument;
  // After a seek past the end this count is negative, and the max below turns it into 0. Example:
  // with 10 bytes, position 8 and 5 asked, n = 2, which reports kResultOk only if
  // shortReadsSucceed.
  int64 n = std::min<int64>(numBytes, static_cast<int64>(mBytes.size()) - mPos);
  if (mOptions.readPieceBytes > 0)
    n = std::min<int64>(n, mOptions.readPieceBytes);
  n = std::max<int64>(n, 0);
  if (n > 0)
    std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
  mPos += n;
  if (numBytesRead)
    *numBytesRead = static_cast<int32>(n);
  return n == numBytes || mOptions.shortReadsSucceed ? kResultOk : kResultFalse;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
  const int32 writeNumber = mWrites++;
  if (numBytesWritten)
    *numBytesWritten = 0;
  if (writeNumber == mOptions.failWriteAt)
    return kResultFalse;
  if (!buffer || numBytes < 0)
    return kInvalidArgument;
  // The capacity check comes before any growth, so a write that would cross it changes neither
  // bytes nor position.
  if (mOptions.capacity >= 0 && mPos + numBytes > mOptions.capacity)
    return kResultFalse;
  // Growing from a position past the end leaves the gap as zero bytes, since vector resize
  // value-initialises them.
  if (mPos + numBytes > static_cast<int64>(mBytes.size()))
    mBytes.resize(static_cast<size_t>(mPos + numBytes));
  std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(numBytes));
  mPos += numBytes;
  if (numBytesWritten)
    *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
  ++mSeeks;
  int64 target = 0;
  switch (mode)
  {
  case IBStream::kIBSeekSet:
    target = pos;
    break;
  case IBStream::kIBSeekCur:
    target = mPos + pos;
    break;
  case IBStream::kIBSeekEnd:
    target = static_cast<int64>(mBytes.size()) + pos;
    break;
  default:
    return kInvalidArgument;
  }
  // Only negative targets are refused; a target beyond the end is kept as the position.
  if (target < 0)
    return kResultFalse;
  mPos = target;
  if (result)
    *result = mPos;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
  if (!pos)
    return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj)
{
  if (obj && answer<IBStream>(iid, obj, this))
    return kResultOk;
  return FObject::queryInterface(iid, obj);
}

} // namespace TestHost
} // namespace Steinberg
