// Geometry from whole centimetres: side distance, angle, side- and bass-shelf gains, distance factor (the
//   500 x 400 cm room, listener level with the speakers, angles beyond 60 degrees); zero values do nothing.
// Room size alone changes the mode periods (at the next block) but not the geometry; setSampleRate alone runs
// a
//   1 x 1 x 3 m room while the width still reads as set.
// Settings are latched: the getters answer at once, the shelves, periods, wet gain and clear reach the audio
//   objects only at the start of the next block.
// Ambience 0 gives exactly the shelved dry signal; the impulse response decays >= 40 dB between the first and
//   the last 100 ms and stays clean at 22.05 .. 192 kHz.
// A 20000-frame block is processed whole (in pieces) and equals the same audio in two blocks, on the scalar
// and
//   the two-lane diffusion path.
// The fast schedule (one pass for shelves and mid/side, skewed diffusers, paired mode lines) gives the
// reference
//   schedule's samples to the bit on both diffusion paths, through setter changes, clears, non-finite input,
//   a rate change, blocks of 1 to 20000 frames and a room processed before its first geometry update.
// Swapping the input channels swaps the outputs (each channel keeps its own reverberation), in both schedules.
// Non-finite input is taken as silence and leaves no trace; empty blocks change nothing; a zero or negative
// rate
//   leaves the geometry alone and the output clean; process allocates nothing after set-up, also while
//   applying new settings.
#include "SimpleRoomSimulator.h"

#include "AllocCounter.h"
#include "DspOldCpuFeatures.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The plug-in's order on a processing reset.
void configure(SimpleRoomSimulator& sim, int32_t fs, int32_t widthCm, int32_t depthCm, int32_t listenerCm,
               int32_t speakerCm, double ambience = 0.5)
{
  sim.setSampleRate(fs);
  sim.setRoomWidth(widthCm);
  sim.setRoomDepth(depthCm);
  sim.setListenerDistance(listenerCm);
  sim.setSpeakerDistance(speakerCm);
  sim.setLowCutFrequency(20);
  sim.setAmbience(ambience);
}

struct Stereo
{
  std::vector<double> left, right;
  explicit Stereo(size_t n) : left(n, 0.0), right(n, 0.0) {}
  double* ptrs[2];
  double* const* channels(size_t offset = 0)
  {
    ptrs[0] = left.data() + offset;
    ptrs[1] = right.data() + offset;
    return ptrs;
  }
  size_t size() const { return left.size(); }
};

Stereo noise(size_t n, unsigned seed, double level = 0.5)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-level, level);
  Stereo s(n);
  for (size_t i = 0; i < n; ++i)
  {
    s.left[i] = dist(rng);
    s.right[i] = dist(rng);
  }
  return s;
}

vztest::RenderStats check(const Stereo& s)
{
  vztest::RenderStats total = vztest::CheckRender(s.left.data(), s.size());
  vztest::Accumulate(total, vztest::CheckRender(s.right.data(), s.size()));
  return total;
}

bool bitEqual(const std::vector<double>& a, const std::vector<double>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}
} // namespace

