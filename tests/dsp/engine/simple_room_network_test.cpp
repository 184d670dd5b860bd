// Mode-line periods: 5 x 4 x 3 m at 48 kHz and the simulator's 1 x 1 x 3 m start room at 44.1 kHz; a zero
//   dimension silences the modes that use it.
// Line filters: damping 0.7 switches the 5200 Hz low-pass on only from 10613 Hz; low cut 0.5 gives 165 Hz.
// The lines are real delays: nothing arrives before the shortest mode period, then the network rings.
// The impulse response is non-zero, decays (last 100 ms >= 40 dB below the first 100 ms) and stays finite and
//   free of subnormals at 22.05 .. 192 kHz; loud noise for seconds stays bounded (loop gain < 1).
// updateDelays zeroes the slot histories only; frames = 0 changes nothing; a long block equals its pieces.
// The fast schedules (skewed diffusers, mode pairs, each on two and four lanes) give the reference schedule's
//   samples and histories to the bit on both toolkit paths: rates 8 .. 96 kHz, rooms from 5 cm to 600 m
//   (periods of a few samples, periods held to the ring), a zero dimension, blocks of 1 to 17000 frames,
//   a room change, a history clear, new line filter edges (low-pass off) and a new rate in the middle.
#include "SimpleRoomNetwork.h"
#include "SimpleRoomSetUp.h"

#include "AllocCounter.h"
#include "RenderCheck.h"

#include "DspOldCascadeFilter.h"
#include "DspOldCpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Renders an impulse (left and right) followed by silence, in blocks, after
// one block of silence.
std::vector<double> impulseResponse(SimpleRoomNetwork& net, int frames, int block = 512)
{
  std::vector<double> warmUp(2 * static_cast<size_t>(block), 0.0);
  net.process(warmUp.data(), block);
  std::vector<double> out(2 * static_cast<size_t>(frames), 0.0);
  out[0] = 1.0;
  out[1] = 1.0;
  for (int start = 0; start < frames; start += block)
  {
    const int n = std::min(block, frames - start);
    net.process(out.data() + 2 * static_cast<size_t>(start), n);
  }
  return out;
}

double energy(const std::vector<double>& interleaved, size_t firstFrame, size_t frames)
{
  double e = 0.0;
  for (size_t i = 2 * firstFrame; i < 2 * (firstFrame + frames); ++i)
    e += interleaved[i] * interleaved[i];
  return e;
}
} // namespace

TEST(SimpleRoomNetwork, ModePeriodsOfTwoRooms)
{
  struct Case
  {
    int32_t fs;
    double w, d, h;
    int32_t periods[7];
  };
  const Case cases[] = {
      {48000, 5.0, 4.0, 3.0, {840, 1399, 1120, 874, 672, 720, 606}},
      {44100, 1.0, 1.0, 3.0, {771, 257, 257, 182, 244, 244, 177}},
  };
  for (const Case& c : cases)
  {
    SimpleRoomNetwork net;
    vztest::SetUpLikeTheSimulator(net, c.fs, c.w, c.d, c.h);
    for (int i = 0; i < 7; ++i)
    {
      SCOPED_TRACE(testing::Message() << "fs " << c.fs << " line " << i);
      EXPECT_EQ(net.leftLine(i).delaySamples, c.periods[i]);
      EXPECT_EQ(net.rightLine(i).delaySamples, c.periods[i]);
      EXPECT_EQ(net.leftLine(i).countdown, c.periods[i]);
      EXPECT_EQ(net.leftLine(i).buffer.size(), static_cast<size_t>(2 * c.fs));
    }
  }
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, 48000, 5.0, 4.0);
  EXPECT_NEAR(net.modeFrequencyHz(0), 57.1667, 1e-4);
  EXPECT_NEAR(net.modeFrequencyHz(1), 34.3, 1e-12);
  EXPECT_NEAR(net.modeFrequencyHz(2), 42.875, 1e-12);
}

TEST(SimpleRoomNetwork, ZeroDimensionSilencesItsModes)
{
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, 48000, 0.0, 4.0);
  // Lines 1, 3, 5, 6 use the width.
  const int32_t expected[7] = {840, 0, 1120, 0, 672, 0, 0};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(net.leftLine(i).delaySamples, expected[i]) << "line " << i;
  const auto ir = impulseResponse(net, 48000);
  const auto stats = vztest::CheckRender(ir.data(), ir.size());
  EXPECT_TRUE(stats.clean());
  EXPECT_GT(stats.peak, 1e-3);
}

