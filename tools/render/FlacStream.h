#pragma once
// The samples of a FLAC file decoded by libFLAC, read in order through
// InputBytes (so a read that fails is known there), as interleaved doubles
// scaled as libsndfile scales them (integers over 2 to the power of their
// bits less one). 8-, 16-, 24- and 32-bit FLAC, as the renderer takes it,
// also behind ID3v2 tags (of any size, with a footer or not).
//
// The samples are the stream's frames in order, up to the count its header
// gives. Each frame's header places it in the stream (its frame number
// times the block size, or its sample number): one placed elsewhere than
// where the frames before it end (a frame repeated, one left out, frames of
// another file spliced in) is out of order, and the file is damaged there.
// A frame that does not decode is told apart from an end that is missing:
// where the file goes on after it (a later frame decodes), the file is
// damaged there too; where nothing decodes after it, the file's end is
// missing (a copy cut short), and the samples end there as at the end. A
// last frame damaged so that it cannot be parsed fails as one cut short
// does, and counts as that end (one whose checksum fails is damaged). The
// samples stop at damage, with DamagedAt() saying where.
//
// What follows the header's count is read to the file's end and told, not
// played: the frames of the stream after it (FramesPastCount), damage among
// them (DamagedPastCountAt), and a second stream where the frames end (a
// file joined to another, a FLAC, WAV or AIFF: SecondStream), which also
// ends the samples of a stream whose header gives no count. [main thread]
#include "ContainerHeader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vzrender
{

class InputBytes;

class FlacStream
{
public:
  // Decodes the file `in` (not owned; a file, which the decoder may seek).
  explicit FlacStream(InputBytes& in);
  ~FlacStream();
  FlacStream(const FlacStream&) = delete;
  FlacStream& operator=(const FlacStream&) = delete;

  // Whether `in`, from its start, holds FLAC: "fLaC", or ID3v2 tags and
  // then "fLaC". Leaves `in` at its start.
  static bool Holds(InputBytes& in);

  // Reads the metadata from the file's start. False when it does not give
  // a FLAC decoded here: metadata that does not decode, or samples of
  // other than 8, 16, 24 or 32 bits.
  bool Open();

  int SampleRateHz() const { return mSampleRateHz; }
  int Channels() const { return mChannels; }
  int Bits() const { return mBits; }
  // The frames the header gives; -1 when it gives none: 0, as a streaming
  // encoder leaves it, or a placeholder (PlaceholderFrames).
  int64_t HeaderFrames() const { return mHeaderFrames; }
  // A count in the header that is read as no length: one whose samples
  // would take a size that tools write into a WAV or AIFF header they send
  // down a pipe (IsPlaceholderSize, under 4 GiB), which an encoder reading
  // such a stream copies into its own header, while its MD5 signature is
  // unset (an encoder that finished a file writes both at its end). -1
  // for none.
  int64_t PlaceholderFrames() const { return mPlaceholderFrames; }

  // Reads up to `frames` interleaved frames; fewer only at the end, at
  // damage, or when a read failed. Never more than the header gives.
  int Read(double* interleaved, int frames);

  // The frame at which the samples stopped because the file is damaged
  // there; -1 while they have not.
  int64_t DamagedAt() const { return mDamage.at; }
  // What is wrong with the FLAC frame there, in words: "does not decode
  // (the decoder lost its sync)", "is out of order (its header places it at
  // 1.71 s, frame 81920)".
  std::string DamageText() const { return FaultText(mDamage); }

  // Once the samples have ended at the header's count: the frames of the
  // stream after it, in order, up to the file's end or what follows them.
  int64_t FramesPastCount() const { return mFramesPastCount; }
  // Where the file is damaged after those (-1: it is not), and how.
  int64_t DamagedPastCountAt() const { return mDamagePastCount.at; }
  std::string DamagePastCountText() const { return FaultText(mDamagePastCount); }
  // Once the samples have ended: a second stream whose header stands where
  // this stream's frames end (its kind null: none), the frame there its
  // fromFrame.
  const JoinedStream& SecondStream() const { return mSecondStream; }

  // What the 34 bytes of a STREAMINFO block at `info` give: the stream's
  // rate, and the frames of its count where that is a length (-1: none, as
  // HeaderFrames) and the rate one.
  static void ReadStreamInfo(const unsigned char* info, int64_t& frames, int& rateHz);

  // libFLAC's calls into this stream (FlacStream.cpp).
  struct Calls;

private:
  // Where the frames stop following one another: the frame (of samples)
  // where it stands, and what is there.
  struct Fault
  {
    int64_t at = -1;       // -1: none
    int status = 0;        // libFLAC's error status, or kOutOfOrder
    int64_t placedAt = -1; // an out-of-order frame's place by its header
  };
  static constexpr int kOutOfOrder = -1;
  std::string FaultText(const Fault& fault) const;

  // What one step of decoding met.
  enum class Step
  {
    kFrame, // a frame of the stream, in order
    kEnd,   // the file's end, or a missing one
    kFault, // damage: mFault says where and how
    kSecondStream
  };
  // Decodes the frame at mFrameAt: its samples up to the header's count
  // into mPending, those after it counted in mFramesPastCount.
  Step DecodeFrame();
  // Decodes the next frame; ends the samples at the header's count (and
  // reads on to tell what follows), the input's end, or damage.
  void DecodeNext();
  // After the header's count: decodes the rest of the file, counting the
  // frames of the stream, up to damage or a second stream.
  void ReadPastTheCount();
  // After a frame that did not decode: whether the file goes on past it.
  bool GoesOnPastTheError();
  // The bytes of the file (from the FLAC's start) at `at`, up to `count`
  // of them; the decoder's reading is left where it was (InputBytes::
  // PeekAt).
  std::string BytesAt(int64_t at, int64_t count);
  // Whether a second stream's header stands at `at` (ReadJoinedStream);
  // it into mSecondStream.
  bool SecondStreamStartsAt(int64_t at);

  InputBytes& mIn;
  struct Decoder;
  std::unique_ptr<Decoder> mDecoder;
  int64_t mStart = 0; // where "fLaC" stands in the file, after ID3 tags
  int mSampleRateHz = 0;
  int mChannels = 0;
  int mBits = 0;
  unsigned mMaxBlockFrames = 0;
  int64_t mHeaderFrames = -1;
  int64_t mPlaceholderFrames = -1;
  bool mStreamInfo = false;
  // What the write calls decoded: their frames within the count, those not
  // yet read.
  std::vector<double> mPending;
  size_t mPendingAt = 0;
  // The frames of the stream decoded in order; the size of its blocks by
  // STREAMINFO (0 where they vary) and of its first one, in which a frame
  // number counts.
  int64_t mStreamFrames = 0;
  int64_t mBlockFrames = 0;
  int64_t mFirstBlockFrames = 0;
  // Where the next frame starts, in bytes from the FLAC's start.
  int64_t mFrameAt = 0;
  bool mEnded = false;
  // One step's libFLAC error status (-1: none), and whether a frame was
  // written after it.
  int mErrorStatus = -1;
  bool mFrameAfterError = false;
  Fault mFault;
  Fault mDamage;
  int64_t mFramesPastCount = 0;
  Fault mDamagePastCount;
  JoinedStream mSecondStream;
};

} // namespace vzrender