TEST(SimpleRoomSimulator, GeometryFromCentimetres)
{
  struct Case
  {
    const char* what;
    int32_t w, d, listener, speaker;
    int32_t side, angle;
    double sideGainDb, distanceFactor, bassGainDb;
  };
  const Case cases[] = {
      // 1.513 + 1.125 + 0 dB of bass lift.
      {"500 x 400 room", 500, 400, 200, 100, 173, 37, -7.903, 0.55, 2.638},
      // atan(+inf): 90 degrees, the widest angle; the listener is at the speakers.
      {"listener level with speakers", 500, 400, 100, 100, 173, 90, -4.5, 0.1, 0.0 + 1.125 + 1.5},
      // 75 degrees: the gains of exactly 60 degrees, the stored angle the true one.
      {"angle beyond 60", 500, 400, 120, 100, 173, 75, -4.5, 0.19, 0.0 + 1.125 + 1.2},
      // Listener far back: the distance factor saturates at 1, no listener term.
      {"far listener", 900, 700, 600, 50, 316, 13, -11.4554, 1.0, 3.0913 + 2.4643 + 0.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SimpleRoomSimulator sim;
    configure(sim, 48000, c.w, c.d, c.listener, c.speaker);
    EXPECT_EQ(sim.speakerSideDistance(), c.side);
    EXPECT_EQ(sim.speakerAngle(), c.angle);
    EXPECT_NEAR(sim.sideShelfGainDb(), c.sideGainDb, 1e-3);
    EXPECT_NEAR(sim.distanceFactor(), c.distanceFactor, 1e-12);
    EXPECT_NEAR(sim.bassShelfGainDb(), c.bassGainDb, 1e-3);
    EXPECT_EQ(sim.roomWidth(), c.w);
    EXPECT_EQ(sim.roomDepth(), c.d);
  }
}

TEST(SimpleRoomSimulator, ZeroValuesLeaveTheGeometryAlone)
{
  SimpleRoomSimulator sim;
  EXPECT_EQ(sim.roomWidth(), 1);
  EXPECT_EQ(sim.roomDepth(), 1);
  EXPECT_DOUBLE_EQ(sim.distanceFactor(), 1.0);
  EXPECT_DOUBLE_EQ(sim.ambience(), 1.0);

  // No rate yet: nothing is computed.
  sim.setListenerDistance(200);
  sim.setSpeakerDistance(100);
  EXPECT_EQ(sim.speakerAngle(), 0);
  EXPECT_DOUBLE_EQ(sim.distanceFactor(), 1.0);

  // A new simulator ignores the listener distance until the speaker distance is set too.
  SimpleRoomSimulator fresh;
  fresh.setSampleRate(48000);
  fresh.setListenerDistance(200);
  EXPECT_EQ(fresh.bassShelfGainDb(), 0.0);
  fresh.setSpeakerDistance(100);
  // The 1 x 1 cm room: an angle of 0.1 degrees, so nearly the full 4 dB narrow-angle lift.
  EXPECT_NEAR(fresh.bassShelfGainDb(),
              4.0 - 4.0 * std::atan(0.33 * 0.5773502691896257 / 100.0) * 57.29577951308232 / 60.0, 1e-12);
}

TEST(SimpleRoomSimulator, RoomSizeAloneChangesPeriodsNotGeometry)
{
  SimpleRoomSimulator sim;
  configure(sim, 48000, 500, 400, 200, 100);
  Stereo block(64);
  sim.process(block.channels(), 64);
  EXPECT_EQ(sim.network().leftLine(1).delaySamples, 1399);

  sim.setRoomWidth(700);
  // Latched: the getter answers, the network keeps its periods until the next block.
  EXPECT_EQ(sim.roomWidth(), 700);
  EXPECT_EQ(sim.network().leftLine(1).delaySamples, 1399);
  sim.process(block.channels(), 64);
  EXPECT_EQ(sim.network().leftLine(1).delaySamples, 1959); // 171.5 / 7 Hz at 48 kHz: 1959.2
  // The geometry waits for a distance setter.
  EXPECT_EQ(sim.speakerSideDistance(), 173);
  EXPECT_DOUBLE_EQ(sim.distanceFactor(), 0.55);
  sim.setLowCutFrequency(20);
  EXPECT_EQ(sim.speakerSideDistance(), 273);
}

TEST(SimpleRoomSimulator, SampleRateAloneRunsTheStartRoom)
{
  SimpleRoomSimulator sim;
  configure(sim, 48000, 500, 400, 200, 100);
  Stereo block(64);
  sim.process(block.channels(), 64);
  sim.setSampleRate(44100);
  EXPECT_EQ(sim.roomWidth(), 500);
  EXPECT_EQ(sim.roomDepth(), 400);
  sim.process(block.channels(), 64);
  const int32_t startRoom[7] = {771, 257, 257, 182, 244, 244, 177};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(sim.network().leftLine(i).delaySamples, startRoom[i]) << "line " << i;
}

TEST(SimpleRoomSimulator, ShelvesAndWetGainWaitForTheNextBlock)
{
  SimpleRoomSimulator sim;
  configure(sim, 48000, 500, 400, 200, 100);
  // Nothing is designed before the first block.
  EXPECT_EQ(sim.bassShelf().getParams()[0], 0.0);
  Stereo block(32);
  sim.process(block.channels(), 32);
  const auto& side = sim.sideShelf().getParams();
  EXPECT_EQ(side[0], 48000.0);
  EXPECT_EQ(side[1], 400.0);
  EXPECT_NEAR(side[2], -7.903, 1e-3);
  EXPECT_EQ(side[3], 0.7);
  const auto& bass = sim.bassShelf().getParams();
  EXPECT_EQ(bass[1], 40.0);
  EXPECT_NEAR(bass[2], 2.638, 1e-3);

  sim.setSpeakerDistance(50);
  const double newBassDb = sim.bassShelfGainDb();
  EXPECT_NE(newBassDb, bass[2]);
  EXPECT_NEAR(sim.bassShelf().getParams()[2], 2.638, 1e-3); // unchanged until the block
  sim.process(block.channels(), 32);
  EXPECT_EQ(sim.bassShelf().getParams()[2], newBassDb);
}

TEST(SimpleRoomSimulator, ClearIsAppliedAtTheNextBlock)
{
  SimpleRoomSimulator a;
  SimpleRoomSimulator b;
  configure(a, 48000, 500, 400, 200, 100);
  configure(b, 48000, 500, 400, 200, 100);
  Stereo inA = noise(4096, 5);
  Stereo inB = inA;
  a.process(inA.channels(), 4096);
  b.process(inB.channels(), 4096);
  b.clear();
  EXPECT_EQ(b.network().historyLeft(0), a.network().historyLeft(0));
  EXPECT_NE(b.network().historyLeft(0), 0.0);

  Stereo tailA(2048);
  Stereo tailB(2048);
  a.process(tailA.channels(), 2048);
  b.process(tailB.channels(), 2048);
  EXPECT_TRUE(check(tailA).clean());
  EXPECT_TRUE(check(tailB).clean());
  EXPECT_FALSE(bitEqual(tailA.left, tailB.left));
}

TEST(SimpleRoomSimulator, AmbienceZeroGivesTheShelvedDrySignal)
{
  SimpleRoomSimulator sim;
  configure(sim, 44100, 500, 400, 200, 100, 0.0);
  Stereo in = noise(3000, 11);
  Stereo out = in;
  sim.process(out.channels(), 3000);
  EXPECT_TRUE(check(out).clean());

  // Reference: the same shelves built from the library, the same mid/side arithmetic.
  SimpleRoomSimulator::ShelfFilter bass;
  SimpleRoomSimulator::SideShelfFilter sideShelf;
  Dsp::ParamValues v;
  v[0] = 44100;
  v[1] = 40;
  v[2] = sim.bassShelfGainDb();
  v[3] = 0.7;
  bass.setParams(v);
  v[1] = 400;
  v[2] = sim.sideShelfGainDb();
  sideShelf.setParams(v);
  Stereo ref = in;
  bass.process(3000, ref.channels());
  std::vector<double> mid(3000), side(3000);
  for (size_t k = 0; k < 3000; ++k)
  {
    mid[k] = (ref.left[k] + ref.right[k]) * 0.5;
    side[k] = (ref.left[k] - ref.right[k]) * 0.5;
  }
  double* sidePtr = side.data();
  sideShelf.process(3000, &sidePtr);
  for (size_t k = 0; k < 3000; ++k)
  {
    ref.left[k] = mid[k] + side[k];
    ref.right[k] = mid[k] - side[k];
  }
  EXPECT_TRUE(bitEqual(out.left, ref.left));
  EXPECT_TRUE(bitEqual(out.right, ref.right));
  EXPECT_FALSE(bitEqual(out.left, in.left)); // the shelves did something
}

TEST(SimpleRoomSimulator, ImpulseResponseDecaysAtEveryRate)
{
  for (int32_t fs : {22050, 44100, 48000, 88200, 96000, 176400, 192000})
  {
    SCOPED_TRACE(fs);
    SimpleRoomSimulator sim;
    configure(sim, fs, 900, 700, 600, 50, 0.5); // the largest room, the most reverb
    Stereo warmUp(512);
    sim.process(warmUp.channels(), 512);

    Stereo ir(static_cast<size_t>(fs));
    ir.left[0] = 1.0;
    ir.right[0] = 1.0;
    for (size_t start = 0; start < ir.size(); start += 512)
      sim.process(ir.channels(start), static_cast<int32_t>(std::min<size_t>(512, ir.size() - start)));
    const auto stats = check(ir);
    EXPECT_TRUE(stats.clean()) << "nan " << stats.nan << " inf " << stats.inf << " sub " << stats.subnormal;

    const size_t window = static_cast<size_t>(fs / 10);
    auto energy = [&](size_t first)
    {
      double e = 0.0;
      for (size_t k = first; k < first + window; ++k)
        e += ir.left[k] * ir.left[k] + ir.right[k] * ir.right[k];
      return e;
    };
    // The wet part alone must carry energy: the first 100 ms without the direct impulse.
    double wet = 0.0;
    for (size_t k = 1; k < window; ++k)
      wet += ir.left[k] * ir.left[k] + ir.right[k] * ir.right[k];
    EXPECT_GT(wet, 1e-6);
    EXPECT_LT(10.0 * std::log10(energy(ir.size() - window) / energy(0)), -40.0);
  }
}

// Run on both diffusion paths of the toolkit (scalar and two-lane).
class SimpleRoomSimulatorPaths : public testing::TestWithParam<DspOld::ProcessingPath>
{
protected:
  void SetUp() override { DspOld::setProcessingPathOverride(GetParam()); }
  void TearDown() override { DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic); }
};

