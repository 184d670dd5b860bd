// Budget of a 5 x 5 x 3 m room (scale, tap cap, rays, energy floor, energy per ray) and product settings.
// Ray directions: golden-angle spiral, N = 1 and N = 2; downward rays start down, never hit the ceiling.
// Box and receiver intersection: nearest surface; a receiver behind the ray is never captured.
// Direct taps: delay d / 343, gain E * exp(-0.01 d) before normalisation; mode 0 never uses receiver 1.
// Normalisation: energy scaled to 1.35^2; a single tap's scale stops at 0.2; no taps at all is valid.
// Determinism for a given seed; the seed advances three steps per scattering reflection.
// Surface edges carry through to the taps of rays that touched the surface; tap filters designed per tap.
// First-order captures with scattering 0 lie within [d_image - R, d_image] of their image source.
// The decay of the captured energy matches Eyring's reverberation time within 30 %.
// A moved generation stops the trace.
// The seed a room's trace starts from is the 31-bit fold of a 64-bit FNV-1a
// hash of its settings (golden from tools/engine/gen_room_seed_golden.py).
#include "RoomTracer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace roomtrace;

namespace
{
RoomTraceSettings basicRoom()
{
  RoomTraceSettings s;
  s.width = 5.0;
  s.length = 5.0;
  s.height = 3.0;
  s.sourceCount = 2;
  s.sources[0] = {1.5, 1.0, 1.0};
  s.sources[1] = {3.5, 1.0, 1.0};
  s.receivers[0] = {2.41, 2.5, 1.2};
  s.receivers[1] = {2.59, 2.5, 1.2};
  s.receiverMode = 2;
  s.rayCount = 1000;
  s.maxBounces = 600;
  s.density = 0.5;
  return s;
}

struct Traced
{
  ReflectionSet set;
  std::vector<RayBounce> bounces;
  int32_t seed = 0;
  bool ok = false;
};

Traced trace(const RoomTraceSettings& s)
{
  Traced t;
  std::atomic<uint64_t> live{7};
  t.seed = s.seed;
  t.ok = traceRoom(s, t.set, t.bounces, t.seed, 7, live);
  return t;
}

double distance(const RoomPosition& a, const RoomPosition& b)
{
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
} // namespace

TEST(RoomTracer, BudgetOfTheFiveByFiveRoom)
{
  RoomTraceSettings s = basicRoom();
  const Budget b = computeBudget(s);
  EXPECT_NEAR(b.roomScale, std::pow(std::sqrt(50.0) / 18.0, 0.9), 1e-15);
  EXPECT_NEAR(b.roomScale, 0.43131, 1e-5);
  EXPECT_EQ(b.tapCap, 518u); // A = 863, cap1 = 518, lo = 180, hi = 949
  EXPECT_EQ(b.raysPerSource, 431);
  EXPECT_EQ(b.energyFloor, 1.4e-6);
  EXPECT_NEAR(b.energyPerRay, 0.1, 1e-15);

  // Density 1 raises cap1 to 647; one source halves A.
  s.density = 1.0;
  EXPECT_EQ(computeBudget(s).tapCap, 647u);
  s.sourceCount = 1;
  s.density = 0.5;
  EXPECT_EQ(computeBudget(s).tapCap, 259u);
  // Downward rays: room scale x 1.15, cap x 0.85, floor from 7e-7, energy x 1.45.
  s = basicRoom();
  s.downwardRays = true;
  const Budget d = computeBudget(s);
  EXPECT_NEAR(d.roomScale, 1.15 * b.roomScale, 1e-15);
  EXPECT_EQ(d.energyFloor, 7e-7);
  EXPECT_NEAR(d.energyPerRay, 0.145, 1e-12);
  EXPECT_EQ(d.tapCap, static_cast<uint64_t>(std::floor(
                          std::floor(0.6 * std::floor(2000.0 * d.roomScale + 0.5) + 0.5) * 0.85 + 0.5)));

  // The product's settings: adaptive rays and radius compensation with the
  // suggested capture radius of 0.06 m.
  s = basicRoom();
  s.adaptiveRayCount = true;
  s.radiusCompensation = true;
  s.captureRadius = 0.06;
  const Budget p = computeBudget(s);
  const double ratio = 0.2 / 0.26;
  EXPECT_NEAR(p.radiusRatio, ratio, 1e-15);
  EXPECT_EQ(p.raysPerSource, static_cast<int>(std::floor(ratio * 431 + 0.5))); // 331
  EXPECT_NEAR(p.energyPerRay, 100.0 / p.raysPerSource * ratio, 1e-12);

  // Ray count limits.
  s = basicRoom();
  s.rayCount = 1000000;
  s.width = s.length = 200.0;
  EXPECT_EQ(computeBudget(s).raysPerSource, 12000);
  EXPECT_LE(computeBudget(s).tapCap, 500000u);
}

TEST(RoomTracer, DirectionsFollowTheSpiral)
{
  // One ray straight along +y; two rays along +y and -y. The first segment of
  // every ray is recorded in the bounce list.
  for (int rays : {1, 2})
  {
    RoomTraceSettings s = basicRoom();
    s.sourceCount = 1;
    s.rayCount = 1;
    s.maxBounces = 1;
    s.width = s.length =
        18.0 * std::pow(rays == 1 ? 1.0 : 2.0, 1.0 / 0.9) / std::sqrt(2.0); // room scale 1 or 2
    s.sources[0] = {1.0, 1.0, 1.0};
    s.receivers[0] = s.receivers[1] = {5.0, 5.0, 1.5};
    Traced t = trace(s);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.bounces.size(), static_cast<size_t>(rays));
    EXPECT_NEAR(t.bounces[0].dx, 0.0, 1e-12);
    EXPECT_NEAR(t.bounces[0].dy, 1.0, 1e-12);
    EXPECT_NEAR(t.bounces[0].dz, 0.0, 1e-12);
    if (rays == 2)
    {
      EXPECT_NEAR(t.bounces[1].dy, -1.0, 1e-12);
      EXPECT_NEAR(std::hypot(t.bounces[1].dx, t.bounces[1].dz), 0.0, 1e-7);
    }
  }

