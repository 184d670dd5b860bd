/*
 * Builds the tap list of a box-shaped room for one settings snapshot. computeBudget turns the
 * settings into ray counts, a tap cap and energy limits. traceRoom then adds one direct tap per
 * source and receiver pair, and casts rays from each source. Each ray steps from wall to wall
 * through intersectBox, adds a tap where intersectReceiver finds a receiver on any segment after
 * its first bounce, and is reflected and scattered using the caller's seed, which nextSigned
 * advances in place. Gains are normalised last, and designTapFilters sizes and designs the filter
 * lists, while liveGeneration is polled throughout so the trace can be abandoned.
 */
#include "RoomTracer.h"

#include <algorithm>
#include <cmath>

namespace roomtrace
{
namespace
{
// Nearest integer, halves away from zero, for non-negative values that fit.
uint64_t roundToCount(double v)
{
  // Written as a negated comparison so that NaN, zero and negative inputs all give 0.
  if (!(v > 0.0))
    return 0;
  // The limit sits just below 2^64, so larger values saturate instead of making the conversion
  // undefined.
  if (v >= 1.8e19)
    return UINT64_MAX;
  // For example, 2.5 becomes 3 and 2.49 becomes 2.
  return static_cast<uint64_t>(std::floor(v + 0.5));
}

int32_t clampCount(double v, int32_t lo, int32_t hi)
{
  const uint64_t r = roundToCount(v);
  if (r < static_cast<uint64_t>(lo))
    return lo;
  if (r > static_cast<uint64_t>(hi))
    return hi;
  return static_cast<int32_t>(r);
}

double dot(double ax, double ay, double az, const RoomPosition& n)
{
  return ax * n.x + ay * n.y + az * n.z;
}

// Vectors whose length is at most the epsilon are left as they are rather than divided by almost
// nothing.
void normaliseIfLong(double& x, double& y, double& z)
{
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len > kNormaliseEpsilon)
  {
    x /= len;
    y /= len;
    z /= len;
  }
}

// Mirrors the direction in the plane of the unit normal n. With n = (1, 0, 0), the direction
// (-0.6, 0.8, 0) becomes (0.6, 0.8, 0).
void reflectAbout(double& x, double& y, double& z, const RoomPosition& n)
{
  const double d = 2.0 * dot(x, y, z, n);
  x -= d * n.x;
  y -= d * n.y;
  z -= d * n.z;
}

// The bounds are inclusive, so hits exactly on an edge or a corner still count.
bool inRange(double v, double hi)
{
  return v >= 0.0 && v <= hi;
}
} // namespace

Budget computeBudget(const RoomTraceSettings& s)
{
  Budget b;
  const double n = static_cast<double>(std::max<int32_t>(s.rayCount, 1));
  const double sourceFactor = s.sourceCount >= 2 ? 2.0 : 1.0;

  // Room scale: bigger floors need more rays and more taps to sound dense.
  double g = std::pow(std::max(0.05, std::sqrt(s.width * s.width + s.length * s.length) / 18.0), 0.9);
  if (s.downwardRays)
    g *= 1.15;
  g = clampTo(g, 0.22, 8.0);
  b.roomScale = g;

  // For a 5 x 5 m room with 1000 rays, two sources and density 1, g is about 0.431 and a is 863.
  // cap1 is then 647, lo is 180 and hi is 948, so the cap is 647.
  const uint64_t a = roundToCount(n * sourceFactor * g);
  const uint64_t cap1 = roundToCount((0.3 * clampTo(s.density, 0.0, 1.0) + 0.45) * static_cast<double>(a));
  // lo can never exceed hi, because g*300 <= g*2200 and 180 < 800.
  const uint64_t lo = std::min<uint64_t>(std::max<uint64_t>(roundToCount(g * 300.0), 180), 1600);
  const uint64_t hi = std::max<uint64_t>(roundToCount(g * 2200.0), 800);
  uint64_t cap = std::min(hi, std::max(lo, cap1));
  cap = std::min<uint64_t>(cap, kMaxTaps);
  if (s.downwardRays)
    cap = roundToCount(static_cast<double>(cap) * 0.85);
  b.tapCap = cap;

  const double base = s.downwardRays ? 7e-7 : 1.4e-6;
  // The floor shrinks in rooms with g > 1 (g = 4 halves it) but never goes below 2e-7.
  b.energyFloor = std::max(2e-7, base / std::sqrt(std::max(g, 1.0)));

  const double boost = std::min(g * 0.25, 1.0) * 0.08;
  const double rr = s.receiverRadius;
  const double total = s.receiverRadius + s.captureRadius;
  const bool radiiPositive = rr > 0.0 && total > 0.0;
  b.radiusRatio = radiiPositive ? rr / total : 1.0;

  int32_t rays = clampCount(static_cast<double>(s.rayCount) * g, 1, kMaxRaysPerSource);
  // Takes the larger of the boost fraction and the radius-ratio fraction. With a capture radius of
  // 0 the ratio is 1, so the ray count stays the same.
  if (s.adaptiveRayCount && radiiPositive)
  {
    const double adaptiveBase = s.downwardRays ? 0.5 : 0.28;
    const uint64_t byBoost = roundToCount(std::min(0.7, adaptiveBase + boost) * rays);
    const uint64_t byRatio = roundToCount(b.radiusRatio * rays);
    rays = clampCount(static_cast<double>(std::max(byBoost, byRatio)), 1, kMaxRaysPerSource);
  }
  b.raysPerSource = rays;

  // Only the adaptive mode divides by the rays actually cast. Otherwise the requested count n sets
  // each ray's share of 100.
  const double m = s.adaptiveRayCount ? static_cast<double>(rays) : n;
  const double c = (s.radiusCompensation && radiiPositive) ? b.radiusRatio : 1.0;
  b.energyPerRay = 100.0 / m * c;
  if (s.downwardRays)
    b.energyPerRay *= 1.45;
  return b;
}

