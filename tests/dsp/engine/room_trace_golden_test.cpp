// The ray tracer against an independent model (tools/engine/gen_room_trace_golden.py)
// on three small seeded scenes with scattering on every surface, crossovers on
// some surfaces and low-pass / high-pass edges on others:
// - the tap list, tap by tap: distance, delay, gain (after normalisation),
//   edges, source, receiver, and both filters' coefficients;
// - the random sequence: the seed after the trace (three draws per scattering
//   reflection) and the number of recorded ray segments;
// - for the first scene every segment: start point (the 1e-4 m restart off
//   the surface), direction (reflection and scattering), energy and band
//   amplitudes (band weights and losses), path length and edges.
// Tolerances cover rounding only: the model computes in the same precision.
#include "RoomTracer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace roomtrace;

namespace
{
// Parses the golden file once, on the first call, into a function-local static that every later
// call returns. A missing file leaves the stream empty, so parsing throws and the calling test
// errors out.
const nlohmann::json& golden()
{
  static const nlohmann::json doc = []
  {
    std::ifstream in(std::string(VZ_SOURCE_DIR) + "/tests/dsp/engine/golden/room_trace.json");
    return nlohmann::json::parse(in);
  }();
  return doc;
}

RoomPosition position(const nlohmann::json& p)
{
  // Takes the first three array entries as x, y, z.
  return {p[0].get<double>(), p[1].get<double>(), p[2].get<double>()};
}

// Copies each scene setting field by field. It always reads two sources and two receivers,
// whatever sourceCount says, and always six surfaces.
RoomTraceSettings settingsOf(const nlohmann::json& s)
{
  RoomTraceSettings r;
  r.sampleRate = s["sampleRate"];
  r.width = s["width"];
  r.length = s["length"];
  r.height = s["height"];
  r.sourceCount = s["sourceCount"];
  for (int i = 0; i < 2; ++i)
  {
    r.sources[i] = position(s["sources"][static_cast<size_t>(i)]);
    r.receivers[i] = position(s["receivers"][static_cast<size_t>(i)]);
  }
  r.receiverMode = s["receiverMode"];
  r.receiverRadius = s["receiverRadius"];
  r.captureRadius = s["captureRadius"];
  r.radiusCompensation = s["radiusCompensation"];
  r.adaptiveRayCount = s["adaptiveRayCount"];
  for (int i = 0; i < 6; ++i)
  {
    const auto& j = s["surfaces"][static_cast<size_t>(i)];
    RoomSurface& f = r.surfaces[i];
    f.reflectanceLow = j["reflectanceLow"];
    f.reflectanceHigh = j["reflectanceHigh"];
    // The mean reflectance and scattering are derived here rather than read from the model. For
    // example, low 0.6 and high 0.8 give 0.7.
    f.reflectance = (f.reflectanceLow + f.reflectanceHigh) / 2;
    f.scatteringLow = j["scatteringLow"];
    f.scatteringHigh = j["scatteringHigh"];
    f.scattering = (f.scatteringLow + f.scatteringHigh) / 2;
    f.crossoverGiven = j["crossoverGiven"];
    f.crossoverHz = j["crossoverHz"];
    f.lowPassHz = j["lowPassHz"];
    f.highPassHz = j["highPassHz"];
  }
  r.rayCount = s["rayCount"];
  r.maxBounces = s["maxBounces"];
  r.density = s["density"];
  r.downwardRays = s["downwardRays"];
  r.seed = s["seed"];
  return r;
}

bool near(double got, double want, double relative)
{
  // Below a magnitude of 1 the bound is absolute, above it relative. With relative 1e-9, want
  // 0.002 allows 1e-9 and want 300 allows 3e-7.
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

// Rounding-level tolerance for distances, delays, gains and segment fields.
constexpr double kTolerance = 1e-9;

// Everything one trace leaves behind: the taps with their filters, the recorded segments, and the
// seed as the trace left it.
struct Trace
{
  ReflectionSet set;
  std::vector<RayBounce> bounces;
  int32_t seed = 0;
};

Trace run(const nlohmann::json& scene)
{
  const RoomTraceSettings s = settingsOf(scene["settings"]);
  Trace t;
  // Starts from the scene's seed so the value traceRoom leaves can be compared with the model's
  // seedAfter.
  t.seed = s.seed;
  const std::atomic<uint64_t> generation{7};
  // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
  // void. A failed trace is still recorded and its partial result returned.
  EXPECT_TRUE(traceRoom(s, t.set, t.bounces, t.seed, 7, generation));
  return t;
}
} // namespace

TEST(RoomTraceGolden, BudgetAgreesWithTheModel)
{
  for (const auto& scene : golden()["scenes"])
  {
    SCOPED_TRACE(scene["settings"]["name"].get<std::string>());
    // The budget depends on the settings alone, so no trace is run.
    const Budget b = computeBudget(settingsOf(scene["settings"]));
    EXPECT_EQ(b.tapCap, scene["tapCap"].get<uint64_t>());
    EXPECT_EQ(b.raysPerSource, scene["raysPerSource"].get<int>());
  }
}

TEST(RoomTraceGolden, TapListMatchesTheModelTapByTap)
{
  for (const auto& scene : golden()["scenes"])
  {
    SCOPED_TRACE(scene["settings"]["name"].get<std::string>());
    const Trace t = run(scene);
    const auto& want = scene["taps"];
    // The sizes are asserted first so the loop below never indexes past either list.
    ASSERT_EQ(t.set.taps.size(), want.size());
    ASSERT_EQ(t.set.lowFilters.size(), want.size());
    ASSERT_EQ(t.set.highFilters.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
      SCOPED_TRACE(testing::Message() << "tap " << i);
      const RoomReflection& got = t.set.taps[i];
      const auto& w = want[i];
      EXPECT_TRUE(near(got.distance, w["distance"], kTolerance)) << got.distance << " vs " << w["distance"];
      EXPECT_TRUE(near(got.delay, w["delay"], kTolerance)) << got.delay << " vs " << w["delay"];
      EXPECT_TRUE(near(got.gain, w["gain"], kTolerance)) << got.gain << " vs " << w["gain"];
      EXPECT_EQ(got.lowPassHz, w["lowPassHz"].get<double>());
      EXPECT_EQ(got.highPassHz, w["highPassHz"].get<double>());
      EXPECT_EQ(got.source, w["source"].get<int>());
      EXPECT_EQ(got.receiver, w["receiver"].get<int>());
      const TapFilter& lp = t.set.lowFilters[i];
      const TapFilter& hp = t.set.highFilters[i];
      // Each model entry's "low" and "high" arrays hold b0, b1, a1 in that order. They are held to
      // 1e-14, tighter than the tap fields.
      EXPECT_TRUE(near(lp.b0, w["low"][0], 1e-14) && near(lp.b1, w["low"][1], 1e-14) &&
                  near(lp.a1, w["low"][2], 1e-14))
          << "low-pass " << lp.b0 << " " << lp.b1 << " " << lp.a1;
      EXPECT_TRUE(near(hp.b0, w["high"][0], 1e-14) && near(hp.b1, w["high"][1], 1e-14) &&
                  near(hp.a1, w["high"][2], 1e-14))
          << "high-pass " << hp.b0 << " " << hp.b1 << " " << hp.a1;
      // Stops at the first bad tap, since one missing or extra tap would make every later tap fail
      // as well.
      if (HasFailure())
        return;
    }
  }
}

TEST(RoomTraceGolden, RandomSequenceAndSegmentsMatchTheModel)
{
  for (const auto& scene : golden()["scenes"])
  {
    SCOPED_TRACE(scene["settings"]["name"].get<std::string>());
    const Trace t = run(scene);
    // The seed is compared exactly: one draw more or less anywhere changes it.
    EXPECT_EQ(t.seed, scene["seedAfter"].get<int32_t>());
    EXPECT_EQ(t.bounces.size(), scene["segmentCount"].get<size_t>());
    // Only scenes whose model entry carries "segments" get the per-segment check.
    if (!scene.contains("segments"))
      continue;
    const auto& want = scene["segments"];
    ASSERT_EQ(t.bounces.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
      const RayBounce& b = t.bounces[i];
      // This order must match the column order of each model row, since field k is compared with
      // column k.
      const double got[12] = {b.x,      b.y,       b.z,        b.dx,         b.dy,        b.dz,
                              b.energy, b.bandLow, b.bandHigh, b.pathLength, b.lowPassHz, b.highPassHz};
      // Reports only the first mismatching field of the first bad segment, then returns.
      for (int k = 0; k < 12; ++k)
        if (!near(got[k], want[i][static_cast<size_t>(k)], kTolerance))
        {
          ADD_FAILURE() << "segment " << i << " field " << k << ": " << got[k] << ", model "
                        << want[i][static_cast<size_t>(k)];
          return;
        }
    }
  }
}