  // Downward rays: every first segment points down or level, and no hit is on the ceiling.
  RoomTraceSettings s = basicRoom();
  s.downwardRays = true;
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  size_t firstSegments = 0;
  for (const RayBounce& b : t.bounces)
  {
    if (b.pathLength == 0.0)
    {
      ++firstSegments;
      EXPECT_LE(b.dz, 0.0);
    }
    // A ceiling hit would restart the ray 0.1 mm below the ceiling.
    EXPECT_GT(std::abs(b.z - (s.height - kSurfaceOffsetM)), 1e-12);
  }
  EXPECT_GT(firstSegments, 100u);
}

TEST(RoomTracer, BoxAndReceiverIntersection)
{
  RayBounce r;
  r.x = 1.0;
  r.y = 1.0;
  r.z = 1.0;
  r.dx = 1.0;
  r.dy = 0.0;
  r.dz = 0.0;
  BoxHit h = intersectBox(r, 5.0, 5.0, 3.0, false);
  EXPECT_TRUE(h.hit);
  EXPECT_EQ(h.surface, 1);
  EXPECT_DOUBLE_EQ(h.distance, 4.0);
  r.dx = 0.0;
  r.dz = 1.0;
  h = intersectBox(r, 5.0, 5.0, 3.0, false);
  EXPECT_EQ(h.surface, 4);
  EXPECT_DOUBLE_EQ(h.distance, 2.0);
  h = intersectBox(r, 5.0, 5.0, 3.0, true); // ceiling never tested
  EXPECT_FALSE(h.hit);
  EXPECT_EQ(h.surface, -1);
  r.dz = -1.0;
  EXPECT_EQ(intersectBox(r, 5.0, 5.0, 3.0, true).surface, 5);
  // Corner: x and y planes at the same distance, the first tested wins.
  r.dz = 0.0;
  r.dx = r.dy = std::sqrt(0.5);
  h = intersectBox(r, 5.0, 5.0, 3.0, false);
  EXPECT_EQ(h.surface, 1);

  // Receiver ahead: entry distance p - sqrt(R^2 - q).
  RayBounce a;
  a.dx = 1.0;
  double entry = -1.0;
  EXPECT_TRUE(intersectReceiver(a, 10.0, {3.0, 0.1, 0.0}, 0.2, entry));
  EXPECT_NEAR(entry, 3.0 - std::sqrt(0.04 - 0.01), 1e-12);
  EXPECT_FALSE(intersectReceiver(a, 2.5, {3.0, 0.1, 0.0}, 0.2, entry));  // beyond the wall
  EXPECT_FALSE(intersectReceiver(a, 10.0, {3.0, 0.3, 0.0}, 0.2, entry)); // passes beside
  // Behind the ray start, even when the sphere surrounds the start point.
  EXPECT_FALSE(intersectReceiver(a, 10.0, {-0.05, 0.0, 0.0}, 0.2, entry));
  // Start inside, centre ahead: entry clamps to 0.
  EXPECT_TRUE(intersectReceiver(a, 10.0, {0.05, 0.0, 0.0}, 0.2, entry));
  EXPECT_EQ(entry, 0.0);
}

