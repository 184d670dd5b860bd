#pragma once
// Ray tracer of the advanced room simulator.
//
// Rays leave each source on a golden-angle spiral, bounce off the six
// boundaries of the box with per-band reflection loss and randomised
// scattering, and leave a tap every time they pass through a receiver sphere.
// Direct paths get one tap each. The tap gains are then normalised and each
// tap's filters designed.
//
// The tracer keeps no state; it reads its settings snapshot, writes the lists
// it is handed, and gives up as soon as `liveGeneration` moves away from the
// generation it serves (checked before each source, every 256 rays and every
// 64 bounces).
#include "RoomTraceRecords.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace roomtrace
{
constexpr double kSpeedOfSound = 343.0;            // m/s
constexpr double kGoldenAngle = 2.399963229728653; // rad between successive rays
constexpr double kMinPathM = 0.1;
constexpr double kDirectionEpsilon = 1e-6;
constexpr double kNoHit = 1e30;
constexpr double kSurfaceOffsetM = 1e-4;
constexpr double kRayEnergyStop = 1e-6;
constexpr double kNormaliseEpsilon = 1e-9;
constexpr int kMaxRaysPerSource = 12000;
constexpr int kMaxBouncesPerRay = 10000;
constexpr uint64_t kMaxTaps = 500000;
constexpr int kRaysPerAbortCheck = 256;
constexpr int kBouncesPerAbortCheck = 64;

// The size of one trace, derived from the settings before any ray is cast.
struct Budget
{
  double roomScale = 1.0;   // grows with the floor diagonal, [0.22, 8]
  uint64_t tapCap = 0;      // tracing ends once this many taps exist
  double energyFloor = 0.0; // taps below this gain are dropped
  int32_t raysPerSource = 1;
  double energyPerRay = 0.0; // gain of a ray before any loss
  double radiusRatio = 1.0;  // receiver radius / (receiver + capture radius)
};
Budget computeBudget(const RoomTraceSettings& settings);

struct BoxHit
{
  bool hit = false;
  double distance = kNoHit;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t surface = -1;
};

// v limited to [lo, hi]; NaN ends at the lower bound.
inline double clampTo(double v, double lo, double hi)
{
  if (!(v >= lo))
    return lo;
  return v > hi ? hi : v;
}

// Nearest boundary along the ray. With `downwardRays` the ceiling is never hit.
BoxHit intersectBox(const RayBounce& ray, double widthM, double lengthM, double heightM, bool downwardRays);

// Entry distance into the receiver sphere of radius radiusM along the ray,
// when it is entered ahead of the ray start and no farther than maxDistance.
bool intersectReceiver(const RayBounce& ray, double maxDistance, const RoomPosition& receiver, double radiusM,
                       double& entryDistance);

// Inward normal of surface 0..5, (0, 0, 0) otherwise.
RoomPosition surfaceNormal(int index);

// One step of the tracer's linear congruential generator on a 31-bit state;
// returns a value in [-1, 1).
double nextSigned(int32_t& seed);

// The seed a trace of this room starts its random sequence from: a hash of
// every setting that shapes the rays (the sample rate and the seed field
// aside), kept to 31 bits. The same room scatters the same in every
// instance, whatever it traced before.
int32_t seedFor(const RoomTraceSettings& settings);

// Sizes the filter lists of a set to its taps and designs every tap's low-pass
// and high-pass at sampleRateHz (edges recorded in lowEdges / highEdges).
void designTapFilters(ReflectionSet& set, double sampleRateHz);

// Traces the room. Returns false, with partial output the caller must drop,
// when liveGeneration (advanced by requesting threads) stops matching
// `generation`. Allocates. [worker thread]
bool traceRoom(const RoomTraceSettings& settings, ReflectionSet& set, std::vector<RayBounce>& bounces,
               int32_t& seed, uint64_t generation, const std::atomic<uint64_t>& liveGeneration);
} // namespace roomtrace
