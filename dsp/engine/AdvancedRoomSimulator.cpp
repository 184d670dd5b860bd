#include "AdvancedRoomSimulator.h"

#include "DspDenormals.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTapGainThreshold = 1e-8;

using roomtrace::clampTo;

int32_t roundedCount(double v, int32_t lo, int32_t hi)
{
  if (!(v >= lo))
    return lo;
  if (v >= hi)
    return hi;
  return static_cast<int32_t>(std::floor(v + 0.5)); // halves away from zero (v > 0)
}

// acc[k] += g * (history[i0 + k] interpolated by frac), for k < n.
// The fractional part of a tap's delay is the same for every sample of the
// block, so the interpolation folds into two coefficients and the inner loop
// is two multiply-adds over contiguous memory; it only breaks at the ring's
// wrap point.
// Kept out of line on a 64-byte boundary: inlined, the speed of its loop
// moved by about 10 % with the size of unrelated code earlier in the file.
__attribute__((noinline, aligned(64))) void accumulateTap(double* __restrict acc,
                                                          const double* __restrict history, int32_t length,
                                                          int32_t i0, double frac, double g, int n) noexcept
{
  const double c0 = g * (1.0 - frac);
  const double c1 = g * frac;
  int i = 0;
  while (i < n)
  {
    if (i0 == length - 1)
    {
      acc[i] += c0 * history[i0] + c1 * history[0];
      ++i;
      i0 = 0;
      continue;
    }
    const int run = std::min(n - i, length - 1 - i0);
    const double* __restrict src = history + i0;
    double* __restrict dst = acc + i;
    if (c1 == 0.0)
    {
      for (int k = 0; k < run; ++k)
        dst[k] += c0 * src[k];
    }
    else
    {
      for (int k = 0; k < run; ++k)
        dst[k] += c0 * src[k] + c1 * src[k + 1];
    }
    i += run;
    i0 += run;
  }
}
} // namespace

AdvancedRoomSimulator::AdvancedRoomSimulator() : mScratch(static_cast<size_t>(kScratchFrames), 0.0)
{
  for (auto& w : mWet)
    w.assign(static_cast<size_t>(kRenderChunkFrames), 0.0);
  // Last: every member the worker touches exists by now.
  mWorker = std::thread(&AdvancedRoomSimulator::rebuildWorker, this);
}

AdvancedRoomSimulator::~AdvancedRoomSimulator()
{
  {
    std::lock_guard<std::mutex> lock(mRequestMutex);
    mStop = true;
    mPending = true;
  }
  mRequestCondition.notify_one();
  if (mWorker.joinable())
  {
    if (mWorker.get_id() == std::this_thread::get_id())
      mWorker.detach(); // cannot join itself; never happens with the owner's threads
    else
      mWorker.join();
  }
}

// ---------------------------------------------------------------------------
// Room and rate

void AdvancedRoomSimulator::setSampleRate(double sampleRateHz)
{
  const double fs = clampTo(sampleRateHz, kMinSampleRateHz, kMaxSampleRateHz);
  {
    Lock lock(mSettingsMutex);
    if (fs == mSampleRate && !mHistories[0].buffer.empty() && !mHistories[1].buffer.empty())
      return;
  }
  // A new rate starts both histories from silence. Samples recorded at the
  // old rate would sit at positions the restarted write index no longer
  // matches, and the taps would replay seconds-old audio as reflections.
  // The buffers are allocated here, unlocked; under the lock they are only
  // swapped in, so the audio thread never waits for the allocator or a copy.
  const size_t length = RoomDelayLine::capacityFor(fs, kHistorySeconds);
  std::vector<double> fresh[2] = {std::vector<double>(length, 0.0), std::vector<double>(length, 0.0)};
  {
    Lock lock(mSettingsMutex);
    if (fs == mSampleRate && !mHistories[0].buffer.empty() && !mHistories[1].buffer.empty())
      return; // another thread got there first
    for (int c = 0; c < 2; ++c)
      mHistories[c].buffer.swap(fresh[c]);
    applySampleRateLocked(fs);
  }
  // The old buffers are freed here, unlocked.
}