TEST(RoomTracer, DirectTapsAndNormalisation)
{
  RoomTraceSettings s = basicRoom();
  s.sourceCount = 1;
  s.receiverMode = 1;
  s.sources[0] = {1.0, 1.0, 1.2};
  s.receivers[0] = {1.0, 4.43, 1.2}; // 3.43 m: 10 ms
  s.receivers[1] = {2.0, 1.0, 1.2};  // 1 m
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  ASSERT_GE(t.set.size(), 2u);
  const RoomReflection& d0 = t.set.taps[0];
  const RoomReflection& d1 = t.set.taps[1];
  EXPECT_NEAR(d0.delay, 0.01, 1e-15);
  EXPECT_NEAR(d0.distance, 3.43, 1e-12);
  EXPECT_EQ(d0.receiver, 0);
  EXPECT_EQ(d1.receiver, 1);
  EXPECT_EQ(d0.lowPassHz, 20000.0);
  EXPECT_EQ(d0.highPassHz, 20.0);
  // Common normalisation factor: the ratio keeps exp(-0.01 d).
  EXPECT_NEAR(d0.gain / d1.gain, std::exp(-0.0343) / std::exp(-0.01), 1e-12);
  double sum = 0.0;
  for (const auto& tap : t.set.taps)
    sum += tap.gain * tap.gain;
  // Scale is 1.35 / sqrt(sum) when within [0.2, 20]: the energy becomes 1.35^2.
  EXPECT_NEAR(std::sqrt(sum), 1.35, 1e-9);
  // Unnormalised direct gain was 0.1 * exp(-0.0343).
  const double scale = d0.gain / (0.1 * std::exp(-0.0343));
  EXPECT_GE(scale, 0.2);

  // Filters are sized to the taps and designed at the snapshot rate.
  ASSERT_EQ(t.set.lowFilters.size(), t.set.size());
  ASSERT_EQ(t.set.highEdges.size(), t.set.size());
  TapFilter ref;
  ref.setLowPass(20000.0, s.sampleRate);
  EXPECT_EQ(t.set.lowFilters[0].a1, ref.a1);
  EXPECT_EQ(t.set.lowEdges[0], 20000.0);
  EXPECT_EQ(t.set.highEdges[0], 20.0);

  // Mode 0: every tap goes to receiver 0.
  s.receiverMode = 0;
  s.sourceCount = 2;
  Traced m0 = trace(s);
  ASSERT_TRUE(m0.ok);
  for (const auto& tap : m0.set.taps)
    EXPECT_EQ(tap.receiver, 0);
  EXPECT_TRUE(std::any_of(m0.set.taps.begin(), m0.set.taps.end(),
                          [](const RoomReflection& r) { return r.source == 1; }));
}

