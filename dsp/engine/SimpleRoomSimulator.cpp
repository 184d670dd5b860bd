#include "SimpleRoomSimulator.h"

#include "DspOldDenormal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTan30 = 0.5773502691896257;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSpeakerBaseShare = 0.33; // of the depth, times tan 30 deg, from the centre line

constexpr double kSideShelfHz = 400.0;
constexpr double kBassShelfHz = 40.0;
constexpr double kShelfSlope = 0.7;
constexpr double kSideShelfBaseDb = -9.0;

// The network's loop settings; see SimpleRoomNetwork.h for why 0.612 with a
// feedback scale of 1 keeps the loop gain below 1 at every rate.
constexpr double kRoomHeightM = 3.0;
constexpr double kDecay = 0.612;
constexpr double kFeedbackScale = 1.0;
constexpr double kDamping = 0.7; // 5200 Hz low-pass on every mode line
constexpr double kLowCut = 0.5;  // 165 Hz high-pass on every mode line

Dsp::ParamValues shelfParams(int32_t sampleRateHz, double freqHz, double gainDb)
{
  Dsp::ParamValues v;
  v[0] = static_cast<double>(sampleRateHz);
  v[1] = freqHz;
  v[2] = gainDb;
  v[3] = kShelfSlope;
  return v;
}
} // namespace

SimpleRoomSimulator::SimpleRoomSimulator()
    : mWetScratch(2 * static_cast<size_t>(kMaxPieceFrames), 0.0),
      mDryScratch(2 * static_cast<size_t>(kMaxPieceFrames), 0.0)
{
  for (auto& buffer : mMidSideBuffers)
    buffer.assign(static_cast<size_t>(kMaxPieceFrames), 0.0);
}

void SimpleRoomSimulator::setSampleRate(int32_t sampleRateHz)
{
  // A negative rate counts as none: the geometry waits for a real one.
  sampleRateHz = std::max<int32_t>(sampleRateHz, 0);
  {
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    mSampleRate = sampleRateHz;
    // The network restarts in a 1 x 1 x 3 m room below; room-size changes
    // made before this call are not carried over, only later ones are.
    mApplied.roomVersion = mPending.roomVersion;
  }
  mNetwork.setSampleRate(sampleRateHz);
  mNetwork.mHeight = kRoomHeightM;
  mNetwork.updateDelays();
  mNetwork.mWidth = 1.0;
  mNetwork.updateDelays();
  mNetwork.mDepth = 1.0;
  mNetwork.updateDelays();
  mNetwork.mDecay = kDecay;
  mNetwork.mFeedbackScale = kFeedbackScale;
  mNetwork.setDamping(kDamping);
  mNetwork.setLowCut(kLowCut);
}

void SimpleRoomSimulator::setRoomWidth(int32_t roomWidthCm)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mPending.roomWidthCm = roomWidthCm;
  ++mPending.roomVersion;
  ++mPendingStamp;
}

void SimpleRoomSimulator::setRoomDepth(int32_t roomDepthCm)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mPending.roomDepthCm = roomDepthCm;
  ++mPending.roomVersion;
  ++mPendingStamp;
}

void SimpleRoomSimulator::setListenerDistance(int32_t listenerDistanceCm)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mListenerDistance = listenerDistanceCm;
  updateGeometryLocked();
}

void SimpleRoomSimulator::setSpeakerDistance(int32_t speakerDistanceCm)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mSpeakerDistance = speakerDistanceCm;
  updateGeometryLocked();
}

void SimpleRoomSimulator::setLowCutFrequency(int32_t lowCutHz)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mLowCutFrequency = lowCutHz;
  updateGeometryLocked();
}

void SimpleRoomSimulator::setAmbience(double level)
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  mPending.ambience = std::isfinite(level) ? level : 0.0;
  ++mPendingStamp;
}

void SimpleRoomSimulator::updateGeometry()
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  updateGeometryLocked();
}