void AdvancedRoomSimulator::applySampleRateLocked(double fs)
{
  mSampleRate = fs;
  for (auto& h : mHistories)
    h.prepare(fs, kHistorySeconds); // the buffers already have the right size
  mCrossfadeLength = std::max<int32_t>(1, static_cast<int32_t>(fs * kCrossfadeSeconds));
  recomputeFiltersLocked(mCurrent);
  recomputeFiltersLocked(mPrevious);
}

void AdvancedRoomSimulator::recomputeFiltersLocked(ReflectionSet& set)
{
  for (size_t i = 0; i < set.taps.size(); ++i)
  {
    if (i < set.lowFilters.size())
      set.lowFilters[i].setLowPass(set.taps[i].lowPassHz, mSampleRate);
    if (i < set.highFilters.size())
      set.highFilters[i].setHighPass(set.taps[i].highPassHz, mSampleRate);
  }
}

double AdvancedRoomSimulator::getSampleRate() const
{
  Lock lock(mSettingsMutex);
  return mSampleRate;
}

void AdvancedRoomSimulator::setRoomSize(double widthM, double lengthM, double heightM)
{
  Lock lock(mSettingsMutex);
  auto atLeast = [](double v) { return v >= 0.1 ? v : 0.1; }; // NaN gives 0.1
  mWidth = atLeast(widthM);
  mLength = atLeast(lengthM);
  mHeight = atLeast(heightM);
  auto limit = [this](RoomPosition& p)
  {
    p.x = std::min(p.x, mWidth);
    p.y = std::min(p.y, mLength);
    p.z = std::min(p.z, mHeight);
  };
  for (auto& s : mSources)
    limit(s);
  for (auto& r : mReceivers)
    limit(r);
  limit(mListener);
}

void AdvancedRoomSimulator::getRoomSize(double& widthM, double& lengthM, double& heightM) const
{
  Lock lock(mSettingsMutex);
  widthM = mWidth;
  lengthM = mLength;
  heightM = mHeight;
}

void AdvancedRoomSimulator::clampIntoRoomLocked(RoomPosition& p) const
{
  p.x = clampTo(p.x, 0.0, mWidth);
  p.y = clampTo(p.y, 0.0, mLength);
  p.z = clampTo(p.z, 0.0, mHeight);
}

// ---------------------------------------------------------------------------
// Sources

RoomPosition AdvancedRoomSimulator::fromNormalisedLocked(double nx, double ny, double nz) const
{
  return {clampTo(nx, 0.0, 1.0) * mWidth, clampTo(ny, 0.0, 1.0) * mLength, clampTo(nz, 0.0, 1.0) * mHeight};
}

void AdvancedRoomSimulator::placeSpeakerLocked(int index, RoomPosition p)
{
  clampIntoRoomLocked(p);
  mSources[index] = p;
}

void AdvancedRoomSimulator::setSpeakerPosition(int index, double xM, double yM, double zM)
{
  if (index < 0 || index > 1)
    return;
  Lock lock(mSettingsMutex);
  placeSpeakerLocked(index, {xM, yM, zM});
}

RoomPosition AdvancedRoomSimulator::getSpeakerPosition(int index) const
{
  Lock lock(mSettingsMutex);
  return (index >= 0 && index <= 1) ? mSources[index] : RoomPosition{};
}

void AdvancedRoomSimulator::setSpeakerPositionNormalized(int index, double nx, double ny, double nz)
{
  if (index < 0 || index > 1)
    return;
  Lock lock(mSettingsMutex);
  placeSpeakerLocked(index, fromNormalisedLocked(nx, ny, nz));
}

namespace
{
void normalisedOf(const RoomPosition& p, double w, double l, double h, double& nx, double& ny, double& nz)
{
  nx = w > 0.0 ? clampTo(p.x / w, 0.0, 1.0) : 0.0;
  ny = l > 0.0 ? clampTo(p.y / l, 0.0, 1.0) : 0.0;
  nz = h > 0.0 ? clampTo(p.z / h, 0.0, 1.0) : 0.0;
}
} // namespace

void AdvancedRoomSimulator::getSpeakerPositionNormalized(int index, double& nx, double& ny, double& nz) const
{
  Lock lock(mSettingsMutex);
  nx = ny = nz = 0.0;
  if (index >= 0 && index <= 1)
    normalisedOf(mSources[index], mWidth, mLength, mHeight, nx, ny, nz);
}

void AdvancedRoomSimulator::setSourceCount(int count)
{
  Lock lock(mSettingsMutex);
  mSourceCount = count < 2 ? 1 : 2;
}

