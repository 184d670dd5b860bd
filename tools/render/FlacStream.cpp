#include "FlacStream.h"

#include "ContainerHeader.h"
#include "InputBytes.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vzrender
{
namespace
{

// Where "fLaC" stands in the file `in` from `at` on: there, or after the
// ID3v2 tags there (each its 10 bytes, the 7-bit bytes of its size, and 10
// more for a footer); -1 when it does not. `in` stays where it was.
int64_t FlacStartAt(InputBytes& in, int64_t at)
{
  for (int64_t length = in.Length(); at >= 0 && at < length;)
  {
    unsigned char head[10] = {};
    const int64_t n = in.PeekAt(at, head, sizeof head);
    if (n >= 4 && std::memcmp(head, "fLaC", 4) == 0)
      return at;
    if (n < 10 || std::memcmp(head, "ID3", 3) != 0)
      return -1;
    at += 10 + (int64_t(head[6] & 0x7f) << 21 | int64_t(head[7] & 0x7f) << 14 | int64_t(head[8] & 0x7f) << 7 |
                int64_t(head[9] & 0x7f)) +
          ((head[5] & 0x10) ? 10 : 0);
  }
  return -1;
}

// The count of a STREAMINFO, or -1 where it gives none: 0, or a
// placeholder (FlacStream::PlaceholderFrames) that `placeholder` takes.
int64_t CountGiven(uint64_t total, int channels, int bits, bool md5Set, int64_t& placeholder)
{
  placeholder = -1;
  if (total == 0)
    return -1;
  const uint64_t bytes = total * static_cast<uint64_t>(channels) * static_cast<uint64_t>((bits + 7) / 8);
  if (!md5Set && bytes < SizeFieldTop() && IsPlaceholderSize(bytes))
  {
    placeholder = static_cast<int64_t>(total);
    return -1;
  }
  return static_cast<int64_t>(total);
}

// The checksum of a frame header (CRC-8, polynomial x^8 + x^2 + x + 1).
unsigned char HeaderCrc(const unsigned char* bytes, size_t count)
{
  unsigned crc = 0;
  for (size_t i = 0; i < count; ++i)
  {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
  }
  return static_cast<unsigned char>(crc);
}

// What the frame header in `bytes` says, where they hold a whole one whose
// checksum matches: its block size, and its number (a frame number, or
// a sample number where the blocks vary in size).
struct FrameHeader
{
  bool variable = false;
  uint64_t number = 0;
  int64_t blockFrames = 0;
};
bool ReadFrameHeader(const std::string& bytes, FrameHeader& out)
{
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (n < 6 || b[0] != 0xFF || (b[1] & 0xFE) != 0xF8)
    return false;
  const int sizeCode = b[2] >> 4;
  const int rateCode = b[2] & 0x0F;
  if (sizeCode == 0 || rateCode == 0x0F)
    return false;
  // The number, coded as UTF-8 is (up to 36 bits in 7 bytes).
  size_t length = 1;
  uint64_t number = b[4];
  if (b[4] & 0x80)
  {
    while (length < 8 && (b[4] & (0x80 >> length)))
      ++length;
    if (length < 2 || length > 7 || 4 + length > n)
      return false;
    number = b[4] & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
    {
      if ((b[4 + i] & 0xC0) != 0x80)
        return false;
      number = number << 6 | (b[4 + i] & 0x3F);
    }
  }
  size_t at = 4 + length;
  int64_t blockFrames = 0;
  const size_t sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  const size_t rateBytes = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
  if (at + sizeBytes + rateBytes >= n)
    return false;
  if (sizeCode == 1)
    blockFrames = 192;
  else if (sizeCode <= 5)
    blockFrames = int64_t(576) << (sizeCode - 2);
  else if (sizeCode == 6)
    blockFrames = int64_t(b[at]) + 1;
  else if (sizeCode == 7)
    blockFrames = (int64_t(b[at]) << 8 | b[at + 1]) + 1;
  else
    blockFrames = int64_t(256) << (sizeCode - 8);
  at += sizeBytes + rateBytes;
  if (HeaderCrc(b, at) != b[at])
    return false;
  out.variable = (b[1] & 1) != 0;
  out.number = number;
  out.blockFrames = blockFrames;
  return true;
}

// The longest frame header: sync and codes, a 7-byte number, a 16-bit block
// size and rate, and its checksum.
constexpr int64_t kLongestFrameHeader = 16;

} // namespace

struct FlacStream::Decoder
{
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  ~Decoder()
  {
    if (d)
      FLAC__stream_decoder_delete(d);
  }
};

// The decoder reads the FLAC from its "fLaC" on: the ID3 tags before it are
// no part of its offsets and length.
struct FlacStream::Calls
{
  static FlacStream& Of(void* user) { return *static_cast<FlacStream*>(user); }

  static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                            void* user)
  {
    const int64_t n = Of(user).mIn.Read(buffer, static_cast<int64_t>(*bytes));
    *bytes = static_cast<size_t>(std::max<int64_t>(n, 0));
    return n < 0    ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
           : n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user)
  {
    FlacStream& s = Of(user);
    const auto at = static_cast<FLAC__uint64>(s.mStart) + offset;
    return at <= static_cast<FLAC__uint64>(s.mIn.Length()) && s.mIn.SeekTo(static_cast<int64_t>(at))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  }
  static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user)
  {
    const FlacStream& s = Of(user);
    *offset = static_cast<FLAC__uint64>(s.mIn.Position() - s.mStart);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* user)
  {
    const FlacStream& s = Of(user);
    const int64_t bytes = s.mIn.Length() - s.mStart;
    *length = static_cast<FLAC__uint64>(std::max<int64_t>(bytes, 0));
    return bytes >= 0 ? FLAC__STREAM_DECODER_LENGTH_STATUS_OK
                      : FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
  }
  static FLAC__bool Eof(const FLAC__StreamDecoder*, void* user)
  {
    const InputBytes& in = Of(user).mIn;
    return in.Error() != 0 || in.Position() >= in.Length();
  }

  static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const channels[], void* user)
  {
    FlacStream& s = Of(user);
    // Nothing after a frame that did not decode is played.
    if (s.mErrorStatus >= 0)
    {
      s.mFrameAfterError = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    if (static_cast<int>(frame->header.channels) != s.mChannels ||
        static_cast<int>(frame->header.bits_per_sample) != s.mBits)
    {
      // Not this stream's frame: it does not decode as one.
      s.mErrorStatus = FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM;
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    const int64_t block = frame->header.blocksize;
    int64_t kept = block;
    if (s.mHeaderFrames >= 0)
      kept = std::clamp<int64_t>(s.mHeaderFrames - s.mStreamFrames, 0, block);
    s.mFramesPastCount += block - kept;
    const size_t count = static_cast<size_t>(kept);
    const size_t width = static_cast<size_t>(s.mChannels);
    // Each full scale a power of two, so the quotients are exact.
    const double scale = 1.0 / static_cast<double>(int64_t(1) << (s.mBits - 1));
    const size_t from = s.mPending.size();
    s.mPending.resize(from + count * width);
    double* to = s.mPending.data() + from;
    for (size_t c = 0; c < width; ++c)
      for (size_t i = 0; i < count; ++i)
        to[i * width + c] = channels[c][i] * scale;
    if (s.mStreamFrames == 0)
      s.mFirstBlockFrames = block;
    s.mStreamFrames += block;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user)
  {
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
      return;
    FlacStream& s = Of(user);
    const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
    s.mSampleRateHz = static_cast<int>(info.sample_rate);
    s.mChannels = static_cast<int>(info.channels);
    s.mBits = static_cast<int>(info.bits_per_sample);
    s.mMaxBlockFrames = info.max_blocksize;
    s.mBlockFrames = info.min_blocksize == info.max_blocksize ? info.max_blocksize : 0;
    const bool md5Set = std::any_of(std::begin(info.md5sum), std::end(info.md5sum),
                                    [](FLAC__byte b) { return b != 0; });
    s.mHeaderFrames = CountGiven(info.total_samples, s.mChannels, s.mBits, md5Set, s.mPlaceholderFrames);
    s.mStreamInfo = true;
  }

  static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
  {
    FlacStream& s = Of(user);
    if (s.mErrorStatus < 0)
      s.mErrorStatus = status;
  }
};

FlacStream::FlacStream(InputBytes& in) : mIn(in), mDecoder(std::make_unique<Decoder>()) {}

FlacStream::~FlacStream() = default;

bool FlacStream::Holds(InputBytes& in)
{
  const bool flac = FlacStartAt(in, 0) >= 0;
  in.SeekTo(0);
  return flac;
}

bool FlacStream::Open()
{
  FLAC__StreamDecoder* d = mDecoder->d;
  mStart = FlacStartAt(mIn, 0);
  if (mStart < 0 || !mIn.SeekTo(mStart))
    return false;
  // The decoder may seek and know the file's length: with them, its search
  // for the frames after a damaged one finds some that it misses without.
  if (!d || FLAC__stream_decoder_init_stream(d, Calls::Read, Calls::Seek, Calls::Tell, Calls::Length,
                                             Calls::Eof, Calls::Write, Calls::Metadata, Calls::Error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return false;
  // Metadata that does not decode is left to libsndfile's judgement, as a
  // file it does not know.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(d) || !mStreamInfo || mErrorStatus >= 0)
    return false;
  if (mBits != 8 && mBits != 16 && mBits != 24 && mBits != 32)
    return false;
  FLAC__uint64 at = 0;
  if (!FLAC__stream_decoder_get_decode_position(d, &at))
    return false;
  mFrameAt = static_cast<int64_t>(at);
  mPending.reserve(static_cast<size_t>(mMaxBlockFrames) * static_cast<size_t>(mChannels));
  return true;
}

std::string FlacStream::BytesAt(int64_t at, int64_t count)
{
  std::string bytes(static_cast<size_t>(count), '\0');
  const int64_t n = mIn.PeekAt(mStart + at, &bytes[0], count);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  return bytes;
}

void FlacStream::ReadStreamInfo(const unsigned char* info, int64_t& frames, int& rateHz)
{
  // The rate, channels and bits in bytes 10 to 13, the 36-bit count in
  // bytes 13 to 17, the MD5 signature in 18 to 33.
  const unsigned char* b = info;
  rateHz = static_cast<int>(b[10]) << 12 | static_cast<int>(b[11]) << 4 | b[12] >> 4;
  const int channels = ((b[12] >> 1) & 7) + 1;
  const int bits = ((b[12] & 1) << 4 | b[13] >> 4) + 1;
  const uint64_t total = uint64_t(b[13] & 0x0F) << 32 | uint64_t(b[14]) << 24 | uint64_t(b[15]) << 16 |
                         uint64_t(b[16]) << 8 | b[17];
  const bool md5Set = std::any_of(b + 18, b + 34, [](unsigned char c) { return c != 0; });
  int64_t placeholder = -1;
  frames = rateHz > 0 ? CountGiven(total, channels, bits, md5Set, placeholder) : -1;
}

bool FlacStream::SecondStreamStartsAt(int64_t at)
{
  // Only bytes that may open one are read as its header, the decoder's
  // reading put back where it was.
  const std::string first = BytesAt(at, 4);
  if (first.size() < 4 || !MayOpenStream(reinterpret_cast<const unsigned char*>(first.data())))
    return false;
  const int64_t was = mIn.Position();
  JoinedStream joined;
  const bool found = mIn.SeekTo(mStart + at) && ReadJoinedStream(mIn, joined);
  mIn.SeekTo(was);
  if (!found)
    return false;
  joined.fromFrame = mStreamFrames;
  mSecondStream = joined;
  return true;
}

FlacStream::Step FlacStream::DecodeFrame()
{
  FLAC__StreamDecoder* d = mDecoder->d;
  // Where this stream's frames end, a second stream's header may stand.
  if (SecondStreamStartsAt(mFrameAt))
    return Step::kSecondStream;
  // A frame whose header places it elsewhere is not decoded: libFLAC would
  // play one placed before this place, and silence up to one after it.
  FrameHeader header;
  if (ReadFrameHeader(BytesAt(mFrameAt, kLongestFrameHeader), header))
  {
    // A frame number counts blocks of the size STREAMINFO gives (as
    // libFLAC counts them), or where it gives none, of the first block's.
    const int64_t block = mBlockFrames > 0 ? mBlockFrames : mFirstBlockFrames;
    const uint64_t step = static_cast<uint64_t>(block > 0 ? block : header.blockFrames);
    const uint64_t place = header.variable ? header.number : header.number * step;
    if (place != static_cast<uint64_t>(mStreamFrames))
    {
      mFault = Fault{mStreamFrames, kOutOfOrder, static_cast<int64_t>(place)};
      return Step::kFault;
    }
  }
  mErrorStatus = -1;
  mFrameAfterError = false;
  const int64_t before = mStreamFrames;
  FLAC__stream_decoder_process_single(d);
  if (mErrorStatus >= 0)
  {
    mFault = Fault{before, mErrorStatus, -1};
    return GoesOnPastTheError() ? Step::kFault : Step::kEnd;
  }
  FLAC__uint64 at = 0;
  if (mStreamFrames == before || !FLAC__stream_decoder_get_decode_position(d, &at))
    return Step::kEnd;
  mFrameAt = static_cast<int64_t>(at);
  return Step::kFrame;
}

void FlacStream::DecodeNext()
{
  mPending.clear();
  mPendingAt = 0;
  if (mHeaderFrames >= 0 && mStreamFrames >= mHeaderFrames)
  {
    ReadPastTheCount();
    mEnded = true;
    return;
  }
  switch (DecodeFrame())
  {
  case Step::kFrame:
    break;
  case Step::kFault:
    mDamage = mFault;
    mEnded = true;
    break;
  case Step::kEnd:
  case Step::kSecondStream:
    mEnded = true;
    break;
  }
}

void FlacStream::ReadPastTheCount()
{
  Step step = Step::kFrame;
  while (step == Step::kFrame && mIn.Error() == 0)
  {
    step = DecodeFrame();
    mPending.clear();
  }
  if (step == Step::kFault)
    mDamagePastCount = mFault;
}

bool FlacStream::GoesOnPastTheError()
{
  FLAC__StreamDecoder* d = mDecoder->d;
  // The decoder looks for the next frame by itself, and sends it on.
  while (!mFrameAfterError && FLAC__stream_decoder_get_state(d) < FLAC__STREAM_DECODER_END_OF_STREAM &&
         FLAC__stream_decoder_process_single(d))
  {
  }
  return mFrameAfterError && mIn.Error() == 0;
}

int FlacStream::Read(double* interleaved, int frames)
{
  const size_t width = static_cast<size_t>(mChannels);
  int done = 0;
  while (done < frames)
  {
    if (mPendingAt < mPending.size())
    {
      const size_t n = std::min(static_cast<size_t>(frames - done), (mPending.size() - mPendingAt) / width);
      std::copy_n(mPending.begin() + static_cast<std::ptrdiff_t>(mPendingAt), n * width,
                  interleaved + static_cast<size_t>(done) * width);
      mPendingAt += n * width;
      done += static_cast<int>(n);
      continue;
    }
    if (mEnded)
      break;
    DecodeNext();
  }
  return done;
}

std::string FlacStream::FaultText(const Fault& fault) const
{
  switch (fault.status)
  {
  case kOutOfOrder:
  {
    char place[96];
    std::snprintf(place, sizeof place, "%.2f s, frame %lld",
                  static_cast<double>(fault.placedAt) / std::max(mSampleRateHz, 1),
                  static_cast<long long>(fault.placedAt));
    return std::string("is out of order (its header places it at ") + place + ")";
  }
  case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
    return "does not decode (the decoder lost its sync)";
  case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
    return "does not decode (its header is damaged)";
  case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
    return "does not decode (its checksum does not match)";
  default:
    return "does not decode (it cannot be parsed)";
  }
}

} // namespace vzrender