TEST(SimpleRoomNetwork, LineFilterEdges)
{
  struct Case
  {
    int32_t fs;
    bool lowPassOn;
  };
  for (const Case c : {Case{10612, false}, Case{10613, true}, Case{44100, true}})
  {
    SimpleRoomNetwork net;
    vztest::SetUpLikeTheSimulator(net, c.fs, 5.0, 4.0);
    for (int i = 0; i < 7; ++i)
    {
      EXPECT_EQ(net.leftLine(i).lowPassOn, c.lowPassOn) << c.fs;
      EXPECT_EQ(net.rightLine(i).lowPassOn, c.lowPassOn) << c.fs;
      EXPECT_DOUBLE_EQ(net.leftLine(i).lowPassHz, 5200.0);
      EXPECT_TRUE(net.leftLine(i).highPassOn);
      EXPECT_DOUBLE_EQ(net.leftLine(i).highPassHz, 165.0);
    }
  }
}

TEST(SimpleRoomNetwork, NothingArrivesBeforeTheShortestPeriod)
{
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, 44100, 1.0, 1.0);
  const int shortest = 177; // line 6 of the 1 x 1 x 3 m room
  const auto ir = impulseResponse(net, 4096, 64);
  // Only the line filters' anti-denormal offset (1e-25 per sample) can show
  // up before the first line returns its input.
  double early = 0.0;
  for (int t = 0; t < shortest; ++t)
    early = std::max({early, std::fabs(ir[2 * t]), std::fabs(ir[2 * t + 1])});
  EXPECT_LT(early, 1e-15);
  EXPECT_GT(std::sqrt(energy(ir, shortest, 64)), 1e-3);
  // The tail is still there after several periods of the longest line (771).
  EXPECT_GT(std::sqrt(energy(ir, 3000, 1000)), 1e-6);
}

TEST(SimpleRoomNetwork, ImpulseResponseDecaysAtEveryRate)
{
  for (int32_t fs : {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000})
  {
    SCOPED_TRACE(fs);
    SimpleRoomNetwork net;
    vztest::SetUpLikeTheSimulator(net, fs, 5.0, 4.0);
    const int frames = fs; // one second
    const auto ir = impulseResponse(net, frames);
    const auto stats = vztest::CheckRender(ir.data(), ir.size());
    EXPECT_TRUE(stats.clean()) << "nan " << stats.nan << " inf " << stats.inf << " sub " << stats.subnormal;
    EXPECT_LT(stats.peak, 2.0);
    const size_t window = static_cast<size_t>(fs / 10);
    const double first = energy(ir, 0, window);
    const double last = energy(ir, static_cast<size_t>(frames) - window, window);
    EXPECT_GT(first, 1e-4);
    EXPECT_LT(10.0 * std::log10(last / first), -40.0);
  }
}

TEST(SimpleRoomNetwork, LoudNoiseStaysBounded)
{
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int32_t fs : {22050, 192000})
  {
    SCOPED_TRACE(fs);
    SimpleRoomNetwork net;
    vztest::SetUpLikeTheSimulator(net, fs, 2.0, 2.0);
    std::vector<double> block(2 * 4096);
    vztest::RenderStats total;
    const int blocks = 3 * fs / 4096;
    for (int b = 0; b < blocks; ++b)
    {
      for (auto& s : block)
        s = dist(rng);
      net.process(block.data(), 4096);
      vztest::Accumulate(total, vztest::CheckRender(block.data(), block.size()));
    }
    EXPECT_TRUE(total.clean());
    // Loop gain 0.612 bounds the gain of the whole network well below 1/(1-0.612) + diffusion.
    EXPECT_LT(total.peak, 10.0);
  }
}