int AdvancedRoomSimulator::getSourceCount() const
{
  Lock lock(mSettingsMutex);
  return mSourceCount;
}

// ---------------------------------------------------------------------------
// Receivers and listener

void AdvancedRoomSimulator::deriveReceiversLocked()
{
  // Two ears on a line through the listener, turned by the listener angle;
  // at angle 0 receiver 0 faces x = 0.
  const double theta = mListenerAngle * kPi / 180.0;
  const double half = mReceiverSpacing * 0.5;
  const double c = std::cos(theta), s = std::sin(theta);
  mReceivers[0] = {mListener.x - half * c, mListener.y - half * s, mListener.z};
  mReceivers[1] = {mListener.x + half * c, mListener.y + half * s, mListener.z};
  clampIntoRoomLocked(mReceivers[0]);
  clampIntoRoomLocked(mReceivers[1]);
}

void AdvancedRoomSimulator::setReceiverMode(int mode)
{
  Lock lock(mSettingsMutex);
  mReceiverMode = mode;
  if (mode == 0)
    mReceivers[1] = mReceivers[0];
  else if (mode == 2)
    deriveReceiversLocked();
}

int AdvancedRoomSimulator::getReceiverMode() const
{
  Lock lock(mSettingsMutex);
  return mReceiverMode;
}

void AdvancedRoomSimulator::placeReceiverLocked(int index, RoomPosition p)
{
  clampIntoRoomLocked(p);
  mReceivers[index] = p;
  if (index == 0 && mReceiverMode == 0)
    mReceivers[1] = mReceivers[0];
}

void AdvancedRoomSimulator::setReceiverPosition(int index, double xM, double yM, double zM)
{
  if (index < 0 || index > 1)
    return;
  Lock lock(mSettingsMutex);
  placeReceiverLocked(index, {xM, yM, zM});
}

RoomPosition AdvancedRoomSimulator::getReceiverPosition(int index) const
{
  Lock lock(mSettingsMutex);
  return (index >= 0 && index <= 1) ? mReceivers[index] : RoomPosition{};
}

void AdvancedRoomSimulator::setReceiverPositionNormalized(int index, double nx, double ny, double nz)
{
  if (index < 0 || index > 1)
    return;
  Lock lock(mSettingsMutex);
  placeReceiverLocked(index, fromNormalisedLocked(nx, ny, nz));
}

void AdvancedRoomSimulator::getReceiverPositionNormalized(int index, double& nx, double& ny, double& nz) const
{
  Lock lock(mSettingsMutex);
  nx = ny = nz = 0.0;
  if (index >= 0 && index <= 1)
    normalisedOf(mReceivers[index], mWidth, mLength, mHeight, nx, ny, nz);
}

void AdvancedRoomSimulator::setSingleReceiverPosition(double xM, double yM, double zM)
{
  Lock lock(mSettingsMutex);
  RoomPosition p{xM, yM, zM};
  clampIntoRoomLocked(p);
  mReceivers[0] = p;
  if (mReceiverMode != 1)
    mReceivers[1] = mReceivers[0];
}

RoomPosition AdvancedRoomSimulator::getSingleReceiverPosition() const
{
  Lock lock(mSettingsMutex);
  return mReceivers[0];
}

void AdvancedRoomSimulator::setListenerPosition(double xM, double yM, double zM)
{
  Lock lock(mSettingsMutex);
  RoomPosition p{xM, yM, zM};
  clampIntoRoomLocked(p);
  mListener = p;
  if (mReceiverMode == 2)
    deriveReceiversLocked();
}

RoomPosition AdvancedRoomSimulator::getListenerPosition() const
{
  Lock lock(mSettingsMutex);
  return mListener;
}

void AdvancedRoomSimulator::setListenerAngle(double degrees)
{
  Lock lock(mSettingsMutex);
  mListenerAngle = degrees;
  if (mReceiverMode == 2)
    deriveReceiversLocked();
}

double AdvancedRoomSimulator::getListenerAngle() const
{
  Lock lock(mSettingsMutex);
  return mListenerAngle;
}

void AdvancedRoomSimulator::setReceiverSpacing(double spacingM)
{
  Lock lock(mSettingsMutex);
  mReceiverSpacing = spacingM >= 0.01 ? spacingM : 0.01;
  if (mReceiverMode == 2)
    deriveReceiversLocked();
}

