#pragma once
// Ray-traced room simulator.
//
// Models a shoebox room with up to two sources (the speakers) and up to two
// receivers (the ears). A worker thread traces the room into a set of
// reflection taps; the audio thread renders those taps as filtered, delayed,
// scaled copies of the stereo input and cross-fades over 50 ms whenever the
// worker publishes a new set.
//
// Usage: configure with the setters (they clamp and never fail), then call
// requestRebuild() once per batch of changes. No setter traces by itself; the
// renderer keeps the current set until a new one is published.
//
// Threads and locks:
//  - the settings mutex guards the live state; every setter and getter takes
//    it briefly, process() holds it for one block, the worker for a
//    publication (a few pointer swaps). Nothing allocates, resizes or frees
//    while holding it.
//  - the request mutex guards the pending rebuild request and pairs with the
//    condition variable the worker sleeps on. No thread holds both mutexes.
//  - the generation counter is the only state shared without a lock: each
//    request takes the next generation; a trace stops early, and is not
//    published, once its generation is no longer the newest.
//
// Units: metres, degrees, Hz, linear gains.
#include "RoomDelayLine.h"
#include "RoomTraceRecords.h"
#include "RoomTracer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class AdvancedRoomSimulator
{
public:
  // Sample rates are held inside this window: below it the 50 ms cross-fade
  // would vanish, above it the two 10 s histories grow beyond 60 MB.
  static constexpr double kMinSampleRateHz = 8000.0;
  static constexpr double kMaxSampleRateHz = 384000.0;
  static constexpr double kHistorySeconds = 10.0;
  static constexpr double kCrossfadeSeconds = 0.05;
  static constexpr int kScratchFrames = 8192;
  // Blocks are rendered in pieces of this many frames: the wet accumulators
  // stay in the first-level cache and nothing ever needs to grow.
  static constexpr int kRenderChunkFrames = 1024;

  AdvancedRoomSimulator();
  ~AdvancedRoomSimulator();
  AdvancedRoomSimulator(const AdvancedRoomSimulator&) = delete;
  AdvancedRoomSimulator& operator=(const AdvancedRoomSimulator&) = delete;

  // ---- Room and rate [any thread] ----
  // Prepares both histories (10 s each, silent) and the cross-fade length,
  // and redesigns the tap filters of both sets; a running cross-fade goes on.
  // The same rate again changes nothing. The only setter that allocates, and
  // it does so outside the settings mutex. Clamped to
  // [kMinSampleRateHz, kMaxSampleRateHz].
  void setSampleRate(double sampleRateHz);
  double getSampleRate() const;
  // Each dimension at least 0.1 m; every source, receiver and listener
  // coordinate is then limited to the new size.
  void setRoomSize(double widthM, double lengthM, double heightM);
  void getRoomSize(double& widthM, double& lengthM, double& heightM) const;

  // ---- Sources [any thread]; index 0 or 1, others ignored / read as zeros ----
  void setSpeakerPosition(int index, double xM, double yM, double zM);
  RoomPosition getSpeakerPosition(int index) const;
  void setSpeakerPositionNormalized(int index, double nx, double ny, double nz);
  void getSpeakerPositionNormalized(int index, double& nx, double& ny, double& nz) const;
  void setSourceCount(int count); // below 2 gives 1, else 2
  int getSourceCount() const;

  // ---- Receivers and listener [any thread] ----
  // Mode 0: one receiver (receiver 1 mirrors receiver 0, every tap goes to
  // both outputs); 1: two receivers placed directly; 2: two receivers derived
  // from the listener position, angle and spacing; other values behave as 1.
  void setReceiverMode(int mode);
  int getReceiverMode() const;
  void setReceiverPosition(int index, double xM, double yM, double zM);
  RoomPosition getReceiverPosition(int index) const;
  void setReceiverPositionNormalized(int index, double nx, double ny, double nz);
  void getReceiverPositionNormalized(int index, double& nx, double& ny, double& nz) const;
  void setSingleReceiverPosition(double xM, double yM, double zM);
  RoomPosition getSingleReceiverPosition() const;
  void setListenerPosition(double xM, double yM, double zM);
  RoomPosition getListenerPosition() const;
  void setListenerAngle(double degrees);
  double getListenerAngle() const;
  void setReceiverSpacing(double spacingM); // at least 0.01 m
  double getReceiverSpacing() const;
  void setReceiverRadius(double radiusM);
  double getReceiverRadius() const;
  void setCaptureRadius(double radiusM); // at least 0
  double getCaptureRadius() const;
  void setRadiusCompensation(bool on);
  bool getRadiusCompensation() const;
  void setAdaptiveRayCount(bool on);
  bool getAdaptiveRayCount() const;
  void setDownwardRays(bool on);
  bool getDownwardRays() const;
  // A capture radius that keeps the tap density even across room sizes and
  // ray counts.
  double suggestedCaptureRadius() const;
  void applySuggestedCaptureRadius();

  // ---- Surfaces [any thread]; index 0..5 = walls x=0, x=W, y=L, y=0, ceiling, floor ----
  // Band values 0..1 map to reflectance 0.1..0.9 and scattering 0.05..0.9.
  // Edges within 1 Hz of each other make a single-band surface with its
  // crossover there; otherwise they are the low-pass and high-pass edges.
  void setSurface(int index, double reflectanceLow, double reflectanceHigh, double scatteringLow,
                  double scatteringHigh, double edgeAHz, double edgeBHz);
  // Same reflectance and scattering in both bands, explicit filter edges.
  void setSurfaceBroadband(int index, double reflectance, double scattering, double lowPassHz,
                           double highPassHz);
  RoomSurface getSurface(int index) const; // defaults for an index above 5
  static RoomPosition surfaceNormal(int index);

  // ---- Trace size and levels [any thread] ----
  void setRayCount(int rays); // [1, 12000]
  int getRayCount() const;
  void setMaxBounces(int bounces); // [1, 10000]
  int getMaxBounces() const;
  // 0..1; also sets the ray count (80..8000) and bounce limit (120..10000).
  void setDensity(double density);
  double getDensity() const;
  void setReflectionGain(double gain); // at least 0
  double getReflectionGain() const;
  void setLevels(double dry, double wet); // each 0..1
  void getLevels(double& dry, double& wet) const;
  // A flag for the owner; nothing in the simulator reads it.
  void setEnabled(bool enabled);
  bool isEnabled() const;

  // ---- Other [any thread] ----
  // Copy of the current set's taps; allocates outside the settings mutex.
  std::vector<RoomReflection> currentReflections() const;
  // Steps the simulator's own random state and returns a value in [0, 1).
  double nextRandom();

  // ---- Rebuild [any thread] ----
  // Snapshots the settings and asks the worker to trace them. A request that
  // is still pending is replaced; a trace in progress for an older request
  // stops early. Every trace draws its scattering from a seed made from the
  // room's settings (roomtrace::seedFor), so the same room traces the same.
  void requestRebuild();
  // The settings a rebuild requested now would trace.
  RoomTraceSettings snapshotSettings() const;
  uint64_t generation() const { return mGeneration.load(std::memory_order_acquire); }
  // Generation of the set now being rendered (0: none yet).
  uint64_t publishedGeneration() const;
  uint64_t publicationCount() const;
  // Traces that ended in an error (the previous set stays in use).
  uint64_t failedTraceCount() const { return mFailedTraces.load(std::memory_order_relaxed); }
  // Blocks until no request is pending and no trace runs, or the timeout
  // passes; true when idle. For offline renders (the audio thread of an
  // offline render too: it waits for the room it is about to play) and
  // tests. Allocates nothing.
  bool waitUntilIdle(double timeoutSeconds) const;

  // ---- Rendering [audio thread] ----
  // Renders one block; inputs and outputs may be the same arrays, either array
  // or any channel may be absent. Allocation-free after construction.
  void process(const double* const* inputs, double* const* outputs, int nFrames) noexcept;

  // ---- Tracing helpers on the live settings [any thread] ----
  // Nearest boundary hit with the live room size and downward-ray flag.
  roomtrace::BoxHit intersectBox(const RayBounce& ray) const;
  // Entry distance into a receiver sphere of the live receiver + capture radius.
  bool intersectReceiver(const RayBounce& ray, double maxDistance, const RoomPosition& receiver,
                         double& entryDistance) const;

  bool crossfadeActive() const;
  int crossfadePosition() const;
  int crossfadeLength() const;

  // Installs a set as the new current set and restarts the cross-fade from
  // what was heard: the current set becomes the previous one once a block has
  // rendered it; a current set no block rendered yet is dropped, and the
  // previous one fades out instead. The worker publishes through this, and
  // tests use it to render hand-made sets. The set's filter lists must match
  // its taps (see roomtrace::designTapFilters). [any thread]
  // Returns the set that left, for the caller to free (or reuse).
  ReflectionSet installReflectionSet(ReflectionSet&& set);

  // Replaces the trace the worker runs (tests inject failures through it);
  // nullptr restores the ray tracer. Set it while the worker is idle.
  using TraceFunction = bool (*)(AdvancedRoomSimulator& sim, const RoomTraceSettings& settings,
                                 ReflectionSet& set, std::vector<RayBounce>& bounces, int32_t& seed,
                                 uint64_t generation);
  void setTraceFunction(TraceFunction fn) { mTraceFunction.store(fn, std::memory_order_release); }

  // The ray tracer on a snapshot, stopping once `generation` is no longer the
  // newest. [worker thread]
  bool traceRoom(const RoomTraceSettings& settings, ReflectionSet& set, std::vector<RayBounce>& bounces,
                 int32_t& seed, uint64_t generation);

private:
  using Lock = std::lock_guard<std::mutex>;

  void rebuildWorker();
  RoomTraceSettings snapshotLocked() const;
  void deriveReceiversLocked();
  void clampIntoRoomLocked(RoomPosition& p) const;
  // Room coordinates of a normalised position (each 0..1 of the room size).
  RoomPosition fromNormalisedLocked(double nx, double ny, double nz) const;
  // Clamp into the room and store; receiver 0 in mode 0 also moves receiver 1.
  void placeSpeakerLocked(int index, RoomPosition p);
  void placeReceiverLocked(int index, RoomPosition p);
  void recomputeFiltersLocked(ReflectionSet& set);
  void applySampleRateLocked(double fs);
  // Moves `incoming` in as current, current to previous; `incoming` leaves
  // holding the old previous set (to be freed by the caller, unlocked).
  void rotateSetsLocked(ReflectionSet& incoming);
  void renderChunk(const double* in0, const double* in1, double* out0, double* out1, int n) noexcept;
  void renderSet(ReflectionSet& set, double* acc0, double* acc1, int n) noexcept;

  // Live state, guarded by mSettingsMutex.
  double mSampleRate = 44100.0;
  double mWidth = 5.0, mLength = 5.0, mHeight = 3.0;
  int32_t mSourceCount = 2;
  RoomPosition mSources[2];
  RoomPosition mReceivers[2] = {{2.5, 2.5, 1.5}, {2.5, 2.5, 1.5}};
  int32_t mReceiverMode = 0;
  RoomPosition mListener = {2.5, 2.5, 1.5};
  double mListenerAngle = 0.0;    // degrees
  double mReceiverSpacing = 0.18; // m
  double mReceiverRadius = 0.2;   // m
  double mCaptureRadius = 0.0;    // m
  bool mRadiusCompensation = false;
  bool mAdaptiveRayCount = false;
  RoomSurface mSurfaces[6];
  std::vector<RayBounce> mBounces;
  ReflectionSet mCurrent;
  ReflectionSet mPrevious;
  bool mCurrentRendered = false; // a block has rendered mCurrent since it came
  bool mCrossfadeActive = false;
  int32_t mCrossfadePos = 0;       // samples
  int32_t mCrossfadeLength = 2205; // samples
  int32_t mRayCount = 2000;
  int32_t mMaxBounces = 200;
  double mReflectionGain = 1.0;
  double mDryLevel = 1.0;
  double mWetLevel = 1.0;
  double mDensity = 0.5;
  bool mDownwardRays = false;
  bool mEnabled = true;
  int32_t mSeed = 12345;
  RoomDelayLine mHistories[2];
  std::vector<double> mScratch;
  // Render accumulators: [0..1] current set per output, [2..3] previous set.
  std::vector<double> mWet[4];
  uint64_t mPublishedGeneration = 0;
  uint64_t mPublicationCount = 0;
  mutable std::mutex mSettingsMutex;

  // Rebuild protocol.
  std::thread mWorker;
  mutable std::mutex mRequestMutex;
  std::condition_variable mRequestCondition;
  mutable std::condition_variable mIdleCondition;
  bool mStop = false;
  bool mPending = false;
  bool mTracing = false;
  RoomTraceSettings mPendingSettings;
  std::atomic<uint64_t> mGeneration{0};
  uint64_t mRequestGeneration = 0; // newest generation handed to the request slot
  std::atomic<uint64_t> mFailedTraces{0};
  std::atomic<TraceFunction> mTraceFunction{nullptr};
};
