// Ten rapid rebuild requests: generation 10, only the tenth request's trace is published, the seed advances.
// The same room traces the same taps in a simulator that traced other rooms before and in a fresh one: the
// scattering's seed comes from the room's settings; another room gets another seed.
// Requests racing from two threads: the published set comes from the newest settings snapshot.
// A trace that throws (out of memory or anything else) is counted, the last set stays, the next one works.
// Destroying an idle simulator returns promptly; destroying one during a trace finishes cleanly.
// Stress (ThreadSanitizer): setters, requests and getters on two threads while the audio thread renders.
#include "AdvancedRoomSimulator.h"

#include "RenderCheck.h"

#include <gtest/gtest.h>
#include <memory>

#include <atomic>
#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
constexpr double kIdleTimeout = 60.0; // generous for sanitizer builds

void configureLight(AdvancedRoomSimulator& sim)
{
  sim.setSampleRate(44100.0);
  sim.setRayCount(60);
  sim.setMaxBounces(30);
  sim.setReceiverMode(2);
  sim.setSpeakerPosition(0, 1.0, 1.0, 1.0);
  sim.setSpeakerPosition(1, 4.0, 1.0, 1.0);
}

double directDistance(const RoomPosition& a, const RoomPosition& b)
{
  return std::max(
      0.1, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
}
} // namespace

TEST(AdvancedRoomWorker, TenRapidRequestsPublishOnlyTheTenth)
{
  AdvancedRoomSimulator sim;
  AdvancedRoomSimulator fresh;
  sim.setSampleRate(44100.0);
  sim.setReceiverMode(2);
  // Heavy traces for the first nine: each takes far longer than the burst of
  // requests, so every one of them is overtaken.
  sim.setRayCount(12000);
  sim.setMaxBounces(10000);
  for (int k = 0; k < 6; ++k)
    sim.setSurfaceBroadband(k, 1.0, 0.5, 20000.0, 20.0);
  for (int k = 1; k <= 9; ++k)
  {
    sim.setSpeakerPosition(0, 0.1 * k, 1.0, 1.0);
    sim.requestRebuild();
  }
  sim.setRayCount(200);
  sim.setMaxBounces(50);
  sim.setSpeakerPosition(0, 3.3, 0.7, 1.1);
  sim.requestRebuild();
  EXPECT_EQ(sim.generation(), 10u);
  ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
  EXPECT_EQ(sim.publishedGeneration(), 10u);
  EXPECT_EQ(sim.publicationCount(), 1u);
  EXPECT_EQ(sim.failedTraceCount(), 0u);
  const auto taps = sim.currentReflections();
  ASSERT_GE(taps.size(), 2u);
  EXPECT_NEAR(taps[0].distance, directDistance({3.3, 0.7, 1.1}, sim.getReceiverPosition(0)), 1e-12);
  EXPECT_TRUE(sim.crossfadeActive());
  // The published trace scattered, so the simulator's random state moved on.
  EXPECT_NE(sim.nextRandom(), fresh.nextRandom());
}

TEST(AdvancedRoomWorker, SameRoomTracesTheSameWhateverCameBefore)
{
  AdvancedRoomSimulator travelled, fresh;
  configureLight(travelled);
  configureLight(fresh);
  // Other rooms first, each traced to the end.
  for (int k = 0; k < 3; ++k)
  {
    travelled.setSpeakerPosition(0, 1.5 + 0.5 * k, 2.0, 1.0);
    travelled.requestRebuild();
    ASSERT_TRUE(travelled.waitUntilIdle(kIdleTimeout));
  }
  travelled.setSpeakerPosition(0, 1.0, 1.0, 1.0);
  travelled.requestRebuild();
  fresh.requestRebuild();
  ASSERT_TRUE(travelled.waitUntilIdle(kIdleTimeout));
  ASSERT_TRUE(fresh.waitUntilIdle(kIdleTimeout));
  EXPECT_EQ(travelled.publicationCount(), 4u);

  const auto a = travelled.currentReflections();
  const auto b = fresh.currentReflections();
  ASSERT_GT(a.size(), 4u); // more than the direct paths: the scattering shapes them
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
  {
    ASSERT_EQ(a[i].distance, b[i].distance) << i;
    ASSERT_EQ(a[i].gain, b[i].gain) << i;
    ASSERT_EQ(a[i].receiver, b[i].receiver) << i;
  }
  const RoomTraceSettings room = fresh.snapshotSettings();
  EXPECT_EQ(travelled.snapshotSettings().seed, room.seed);
  EXPECT_EQ(room.seed, roomtrace::seedFor(room));
  fresh.setListenerPosition(2.0, 3.0, 1.2);
  EXPECT_NE(fresh.snapshotSettings().seed, room.seed);
}