TEST(RoomTracer, SingleTapNormalisationIsLimited)
{
  // Source on the receiver, zero radii: only the direct tap exists. Its raw
  // gain of about 100 would need a scale of 0.0135; the scale stops at 0.2.
  RoomTraceSettings s = basicRoom();
  s.receiverRadius = 0.0;
  s.captureRadius = 0.0;
  s.sourceCount = 1;
  s.receiverMode = 0;
  s.sources[0] = s.receivers[0];
  s.rayCount = 1;
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(t.set.size(), 1u);
  EXPECT_EQ(t.set.taps[0].distance, 0.1);
  const double raw = 100.0 * std::exp(-0.001);
  EXPECT_NEAR(t.set.taps[0].gain, raw * 0.2, 1e-12);

  // A source too far away for the energy floor: no taps at all, and the trace still succeeds.
  s.width = s.length = 5000.0;
  s.sources[0] = {1.0, 1.0, 1.0};
  s.receivers[0] = s.receivers[1] = {4000.0, 4000.0, 1.0};
  Traced far = trace(s);
  ASSERT_TRUE(far.ok);
  EXPECT_TRUE(far.set.empty());
  EXPECT_TRUE(far.set.lowFilters.empty());
}

TEST(RoomTracer, DeterministicForASeedAndSeedAdvances)
{
  RoomTraceSettings s = basicRoom();
  s.seed = 4242;
  Traced a = trace(s);
  Traced b = trace(s);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.set.size(), b.set.size());
  for (size_t i = 0; i < a.set.size(); ++i)
  {
    EXPECT_EQ(a.set.taps[i].distance, b.set.taps[i].distance);
    EXPECT_EQ(a.set.taps[i].gain, b.set.taps[i].gain);
  }
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_NE(a.seed, 4242);
  // Another seed scatters differently.
  s.seed = 99;
  Traced c = trace(s);
  bool differs = c.set.size() != a.set.size();
  for (size_t i = 0; !differs && i < a.set.size(); ++i)
    differs = a.set.taps[i].distance != c.set.taps[i].distance;
  EXPECT_TRUE(differs);

  // Three random draws per scattering reflection: count reflections through
  // the recorded segments (every segment but the last of each ray).
  RoomTraceSettings one = basicRoom();
  one.sourceCount = 1;
  one.rayCount = 3;
  one.maxBounces = 5;
  one.receiverRadius = 0.0;
  Traced r = trace(one);
  int32_t expectSeed = one.seed;
  // Every recorded segment ends in a reflection here (closed box, the ray
  // stops at its bounce limit), and every reflection scatters.
  const size_t reflections = r.bounces.size();
  for (size_t i = 0; i < reflections * 3; ++i)
    nextSigned(expectSeed);
  EXPECT_EQ(r.seed, expectSeed);
}

TEST(RoomTracer, SurfaceEdgesReachTheTaps)
{
  RoomTraceSettings s = basicRoom();
  s.surfaces[5].lowPassHz = 8000.0; // floor darkens
  s.surfaces[5].highPassHz = 120.0;
  s.captureRadius = 0.3;
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  size_t dark = 0;
  for (size_t i = 0; i < t.set.size(); ++i)
  {
    const RoomReflection& tap = t.set.taps[i];
    EXPECT_TRUE(tap.lowPassHz == 20000.0 || tap.lowPassHz == 8000.0);
    if (tap.lowPassHz == 8000.0)
    {
      ++dark;
      EXPECT_EQ(tap.highPassHz, 120.0);
      TapFilter ref;
      ref.setLowPass(8000.0, s.sampleRate);
      EXPECT_EQ(t.set.lowFilters[i].a1, ref.a1);
      EXPECT_EQ(t.set.lowEdges[i], 8000.0);
    }
  }
  EXPECT_GT(dark, 0u);
  // Once a ray touched the floor, its later segments keep the edge.
  for (size_t i = 1; i < t.bounces.size(); ++i)
  {
    if (t.bounces[i].pathLength > 0.0 && t.bounces[i - 1].lowPassHz == 8000.0)
    {
      EXPECT_EQ(t.bounces[i].lowPassHz, 8000.0);
    }
  }
}

