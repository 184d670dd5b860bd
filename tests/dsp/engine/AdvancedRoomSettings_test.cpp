// Constructor defaults of the live state and of a default trace snapshot record.
// Room size: each dimension at least 0.1 m (NaN too); positions are pulled inside the new room.
// Receiver modes: mode 0 mirrors receiver 0; mode 2 derives the ears from listener, angle, spacing (golden).
// Position setters clamp into the room; normalized forms map through the dimensions; bad indices ignored.
// Surface mappings (band and broadband forms, crossover vs edges) match the golden values.
// Ray count, bounce limit and density clamps; density drives ray count and bounce limit (golden).
// Suggested capture radius for the 5 x 5 x 3 m room with 1000 rays is 0.06 m.
// Sample rate: clamps rates it cannot handle, sets the 50 ms cross-fade.
// Levels, reflection gain, capture radius and spacing clamps; nextRandom is the 31-bit LCG.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AdvancedRoomSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectPos(const RoomPosition& p, double x, double y, double z, double tol = 1e-12)
{
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}
} // namespace

TEST(AdvancedRoomSettings, ConstructorDefaults)
{
  AdvancedRoomSimulator sim;
  double w, l, h;
  sim.getRoomSize(w, l, h);
  EXPECT_EQ(w, 5.0);
  EXPECT_EQ(l, 5.0);
  EXPECT_EQ(h, 3.0);
  EXPECT_EQ(sim.getSampleRate(), 44100.0);
  EXPECT_EQ(sim.getSourceCount(), 2);
  expectPos(sim.getSpeakerPosition(0), 0, 0, 0);
  expectPos(sim.getReceiverPosition(1), 2.5, 2.5, 1.5);
  expectPos(sim.getListenerPosition(), 2.5, 2.5, 1.5);
  EXPECT_EQ(sim.getReceiverMode(), 0);
  EXPECT_EQ(sim.getReceiverSpacing(), 0.18);
  EXPECT_EQ(sim.getReceiverRadius(), 0.2);
  EXPECT_EQ(sim.getCaptureRadius(), 0.0);
  EXPECT_EQ(sim.getRayCount(), 2000);
  EXPECT_EQ(sim.getMaxBounces(), 200);
  EXPECT_EQ(sim.getDensity(), 0.5);
  EXPECT_EQ(sim.getReflectionGain(), 1.0);
  double dry, wet;
  sim.getLevels(dry, wet);
  EXPECT_EQ(dry, 1.0);
  EXPECT_EQ(wet, 1.0);
  EXPECT_TRUE(sim.isEnabled());
  EXPECT_FALSE(sim.getDownwardRays());
  EXPECT_EQ(sim.crossfadeLength(), 2205);
  EXPECT_FALSE(sim.crossfadeActive());
  EXPECT_TRUE(sim.currentReflections().empty());
  EXPECT_EQ(sim.generation(), 0u);

  const RoomSurface s = sim.getSurface(0);
  EXPECT_EQ(s.reflectanceLow, 0.8);
  EXPECT_EQ(s.scatteringHigh, 0.5);
  EXPECT_FALSE(s.crossoverGiven);
  EXPECT_EQ(s.crossoverHz, 700.0);
  EXPECT_EQ(s.lowPassHz, 20000.0);
  EXPECT_EQ(s.highPassHz, 20.0);
  const RoomSurface bad = sim.getSurface(9);
  EXPECT_EQ(bad.reflectance, 0.8);
  EXPECT_EQ(bad.scattering, 0.5);

  RoomTraceSettings rec;
  EXPECT_EQ(rec.rayCount, 1000);
  EXPECT_EQ(rec.maxBounces, 1000);
  EXPECT_EQ(rec.density, 1.0);
  EXPECT_EQ(rec.seed, 12345);
  EXPECT_EQ(rec.receiverRadius, 0.2);
}

TEST(AdvancedRoomSettings, RoomSizeClampsAndPullsPositionsInside)
{
  AdvancedRoomSimulator sim;
  sim.setSpeakerPosition(1, 4.0, 4.5, 2.0);
  sim.setListenerPosition(3.0, 3.0, 1.2);
  sim.setRoomSize(0.0, -1.0, kNaN);
  double w, l, h;
  sim.getRoomSize(w, l, h);
  EXPECT_EQ(w, 0.1);
  EXPECT_EQ(l, 0.1);
  EXPECT_EQ(h, 0.1);
  for (const RoomPosition& p : {sim.getSpeakerPosition(1), sim.getReceiverPosition(0),
                                sim.getReceiverPosition(1), sim.getListenerPosition()})
  {
    EXPECT_LE(p.x, 0.1);
    EXPECT_LE(p.y, 0.1);
    EXPECT_LE(p.z, 0.1);
  }
  expectPos(sim.getSpeakerPosition(1), 0.1, 0.1, 0.1);
}