INSTANTIATE_TEST_SUITE_P(Paths, SimpleRoomSimulatorPaths,
                         testing::Values(DspOld::ProcessingPath::scalar, DspOld::ProcessingPath::twoLane));

TEST_P(SimpleRoomSimulatorPaths, LongBlockEqualsTwoBlocks)
{
  const size_t n = 20000;
  const Stereo input = noise(n, 21);

  // One call against the same audio in two calls split at the piece size.
  SimpleRoomSimulator whole;
  SimpleRoomSimulator split;
  configure(whole, 48000, 500, 400, 200, 100);
  configure(split, 48000, 500, 400, 200, 100);
  Stereo a = input;
  Stereo b = input;
  whole.process(a.channels(), static_cast<int32_t>(n));
  split.process(b.channels(), 16384);
  split.process(b.channels(16384), static_cast<int32_t>(n - 16384));
  EXPECT_TRUE(check(a).clean());
  EXPECT_TRUE(bitEqual(a.left, b.left));
  EXPECT_TRUE(bitEqual(a.right, b.right));
  // The frames past 16384 were processed too: with the room they differ from the input.
  double change = 0.0;
  for (size_t k = 16384; k < n; ++k)
    change = std::max(change, std::fabs(a.left[k] - input.left[k]));
  EXPECT_GT(change, 1e-3);

  // After a first block (the diffusers have settled into their designs) any split gives the same audio.
  Stereo warmA = noise(512, 22);
  Stereo warmB = warmA;
  whole.process(warmA.channels(), 512);
  split.process(warmB.channels(), 512);
  a = input;
  b = input;
  whole.process(a.channels(), static_cast<int32_t>(n));
  split.process(b.channels(), 10000);
  split.process(b.channels(10000), 10000);
  EXPECT_TRUE(bitEqual(a.left, b.left));
  EXPECT_TRUE(bitEqual(a.right, b.right));
}