TEST(AdvancedRoomWorker, RacingRequestsPublishTheNewestSnapshot)
{
  AdvancedRoomSimulator sim;
  configureLight(sim);
  std::atomic<bool> go{false};
  auto requester = [&](int id)
  {
    while (!go.load())
      std::this_thread::yield();
    for (int k = 0; k < 150; ++k)
    {
      sim.setSpeakerPosition(0, 0.5 + 0.01 * k + id, 1.0 + 0.02 * id, 1.0);
      sim.requestRebuild();
    }
  };
  std::thread a(requester, 0), b(requester, 1);
  go = true;
  a.join();
  b.join();
  ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
  EXPECT_EQ(sim.generation(), 300u);
  EXPECT_EQ(sim.publishedGeneration(), 300u);
  const auto taps = sim.currentReflections();
  ASSERT_FALSE(taps.empty());
  // The newest generation carries the last settings written.
  EXPECT_NEAR(taps[0].distance, directDistance(sim.getSpeakerPosition(0), sim.getReceiverPosition(0)), 1e-12);
}

namespace
{
std::atomic<int> gFaultKind{0};

bool faultyTrace(AdvancedRoomSimulator& sim, const RoomTraceSettings& settings, ReflectionSet& set,
                 std::vector<RayBounce>& bounces, int32_t& seed, uint64_t generation)
{
  switch (gFaultKind.load())
  {
  case 1:
    throw std::bad_alloc();
  case 2:
    throw std::runtime_error("trace failed");
  case 3:
    throw 42;
  default:
    return sim.traceRoom(settings, set, bounces, seed, generation);
  }
}
} // namespace

TEST(AdvancedRoomWorker, TraceErrorsKeepTheLastSet)
{
  AdvancedRoomSimulator sim;
  configureLight(sim);
  sim.setTraceFunction(&faultyTrace);
  gFaultKind = 0;
  sim.requestRebuild();
  ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
  ASSERT_EQ(sim.publishedGeneration(), 1u);
  const auto good = sim.currentReflections();
  ASSERT_FALSE(good.empty());

  for (int kind : {1, 2, 3})
  {
    gFaultKind = kind;
    sim.setSpeakerPosition(0, 2.0 + kind * 0.1, 2.0, 1.0);
    sim.requestRebuild();
    ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
    EXPECT_EQ(sim.failedTraceCount(), static_cast<uint64_t>(kind));
    EXPECT_EQ(sim.publishedGeneration(), 1u);
    const auto still = sim.currentReflections();
    ASSERT_EQ(still.size(), good.size());
    EXPECT_EQ(still[0].distance, good[0].distance);
  }

  gFaultKind = 0;
  sim.setTraceFunction(nullptr);
  sim.requestRebuild();
  ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
  EXPECT_EQ(sim.publishedGeneration(), 5u);
}

namespace
{
std::atomic<bool> gTraceStarted{false};
std::atomic<bool> gDestroying{false};
std::atomic<bool> gTraceEnded{false};

bool lingeringTrace(AdvancedRoomSimulator&, const RoomTraceSettings&, ReflectionSet&, std::vector<RayBounce>&,
                    int32_t&, uint64_t)
{
  gTraceStarted = true;
  while (!gDestroying.load())
    std::this_thread::yield();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  gTraceEnded = true;
  return false;
}
} // namespace