double AdvancedRoomSimulator::getReceiverSpacing() const
{
  Lock lock(mSettingsMutex);
  return mReceiverSpacing;
}

void AdvancedRoomSimulator::setReceiverRadius(double radiusM)
{
  Lock lock(mSettingsMutex);
  mReceiverRadius = radiusM;
}

double AdvancedRoomSimulator::getReceiverRadius() const
{
  Lock lock(mSettingsMutex);
  return mReceiverRadius;
}

void AdvancedRoomSimulator::setCaptureRadius(double radiusM)
{
  Lock lock(mSettingsMutex);
  mCaptureRadius = radiusM >= 0.0 ? radiusM : 0.0;
}

double AdvancedRoomSimulator::getCaptureRadius() const
{
  Lock lock(mSettingsMutex);
  return mCaptureRadius;
}

void AdvancedRoomSimulator::setRadiusCompensation(bool on)
{
  Lock lock(mSettingsMutex);
  mRadiusCompensation = on;
}

bool AdvancedRoomSimulator::getRadiusCompensation() const
{
  Lock lock(mSettingsMutex);
  return mRadiusCompensation;
}

void AdvancedRoomSimulator::setAdaptiveRayCount(bool on)
{
  Lock lock(mSettingsMutex);
  mAdaptiveRayCount = on;
}

bool AdvancedRoomSimulator::getAdaptiveRayCount() const
{
  Lock lock(mSettingsMutex);
  return mAdaptiveRayCount;
}

void AdvancedRoomSimulator::setDownwardRays(bool on)
{
  Lock lock(mSettingsMutex);
  mDownwardRays = on;
}

bool AdvancedRoomSimulator::getDownwardRays() const
{
  Lock lock(mSettingsMutex);
  return mDownwardRays;
}

double AdvancedRoomSimulator::suggestedCaptureRadius() const
{
  Lock lock(mSettingsMutex);
  const double smallest = std::min(mWidth, std::min(mLength, mHeight));
  const double diag = std::sqrt(mWidth * mWidth + mLength * mLength);
  const double n = static_cast<double>(std::max<int32_t>(mRayCount, 1));
  // Fewer rays need a fatter sphere to catch the same number of reflections;
  // large floors spread the rays thinner.
  const double a = 0.02 * smallest * clampTo(std::sqrt(1000.0 / n), 0.5, 2.0);
  double b = std::min(3.0, std::sqrt(std::max(diag / 12.0, 1.0)));
  if (mDownwardRays)
    b *= 1.25;
  return std::min(std::max(0.1, 0.35 * smallest), std::max(0.001, a * b));
}

void AdvancedRoomSimulator::applySuggestedCaptureRadius()
{
  const double r = suggestedCaptureRadius();
  setCaptureRadius(r);
}

// ---------------------------------------------------------------------------
// Surfaces

void AdvancedRoomSimulator::setSurface(int index, double reflectanceLow, double reflectanceHigh,
                                       double scatteringLow, double scatteringHigh, double edgeAHz,
                                       double edgeBHz)
{
  if (index < 0 || index > 5)
    return;
  Lock lock(mSettingsMutex);
  RoomSurface& s = mSurfaces[index];
  s.reflectanceLow = 0.1 + 0.8 * clampTo(reflectanceLow, 0.0, 1.0);
  s.reflectanceHigh = 0.1 + 0.8 * clampTo(reflectanceHigh, 0.0, 1.0);
  s.scatteringLow = 0.05 + 0.85 * clampTo(scatteringLow, 0.0, 1.0);
  s.scatteringHigh = 0.05 + 0.85 * clampTo(scatteringHigh, 0.0, 1.0);
  s.reflectance = (s.reflectanceLow + s.reflectanceHigh) / 2.0;
  s.scattering = (s.scatteringLow + s.scatteringHigh) / 2.0;
  if (std::abs(edgeAHz - edgeBHz) < 1.0)
  {
    s.crossoverGiven = true;
    s.crossoverHz = clampTo((edgeAHz + edgeBHz) / 2.0, 20.0, 20000.0);
    s.lowPassHz = 20000.0;
    s.highPassHz = 20.0;
  }
  else
  {
    s.crossoverGiven = false;
    s.crossoverHz = 700.0;
    s.lowPassHz = edgeAHz;
    s.highPassHz = edgeBHz;
  }
}

