#pragma once
// SimpleRoomSimulator: two speakers in front of a listener in a rectangular
// room, turned into three effects on a stereo block:
//  - a 40 Hz low shelf on both channels that lifts the bass as the speakers
//    and the listener approach the front wall and as the speaker angle narrows;
//  - a mid/side split with a 400 Hz low shelf on the side signal, cutting the
//    side's low end the more, the narrower the listener sees the speakers;
//  - the room network's reverberation, added after scaling by a distance
//    factor (0.1 .. 1, growing as the listener moves away from the speakers)
//    and by the ambience level.
//
// Sizes and distances are whole centimetres; the network works in metres.
// Geometry: the speakers stand `speakerDistance` from the front wall, each
// 0.33 x depth x tan 30 deg from the centre line; the listener sits on the
// centre line `listenerDistance` from the front wall.
//
// Threads. Setters may be called from any thread, also while the audio
// thread is inside process(). They store the value and compute the geometry
// (side distance, angle, shelf gains, distance factor) at once, so the
// getters answer immediately; the audio objects (shelf designs, mode-line
// periods, wet gain, clearing) take the new values only at the start of the
// next process() call, never in the middle of a block. The settings lock is
// held for a few field copies or a few arithmetic operations, never across
// allocation, I/O or processing, and process() only tries it: when a setter
// holds it at that moment, the changes wait for the following block.
// setSampleRate allocates and re-plans the network directly; like a host's
// processing reset it must not overlap process().
#include "SimpleRoomNetwork.h"

#include "RBJ.h"
#include "Filter.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SimpleRoomSimulator
{
public:
  // Frames handled in one piece; longer blocks are processed piece by piece.
  static constexpr int32_t kMaxPieceFrames = 16384;

  using ShelfFilter = Dsp::FilterDesign<Dsp::RBJ::Design::LowShelf, 2, Dsp::DirectFormII>;
  using SideShelfFilter = Dsp::FilterDesign<Dsp::RBJ::Design::LowShelf, 1, Dsp::DirectFormII>;

  // Room 1 x 1 cm, distances 0, ambience 1, distance factor 1; the shelves
  // pass audio unchanged until the first geometry update. Allocates every
  // buffer process() needs.
  SimpleRoomSimulator();
  ~SimpleRoomSimulator() = default;
  SimpleRoomSimulator(const SimpleRoomSimulator&) = delete;
  SimpleRoomSimulator& operator=(const SimpleRoomSimulator&) = delete;

  // Prepares the network for the rate: 2 s rings, diffusers designed, a
  // 1 m x 1 m x 3 m room (until the next room-size setter), decay 0.612,
  // feedback scale 1, 5200 Hz low-pass and 165 Hz high-pass on every mode
  // line. The shelves keep their design until the next geometry update.
  // Allocates. [not while processing: host reset]
  void setSampleRate(int32_t sampleRateHz);

  // Room size; the mode periods follow at the next block. The geometry is
  // not recomputed: a distance setter follows. [any thread]
  void setRoomWidth(int32_t roomWidthCm);
  void setRoomDepth(int32_t roomDepthCm);

  // Distances from the front wall and the stored low-cut value; each runs the
  // geometry update. [any thread]
  void setListenerDistance(int32_t listenerDistanceCm);
  void setSpeakerDistance(int32_t speakerDistanceCm);
  void setLowCutFrequency(int32_t lowCutHz);

  // Level of the wet signal (the plug-in passes 0 .. 0.5). A non-finite level
  // counts as 0. [any thread]
  void setAmbience(double level);

  // Recomputes side distance, angle, shelf gains and distance factor from the
  // stored values; does nothing while width, depth, a distance or the rate
  // is 0. [any thread]
  void updateGeometry();

  // Zeroes the network's slot histories and the mid/side buffers at the start
  // of the next block (the reverb tail stops). [any thread]
  void clear();

  // Processes two channels in place, in pieces of at most kMaxPieceFrames
  // frames; frames < 1 changes nothing. Non-finite input samples are taken
  // as 0 so one bad sample cannot poison the feedback network for good.
  // [audio thread]
  void process(double* const* channels, int32_t frames) noexcept;

  // The values as last set or computed (not waiting for a block). [any thread]
  int32_t roomWidth() const;
  int32_t roomDepth() const;
  int32_t speakerSideDistance() const;
  int32_t lowCutFrequency() const;
  int32_t listenerDistance() const;
  int32_t speakerDistance() const;
  double ambience() const;
  int32_t speakerAngle() const; // degrees, truncated
  double distanceFactor() const;
  double sideShelfGainDb() const;
  double bassShelfGainDb() const;
  int32_t sampleRate() const;

  // The network's schedule (SimpleRoomNetwork::Schedule); `reference` also
  // runs the shelves and the mid/side split in separate loops, the plain form
  // the faster schedule is checked against: the same samples to the bit.
  // [not while processing]
  void setSchedule(SimpleRoomNetwork::Schedule schedule);

  // Audio-side objects, for inspection by tests and tools. [audio thread]
  const SimpleRoomNetwork& network() const { return mNetwork; }
  const ShelfFilter& bassShelf() const { return mBassShelf; }
  const SideShelfFilter& sideShelf() const { return mSideShelf; }

private:
  // Everything a block needs from the setters, copied under the lock.
  struct Latched
  {
    int32_t roomWidthCm = 1;
    int32_t roomDepthCm = 1;
    int32_t shelfSampleRateHz = 0;
    double sideShelfGainDb = 0.0;
    double bassShelfGainDb = 0.0;
    double distanceFactor = 1.0;
    double ambience = 1.0;
    uint64_t roomVersion = 0;     // bumped by every room-size setter
    uint64_t geometryVersion = 0; // bumped by every geometry update that ran
    uint64_t clearVersion = 0;    // bumped by every clear()
  };

  void updateGeometryLocked();
  void applyLatched() noexcept;
  void processPiece(double* left, double* right, int32_t frames) noexcept;
  void processPieceReference(double* left, double* right, int32_t frames) noexcept;

  // Settings side, guarded by mSettingsMutex. Room size, ambience and the
  // distance factor live only in mPending.
  mutable std::mutex mSettingsMutex;
  int32_t mListenerDistance = 0;
  int32_t mSpeakerDistance = 0;
  int32_t mSpeakerSideDistance = 0;
  int32_t mLowCutFrequency = 0;
  int32_t mSpeakerAngle = 0;
  int32_t mSampleRate = 0;
  Latched mPending;
  uint64_t mPendingStamp = 0; // bumped by every change of mPending

  // Audio side: touched only by process() (and by setSampleRate while no
  // block runs).
  uint64_t mAppliedStamp = 0;
  Latched mApplied;
  std::vector<double> mMidSideBuffers[2]; // mid, side; kMaxPieceFrames each
  std::vector<double> mWetScratch;        // interleaved, kMaxPieceFrames frames
  std::vector<double> mDryScratch;
  ShelfFilter mBassShelf;
  SideShelfFilter mSideShelf;
  SimpleRoomNetwork mNetwork;
  SimpleRoomNetwork::Schedule mSchedule = SimpleRoomNetwork::Schedule::automatic;
};