TEST(RoomTracer, FirstOrderCapturesMatchImageSources)
{
  // Scattering 0 makes first reflections specular. Each surface gets its own
  // reflectance so that a tap's energy tells which single surface it came off:
  // single-bounce amplitudes lie in [0.70, 0.80], any product of two below 0.65.
  RoomTraceSettings s = basicRoom();
  s.sourceCount = 1;
  s.receiverMode = 0;
  s.sources[0] = {1.3, 1.1, 1.4};
  s.receivers[0] = s.receivers[1] = {2.9, 3.6, 1.25};
  s.captureRadius = 0.3;
  s.rayCount = 12000;
  s.maxBounces = 3; // first and second order only: the tap cap is never reached
  const double amp[6] = {0.70, 0.72, 0.74, 0.76, 0.78, 0.80};
  for (int k = 0; k < 6; ++k)
  {
    s.surfaces[k].reflectanceLow = s.surfaces[k].reflectanceHigh = amp[k] * amp[k];
    s.surfaces[k].scatteringLow = s.surfaces[k].scatteringHigh = 0.0;
  }
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  const RoomReflection& direct = t.set.taps[0];
  const double R = s.receiverRadius + s.captureRadius;
  const RoomPosition src = s.sources[0], rcv = s.receivers[0];
  const RoomPosition images[6] = {
      {-src.x, src.y, src.z}, {2 * s.width - src.x, src.y, src.z},  {src.x, 2 * s.length - src.y, src.z},
      {src.x, -src.y, src.z}, {src.x, src.y, 2 * s.height - src.z}, {src.x, src.y, -src.z}};
  int found[6] = {0, 0, 0, 0, 0, 0};
  for (size_t i = 1; i < t.set.size(); ++i)
  {
    const RoomReflection& tap = t.set.taps[i];
    // Ray energy relative to the direct path (same normalisation, E cancels).
    const double energy = tap.gain / direct.gain * std::exp(-0.01 * direct.distance);
    for (int k = 0; k < 6; ++k)
    {
      if (std::abs(energy - amp[k]) > 1e-9)
        continue;
      ++found[k];
      const double dImage = distance(images[k], rcv);
      EXPECT_GE(tap.distance, dImage - R - 1e-9) << "surface " << k;
      EXPECT_LE(tap.distance, dImage + 1e-9) << "surface " << k;
    }
  }
  for (int k = 0; k < 6; ++k)
    EXPECT_GT(found[k], 0) << "no first-order capture off surface " << k;
}

