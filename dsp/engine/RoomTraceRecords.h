#pragma once
// Records of the advanced (ray-traced) room simulator.
//
// Coordinates are metres in a box with one corner at the origin: x across the
// width, y along the length, z up from the floor (z = 0).
#include "RoomDelayLine.h"

#include <cstdint>
#include <vector>

struct RoomPosition
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// One boundary of the room. Reflectances are energy factors per reflection;
// the band weights come from `crossoverHz` when `crossoverGiven`, else 0.5/0.5.
struct RoomSurface
{
  double reflectance = 0.8; // mean of the two bands, read back only
  double scattering = 0.5;  // mean of the two bands, read back only
  double reflectanceLow = 0.8;
  double reflectanceHigh = 0.8;
  double scatteringLow = 0.5;
  double scatteringHigh = 0.5;
  bool crossoverGiven = false;
  double crossoverHz = 700.0;
  double lowPassHz = 20000.0; // edge a reflection off this surface imposes
  double highPassHz = 20.0;
};

// One reflection tap.
struct RoomReflection
{
  double distance = 0.1;      // metres of path, at least 0.1
  double delay = 0.0;         // seconds, distance / 343
  double gain = 0.0;          // linear
  double lowPassHz = 20000.0; // 20000: no low-pass
  double highPassHz = 20.0;   // 20: no high-pass
  int32_t source = 0;         // 0 or 1
  int32_t receiver = 0;       // 0 or 1
};

// The renderable result of one trace: five parallel lists. Filter states live
// here and travel with the set. Moved, never copied (a set can hold tens of
// thousands of taps, and the audio thread swaps sets under a lock).
struct ReflectionSet
{
  std::vector<RoomReflection> taps;
  std::vector<TapFilter> lowFilters;  // per tap
  std::vector<TapFilter> highFilters; // per tap
  std::vector<double> lowEdges;       // edge the low-pass was designed for, -1 = not yet
  std::vector<double> highEdges;

  ReflectionSet() = default;
  ReflectionSet(const ReflectionSet&) = delete;
  ReflectionSet& operator=(const ReflectionSet&) = delete;
  ReflectionSet(ReflectionSet&& other) noexcept { takeFrom(other); }
  ReflectionSet& operator=(ReflectionSet&& other) noexcept
  {
    if (this != &other)
    {
      release();
      takeFrom(other);
    }
    return *this;
  }

  size_t size() const { return taps.size(); }
  bool empty() const { return taps.empty(); }

  // Frees all five lists.
  void release() noexcept
  {
    std::vector<RoomReflection>().swap(taps);
    std::vector<TapFilter>().swap(lowFilters);
    std::vector<TapFilter>().swap(highFilters);
    std::vector<double>().swap(lowEdges);
    std::vector<double>().swap(highEdges);
  }

private:
  void takeFrom(ReflectionSet& other) noexcept
  {
    taps.swap(other.taps);
    lowFilters.swap(other.lowFilters);
    highFilters.swap(other.highFilters);
    lowEdges.swap(other.lowEdges);
    highEdges.swap(other.highEdges);
  }
};

// One traced ray segment.
struct RayBounce
{
  double x = 0.0, y = 0.0, z = 0.0;    // start point
  double dx = 0.0, dy = 0.0, dz = 0.0; // unit direction
  double energy = 1.0;
  double bandLow = 1.0;
  double bandHigh = 1.0;
  double pathLength = 0.0; // metres travelled before this segment
  double lowPassHz = 20000.0;
  double highPassHz = 20.0;
};

// The snapshot one trace works on. Plain data: copying it never allocates.
struct RoomTraceSettings
{
  double sampleRate = 44100.0;
  double width = 5.0;
  double length = 5.0;
  double height = 3.0;
  int32_t sourceCount = 2;
  RoomPosition sources[2];
  RoomPosition receivers[2];
  int32_t receiverMode = 0;
  double receiverRadius = 0.2; // m
  double captureRadius = 0.0;  // m, added to the receiver radius
  bool radiusCompensation = false;
  bool adaptiveRayCount = false;
  RoomSurface surfaces[6];
  int32_t rayCount = 1000; // per source, before room scaling
  int32_t maxBounces = 1000;
  double density = 1.0;
  bool downwardRays = false;
  int32_t seed = 12345;
};