TEST_P(SimpleRoomSimulatorPaths, FastScheduleEqualsTheReferenceToTheBit)
{
  SimpleRoomSimulator reference;
  SimpleRoomSimulator fast;
  reference.setSchedule(SimpleRoomNetwork::Schedule::reference);
  const int32_t blocks[] = {512, 1, 64, 20000, 7, 3000, 256};
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> dist(-0.8, 0.8);
  for (SimpleRoomSimulator* sim : {&reference, &fast})
    sim->setSampleRate(44100); // no geometry yet: the shelves have no section
  for (int step = 0; step < 21; ++step)
  {
    SCOPED_TRACE(step);
    for (SimpleRoomSimulator* sim : {&reference, &fast})
    {
      switch (step)
      {
      case 2:
        configure(*sim, 48000, 500, 400, 200, 100);
        break;
      case 5:
        sim->setListenerDistance(350);
        break;
      case 7:
        sim->clear();
        break;
      case 9:
        sim->setAmbience(0.3);
        break;
      case 11:
        sim->setRoomWidth(620);
        sim->setRoomDepth(710);
        sim->setSpeakerDistance(60);
        break;
      case 14:
        configure(*sim, 96000, 400, 500, 300, 120);
        break;
      case 17:
        sim->setLowCutFrequency(80);
        sim->setListenerDistance(120);
        break;
      default:
        break;
      }
    }
    const int32_t n = blocks[step % std::size(blocks)];
    Stereo a(static_cast<size_t>(n));
    for (size_t k = 0; k < a.size(); ++k)
    {
      a.left[k] = dist(rng);
      a.right[k] = dist(rng);
    }
    if (step == 10)
    {
      a.left[0] = std::numeric_limits<double>::quiet_NaN();
      a.right[static_cast<size_t>(n) / 2] = -std::numeric_limits<double>::infinity();
    }
    Stereo b = a;
    reference.process(a.channels(), n);
    fast.process(b.channels(), n);
    ASSERT_TRUE(bitEqual(a.left, b.left)) << n << " frames";
    ASSERT_TRUE(bitEqual(a.right, b.right)) << n << " frames";
  }
}