TEST(AdvancedRoomSettings, ReceiverModesAndDerivedEars)
{
  AdvancedRoomSimulator sim;
  sim.setReceiverMode(2);
  expectPos(sim.getReceiverPosition(0), 2.41, 2.5, 1.5);
  expectPos(sim.getReceiverPosition(1), 2.59, 2.5, 1.5);
  sim.setListenerAngle(90.0);
  expectPos(sim.getReceiverPosition(0), 2.5, 2.41, 1.5);
  expectPos(sim.getReceiverPosition(1), 2.5, 2.59, 1.5);
  EXPECT_EQ(sim.getListenerAngle(), 90.0);

  // Spacing and listener moves re-derive in mode 2; ears stay inside the room.
  sim.setListenerAngle(0.0);
  sim.setReceiverSpacing(0.0); // at least 1 cm
  EXPECT_EQ(sim.getReceiverSpacing(), 0.01);
  expectPos(sim.getReceiverPosition(1), 2.505, 2.5, 1.5);
  sim.setReceiverSpacing(0.18);
  sim.setListenerPosition(0.0, 1.0, 1.2);
  expectPos(sim.getReceiverPosition(0), 0.0, 1.0, 1.2);
  expectPos(sim.getReceiverPosition(1), 0.09, 1.0, 1.2);

  // Mode 0: receiver 1 mirrors receiver 0.
  sim.setReceiverMode(0);
  expectPos(sim.getReceiverPosition(1), 0.0, 1.0, 1.2);
  sim.setReceiverPosition(0, 1.0, 2.0, 9.0);
  expectPos(sim.getReceiverPosition(1), 1.0, 2.0, 3.0);
  // Mode 1: receivers independent; setSingleReceiverPosition leaves receiver 1.
  sim.setReceiverMode(1);
  sim.setReceiverPosition(1, 4.0, 4.0, 1.0);
  sim.setSingleReceiverPosition(2.0, 2.0, 1.0);
  expectPos(sim.getReceiverPosition(1), 4.0, 4.0, 1.0);
  expectPos(sim.getSingleReceiverPosition(), 2.0, 2.0, 1.0);
  // Other modes are stored unchanged and derive nothing.
  sim.setReceiverMode(7);
  EXPECT_EQ(sim.getReceiverMode(), 7);
  expectPos(sim.getReceiverPosition(1), 4.0, 4.0, 1.0);
  sim.setSingleReceiverPosition(1.0, 1.0, 1.0);
  expectPos(sim.getReceiverPosition(1), 1.0, 1.0, 1.0);
}

TEST(AdvancedRoomSettings, PositionsClampAndNormalise)
{
  AdvancedRoomSimulator sim;
  sim.setRoomSize(4.0, 6.0, 3.0);
  sim.setSpeakerPosition(0, -1.0, 7.0, kNaN);
  expectPos(sim.getSpeakerPosition(0), 0.0, 6.0, 0.0);
  sim.setSpeakerPosition(2, 1.0, 1.0, 1.0); // ignored
  sim.setSpeakerPosition(-1, 1.0, 1.0, 1.0);
  expectPos(sim.getSpeakerPosition(2), 0.0, 0.0, 0.0);
  expectPos(sim.getSpeakerPosition(1), 0.0, 0.0, 0.0);

  sim.setSpeakerPositionNormalized(1, 0.25, 1.5, 0.5);
  expectPos(sim.getSpeakerPosition(1), 1.0, 6.0, 1.5);
  double nx, ny, nz;
  sim.getSpeakerPositionNormalized(1, nx, ny, nz);
  EXPECT_DOUBLE_EQ(nx, 0.25);
  EXPECT_DOUBLE_EQ(ny, 1.0);
  EXPECT_DOUBLE_EQ(nz, 0.5);
  sim.getSpeakerPositionNormalized(3, nx, ny, nz);
  EXPECT_EQ(nx + ny + nz, 0.0);

  sim.setReceiverPositionNormalized(0, 0.5, 0.5, 0.5); // mode 0: receiver 1 follows
  expectPos(sim.getReceiverPosition(1), 2.0, 3.0, 1.5);
  sim.getReceiverPositionNormalized(1, nx, ny, nz);
  EXPECT_DOUBLE_EQ(ny, 0.5);

  sim.setSourceCount(0);
  EXPECT_EQ(sim.getSourceCount(), 1);
  sim.setSourceCount(5);
  EXPECT_EQ(sim.getSourceCount(), 2);
}