TEST(AdvancedRoomWorker, DestructionIdleAndDuringATrace)
{
  // An idle worker is woken, not polled: twenty constructions and destructions
  // finish at once; a destructor that waited for a wake-up that never comes
  // would hang here and trip the test's time-out.
  for (int i = 0; i < 20; ++i)
  {
    AdvancedRoomSimulator idle;
  }

  // During a trace: destruction waits for it. The trace below starts, waits
  // until destruction has begun, goes on for a while and then marks its end:
  // the destructor may only return after that mark.
  {
    auto busy = std::make_unique<AdvancedRoomSimulator>();
    configureLight(*busy);
    gTraceStarted = false;
    gDestroying = false;
    gTraceEnded = false;
    busy->setTraceFunction(&lingeringTrace);
    busy->requestRebuild();
    while (!gTraceStarted.load())
      std::this_thread::yield();
    gDestroying = true;
    busy.reset();
    EXPECT_TRUE(gTraceEnded.load()) << "destruction returned while its trace still ran";
  }

  // A real trace cut short by destruction: stops cleanly (ASan, TSan).
  {
    AdvancedRoomSimulator busy;
    configureLight(busy);
    busy.setRayCount(3000);
    busy.setMaxBounces(300);
    busy.requestRebuild();
  }
}

TEST(AdvancedRoomWorker, StressSettersRequestsAndProcessing)
{
  AdvancedRoomSimulator sim;
  configureLight(sim);
  sim.setLevels(1.0, 0.5);
  std::atomic<bool> done{false};

  std::thread ui(
      [&]
      {
        for (int k = 0; k < 300; ++k)
        {
          const double t = 0.01 * (k % 100);
          sim.setEnabled(false);
          sim.setRoomSize(4.0 + t, 5.0 + t, 3.0);
          sim.setSpeakerPosition(k % 2, 1.0 + t, 1.0, 1.0);
          sim.setListenerPosition(2.0, 2.5 + t, 1.2);
          sim.setListenerAngle(10.0 * (k % 7));
          sim.setSurface(k % 6, 0.3, 0.5, 0.2, 0.4, 700.0, 700.0);
          sim.setLevels(1.0, 0.25 + 0.5 * t);
          sim.setCaptureRadius(sim.suggestedCaptureRadius());
          if (k % 50 == 0)
            sim.setSampleRate(k % 100 == 0 ? 48000.0 : 44100.0);
          sim.requestRebuild();
          sim.setEnabled(true);
        }
      });
  std::thread reader(
      [&]
      {
        size_t total = 0;
        while (!done.load())
        {
          total += sim.currentReflections().size();
          double w, l, h;
          sim.getRoomSize(w, l, h);
          total += static_cast<size_t>(sim.crossfadePosition() >= 0);
          total += static_cast<size_t>(sim.generation() > 0);
          std::this_thread::yield();
        }
        (void)total;
      });

  std::vector<double> a(256), b(256), o0(256), o1(256);
  for (int i = 0; i < 256; ++i)
  {
    a[i] = std::sin(0.05 * i);
    b[i] = std::cos(0.03 * i);
  }
  vztest::RenderStats stats;
  const double* in[2] = {a.data(), b.data()};
  double* out[2] = {o0.data(), o1.data()};
  int blocks = 0;
  // The audio side runs until the UI thread has finished, at least 400 blocks.
  std::thread audio(
      [&]
      {
        while (!done.load() || blocks < 400)
        {
          sim.process(in, out, 256);
          vztest::Accumulate(stats, vztest::CheckRender(o0.data(), o0.size()));
          vztest::Accumulate(stats, vztest::CheckRender(o1.data(), o1.size()));
          ++blocks;
          if (blocks > 200000)
            break;
        }
      });
  ui.join();
  ASSERT_TRUE(sim.waitUntilIdle(kIdleTimeout));
  done = true;
  audio.join();
  reader.join();
  EXPECT_TRUE(stats.clean());
  EXPECT_GT(stats.peak, 0.1);
  EXPECT_EQ(sim.publishedGeneration(), sim.generation());
}