// The room is the same for both channels, so swapping the input channels
// swaps the output channels: each output carries its own channel's dry signal
// and its own channel's reverberation, in both schedules (a right output
// taking the left reverberation would answer the swapped input differently).
TEST(SimpleRoomSimulator, SwappedInputChannelsSwapTheOutputs)
{
  for (SimpleRoomNetwork::Schedule schedule :
       {SimpleRoomNetwork::Schedule::reference, SimpleRoomNetwork::Schedule::automatic})
  {
    SCOPED_TRACE(static_cast<int>(schedule));
    SimpleRoomSimulator straight, swapped;
    for (SimpleRoomSimulator* sim : {&straight, &swapped})
    {
      sim->setSchedule(schedule);
      configure(*sim, 48000, 500, 400, 200, 100, 0.5);
    }
    const size_t n = 48 * 512;
    Stereo a = noise(n, 31);
    for (size_t k = n / 4; k < n; ++k)
      a.right[k] = 0.0; // then the left alone: the right hears only the room
    Stereo b(n);
    b.left = a.right;
    b.right = a.left;
    const Stereo in = a;
    for (size_t pos = 0; pos < n; pos += 512)
    {
      straight.process(a.channels(pos), 512);
      swapped.process(b.channels(pos), 512);
    }
    double worst = 0.0, wetRight = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
      worst = std::max({worst, std::fabs(a.left[k] - b.right[k]), std::fabs(a.right[k] - b.left[k])});
      if (k >= n / 2)
        wetRight = std::max(wetRight, std::fabs(a.right[k] - in.right[k]));
    }
    // Apart by the side shelf's anti-denormal offset (1e-8, the same sign for
    // a side signal and its negation) at most.
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(wetRight, 1e-3) << "the room rings on in the right channel";
  }
}

TEST(SimpleRoomSimulator, NonFiniteInputLeavesNoTrace)
{
  SimpleRoomSimulator dirty;
  SimpleRoomSimulator reference;
  configure(dirty, 48000, 500, 400, 200, 100);
  configure(reference, 48000, 500, 400, 200, 100);
  Stereo in = noise(1024, 31);
  Stereo clean = in;
  in.left[10] = std::numeric_limits<double>::quiet_NaN();
  in.right[20] = std::numeric_limits<double>::infinity();
  in.left[30] = -std::numeric_limits<double>::infinity();
  clean.left[10] = clean.right[20] = clean.left[30] = 0.0;
  dirty.process(in.channels(), 1024);
  reference.process(clean.channels(), 1024);
  EXPECT_TRUE(check(in).clean());
  EXPECT_TRUE(bitEqual(in.left, clean.left));
  EXPECT_TRUE(bitEqual(in.right, clean.right));
}