void AdvancedRoomSimulator::setSurfaceBroadband(int index, double reflectance, double scattering,
                                                double lowPassHz, double highPassHz)
{
  if (index < 0 || index > 5)
    return;
  Lock lock(mSettingsMutex);
  RoomSurface& s = mSurfaces[index];
  const double r = 0.1 + 0.85 * clampTo(reflectance, 0.0, 1.0);
  const double sc = 0.05 + (0.95 - 0.05) * clampTo(scattering, 0.0, 1.0);
  s.reflectance = s.reflectanceLow = s.reflectanceHigh = r;
  s.scattering = s.scatteringLow = s.scatteringHigh = sc;
  s.lowPassHz = lowPassHz;
  s.highPassHz = highPassHz;
}

RoomSurface AdvancedRoomSimulator::getSurface(int index) const
{
  Lock lock(mSettingsMutex);
  return (index >= 0 && index <= 5) ? mSurfaces[index] : RoomSurface{};
}

RoomPosition AdvancedRoomSimulator::surfaceNormal(int index)
{
  return roomtrace::surfaceNormal(index);
}

// ---------------------------------------------------------------------------
// Trace size and levels

void AdvancedRoomSimulator::setRayCount(int rays)
{
  Lock lock(mSettingsMutex);
  mRayCount = std::min(std::max(rays, 1), 12000);
}

int AdvancedRoomSimulator::getRayCount() const
{
  Lock lock(mSettingsMutex);
  return mRayCount;
}

void AdvancedRoomSimulator::setMaxBounces(int bounces)
{
  Lock lock(mSettingsMutex);
  mMaxBounces = std::min(std::max(bounces, 1), 10000);
}

int AdvancedRoomSimulator::getMaxBounces() const
{
  Lock lock(mSettingsMutex);
  return mMaxBounces;
}

void AdvancedRoomSimulator::setDensity(double density)
{
  Lock lock(mSettingsMutex);
  if (std::isnan(density))
  {
    // Kept as given; the trace then runs one ray with one bounce.
    mDensity = density;
    mRayCount = 1;
    mMaxBounces = 1;
    return;
  }
  mDensity = std::min(std::max(density, 0.0), 1.0);
  mRayCount = roundedCount(80.0 + 7920.0 * mDensity, 1, 12000);
  mMaxBounces = roundedCount(120.0 + 19880.0 * mDensity, 1, 10000);
}

double AdvancedRoomSimulator::getDensity() const
{
  Lock lock(mSettingsMutex);
  return mDensity;
}

void AdvancedRoomSimulator::setReflectionGain(double gain)
{
  Lock lock(mSettingsMutex);
  mReflectionGain = gain >= 0.0 ? gain : 0.0;
}

double AdvancedRoomSimulator::getReflectionGain() const
{
  Lock lock(mSettingsMutex);
  return mReflectionGain;
}

void AdvancedRoomSimulator::setLevels(double dry, double wet)
{
  Lock lock(mSettingsMutex);
  mDryLevel = clampTo(dry, 0.0, 1.0);
  mWetLevel = clampTo(wet, 0.0, 1.0);
}

void AdvancedRoomSimulator::getLevels(double& dry, double& wet) const
{
  Lock lock(mSettingsMutex);
  dry = mDryLevel;
  wet = mWetLevel;
}

void AdvancedRoomSimulator::setEnabled(bool enabled)
{
  Lock lock(mSettingsMutex);
  mEnabled = enabled;
}

bool AdvancedRoomSimulator::isEnabled() const
{
  Lock lock(mSettingsMutex);
  return mEnabled;
}

// ---------------------------------------------------------------------------
// Other

std::vector<RoomReflection> AdvancedRoomSimulator::currentReflections() const
{
  std::vector<RoomReflection> copy;
  for (;;)
  {
    size_t wanted;
    {
      Lock lock(mSettingsMutex);
      wanted = mCurrent.taps.size();
      if (wanted <= copy.capacity())
      {
        copy.assign(mCurrent.taps.begin(), mCurrent.taps.end()); // fits: no allocation
        return copy;
      }
    }
    copy.reserve(wanted); // outside the lock; the set may change meanwhile, so check again
  }
}

