#pragma once
// Internal to SimpleRoomNetwork: the seven mode-line pairs over a run of
// steady frames (every line filled to its period, no index wrapping), as
// plain data shared by the two-lane loop (SimpleRoomNetwork.cpp) and the
// four-lane loop (SimpleRoomNetworkAvx.cpp). Both compute, line by line, what
// the network's frame loop computes, with the same operations in the same
// order, so their samples are the same to the bit.
#include <cstdint>

namespace simpleroom
{
constexpr int kModes = 7;

// A line filter's coefficients and slot-0 state (TapFilter).
struct LineFilter
{
  double b0, b1, a1, x1, y1;
};

// [channel][mode]: channel 0 left, 1 right.
struct ModeRun
{
  const double* read[2][kModes]; // the sample each line returns, frame 0 of the run
  double* write[2][kModes];      // where each line's input goes, frame 0 of the run
  LineFilter lowPass[2][kModes];
  LineFilter highPass[2][kModes];
  double history[2][kModes]; // the lines' last outputs
  double decay;
  double feedbackGain;
  double antiDenormal; // TapFilter's input offset
  bool lowPassOn;      // on every line alike
  bool highPassOn;
};

// Runs `frames` interleaved frames in place; `run` holds the state after.
void runModesTwoLanes(double* samples, int32_t frames, ModeRun& run) noexcept;
#if defined(__x86_64__)
#define VZ_SIMPLE_ROOM_FOUR_LANES 1
// Two modes per AVX register. Call only when the processor has AVX.
void runModesFourLanes(double* samples, int32_t frames, ModeRun& run) noexcept;
#else
#define VZ_SIMPLE_ROOM_FOUR_LANES 0
#endif
} // namespace simpleroom