TEST(SimpleRoomNetwork, UpdateDelaysZeroesOnlyTheHistories)
{
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, 48000, 5.0, 4.0);
  std::vector<double> block(2 * 2000, 0.25);
  net.process(block.data(), 2000);
  ASSERT_NE(net.historyLeft(3), 0.0);
  const RoomDelayLine before = net.leftLine(3);

  net.mWidth = 6.0;
  net.updateDelays();
  for (int i = 0; i < 7; ++i)
  {
    EXPECT_EQ(net.historyLeft(i), 0.0);
    EXPECT_EQ(net.historyRight(i), 0.0);
  }
  const RoomDelayLine& after = net.leftLine(3);
  EXPECT_NE(after.delaySamples, before.delaySamples);
  EXPECT_EQ(after.writeIndex, before.writeIndex);
  EXPECT_EQ(after.filled, before.filled);
  EXPECT_EQ(after.buffer, before.buffer);
  EXPECT_EQ(after.lowPass.y1[0], before.lowPass.y1[0]);
  EXPECT_EQ(after.highPass.x1[0], before.highPass.x1[0]);
}

TEST(SimpleRoomNetwork, ZeroFramesChangesNothing)
{
  SimpleRoomNetwork net;
  vztest::SetUpLikeTheSimulator(net, 48000, 5.0, 4.0);
  std::vector<double> block(2 * 300, 0.5);
  net.process(block.data(), 300);
  const double h = net.historyLeft(0);
  const int32_t w = net.leftLine(0).writeIndex;
  double probe[2] = {0.7, -0.7};
  net.process(probe, 0);
  net.process(probe, -5);
  EXPECT_EQ(probe[0], 0.7);
  EXPECT_EQ(probe[1], -0.7);
  EXPECT_EQ(net.historyLeft(0), h);
  EXPECT_EQ(net.leftLine(0).writeIndex, w);
}

TEST(SimpleRoomNetwork, LongBlockEqualsItsPiecesAndAllocatesNothing)
{
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  std::vector<double> input(2 * 20000);
  for (auto& s : input)
    s = dist(rng);

  SimpleRoomNetwork a;
  SimpleRoomNetwork b;
  vztest::SetUpLikeTheSimulator(a, 48000, 5.0, 4.0);
  vztest::SetUpLikeTheSimulator(b, 48000, 5.0, 4.0);
  std::vector<double> whole = input;
  std::vector<double> pieces = input;
  {
    vztest::AllocGuard guard;
    a.process(whole.data(), 20000);
    b.process(pieces.data(), 16384);
    b.process(pieces.data() + 2 * 16384, 20000 - 16384);
    EXPECT_EQ(guard.allocations(), 0u);
  }
  const auto stats = vztest::CheckRender(whole.data(), whole.size());
  EXPECT_TRUE(stats.clean());
  EXPECT_EQ(0, std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(double)));
}

namespace
{
struct RoomCase
{
  const char* name;
  int32_t fs;
  double w, d;
  int32_t frames;
};

void expectSameState(const SimpleRoomNetwork& a, const SimpleRoomNetwork& b)
{
  for (int i = 0; i < SimpleRoomNetwork::kNumModes; ++i)
  {
    EXPECT_EQ(0, std::memcmp(&a.leftLine(i).lowPass, &b.leftLine(i).lowPass, sizeof(TapFilter))) << i;
    EXPECT_EQ(0, std::memcmp(&a.rightLine(i).highPass, &b.rightLine(i).highPass, sizeof(TapFilter))) << i;
    EXPECT_EQ(a.leftLine(i).writeIndex, b.leftLine(i).writeIndex);
    EXPECT_EQ(a.rightLine(i).filled, b.rightLine(i).filled);
    EXPECT_EQ(a.leftLine(i).buffer, b.leftLine(i).buffer);
    EXPECT_EQ(a.rightLine(i).buffer, b.rightLine(i).buffer);
    const double h[4] = {a.historyLeft(i), b.historyLeft(i), a.historyRight(i), b.historyRight(i)};
    EXPECT_EQ(0, std::memcmp(&h[0], &h[1], sizeof(double))) << i;
    EXPECT_EQ(0, std::memcmp(&h[2], &h[3], sizeof(double))) << i;
  }
}
} // namespace