double AdvancedRoomSimulator::nextRandom()
{
  Lock lock(mSettingsMutex);
  uint32_t s = static_cast<uint32_t>(mSeed) * 1103515245u + 12345u;
  s &= 0x7fffffffu;
  mSeed = static_cast<int32_t>(s);
  return static_cast<double>(s) / 2147483648.0;
}

roomtrace::BoxHit AdvancedRoomSimulator::intersectBox(const RayBounce& ray) const
{
  Lock lock(mSettingsMutex);
  return roomtrace::intersectBox(ray, mWidth, mLength, mHeight, mDownwardRays);
}

bool AdvancedRoomSimulator::intersectReceiver(const RayBounce& ray, double maxDistance,
                                              const RoomPosition& receiver, double& entryDistance) const
{
  Lock lock(mSettingsMutex);
  return roomtrace::intersectReceiver(ray, maxDistance, receiver, mReceiverRadius + mCaptureRadius,
                                      entryDistance);
}

bool AdvancedRoomSimulator::crossfadeActive() const
{
  Lock lock(mSettingsMutex);
  return mCrossfadeActive;
}

int AdvancedRoomSimulator::crossfadePosition() const
{
  Lock lock(mSettingsMutex);
  return mCrossfadePos;
}

int AdvancedRoomSimulator::crossfadeLength() const
{
  Lock lock(mSettingsMutex);
  return mCrossfadeLength;
}

uint64_t AdvancedRoomSimulator::publishedGeneration() const
{
  Lock lock(mSettingsMutex);
  return mPublishedGeneration;
}

uint64_t AdvancedRoomSimulator::publicationCount() const
{
  Lock lock(mSettingsMutex);
  return mPublicationCount;
}

// ---------------------------------------------------------------------------
// Rebuild protocol

RoomTraceSettings AdvancedRoomSimulator::snapshotLocked() const
{
  // The listener, angle, spacing and levels are not part of it: the receivers
  // already reflect the first three, and levels apply at rendering.
  RoomTraceSettings snap;
  snap.sampleRate = mSampleRate;
  snap.width = mWidth;
  snap.length = mLength;
  snap.height = mHeight;
  snap.sourceCount = mSourceCount < 2 ? 1 : 2;
  for (int i = 0; i < 2; ++i)
  {
    snap.sources[i] = mSources[i];
    snap.receivers[i] = mReceivers[i];
  }
  snap.receiverMode = mReceiverMode;
  snap.receiverRadius = mReceiverRadius;
  snap.captureRadius = mCaptureRadius;
  snap.radiusCompensation = mRadiusCompensation;
  snap.adaptiveRayCount = mAdaptiveRayCount;
  for (int i = 0; i < 6; ++i)
    snap.surfaces[i] = mSurfaces[i];
  snap.rayCount = mRayCount;
  snap.maxBounces = mMaxBounces;
  snap.density = mDensity;
  snap.downwardRays = mDownwardRays;
  // The scattering's random sequence starts from the room itself, never from
  // what this simulator traced before: the same room always traces the same.
  snap.seed = roomtrace::seedFor(snap);
  return snap;
}

RoomTraceSettings AdvancedRoomSimulator::snapshotSettings() const
{
  Lock lock(mSettingsMutex);
  return snapshotLocked();
}

void AdvancedRoomSimulator::requestRebuild()
{
  RoomTraceSettings snap;
  uint64_t generation;
  {
    Lock lock(mSettingsMutex);
    snap = snapshotLocked();
    // Taken together with the snapshot: generations follow the order in
    // which snapshots are taken, so a newer generation always carries newer
    // settings even when two threads request at once.
    generation = mGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
  }
  {
    Lock lock(mRequestMutex);
    // A request that lost the race to the request slot is already outdated.
    if (generation > mRequestGeneration)
    {
      mPendingSettings = snap;
      mRequestGeneration = generation;
      mPending = true;
    }
  }
  mRequestCondition.notify_one();
}

bool AdvancedRoomSimulator::traceRoom(const RoomTraceSettings& settings, ReflectionSet& set,
                                      std::vector<RayBounce>& bounces, int32_t& seed, uint64_t generation)
{
  return roomtrace::traceRoom(settings, set, bounces, seed, generation, mGeneration);
}