// Normals point into the room: 0 is x = 0, 1 is x = width, 2 is y = length, 3 is y = 0, 4 is the
// ceiling and 5 is the floor. This matches the surface indices that intersectBox reports.
RoomPosition surfaceNormal(int index)
{
  switch (index)
  {
  case 0:
    return {1.0, 0.0, 0.0};
  case 1:
    return {-1.0, 0.0, 0.0};
  case 2:
    return {0.0, -1.0, 0.0};
  case 3:
    return {0.0, 1.0, 0.0};
  case 4:
    return {0.0, 0.0, -1.0};
  case 5:
    return {0.0, 0.0, 1.0};
  default:
    return {0.0, 0.0, 0.0};
  }
}

// The x, y and z planes are tested in turn, and each accepts only a hit nearer than the best so
// far, so the nearest face wins. Requiring t > epsilon skips the wall the ray starts on.
BoxHit intersectBox(const RayBounce& r, double w, double l, double h, bool downwardRays)
{
  BoxHit best;
  auto accept = [&](double t, double hx, double hy, double hz, int surface)
  {
    best.hit = true;
    best.distance = t;
    best.x = hx;
    best.y = hy;
    best.z = hz;
    best.surface = surface;
  };
  if (r.dx > kDirectionEpsilon || r.dx < -kDirectionEpsilon)
  {
    const bool positive = r.dx > 0.0;
    const double t = ((positive ? w : 0.0) - r.x) / r.dx;
    if (t > kDirectionEpsilon && t < kNoHit)
    {
      const double hy = r.y + t * r.dy, hz = r.z + t * r.dz;
      if (inRange(hy, l) && inRange(hz, h))
        accept(t, positive ? w : 0.0, hy, hz, positive ? 1 : 0);
    }
  }
  if (r.dy > kDirectionEpsilon || r.dy < -kDirectionEpsilon)
  {
    const bool positive = r.dy > 0.0;
    const double t = ((positive ? l : 0.0) - r.y) / r.dy;
    if (t > kDirectionEpsilon && t < best.distance)
    {
      const double hx = r.x + t * r.dx, hz = r.z + t * r.dz;
      if (inRange(hx, w) && inRange(hz, h))
        accept(t, hx, positive ? l : 0.0, hz, positive ? 2 : 3);
    }
  }
  // With downwardRays a rising ray takes neither branch, so the ceiling never gets a hit.
  const bool up = r.dz > kDirectionEpsilon && !downwardRays;
  if (up || r.dz < -kDirectionEpsilon)
  {
    const double t = ((up ? h : 0.0) - r.z) / r.dz;
    if (t > kDirectionEpsilon && t < best.distance)
    {
      const double hx = r.x + t * r.dx, hy = r.y + t * r.dy;
      if (inRange(hx, w) && inRange(hy, l))
        accept(t, hx, hy, up ? h : 0.0, up ? 4 : 5);
    }
  }
  return best;
}

