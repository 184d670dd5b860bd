#pragma once
// SimpleRoomNetwork: the reverberation core of the simple room simulator.
//
// One interleaved stereo block goes through
//   20 input all-pass stages (diffusion, 150 Hz + 895 Hz steps)
//   -> per frame: seven mode lines per channel with a shared cross-feedback
//   -> the average of each channel's seven lines
//   -> 20 output all-pass stages (100 Hz + 895 Hz steps)
// and is replaced by that wet signal.
//
// Mode line i of both channels is a delay of one period of a low-order mode
// of a W x D x H room (metres): f = 171.5 * sqrt((ow/W)^2 + (od/D)^2 + (oh/H)^2),
// 171.5 being half of a 343 m/s speed of sound. The orders (width, depth,
// height) per line are (0,0,1) (1,0,0) (0,1,0) (1,1,0) (0,1,1) (1,0,1) (1,1,1).
// Each line carries its own 5200 Hz low-pass / 165 Hz high-pass (as the
// simulator sets them) so the tail darkens and loses its rumble as it decays.
//
// Why the loop is stable at every sample rate and for every room: per frame
// each line's input is  fb + x - d*h_i  with  fb = (2/14) * s * d * sum(h_j),
// h the last line outputs, d = mDecay, s = mFeedbackScale. The matrix
// d * ((2s/14) * ones - I) has the eigenvalues d * (2s - 1) (the common mode)
// and -d (all others), so with s = 1 its norm is d = 0.612. The line filters
// never gain more than 1 (one-pole low-pass: 1 at DC, one-pole high-pass: 1
// at Nyquist) and a delay has gain 1, so the loop gain stays <= 0.612 at all
// frequencies, whatever the periods: the small-gain bound holds at any rate.
//
// Each mode line is a true delay of its period: it returns the sample it took
// `delaySamples` steps earlier (silence until it has taken that many since
// its last prepare), so the loop actually rings. `countdown` is loaded with
// the period as well, for whoever inspects the line; the step needs no counter.
//
// Thread use: the network has no lock and no thread of its own. Its owner
// (SimpleRoomSimulator) serialises every call; set-up calls that allocate
// (setSampleRate) must not overlap process().
#include "RoomDelayLine.h"

#include "DspOldBiquadAllPass.h"

#include <cstdint>
#include <vector>

class SimpleRoomNetwork
{
public:
  static constexpr int kNumModes = 7;
  static constexpr int kNumDiffusers = 20;
  // Frames handled per inner pass; process() splits longer blocks.
  static constexpr int32_t kMaxFramesPerPass = 16384;
  static constexpr double kLineSeconds = 2.0; // ring capacity of every mode line

  // Lines at 44100 Hz with empty rings and filters off, stages unset, scratch
  // storage for kMaxFramesPerPass frames allocated.
  SimpleRoomNetwork();
  ~SimpleRoomNetwork() = default;
  SimpleRoomNetwork(const SimpleRoomNetwork&) = delete;
  SimpleRoomNetwork& operator=(const SimpleRoomNetwork&) = delete;

  // Prepares the 14 rings for 2 s at the rate (old samples kept, indices
  // restarted) and designs the 40 all-pass stages, which filter with their
  // new coefficients from the next frame on (no glide on the two-lane path,
  // so the output does not depend on the block size); periods and line filters
  // keep their old values until updateDelays / setDamping / setLowCut run.
  // Allocates. [not while processing]
  void setSampleRate(int32_t sampleRateHz);

  // Periods of the 14 lines from mWidth, mDepth, mHeight at each line's rate;
  // zeroes the slot histories. Ring contents, indices and filter states stay.
  // A zero dimension makes every mode that uses it infinitely high: that
  // line's period becomes 0 and the line falls silent.
  void updateDelays() noexcept;

  // Low-pass edge 15000 - 14000 * amount Hz on every line (on only below
  // 0.49 x the rate), high-pass edge 20 + 580 * amount^2 Hz.
  void setDamping(double amount) noexcept;
  void setLowCut(double amount) noexcept;

  // Zeroes the 14 slot-history values.
  void clearHistory() noexcept;

  // Replaces `frames` interleaved stereo frames by the wet signal; frames <= 0
  // changes nothing. Input must be finite (the simulator sanitises it).
  // [audio thread]
  void process(double* samples, int32_t frames) noexcept;

  // Inspection (tests, tools).
  const RoomDelayLine& leftLine(int i) const { return mLeftLines[i]; }
  const RoomDelayLine& rightLine(int i) const { return mRightLines[i]; }
  double historyLeft(int i) const { return mHistoryLeft[i]; }
  double historyRight(int i) const { return mHistoryRight[i]; }
  int32_t sampleRate() const { return mSampleRate; }
  // Frequency of mode line i for the current room, Hz (infinite when a
  // dimension the mode uses is 0).
  double modeFrequencyHz(int i) const noexcept;

  // Room and loop settings that the simulator writes directly; call
  // updateDelays() after changing a dimension.
  double mHeight = 0.0;        // m
  double mWidth = 0.0;         // m
  double mDepth = 0.0;         // m
  double mDecay = 0.0;         // per-frame factor on every slot history
  double mFeedbackScale = 0.0; // scale of the shared cross-feedback

  // How a block is scheduled; every schedule gives the same samples to the
  // bit. automatic: diffusers skewed, mode lines in left/right pairs, four
  // lanes where the processor has AVX; twoLanes: the same with the mode lines
  // two lanes wide; reference: diffusers stage after stage, mode lines frame
  // by frame, the plain form the others are checked against.
  // [not while processing]
  enum class Schedule
  {
    automatic,
    twoLanes,
    reference,
  };
  void setSchedule(Schedule schedule) { mSchedule = schedule; }

private:
  void processPass(double* samples, int32_t frames) noexcept;
  // The mode lines over `frames` interleaved frames: frame by frame, line by
  // line (the reference), or seven left/right pairs per frame wherever every
  // line is filled to its period (the same samples; SimpleRoomModes.h).
  void processModesReference(double* samples, int32_t frames) noexcept;
  void processModes(double* samples, int32_t frames) noexcept;

  RoomDelayLine mLeftLines[kNumModes];
  RoomDelayLine mRightLines[kNumModes];
  DspOld::BiquadAllPass<2> mOutputDiffusers[kNumDiffusers];
  DspOld::BiquadAllPass<2> mInputDiffusers[kNumDiffusers];
  DspOld::CascadeFilter* mInputChain[kNumDiffusers]; // the stages above, in order
  DspOld::CascadeFilter* mOutputChain[kNumDiffusers];
  int32_t mSampleRate = 44100;
  double mHistoryLeft[kNumModes] = {};
  double mHistoryRight[kNumModes] = {};
  std::vector<double> mScratchLeft; // kMaxFramesPerPass, allocated once
  std::vector<double> mScratchRight;
  Schedule mSchedule = Schedule::automatic;
};