TEST(RoomTracer, EnergyDecayMatchesEyring)
{
  // Uniform absorption, diffusing walls: the captured energy (gain^2 against
  // delay) decays at the rate Eyring's formula predicts for the room.
  RoomTraceSettings s = basicRoom();
  s.sourceCount = 1;
  s.receiverMode = 0;
  s.sources[0] = {1.2, 1.0, 1.1};
  s.receivers[0] = s.receivers[1] = {3.1, 3.4, 1.3};
  s.rayCount = 12000;
  s.density = 1.0;
  s.captureRadius = 0.1;
  const double reflectance = 0.6;
  for (auto& surf : s.surfaces)
  {
    surf.reflectanceLow = surf.reflectanceHigh = reflectance;
    surf.scatteringLow = surf.scatteringHigh = 0.6;
  }
  Traced t = trace(s);
  ASSERT_TRUE(t.ok);
  ASSERT_GT(t.set.size(), 300u);

  // Schroeder backward integration of the tap energies, then a line fit of
  // the level between -5 and -25 dB.
  std::vector<std::pair<double, double>> taps;
  for (size_t i = 1; i < t.set.size(); ++i) // skip the direct sound
    taps.emplace_back(t.set.taps[i].delay, t.set.taps[i].gain * t.set.taps[i].gain);
  std::sort(taps.begin(), taps.end());
  std::vector<double> tail(taps.size());
  double acc = 0.0;
  for (size_t i = taps.size(); i-- > 0;)
  {
    acc += taps[i].second;
    tail[i] = acc;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (size_t i = 0; i < taps.size(); ++i)
  {
    const double db = 10.0 * std::log10(tail[i] / tail[0]);
    if (db > -5.0 || db < -25.0)
      continue;
    sx += taps[i].first;
    sy += db;
    sxx += taps[i].first * taps[i].first;
    sxy += taps[i].first * db;
    ++n;
  }
  ASSERT_GT(n, 50);
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
  const double t60 = -60.0 / slope;
  const double volume = s.width * s.length * s.height;
  const double area = 2.0 * (s.width * s.length + s.width * s.height + s.length * s.height);
  const double eyring = 24.0 * std::log(10.0) * volume / (kSpeedOfSound * area * -std::log(reflectance));
  RecordProperty("t60_traced", std::to_string(t60));
  RecordProperty("t60_eyring", std::to_string(eyring));
  EXPECT_NEAR(t60, eyring, 0.3 * eyring) << "traced " << t60 << " s, Eyring " << eyring << " s";
}

TEST(RoomTracer, MovedGenerationStopsTheTrace)
{
  RoomTraceSettings s = basicRoom();
  ReflectionSet set;
  std::vector<RayBounce> bounces;
  int32_t seed = s.seed;
  std::atomic<uint64_t> live{3};
  EXPECT_FALSE(traceRoom(s, set, bounces, seed, 2, live));
  // Nothing was traced before the first check.
  EXPECT_TRUE(bounces.empty());
}

TEST(RoomTracer, SeedIsTheHashOfTheRoomsSettings)
{
  std::ifstream in(std::string(VZ_SOURCE_DIR) + "/tests/dsp/engine/golden/room_seed.json");
  ASSERT_TRUE(in) << "golden missing: run tools/engine/gen_room_seed_golden.py";
  const nlohmann::json golden = nlohmann::json::parse(in);
  ASSERT_EQ(golden.at("cases").size(), 3u);
  auto position = [](const nlohmann::json& p) { return RoomPosition{p.at(0), p.at(1), p.at(2)}; };
  for (const nlohmann::json& c : golden.at("cases"))
  {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const nlohmann::json& g = c.at("settings");
    RoomTraceSettings s;
    s.sampleRate = 96000.0; // the rate takes no part
    s.seed = 777;           // nor the seed field
    s.width = g.at("width");
    s.length = g.at("length");
    s.height = g.at("height");
    s.sourceCount = g.at("sourceCount");
    for (int i = 0; i < 2; ++i)
    {
      s.sources[i] = position(g.at("sources").at(i));
      s.receivers[i] = position(g.at("receivers").at(i));
    }
    s.receiverMode = g.at("receiverMode");
    s.receiverRadius = g.at("receiverRadius");
    s.captureRadius = g.at("captureRadius");
    s.radiusCompensation = g.at("radiusCompensation");
    s.adaptiveRayCount = g.at("adaptiveRayCount");
    for (int i = 0; i < 6; ++i)
    {
      const nlohmann::json& f = g.at("surfaces").at(i);
      RoomSurface& surface = s.surfaces[i];
      surface.reflectanceLow = f.at("reflectanceLow");
      surface.reflectanceHigh = f.at("reflectanceHigh");
      surface.scatteringLow = f.at("scatteringLow");
      surface.scatteringHigh = f.at("scatteringHigh");
      surface.crossoverGiven = f.at("crossoverGiven");
      surface.crossoverHz = f.at("crossoverHz");
      surface.lowPassHz = f.at("lowPassHz");
      surface.highPassHz = f.at("highPassHz");
    }
    s.rayCount = g.at("rayCount");
    s.maxBounces = g.at("maxBounces");
    s.density = g.at("density");
    s.downwardRays = g.at("downwardRays");
    EXPECT_EQ(seedFor(s), c.at("seed").get<int32_t>());
  }
}