// p is the distance to the centre's projection on the unit direction, and q is the squared
// perpendicular distance. Entry is p minus half the chord, or 0 when the start lies inside the
// sphere. Example: a centre 3 m straight ahead with radius 0.2 gives an entry of 2.8.
bool intersectReceiver(const RayBounce& r, double maxDistance, const RoomPosition& c, double radiusM,
                       double& entryDistance)
{
  const double vx = c.x - r.x, vy = c.y - r.y, vz = c.z - r.z;
  const double p = vx * r.dx + vy * r.dy + vz * r.dz;
  // A ray that starts inside the sphere but points away from the centre is rejected as well.
  if (p < 0.0)
    return false; // the receiver lies behind the ray start
  const double q = vx * vx + vy * vy + vz * vz - p * p;
  const double r2 = radiusM * radiusM;
  if (q > r2)
    return false;
  const double entry = std::max(0.0, p - std::sqrt(r2 - q));
  if (entry > maxDistance)
    return false;
  entryDistance = entry;
  return true;
}

double nextSigned(int32_t& seed)
{
  uint32_t s = static_cast<uint32_t>(seed) * 1103515245u + 12345u;
  // The state is kept to 31 bits, and the output maps [0, 2^31) onto [-1, 1).
  s &= 0x7fffffffu;
  seed = static_cast<int32_t>(s);
  return 2.0 * static_cast<double>(s) / 2147483648.0 - 1.0;
}

