#include "FlacStream.h"

#include "InputBytes.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace vzrender
{

struct FlacStream::Decoder
{
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  ~Decoder()
  {
    if (d)
      FLAC__stream_decoder_delete(d);
  }
};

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
    InputBytes& in = Of(user).mIn;
    return offset <= static_cast<FLAC__uint64>(in.Length()) && in.SeekTo(static_cast<int64_t>(offset))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  }
  static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user)
  {
    *offset = static_cast<FLAC__uint64>(Of(user).mIn.Position());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* user)
  {
    const int64_t bytes = Of(user).mIn.Length();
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
    if (s.mErrorAt >= 0)
    {
      s.mFrameAfterError = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    if (static_cast<int>(frame->header.channels) != s.mChannels ||
        static_cast<int>(frame->header.bits_per_sample) != s.mBits)
    {
      // Not this stream's frame: it does not decode as one.
      s.mErrorAt = s.mDecoded;
      s.mErrorStatus = FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM;
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    int64_t frames = frame->header.blocksize;
    if (s.mHeaderFrames >= 0)
      frames = std::min(frames, s.mHeaderFrames - s.mDecoded);
    const size_t count = static_cast<size_t>(std::max<int64_t>(frames, 0));
    const size_t width = static_cast<size_t>(s.mChannels);
    // Each full scale a power of two, so the quotients are exact.
    const double scale = 1.0 / static_cast<double>(int64_t(1) << (s.mBits - 1));
    s.mPending.resize(count * width);
    for (size_t c = 0; c < width; ++c)
      for (size_t i = 0; i < count; ++i)
        s.mPending[i * width + c] = channels[c][i] * scale;
    s.mPendingAt = 0;
    s.mDecoded += static_cast<int64_t>(count);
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
    // 0: the encoder did not know the length.
    s.mHeaderFrames = info.total_samples > 0 ? static_cast<int64_t>(info.total_samples) : -1;
    s.mStreamInfo = true;
  }

  static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
  {
    FlacStream& s = Of(user);
    if (s.mErrorAt >= 0)
      return;
    s.mErrorAt = s.mDecoded;
    s.mErrorStatus = status;
  }
};

FlacStream::FlacStream(InputBytes& in) : mIn(in), mDecoder(std::make_unique<Decoder>()) {}

FlacStream::~FlacStream() = default;

bool FlacStream::Holds(InputBytes& in)
{
  unsigned char head[10] = {};
  bool flac = false;
  if (in.SeekTo(0) && in.Read(head, sizeof head) == static_cast<int64_t>(sizeof head))
  {
    flac = std::memcmp(head, "fLaC", 4) == 0;
    if (std::memcmp(head, "ID3", 3) == 0)
    {
      // The tag's size: four 7-bit bytes, and ten more for a footer.
      const int64_t size = int64_t(head[6] & 0x7f) << 21 | int64_t(head[7] & 0x7f) << 14 |
                           int64_t(head[8] & 0x7f) << 7 | int64_t(head[9] & 0x7f);
      char magic[4] = {};
      flac = in.SeekTo(10 + size + ((head[5] & 0x10) ? 10 : 0)) && in.Read(magic, 4) == 4 &&
             std::memcmp(magic, "fLaC", 4) == 0;
    }
  }
  in.SeekTo(0);
  return flac;
}

bool FlacStream::Open()
{
  FLAC__StreamDecoder* d = mDecoder->d;
  // The decoder may seek and know the file's length: with them, its search
  // for the frames after a damaged one finds some that it misses without.
  if (!d || FLAC__stream_decoder_init_stream(d, Calls::Read, Calls::Seek, Calls::Tell, Calls::Length,
                                             Calls::Eof, Calls::Write, Calls::Metadata, Calls::Error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return false;
  // Metadata that does not decode is left to libsndfile's judgement, as a
  // file it does not know.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(d) || !mStreamInfo || mErrorAt >= 0)
    return false;
  if (mBits != 8 && mBits != 16 && mBits != 24)
    return false;
  mPending.reserve(static_cast<size_t>(mMaxBlockFrames) * static_cast<size_t>(mChannels));
  return true;
}

void FlacStream::DecodeNext()
{
  FLAC__StreamDecoder* d = mDecoder->d;
  if (mHeaderFrames >= 0 && mDecoded >= mHeaderFrames)
  {
    mEnded = true;
    return;
  }
  const bool decoded = FLAC__stream_decoder_process_single(d) != 0;
  if (mErrorAt >= 0)
  {
    // The samples stop at the frame that did not decode, whatever follows.
    mEnded = true;
    if (GoesOnPastTheError())
      mDamagedAt = mErrorAt;
    return;
  }
  mEnded = !decoded || FLAC__stream_decoder_get_state(d) >= FLAC__STREAM_DECODER_END_OF_STREAM;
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

std::string FlacStream::DamageText() const
{
  switch (mErrorStatus)
  {
  case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
    return "the decoder lost its sync";
  case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
    return "its header is damaged";
  case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
    return "its checksum does not match";
  default:
    return "it cannot be parsed";
  }
}

} // namespace vzrender