TEST(AdvancedRoomSettings, SurfaceMappings)
{
  AdvancedRoomSimulator sim;
  sim.setSurface(3, 0.08, 0.18, 0.2, 0.4, 700.0, 700.0);
  RoomSurface s = sim.getSurface(3);
  EXPECT_NEAR(s.reflectanceLow, 0.164, 1e-12);
  EXPECT_NEAR(s.reflectanceHigh, 0.244, 1e-12);
  EXPECT_NEAR(s.scatteringLow, 0.22, 1e-12);
  EXPECT_NEAR(s.scatteringHigh, 0.39, 1e-12);
  EXPECT_NEAR(s.reflectance, 0.204, 1e-12);
  EXPECT_NEAR(s.scattering, 0.305, 1e-12);
  EXPECT_TRUE(s.crossoverGiven);
  EXPECT_EQ(s.crossoverHz, 700.0);

  sim.setSurface(0, 0.5, 0.5, 0.5, 0.5, 700.0, 700.5);
  s = sim.getSurface(0);
  EXPECT_TRUE(s.crossoverGiven);
  EXPECT_EQ(s.crossoverHz, 700.25);
  EXPECT_EQ(s.lowPassHz, 20000.0);
  EXPECT_EQ(s.highPassHz, 20.0);

  sim.setSurface(1, 2.0, -1.0, kNaN, 5.0, 8000.0, 100.0);
  s = sim.getSurface(1);
  EXPECT_FALSE(s.crossoverGiven);
  EXPECT_EQ(s.crossoverHz, 700.0);
  EXPECT_EQ(s.lowPassHz, 8000.0);
  EXPECT_EQ(s.highPassHz, 100.0);
  EXPECT_NEAR(s.reflectanceLow, 0.9, 1e-12);
  EXPECT_NEAR(s.reflectanceHigh, 0.1, 1e-12);
  EXPECT_NEAR(s.scatteringLow, 0.05, 1e-12);
  EXPECT_NEAR(s.scatteringHigh, 0.9, 1e-12);

  // Crossover clamped to the audio band.
  sim.setSurface(2, 0.5, 0.5, 0.5, 0.5, 5.0, 5.5);
  EXPECT_EQ(sim.getSurface(2).crossoverHz, 20.0);

  sim.setSurfaceBroadband(4, 1.0, 1.0, 9000.0, 40.0);
  s = sim.getSurface(4);
  EXPECT_NEAR(s.reflectance, 0.95, 1e-12);
  EXPECT_EQ(s.reflectanceLow, s.reflectance);
  EXPECT_EQ(s.reflectanceHigh, s.reflectance);
  EXPECT_EQ(s.scattering, 0.05 + 0.8999999999999999);
  EXPECT_EQ(s.scatteringLow, s.scattering);
  EXPECT_EQ(s.lowPassHz, 9000.0);
  EXPECT_EQ(s.highPassHz, 40.0);
  EXPECT_FALSE(s.crossoverGiven); // unchanged by the broadband form

  sim.setSurface(6, 0, 0, 0, 0, 1, 1); // ignored
  sim.setSurfaceBroadband(-1, 0, 0, 1, 1);

  struct N
  {
    int index;
    double x, y, z;
  };
  for (const N& n : {N{0, 1, 0, 0}, N{1, -1, 0, 0}, N{2, 0, -1, 0}, N{3, 0, 1, 0}, N{4, 0, 0, -1},
                     N{5, 0, 0, 1}, N{6, 0, 0, 0}, N{-1, 0, 0, 0}})
    expectPos(AdvancedRoomSimulator::surfaceNormal(n.index), n.x, n.y, n.z, 0.0);
}

TEST(AdvancedRoomSettings, TraceSizeClampsAndDensity)
{
  AdvancedRoomSimulator sim;
  struct RayCase
  {
    int in, rays;
  };
  for (const RayCase& c : {RayCase{0, 1}, RayCase{50000, 12000}, RayCase{-3, 1}, RayCase{777, 777}})
  {
    sim.setRayCount(c.in);
    EXPECT_EQ(sim.getRayCount(), c.rays) << c.in;
  }
  sim.setMaxBounces(-5);
  EXPECT_EQ(sim.getMaxBounces(), 1);
  sim.setMaxBounces(20000);
  EXPECT_EQ(sim.getMaxBounces(), 10000);

  struct DensityCase
  {
    double density, stored;
    int rays, bounces;
  };
  for (const DensityCase& c : {DensityCase{0.5, 0.5, 4040, 10000}, DensityCase{0.0, 0.0, 80, 120},
                               DensityCase{1.0, 1.0, 8000, 10000}, DensityCase{-2.0, 0.0, 80, 120},
                               DensityCase{0.1, 0.1, 872, 2108}})
  {
    sim.setDensity(c.density);
    EXPECT_EQ(sim.getDensity(), c.stored);
    EXPECT_EQ(sim.getRayCount(), c.rays) << c.density;
    EXPECT_EQ(sim.getMaxBounces(), c.bounces) << c.density;
  }
  sim.setDensity(kNaN);
  EXPECT_TRUE(std::isnan(sim.getDensity()));
  EXPECT_EQ(sim.getRayCount(), 1);
  EXPECT_EQ(sim.getMaxBounces(), 1);
}