void AdvancedRoomSimulator::rotateSetsLocked(ReflectionSet& incoming)
{
  // Pure swaps: the audio thread waits only for a few pointer exchanges.
  // The cross-fade leaves what was heard: a current set no block rendered
  // (replaced before the audio got to it) is dropped, and the set that was
  // fading out, still at full weight, fades out to the new one instead. So
  // what plays does not depend on how many traces finished between blocks.
  ReflectionSet leaving;
  if (mCurrentRendered)
  {
    leaving = std::move(mPrevious);
    mPrevious = std::move(mCurrent);
  }
  else
  {
    leaving = std::move(mCurrent);
  }
  mCurrent = std::move(incoming);
  incoming = std::move(leaving);
  mCurrentRendered = false;
  mCrossfadeActive = true;
  mCrossfadePos = 0;
}

ReflectionSet AdvancedRoomSimulator::installReflectionSet(ReflectionSet&& set)
{
  ReflectionSet incoming(std::move(set));
  {
    Lock lock(mSettingsMutex);
    rotateSetsLocked(incoming);
  }
  // `incoming` now holds the set that was previous; the caller frees it, unlocked.
  return incoming;
}

void AdvancedRoomSimulator::rebuildWorker()
try
{
  for (;;)
  {
    RoomTraceSettings settings;
    uint64_t request = 0;
    {
      std::unique_lock<std::mutex> lock(mRequestMutex);
      mRequestCondition.wait(lock, [this] { return mPending || mStop; });
      if (mStop)
        return; // a pending request is dropped
      settings = mPendingSettings;
      request = mRequestGeneration;
      mPending = false;
      mTracing = true;
    }

    // Nothing may escape the worker: a failed trace (out of memory included)
    // leaves the last published set in place, and the worker waits for the
    // next request.
    try
    {
      ReflectionSet set;
      std::vector<RayBounce> bounces;
      int32_t seed = settings.seed;
      TraceFunction fn = mTraceFunction.load(std::memory_order_acquire);
      const bool ok = fn ? fn(*this, settings, set, bounces, seed, request)
                         : traceRoom(settings, set, bounces, seed, request);
      if (ok && mGeneration.load(std::memory_order_acquire) == request)
      {
        Lock lock(mSettingsMutex);
        mBounces.swap(bounces);
        rotateSetsLocked(set);
        mSeed = seed;
        mPublishedGeneration = request;
        ++mPublicationCount;
      }
      // `set` (the set that was previous) and `bounces` (the old list) are
      // released here, outside the settings mutex.
    }
    catch (...)
    {
      mFailedTraces.fetch_add(1, std::memory_order_relaxed);
    }

    {
      std::lock_guard<std::mutex> lock(mRequestMutex);
      mTracing = false;
    }
    mIdleCondition.notify_all();
  }
}
catch (...)
{
  // Only a failing lock of the request mutex gets here. The worker ends; the
  // renderer keeps the last published set.
}

bool AdvancedRoomSimulator::waitUntilIdle(double timeoutSeconds) const
{
  std::unique_lock<std::mutex> lock(mRequestMutex);
  const auto timeout = std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
  return mIdleCondition.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout),
                                 [this] { return !mPending && !mTracing; });
}

// ---------------------------------------------------------------------------
// Rendering

void AdvancedRoomSimulator::process(const double* const* inputs, double* const* outputs, int nFrames) noexcept
{
  if (nFrames <= 0)
    return;
  const double* in0 = inputs ? inputs[0] : nullptr;
  const double* in1 = inputs ? inputs[1] : nullptr;
  double* out0 = outputs ? outputs[0] : nullptr;
  double* out1 = outputs ? outputs[1] : nullptr;

  Lock lock(mSettingsMutex);
  Dsp::ScopedNoDenormals noDenormals;
  mCurrentRendered = true;
  for (int offset = 0; offset < nFrames; offset += kRenderChunkFrames)
  {
    const int n = std::min(kRenderChunkFrames, nFrames - offset);
    renderChunk(in0 ? in0 + offset : nullptr, in1 ? in1 + offset : nullptr, out0 ? out0 + offset : nullptr,
                out1 ? out1 + offset : nullptr, n);
  }
}

