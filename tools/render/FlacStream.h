#pragma once
// The samples of a FLAC file decoded by libFLAC, read in order through
// InputBytes (so a read that fails is known there), as interleaved doubles
// scaled as libsndfile scales them (integers over 2 to the power of their
// bits less one). 8-, 16- and 24-bit FLAC, as the renderer takes it.
//
// A frame that does not decode is told apart from an end that is missing:
// where the file goes on after it (a later frame decodes), the file is
// damaged there, and the samples stop at that frame with DamagedAt()
// saying where; where nothing decodes after it, the file's end is missing
// (a copy cut short), and the samples end there as at the end. A last
// frame damaged so that it cannot be parsed fails as one cut short does,
// and counts as that end (one whose checksum fails is damaged). [main
// thread]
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

  // Whether `in`, from its start, holds FLAC: "fLaC", or an ID3v2 tag and
  // then "fLaC". Leaves `in` at its start.
  static bool Holds(InputBytes& in);

  // Reads the metadata from the file's start. False when it does not give
  // a FLAC decoded here: metadata that does not decode, or samples of
  // other than 8, 16 or 24 bits.
  bool Open();

  int SampleRateHz() const { return mSampleRateHz; }
  int Channels() const { return mChannels; }
  int Bits() const { return mBits; }
  // The frames the header gives; -1 when it gives none (as a streaming
  // encoder leaves it).
  int64_t HeaderFrames() const { return mHeaderFrames; }

  // Reads up to `frames` interleaved frames; fewer only at the end, at a
  // frame that does not decode, or when a read failed. Never more than the
  // header gives.
  int Read(double* interleaved, int frames);

  // The frame at which the samples stopped because the file is damaged
  // there; -1 while they have not.
  int64_t DamagedAt() const { return mDamagedAt; }
  // What the decoder found there, in words ("the decoder lost its sync").
  std::string DamageText() const;

  // libFLAC's calls into this stream (FlacStream.cpp).
  struct Calls;

private:
  // Decodes the next frame into mPending; ends the samples at the header's
  // length, the input's end, or a frame that does not decode.
  void DecodeNext();
  // After a frame that did not decode: whether the file goes on past it.
  bool GoesOnPastTheError();

  InputBytes& mIn;
  struct Decoder;
  std::unique_ptr<Decoder> mDecoder;
  int mSampleRateHz = 0;
  int mChannels = 0;
  int mBits = 0;
  unsigned mMaxBlockFrames = 0;
  int64_t mHeaderFrames = -1;
  bool mStreamInfo = false;
  // What the write calls decoded: their frames, those not yet read.
  std::vector<double> mPending;
  size_t mPendingAt = 0;
  int64_t mDecoded = 0; // frames handed to mPending
  bool mEnded = false;
  // The first frame that did not decode: where (-1: none), what the
  // decoder said, and whether a frame decoded after it.
  int64_t mErrorAt = -1;
  int mErrorStatus = 0;
  bool mFrameAfterError = false;
  int64_t mDamagedAt = -1;
};

} // namespace vzrender
