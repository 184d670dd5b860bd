#pragma once
// Building blocks shared by both room simulators.
//
// TapFilter is a one-pole low-pass or high-pass section with its state; the
// advanced simulator keeps one pair per reflection tap, and RoomDelayLine
// keeps one pair of its own.
//
// RoomDelayLine is a circular history of 64-bit samples. It offers two sets
// of operations:
//  - block use (advanced simulator): prepare / pushBlock / readBlock, a
//    fractional-delay read of a whole block behind the last pushed block;
//  - per-sample primitives (simple room network): readOldest / push / advance
//    / clear / filterSample, plus the two integer fields `delaySamples` and
//    `countdown` that the network owns and steps itself.
//
// Neither type locks anything: the owner serialises every call.
#include <cstddef>
#include <cstdint>
#include <vector>

// One-pole section. Every input sample gets a tiny offset (kAntiDenormal)
// before the recursion, so a decaying state never falls into subnormals.
// Slot 0 of y1/x1 is the only one any user reads; slots 1..3 exist so the
// record keeps its four-channel layout.
struct TapFilter
{
  static constexpr double kAntiDenormal = 1e-25;

  double y1[4] = {0.0, 0.0, 0.0, 0.0}; // previous output per channel
  double x1[4] = {0.0, 0.0, 0.0, 0.0}; // previous input (offset included)
  double b0 = 0.0;                     // all zeros: silent until designed
  double b1 = 0.0;
  double a1 = 0.0;

  // Coefficients for an edge of freqHz at sampleRateHz; the state is kept.
  void setLowPass(double freqHz, double sampleRateHz);
  void setHighPass(double freqHz, double sampleRateHz);

  // One step of the recursion on slot 0.
  inline double step(double x)
  {
    const double xo = x + kAntiDenormal;
    const double y = b0 * xo + b1 * x1[0] + a1 * y1[0];
    x1[0] = xo;
    y1[0] = y;
    return y;
  }

  // Filters n samples in place; the state carries over between calls.
  void processBlock(double* samples, int n);

  void resetState();

  // Feedback coefficient t = e^(-2*pi*f/fs). The ratio f/fs is formed in single
  // precision on purpose: every filter in the product is designed this way, and
  // changing it would shift stored rooms by a few ulps.
  static double poleFor(double freqHz, double sampleRateHz);
};

struct RoomDelayLine
{
  std::vector<double> buffer; // the history
  int32_t writeIndex = 0;     // where the next sample goes
  int32_t filled = 0;         // samples written since the last reset, <= buffer size
  int32_t sampleRate = 44100; // Hz
  int32_t delaySamples = 0;   // owned by the simple room network
  int32_t countdown = 0;      // owned by the simple room network
  double lowPassHz = 0.0;
  double highPassHz = 0.0;
  bool lowPassOn = false;
  bool highPassOn = false;
  TapFilter lowPass;
  TapFilter highPass;

  // Sets the rate and a capacity of round(seconds * rate) samples. Samples
  // already present stay where they are (a shorter buffer drops its tail),
  // new ones are zero, and the indices restart at 0. Recomputes the on-flags
  // of the filters from the stored edges but not their coefficients.
  // The only operation that allocates.
  void prepare(double sampleRateHz, double seconds);
  // The capacity prepare(sampleRateHz, seconds) gives, for owners that
  // allocate the buffer ahead and swap it in.
  static size_t capacityFor(double sampleRateHz, double seconds);

  // Appends n samples; NaN and infinities are stored as 0. Nothing happens
  // while the buffer is empty.
  void pushBlock(const double* samples, int n) noexcept;

  // Writes n samples that lie delayMs behind the block pushed last (delay 0
  // returns that block). A negative or non-finite delay counts as 0; a delay
  // beyond the capacity wraps around. An empty line reads zeros.
  void readBlock(double* out, int n, double delayMs) const noexcept;

  // Start of a block read in the history: integer position in [0, size) and
  // the fractional part, which stays the same for the whole block. Returns
  // false when the buffer is empty. Shared with the multi-tap renderer so it
  // reads exactly the samples readBlock would.
  bool blockReadPosition(int n, double delayMs, int32_t& index, double& frac) const noexcept;

  // Per-sample primitives of the simple room network.
  double readOldest() const noexcept
  {
    if (buffer.empty() || filled <= 0)
      return 0.0;
    return buffer[static_cast<size_t>(writeIndex)];
  }
  void push(double x) noexcept
  {
    if (buffer.empty())
      return;
    buffer[static_cast<size_t>(writeIndex)] = x;
    advance();
  }
  void advance() noexcept
  {
    if (buffer.empty())
      return;
    const int32_t length = static_cast<int32_t>(buffer.size());
    if (++writeIndex >= length)
      writeIndex = 0;
    if (filled < length)
      ++filled;
  }
  // Zeroes the history and restarts the indices (keeps capacity and filters).
  void clear() noexcept;
  // Low-pass (when on) then high-pass (when on), one step each.
  double filterSample(double x) noexcept
  {
    if (lowPassOn)
      x = lowPass.step(x);
    if (highPassOn)
      x = highPass.step(x);
    return x;
  }

  // Edge setters. The low-pass is on for 0 < hz < 0.98 * Nyquist, the
  // high-pass for hz > 0. Switching a filter on designs it at the line's rate;
  // switching it off zeroes its state and keeps its coefficients.
  void setLowPass(double hz);
  void setHighPass(double hz);

private:
  void updateOnFlags();
};