int32_t seedFor(const RoomTraceSettings& s)
{
  // FNV-1a over the values (never over the record's bytes, whose padding
  // holds nothing defined).
  uint64_t h = 14695981039346656037ull;
  auto bytes = [&h](const void* data, size_t n)
  {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
    {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  };
  auto number = [&bytes](double v)
  {
    if (v == 0.0)
      v = 0.0; // -0 is the same room as +0
    bytes(&v, sizeof v);
  };
  // Integers and flags are widened to 64 bits, so each one hashes as eight bytes whatever its
  // declared type.
  auto whole = [&bytes](int64_t v) { bytes(&v, sizeof v); };
  auto position = [&number](const RoomPosition& p)
  {
    number(p.x);
    number(p.y);
    number(p.z);
  };
  number(s.width);
  number(s.length);
  number(s.height);
  whole(s.sourceCount);
  for (const RoomPosition& p : s.sources)
    position(p);
  for (const RoomPosition& p : s.receivers)
    position(p);
  whole(s.receiverMode);
  number(s.receiverRadius);
  number(s.captureRadius);
  whole(s.radiusCompensation);
  whole(s.adaptiveRayCount);
  for (const RoomSurface& f : s.surfaces)
  {
    number(f.reflectanceLow);
    number(f.reflectanceHigh);
    number(f.scatteringLow);
    number(f.scatteringHigh);
    whole(f.crossoverGiven);
    number(f.crossoverHz);
    number(f.lowPassHz);
    number(f.highPassHz);
  }
  whole(s.rayCount);
  whole(s.maxBounces);
  number(s.density);
  whole(s.downwardRays);
  // Folds the high bits into the low ones before keeping 31 bits, so every byte hashed affects the
  // result.
  return static_cast<int32_t>((h ^ (h >> 31) ^ (h >> 62)) & 0x7fffffffu);
}

void designTapFilters(ReflectionSet& set, double sampleRateHz)
{
  const size_t n = set.taps.size();
  set.lowFilters.assign(n, TapFilter{});
  set.highFilters.assign(n, TapFilter{});
  // With the edges just reset to -1, each tap whose edge is a real frequency gets both filters
  // designed.
  set.lowEdges.assign(n, -1.0);
  set.highEdges.assign(n, -1.0);
  for (size_t i = 0; i < n; ++i)
  {
    const RoomReflection& tap = set.taps[i];
    if (set.lowEdges[i] != tap.lowPassHz)
    {
      set.lowFilters[i].setLowPass(tap.lowPassHz, sampleRateHz);
      set.lowEdges[i] = tap.lowPassHz;
    }
    if (set.highEdges[i] != tap.highPassHz)
    {
      set.highFilters[i].setHighPass(tap.highPassHz, sampleRateHz);
      set.highEdges[i] = tap.highPassHz;
    }
  }
}

bool traceRoom(const RoomTraceSettings& s, ReflectionSet& set, std::vector<RayBounce>& bounces, int32_t& seed,
               uint64_t generation, const std::atomic<uint64_t>& liveGeneration)
{
  auto superseded = [&]() { return liveGeneration.load(std::memory_order_acquire) != generation; };

  // Frees the previous set's memory, while clear keeps the capacity of bounces.
  set.release();
  bounces.clear();
  const size_t n = static_cast<size_t>(std::max<int32_t>(s.rayCount, 1));
  const int sourceTotal = s.sourceCount >= 2 ? 2 : 1;
  // These reservations are estimates only; both vectors may still grow past them.
  bounces.reserve(10 * n * static_cast<size_t>(sourceTotal));
  set.taps.reserve(2 * n * static_cast<size_t>(sourceTotal));

  const Budget b = computeBudget(s);
  const double e = b.energyPerRay;
  const int receiverTotal = s.receiverMode != 0 ? 2 : 1;
  const double captureRadius = s.receiverRadius + s.captureRadius;
  const int bounceLimit = std::min(s.maxBounces, kMaxBouncesPerRay);
  const RoomPosition normals[6] = {surfaceNormal(0), surfaceNormal(1), surfaceNormal(2),
                                   surfaceNormal(3), surfaceNormal(4), surfaceNormal(5)};
  bool full = false;

  // Appends a tap unless it is below the energy floor; true once the cap is reached.
  auto addTap = [&](double distance, double gain, double lowHz, double highHz, int source, int receiver)
  {
    // Taps below the floor are dropped and do not count towards the cap.
    if (gain < b.energyFloor)
      return false;
    RoomReflection tap;
    tap.distance = distance;
    tap.delay = distance / kSpeedOfSound;
    tap.gain = gain;
    tap.lowPassHz = lowHz;
    tap.highPassHz = highHz;
    tap.source = source;
    tap.receiver = receiver;
    set.taps.push_back(tap);
    // Once this returns true, full stops every loop and ends the trace.
    return set.taps.size() >= b.tapCap;
  };

  for (int src = 0; src < sourceTotal && !full; ++src)
  {
    if (superseded())
      return false;
    const RoomPosition& origin = s.sources[src];

    for (int rc = 0; rc < receiverTotal && !full; ++rc)
    {
      const RoomPosition& rp = s.receivers[rc];
      const double dx = rp.x - origin.x, dy = rp.y - origin.y, dz = rp.z - origin.z;
      // The path is at least 0.1 m. Air loss for 5 m is exp(-0.05), about 0.951 of e.
      const double d = std::max(kMinPathM, std::sqrt(dx * dx + dy * dy + dz * dz));
      // Air loss applies to direct paths only; reflected paths lose energy at the walls.
      full = addTap(d, e * std::exp(-0.01 * d), 20000.0, 20.0, src, rc);
    }

    const int rays = b.raysPerSource;
    // k is at least 1, so u runs from 1 to -1 across the rays. A single ray gets u = 1 and points
    // straight along +y.
    const double k = static_cast<double>(std::max(rays, 2) - 1);
    for (int i = 0; i < rays && !full; ++i)
    {
      if (i % kRaysPerAbortCheck == 0 && superseded())
        return false;

      RayBounce ray;
      const double u = 1.0 - 2.0 * static_cast<double>(i) / k;
      const double radial = std::sqrt(std::max(0.0, 1.0 - u * u));
      const double phi = static_cast<double>(i) * kGoldenAngle;
      ray.x = origin.x;
      ray.y = origin.y;
      ray.z = origin.z;
      ray.dx = radial * std::cos(phi);
      ray.dy = u;
      ray.dz = radial * std::sin(phi);
      // Downward mode flips dz so that it is never positive.
      if (s.downwardRays)
        ray.dz = -std::abs(ray.dz);

      for (int j = 0;;)
      {
        if (j % kBouncesPerAbortCheck == 0 && superseded())
          return false;

        const BoxHit hit = intersectBox(ray, s.width, s.length, s.height, s.downwardRays);
        const double reach = hit.distance;

        // Receivers are tested only from the first reflected segment on, because the direct path
        // already has its tap. A missed wall leaves reach at kNoHit.
        if (j >= 1)
        {
          for (int rc = 0; rc < receiverTotal && !full; ++rc)
          {
            double entry = 0.0;
            if (!intersectReceiver(ray, reach, s.receivers[rc], captureRadius, entry))
              continue;
            const double distance = std::max(kMinPathM, ray.pathLength + entry);
            full = addTap(distance, e * ray.energy, ray.lowPassHz, ray.highPassHz, src, rc);
          }
          if (full)
            break;
        }

        bounces.push_back(ray);
        // A ray with no wall ahead, for example one that starts outside the box, ends here.
        if (!hit.hit)
          break;

        const RoomSurface& surf = s.surfaces[hit.surface];
        const RoomPosition& nrm = normals[hit.surface];
        double wLow = 0.5, wHigh = 0.5;
        // 6.9077... is ln(1000), the span of the 20 Hz to 20 kHz axis. A crossover of 700 Hz gives
        // wLow of about 0.515 and wHigh of about 0.485.
        if (surf.crossoverGiven)
        {
          // Low-band weight: position of the crossover on a log axis 20 Hz .. 20 kHz.
          wLow = clampTo(std::log(clampTo(surf.crossoverHz, 20.0, 20000.0) / 20.0) / 6.907755278982137, 0.0,
                         1.0);
          wHigh = 1.0 - wLow;
        }

        reflectAbout(ray.dx, ray.dy, ray.dz, nrm);

        // Later bounces scatter more: the field becomes diffuse even off
        // smooth walls.
        const double sigma =
            std::max(std::min(0.9, j / 200.0), wLow * surf.scatteringLow + wHigh * surf.scatteringHigh);
        if (sigma > 0.0)
        {
          // Each scatter draws three values, so the sequence, and with it the result, depends on
          // the seed and the order of the bounces.
          double rx = nextSigned(seed);
          double ry = nextSigned(seed);
          double rz = nextSigned(seed);
          normaliseIfLong(rx, ry, rz);
          ray.dx += sigma * rx;
          ray.dy += sigma * ry;
          ray.dz += sigma * rz;
          normaliseIfLong(ray.dx, ray.dy, ray.dz);
          // A perturbation that points into the wall is mirrored back into the room.
          if (dot(ray.dx, ray.dy, ray.dz, nrm) < 0.0)
            reflectAbout(ray.dx, ray.dy, ray.dz, nrm);
        }

        // The square root turns the energy reflectance into a linear factor: 0.81 multiplies
        // bandLow by 0.9. Negative reflectances count as 0.
        ray.bandLow *= std::sqrt(std::max(surf.reflectanceLow, 0.0));
        ray.bandHigh *= std::sqrt(std::max(surf.reflectanceHigh, 0.0));
        ray.energy = wLow * ray.bandLow + wHigh * ray.bandHigh;
        if (ray.energy <= kRayEnergyStop)
          break;

        // The edges only narrow: the low-pass keeps the lowest edge seen and the high-pass the
        // highest.
        ray.lowPassHz = std::min(ray.lowPassHz, surf.lowPassHz);
        ray.highPassHz = std::max(ray.highPassHz, surf.highPassHz);

        ray.pathLength += reach;
        // Restarting 0.1 mm inside the room keeps the next intersectBox call off the wall just
        // hit.
        ray.x = hit.x + kSurfaceOffsetM * nrm.x;
        ray.y = hit.y + kSurfaceOffsetM * nrm.y;
        ray.z = hit.z + kSurfaceOffsetM * nrm.z;
        // The counter is incremented only after a completed bounce, so the limit counts
        // reflections.
        if (++j >= bounceLimit)
          break;
      }
    }
  }

  double sum = 0.0;
  for (const RoomReflection& t : set.taps)
    sum += t.gain * t.gain;
  if (sum > 1e-18)
  {
    // Example: a gain-squared sum of 0.09 gives 1.35 / 0.3 = 4.5, below the cap of 20 that applies
    // when roomScale <= 1, so every gain is multiplied by 4.5.
    const double scale = std::min(std::min(80.0, 20.0 * std::sqrt(std::max(b.roomScale, 1.0))),
                                  std::max(0.2, 1.35 / std::sqrt(sum)));
    for (RoomReflection& t : set.taps)
      t.gain *= scale;
  }
  // The filters are designed after scaling, and the sample rate enters the trace only here.
  designTapFilters(set, s.sampleRate);
  return true;
}
} // namespace roomtrace