TEST(SimpleRoomSimulator, EmptyBlocksChangeNothing)
{
  SimpleRoomSimulator sim;
  configure(sim, 48000, 500, 400, 200, 100);
  Stereo block = noise(256, 41);
  sim.process(block.channels(), 256);
  const double h = sim.network().historyLeft(2);
  double l = 0.3, r = -0.3;
  double* ch[2] = {&l, &r};
  sim.process(ch, 0);
  sim.process(ch, -1);
  sim.process(nullptr, 1);
  double* half[2] = {&l, nullptr};
  sim.process(half, 1);
  EXPECT_EQ(l, 0.3);
  EXPECT_EQ(r, -0.3);
  EXPECT_EQ(sim.network().historyLeft(2), h);
}

TEST(SimpleRoomSimulator, DegenerateRatesStayClean)
{
  for (int32_t fs : {0, -48000})
  {
    SCOPED_TRACE(fs);
    SimpleRoomSimulator sim;
    configure(sim, fs, 500, 400, 200, 100);
    EXPECT_EQ(sim.sampleRate(), 0);
    EXPECT_EQ(sim.speakerAngle(), 0); // no geometry without a rate
    Stereo block = noise(1024, 61);
    const Stereo in = block;
    sim.process(block.channels(), 1024);
    EXPECT_TRUE(check(block).clean());
    // Lines without a period and pass-through diffusers: the dry signal comes through.
    EXPECT_EQ(sim.network().leftLine(0).delaySamples, 0);
    double diff = 0.0;
    for (size_t k = 0; k < 1024; ++k)
      diff = std::max(diff, std::fabs(block.left[k] - in.left[k]));
    EXPECT_LT(diff, 1e-6); // the shelves' own anti-denormal offset is of the order of 1e-8
  }
}

TEST(SimpleRoomSimulator, ProcessAllocatesNothing)
{
  SimpleRoomSimulator sim;
  configure(sim, 48000, 500, 400, 200, 100);
  Stereo block = noise(20000, 51);
  sim.process(block.channels(), 512);
  // New settings waiting, then blocks of several sizes, one beyond a piece.
  sim.setRoomWidth(700);
  sim.setRoomDepth(600);
  sim.setListenerDistance(300);
  sim.setAmbience(0.25);
  sim.clear();
  vztest::AllocGuard guard;
  sim.process(block.channels(), 64);
  sim.process(block.channels(), 20000);
  EXPECT_EQ(guard.allocations(), 0u);
  EXPECT_EQ(sim.network().leftLine(1).delaySamples, 1959);
}

// A fresh room, and a room after a processing reset, sound the same however
// the host cuts its blocks: the diffusion stages start with their
// coefficients in place on both paths (no fade-in over the first block).
TEST(SimpleRoomSimulator, FreshOrResetRoomDoesNotDependOnBlockSize)
{
  for (auto path : {DspOld::ProcessingPath::scalar, DspOld::ProcessingPath::twoLane})
  {
    DspOld::setProcessingPathOverride(path);
    for (bool reset : {false, true})
    {
      SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << (reset ? ", after a reset" : ", fresh"));
      auto render = [reset](int block)
      {
        SimpleRoomSimulator sim;
        if (reset)
        {
          configure(sim, 48000, 400, 500, 250, 100);
          Stereo warm = noise(3000, 3);
          sim.process(warm.channels(), 3000);
        }
        configure(sim, 44100, 600, 700, 300, 120);
        Stereo s = noise(9000, 11);
        for (size_t start = 0; start < s.size(); start += static_cast<size_t>(block))
          sim.process(s.channels(start), static_cast<int32_t>(std::min<size_t>(block, s.size() - start)));
        return s;
      };
      const Stereo whole = render(4096);
      for (int block : {1, 64, 512})
      {
        const Stereo cut = render(block);
        EXPECT_TRUE(bitEqual(cut.left, whole.left) && bitEqual(cut.right, whole.right)) << "blocks of " << block;
      }
    }
  }
  DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic);
}