void SimpleRoomSimulator::updateGeometryLocked()
{
  const int32_t W = mPending.roomWidthCm;
  const int32_t D = mPending.roomDepthCm;
  const int32_t L = mListenerDistance;
  const int32_t S = mSpeakerDistance;
  if (D == 0 || W == 0 || L == 0 || S == 0 || mSampleRate == 0)
    return;

  const double halfWidth = static_cast<double>(W) * 0.5;
  const double side = halfWidth + static_cast<double>(D) * kSpeakerBaseShare * -kTan30;
  mSpeakerSideDistance = static_cast<int32_t>(side);

  // Listener-to-speaker depth in whole centimetres; with the listener level
  // with the speakers the division gives infinity and the angle 90 degrees.
  const double listenerToSpeakersCm = static_cast<double>(static_cast<int64_t>(L) - static_cast<int64_t>(S));
  const double angleDeg = std::atan((halfWidth - side) / listenerToSpeakersCm) * kDegreesPerRadian;
  mSpeakerAngle = static_cast<int32_t>(angleDeg);

  // a: 0 at 0 degrees, 1 at 60 degrees and beyond.
  const double a = std::min(60.0, angleDeg) / 60.0;
  const double sideGainDb = (a - 0.5) * 9.0 + kSideShelfBaseDb;

  const double halfDepth = static_cast<double>(D) * 0.5;
  const double speakerZone = static_cast<double>(D) * 0.4;
  const double distanceFactor = std::min(1.0, listenerToSpeakersCm / halfDepth) * 0.9 + 0.1;

  // Up to 4 dB for a narrow angle, 3 dB for speakers against the front wall
  // and 3 dB for a listener against it.
  const double bassGainDb = (4.0 - 4.0 * a) +
                            (3.0 - 3.0 * std::min(speakerZone, static_cast<double>(S)) / speakerZone) +
                            (3.0 - 3.0 * std::min(halfDepth, static_cast<double>(L)) / halfDepth);

  mPending.shelfSampleRateHz = mSampleRate;
  mPending.sideShelfGainDb = sideGainDb;
  mPending.bassShelfGainDb = bassGainDb;
  mPending.distanceFactor = distanceFactor;
  ++mPending.geometryVersion;
  ++mPendingStamp;
}

void SimpleRoomSimulator::clear()
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  ++mPending.clearVersion;
  ++mPendingStamp;
}

void SimpleRoomSimulator::applyLatched() noexcept
{
  Latched next;
  {
    // Never wait here: a setter holding the lock right now only delays its
    // change (and any other) to the next block.
    std::unique_lock<std::mutex> lock(mSettingsMutex, std::try_to_lock);
    if (!lock.owns_lock() || mPendingStamp == mAppliedStamp)
      return;
    next = mPending;
    mAppliedStamp = mPendingStamp;
  }

  if (next.roomVersion != mApplied.roomVersion)
  {
    mNetwork.mWidth = static_cast<double>(next.roomWidthCm) / 100.0;
    mNetwork.mDepth = static_cast<double>(next.roomDepthCm) / 100.0;
    mNetwork.updateDelays();
  }
  if (next.geometryVersion != mApplied.geometryVersion)
  {
    // The final designs of the geometry update: 400 Hz side shelf and
    // 40 Hz bass shelf, both at slope 0.7, with the computed gains.
    mSideShelf.setParams(shelfParams(next.shelfSampleRateHz, kSideShelfHz, next.sideShelfGainDb));
    mBassShelf.setParams(shelfParams(next.shelfSampleRateHz, kBassShelfHz, next.bassShelfGainDb));
  }
  if (next.clearVersion != mApplied.clearVersion)
  {
    mNetwork.clearHistory();
    for (auto& buffer : mMidSideBuffers)
      std::fill(buffer.begin(), buffer.end(), 0.0);
  }
  mApplied = next;
}

void SimpleRoomSimulator::process(double* const* channels, int32_t frames) noexcept
{
  if (!channels || !channels[0] || !channels[1] || frames < 1)
    return;
  DspOld::ScopedFlushDenormals noDenormals;
  applyLatched();
  double* left = channels[0];
  double* right = channels[1];
  while (frames > 0)
  {
    const int32_t n = std::min(frames, kMaxPieceFrames);
    processPiece(left, right, n);
    left += n;
    right += n;
    frames -= n;
  }
}

void SimpleRoomSimulator::setSchedule(SimpleRoomNetwork::Schedule schedule)
{
  mSchedule = schedule;
  mNetwork.setSchedule(schedule);
}

void SimpleRoomSimulator::processPieceReference(double* left, double* right, int32_t n) noexcept
{
  for (int32_t k = 0; k < n; ++k)
  {
    if (!std::isfinite(left[k]))
      left[k] = 0.0;
    if (!std::isfinite(right[k]))
      right[k] = 0.0;
  }

  double* stereo[2] = {left, right};
  mBassShelf.process(n, stereo);

  double* mid = mMidSideBuffers[0].data();
  double* side = mMidSideBuffers[1].data();
  for (int32_t k = 0; k < n; ++k)
  {
    mid[k] = (left[k] + right[k]) * 0.5;
    side[k] = (left[k] - right[k]) * 0.5;
  }
  mSideShelf.process(n, &side);
  for (int32_t k = 0; k < n; ++k)
  {
    left[k] = mid[k] + side[k];
    right[k] = mid[k] - side[k];
  }

  double* wet = mWetScratch.data();
  double* dry = mDryScratch.data();
  for (int32_t k = 0; k < n; ++k)
  {
    wet[2 * k] = dry[2 * k] = left[k];
    wet[2 * k + 1] = dry[2 * k + 1] = right[k];
  }

  mNetwork.process(wet, n);

  const double distanceFactor = mApplied.distanceFactor;
  const double ambience = mApplied.ambience;
  for (int32_t k = 0; k < n; ++k)
  {
    left[k] = wet[2 * k] * distanceFactor * ambience + dry[2 * k];
    right[k] = wet[2 * k + 1] * distanceFactor * ambience + dry[2 * k + 1];
  }
}