TEST(AdvancedRoomSettings, SuggestedCaptureRadius)
{
  AdvancedRoomSimulator sim;
  sim.setRayCount(1000);
  EXPECT_NEAR(sim.suggestedCaptureRadius(), 0.06, 1e-12);
  // Product rooms (3 m high): the floor diagonal stays below 12 m, so b = 1.
  sim.setRoomSize(6.0, 7.0, 3.0);
  EXPECT_NEAR(sim.suggestedCaptureRadius(), 0.06, 1e-12);
  // Few rays: the sphere grows (factor clamped at 2); downward rays add 25 %.
  sim.setRayCount(10);
  sim.setDownwardRays(true);
  EXPECT_NEAR(sim.suggestedCaptureRadius(), 0.02 * 3.0 * 2.0 * 1.25, 1e-12);
  // A big hall: diag/12 > 1.
  sim.setDownwardRays(false);
  sim.setRayCount(1000);
  sim.setRoomSize(30.0, 40.0, 10.0);
  EXPECT_NEAR(sim.suggestedCaptureRadius(), 0.02 * 10.0 * std::sqrt(50.0 / 12.0), 1e-12);
  sim.applySuggestedCaptureRadius();
  EXPECT_NEAR(sim.getCaptureRadius(), 0.02 * 10.0 * std::sqrt(50.0 / 12.0), 1e-12);
}

TEST(AdvancedRoomSettings, SampleRatePreparesOnceAndClamps)
{
  AdvancedRoomSimulator sim;
  sim.setSampleRate(44100.0);
  EXPECT_EQ(sim.getSampleRate(), 44100.0);
  EXPECT_EQ(sim.crossfadeLength(), 2205);
  sim.setSampleRate(44100.0); // second identical call: nothing changes
  sim.setSampleRate(48000.0);
  EXPECT_EQ(sim.crossfadeLength(), 2400);

  struct Case
  {
    double in, stored;
  };
  for (const Case& c : {Case{0.0, 8000.0}, Case{-1.0, 8000.0}, Case{kNaN, 8000.0},
                        Case{std::numeric_limits<double>::infinity(), 384000.0}, Case{1.0e6, 384000.0}})
  {
    sim.setSampleRate(c.in);
    EXPECT_EQ(sim.getSampleRate(), c.stored) << c.in;
    EXPECT_EQ(sim.crossfadeLength(), static_cast<int>(c.stored * 0.05)) << c.in;
  }
}

TEST(AdvancedRoomSettings, LevelAndRadiusClamps)
{
  AdvancedRoomSimulator sim;
  double dry, wet;
  sim.setLevels(2.0, -1.0);
  sim.getLevels(dry, wet);
  EXPECT_EQ(dry, 1.0);
  EXPECT_EQ(wet, 0.0);
  sim.setLevels(kNaN, 0.25);
  sim.getLevels(dry, wet);
  EXPECT_EQ(dry, 0.0);
  EXPECT_EQ(wet, 0.25);
  sim.setReflectionGain(-3.0);
  EXPECT_EQ(sim.getReflectionGain(), 0.0);
  sim.setReflectionGain(kNaN);
  EXPECT_EQ(sim.getReflectionGain(), 0.0);
  sim.setReflectionGain(3.5);
  EXPECT_EQ(sim.getReflectionGain(), 3.5);
  sim.setCaptureRadius(kNaN);
  EXPECT_EQ(sim.getCaptureRadius(), 0.0);
  sim.setReceiverSpacing(kNaN);
  EXPECT_EQ(sim.getReceiverSpacing(), 0.01);
  sim.setReceiverRadius(-0.5); // stored unchanged
  EXPECT_EQ(sim.getReceiverRadius(), -0.5);
  sim.setEnabled(false);
  EXPECT_FALSE(sim.isEnabled());
}

TEST(AdvancedRoomSettings, NextRandomIsThe31BitLcg)
{
  AdvancedRoomSimulator sim;
  uint32_t s = 12345;
  for (int i = 0; i < 5; ++i)
  {
    s = (s * 1103515245u + 12345u) & 0x7fffffffu;
    const double v = sim.nextRandom();
    EXPECT_EQ(v, s / 2147483648.0);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
}