void AdvancedRoomSimulator::renderChunk(const double* in0, const double* in1, double* out0, double* out1,
                                        int n) noexcept
{
  // Histories first: the outputs may be the inputs.
  const double* source0 = in0;
  const double* source1 = in1 ? in1 : in0;
  if (!source0 || !source1)
    std::fill(mScratch.begin(), mScratch.begin() + n, 0.0);
  mHistories[0].pushBlock(source0 ? source0 : mScratch.data(), n);
  mHistories[1].pushBlock(source1 ? source1 : mScratch.data(), n);

  // Dry path on the raw input.
  const double* ins[2] = {in0, in1};
  double* outs[2] = {out0, out1};
  for (int c = 0; c < 2; ++c)
  {
    double* out = outs[c];
    const double* in = ins[c];
    if (!out)
      continue;
    if (in)
      for (int i = 0; i < n; ++i)
        out[i] = in[i] * mDryLevel;
    else
      std::fill(out, out + n, 0.0);
  }

  // Wet path: the taps of each set are summed unweighted per output channel;
  // cross-fade weights apply once per output sample afterwards (the taps are
  // linear, so this equals weighting every tap).
  const bool split = mReceiverMode != 0;
  double* cur0 = mWet[0].data();
  double* cur1 = split ? mWet[1].data() : cur0;
  std::fill(cur0, cur0 + n, 0.0);
  if (split)
    std::fill(cur1, cur1 + n, 0.0);
  renderSet(mCurrent, cur0, cur1, n);

  if (mCrossfadeActive)
  {
    const int32_t length = mCrossfadeLength;
    const int32_t pos = mCrossfadePos;
    const double step = 1.0 / static_cast<double>(length);
    // The previous set fades out linearly over the whole cross-fade, ending at
    // exactly zero; the two weights always sum to one.
    const bool withPrevious = pos < length && !mPrevious.empty();
    double* prev0 = mWet[2].data();
    double* prev1 = split ? mWet[3].data() : prev0;
    if (withPrevious)
    {
      std::fill(prev0, prev0 + n, 0.0);
      if (split)
        std::fill(prev1, prev1 + n, 0.0);
      renderSet(mPrevious, prev0, prev1, n);
    }
    const int channels = split ? 2 : 1;
    for (int c = 0; c < channels; ++c)
    {
      double* cur = c == 0 ? cur0 : cur1;
      const double* prev = c == 0 ? prev0 : prev1;
      for (int i = 0; i < n; ++i)
      {
        const double wIn = std::min(1.0, static_cast<double>(pos + i) * step);
        double v = wIn * cur[i];
        if (withPrevious)
          v += std::max(0.0, static_cast<double>(length - pos - i) * step) * prev[i];
        cur[i] = v;
      }
    }
    const int64_t next = static_cast<int64_t>(pos) + n;
    mCrossfadePos = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
    if (next >= length)
      mCrossfadeActive = false;
  }

  if (out0)
    for (int i = 0; i < n; ++i)
      out0[i] += cur0[i];
  if (out1)
    for (int i = 0; i < n; ++i)
      out1[i] += cur1[i];
}

void AdvancedRoomSimulator::renderSet(ReflectionSet& set, double* acc0, double* acc1, int n) noexcept
{
  const double levelScale = mReflectionGain * mWetLevel;
  const size_t count = set.taps.size();
  double* scratch = mScratch.data();
  for (size_t t = 0; t < count; ++t)
  {
    const RoomReflection& tap = set.taps[t];
    const double g = tap.gain * levelScale;
    if (!(std::abs(g) >= kTapGainThreshold))
      continue; // silent taps cost nothing and keep their filter state
    const RoomDelayLine& history = mHistories[tap.source == 1 ? 1 : 0];
    double* acc = tap.receiver > 0 ? acc1 : acc0;
    const double delayMs = tap.delay * 1000.0;
    const bool lowOn = tap.lowPassHz < 20000.0 && t < set.lowFilters.size();
    const bool highOn = tap.highPassHz > 20.0 && t < set.highFilters.size();
    if (!lowOn && !highOn)
    {
      int32_t i0 = 0;
      double frac = 0.0;
      if (history.blockReadPosition(n, delayMs, i0, frac))
        accumulateTap(acc, history.buffer.data(), static_cast<int32_t>(history.buffer.size()), i0, frac, g,
                      n);
      continue;
    }
    history.readBlock(scratch, n, delayMs);
    if (lowOn)
      set.lowFilters[t].processBlock(scratch, n);
    if (highOn)
      set.highFilters[t].processBlock(scratch, n);
    for (int i = 0; i < n; ++i)
      acc[i] += g * scratch[i];
  }
}
