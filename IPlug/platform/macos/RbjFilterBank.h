#pragma once
// A small self-contained set of second-order filters after the RBJ
// equaliser cookbook (low-pass, high-pass, peaking, low shelf, high shelf,
// band-pass), and RbjFilterBank, which keeps one filter type with its
// frequency, gain and Q and filters up to two channels of 64-bit samples in
// place. It belongs to the macOS deliverable; the product's equalisers use
// the Dsp library instead.
#include <cstdint>
#include <mutex>

namespace RBJ
{

// One biquad in direct form I with its coefficients divided by a0. A new
// filter passes its input through unchanged.
class BiquadFilter
{
public:
  virtual ~BiquadFilter() = default;

  double b0 = 1, b1 = 0, b2 = 0;
  double a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0; // the last two input samples
  double y1 = 0, y2 = 0; // the last two output samples
};

class LowPass : public BiquadFilter
{
};
class HighPass : public BiquadFilter
{
};
class PeakingEQ : public BiquadFilter
{
};
class LowShelf : public BiquadFilter
{
};
class HighShelf : public BiquadFilter
{
};
class BandPass : public BiquadFilter
{
};

} // namespace RBJ

// Every setter and getter, every coefficient update and every processing
// pass takes the bank's lock, so settings changed on one thread never meet a
// half-done pass on another. [any thread]
class RbjFilterBank
{
public:
  // The filter type codes; any other code selects no filter.
  enum Type : int32_t
  {
    kLowPass = 0,
    kHighPass = 2,
    kPeakingEQ = 4,
    kLowShelf = 6,
    kHighShelf = 8,
    kBandPass = 10
  };
  static constexpr int kMaxChannels = 2;
  static constexpr int kNumSlots = 12; // type code + channel

  // 44100 Hz, two channels, 1000 Hz, 0 dB, Q 0.707, peaking; disabled. The
  // two peaking filters exist from the start.
  RbjFilterBank();
  ~RbjFilterBank();
  RbjFilterBank(const RbjFilterBank&) = delete;
  RbjFilterBank& operator=(const RbjFilterBank&) = delete;

  // Each of these stores a changed value and recomputes the coefficients at
  // once. Gain and Q changes of 0.001 or less are ignored.
  void SetType(int32_t type);
  void SetSampleRate(int32_t sampleRateHz);
  void SetFrequency(int32_t freqHz);
  void SetGain(double gainDb);
  void SetQ(double q);
  // At most two channels are processed; nothing is recomputed.
  void SetChannels(int32_t n);
  void SetEnabled(bool enabled);
  void SetBypassed(bool bypassed);
  // The coefficients are recomputed on the next update or pass.
  void MarkDirty();

  int32_t GetType() const;
  int32_t GetFrequency() const;
  double GetGain() const;
  double GetQ() const;
  bool IsEnabled() const;
  bool IsBypassed() const;

  // Recomputes the coefficients when they are marked dirty. The current
  // type's two filters are created when they do not exist yet; their sample
  // history is kept.
  void UpdateCoefficients();

  // Filters frames samples of each channel in place, while enabled and not
  // bypassed. Channels whose filter does not exist (a code that selects no
  // filter) stay as they are.
  void Process(double** channels, int32_t frames);

  // The filter in a slot (type code + channel), null when it does not exist
  // or the slot is out of range. For tests.
  const RBJ::BiquadFilter* GetFilter(int slot) const;

  // The first slot of a type code, -1 for a code that selects no filter.
  static int SlotOf(int32_t type);

private:
  void UpdateLocked();
  static RBJ::BiquadFilter* NewFilter(int32_t type);

  int32_t mSampleRate = 44100;
  int32_t mChannels = 2;
  int32_t mFrequency = 1000;
  double mGainDb = 0.0;
  double mQ = 0.707;
  int32_t mType = kPeakingEQ;
  bool mEnabled = false;
  bool mBypassed = false;
  bool mDirty = true;
  RBJ::BiquadFilter* mFilters[kNumSlots] = {};
  mutable std::mutex mLock;
};