namespace
{
typedef double ShelfPair __attribute__((vector_size(16))); // left, right

// One Direct Form II section of the Dsp library, as its block loop runs it.
struct Section
{
  double a1, a2, b0, b1, b2;
  explicit Section(const Dsp::Biquad& q) : a1(q.a1()), a2(q.a2()), b0(q.b0()), b1(q.b1()), b2(q.b2()) {}
};
} // namespace

void SimpleRoomSimulator::processPiece(double* left, double* right, int32_t n) noexcept
{
  // Both shelves at one section each (always, once a geometry update has
  // designed them): the sanitising, the bass shelf on both channels side by
  // side, the mid/side shelf and the wet copy in one pass over the frames,
  // with the arithmetic of the separate loops above.
  Dsp::DirectFormView bassLeft, bassRight, side;
  mBassShelf.getDirectFormView(0, bassLeft);
  mBassShelf.getDirectFormView(1, bassRight);
  mSideShelf.getDirectFormView(0, side);
  if (mSchedule == SimpleRoomNetwork::Schedule::reference || bassLeft.numStages != 1 ||
      bassRight.numStages != 1 || side.numStages != 1)
  {
    processPieceReference(left, right, n);
    return;
  }

  const Section bl(bassLeft.stages[0]);
  const Section br(bassRight.stages[0]);
  const ShelfPair a1{bl.a1, br.a1}, a2{bl.a2, br.a2}, b0{bl.b0, br.b0}, b1{bl.b1, br.b1}, b2{bl.b2, br.b2};
  ShelfPair v1{bassLeft.v1[0], bassRight.v1[0]};
  ShelfPair v2{bassLeft.v2[0], bassRight.v2[0]};
  ShelfPair d{*bassLeft.antiDenormal, *bassRight.antiDenormal};
  const Section sq(side.stages[0]);
  double sv1 = side.v1[0];
  double sv2 = side.v2[0];
  double sd = *side.antiDenormal;

  double* wet = mWetScratch.data();
  for (int32_t k = 0; k < n; ++k)
  {
    const double l = left[k];
    const double r = right[k];
    const ShelfPair x{std::isfinite(l) ? l : 0.0, std::isfinite(r) ? r : 0.0};
    const ShelfPair w = x - a1 * v1 - a2 * v2 - d;
    const ShelfPair y = (b0 * w + b1 * v1) + b2 * v2;
    v2 = v1;
    v1 = w;
    d = -d;

    const double mid = (y[0] + y[1]) * 0.5;
    const double s = (y[0] - y[1]) * 0.5;
    const double sw = s - sq.a1 * sv1 - sq.a2 * sv2 - sd;
    const double sy = (sq.b0 * sw + sq.b1 * sv1) + sq.b2 * sv2;
    sv2 = sv1;
    sv1 = sw;
    sd = -sd;

    const double outL = mid + sy;
    const double outR = mid - sy;
    left[k] = outL; // the dry signal
    right[k] = outR;
    wet[2 * k] = outL;
    wet[2 * k + 1] = outR;
  }
  bassLeft.v1[0] = v1[0];
  bassRight.v1[0] = v1[1];
  bassLeft.v2[0] = v2[0];
  bassRight.v2[0] = v2[1];
  *bassLeft.antiDenormal = d[0];
  *bassRight.antiDenormal = d[1];
  side.v1[0] = sv1;
  side.v2[0] = sv2;
  *side.antiDenormal = sd;

  mNetwork.process(wet, n);

  const double distanceFactor = mApplied.distanceFactor;
  const double ambience = mApplied.ambience;
  for (int32_t k = 0; k < n; ++k)
  {
    left[k] = wet[2 * k] * distanceFactor * ambience + left[k];
    right[k] = wet[2 * k + 1] * distanceFactor * ambience + right[k];
  }
}

int32_t SimpleRoomSimulator::roomWidth() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.roomWidthCm;
}
int32_t SimpleRoomSimulator::roomDepth() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.roomDepthCm;
}
int32_t SimpleRoomSimulator::speakerSideDistance() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mSpeakerSideDistance;
}
int32_t SimpleRoomSimulator::lowCutFrequency() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mLowCutFrequency;
}
int32_t SimpleRoomSimulator::listenerDistance() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mListenerDistance;
}
int32_t SimpleRoomSimulator::speakerDistance() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mSpeakerDistance;
}
double SimpleRoomSimulator::ambience() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.ambience;
}
int32_t SimpleRoomSimulator::speakerAngle() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mSpeakerAngle;
}
double SimpleRoomSimulator::distanceFactor() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.distanceFactor;
}
double SimpleRoomSimulator::sideShelfGainDb() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.sideShelfGainDb;
}
double SimpleRoomSimulator::bassShelfGainDb() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mPending.bassShelfGainDb;
}
int32_t SimpleRoomSimulator::sampleRate() const
{
  std::lock_guard<std::mutex> lock(mSettingsMutex);
  return mSampleRate;
}