TEST(SimpleRoomNetwork, FastSchedulesEqualTheReferenceToTheBit)
{
  const RoomCase rooms[] = {
      {"5 x 4 m at 48 kHz", 48000, 5.0, 4.0, 24000},
      {"start room at 44.1 kHz", 44100, 1.0, 1.0, 12000},
      {"6 x 7 m at 22.05 kHz", 22050, 6.0, 7.0, 12000},
      {"4 x 5 m at 96 kHz", 96000, 4.0, 5.0, 24000},
      {"8 kHz, low-pass off", 8000, 5.0, 4.0, 8000},
      {"5 cm room", 48000, 0.05, 0.05, 6000},
      {"zero width", 48000, 0.0, 4.0, 6000},
      {"600 m room, periods held to the ring", 8000, 600.0, 600.0, 36000},
  };
  const int32_t blocks[] = {1, 7, 64, 512, 3000, 17000, 2};
  struct Combination
  {
    DspOld::ProcessingPath path;
    DspOld::SeriesSchedule schedule;
  };
  const Combination combinations[] = {
      {DspOld::ProcessingPath::scalar, DspOld::SeriesSchedule::skewedTwoLanes},
      {DspOld::ProcessingPath::scalar, DspOld::SeriesSchedule::skewedFourLanes},
      {DspOld::ProcessingPath::twoLane, DspOld::SeriesSchedule::skewedTwoLanes},
      {DspOld::ProcessingPath::twoLane, DspOld::SeriesSchedule::automatic},
  };
  std::mt19937 rng(4321);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  // One pair for every case (their 2 s rings are costly to allocate): each
  // case starts both from the same state, which the last case left equal.
  SimpleRoomNetwork reference;
  SimpleRoomNetwork fast;
  reference.setSchedule(SimpleRoomNetwork::Schedule::reference);
  for (const Combination& combination : combinations)
    for (const RoomCase& room : rooms)
    {
      const DspOld::ProcessingPath path = combination.path;
      const DspOld::SeriesSchedule schedule = combination.schedule;
      SCOPED_TRACE(testing::Message() << room.name << ", path " << static_cast<int>(path) << ", schedule "
                                      << static_cast<int>(schedule));
      DspOld::setProcessingPathOverride(path);
      DspOld::setSeriesScheduleOverride(schedule);
      // Two-lane diffusers with two-lane mode pairs, else the widest the processor has.
      fast.setSchedule(schedule == DspOld::SeriesSchedule::skewedTwoLanes
                           ? SimpleRoomNetwork::Schedule::twoLanes
                           : SimpleRoomNetwork::Schedule::automatic);
      vztest::SetUpLikeTheSimulator(reference, room.fs, room.w, room.d);
      vztest::SetUpLikeTheSimulator(fast, room.fs, room.w, room.d);

      std::vector<double> a(2 * static_cast<size_t>(room.frames));
      for (auto& v : a)
        v = dist(rng);
      // An impulse, then silence for a while.
      std::fill(a.begin() + a.size() / 3, a.begin() + a.size() / 2, 0.0);
      a[a.size() / 3] = 1.0;
      std::vector<double> b = a;

      int32_t done = 0;
      int step = 0;
      for (size_t k = 0; done < room.frames; ++k, ++step)
      {
        const int32_t n = std::min(blocks[k % std::size(blocks)], room.frames - done);
        // Between blocks, as the simulator does: a room change, a clear, new
        // line filter edges (the low-pass off up to 48 kHz), a new rate.
        for (SimpleRoomNetwork* net : {&reference, &fast})
        {
          if (step == 4)
          {
            net->mWidth = room.w * 1.3;
            net->updateDelays();
          }
          if (step == 6)
            net->clearHistory();
          if (step == 9)
            net->setDamping(-1.0); // edge above Nyquist: low-pass off
          if (step == 11)
            net->setLowCut(1.5); // a new high-pass edge
          if (step == 12)
          {
            net->setSampleRate(room.fs / 2);
            net->updateDelays();
          }
        }
        reference.process(a.data() + 2 * static_cast<size_t>(done), n);
        {
          vztest::AllocGuard guard;
          fast.process(b.data() + 2 * static_cast<size_t>(done), n);
          EXPECT_EQ(guard.allocations(), 0u);
        }
        ASSERT_EQ(0, std::memcmp(a.data() + 2 * static_cast<size_t>(done),
                                 b.data() + 2 * static_cast<size_t>(done),
                                 2 * sizeof(double) * static_cast<size_t>(n)))
            << "block " << step << " of " << n << " frames at frame " << done;
        done += n;
      }
      expectSameState(reference, fast);
      const auto stats = vztest::CheckRender(b.data(), b.size());
      EXPECT_EQ(stats.nan + stats.inf, 0u);
    }
  DspOld::setProcessingPathOverride(DspOld::ProcessingPath::automatic);
  DspOld::setSeriesScheduleOverride(DspOld::SeriesSchedule::automatic);
}
