// Fused stereo pass, four lanes against two:
// - where the processor has AVX, the four-lane pass gives the bits of the
//   two-lane pass: every output sample and the state carried into the next
//   block (section histories, anti-denormal offsets), over chains of 1, 2, 3,
//   10 and 12 one-section bands, Butterworth band shelves of orders 1..8
//   (1..8 sections) among one-section bands, a low pass with a first-order
//   section, an odd count of sections ending inside a Butterworth band, and
//   16 order-8 bands (the most sections a run holds); each with
//   and without output gains, left and right set differently, in blocks of
//   1, 2, 3, 8, 9, 17, 64 and 511 frames one after another on seeded noise,
//   each run given exactly the room its bands need (under ASan, an overrun
//   of the run's or the four-lane pass's storage shows)
// - allowFourLane(false) turns the four-lane pass off, allowFourLane(true)
//   back on
#include "EqFusedRun.h"
#include "Butterworth.h"
#include "RBJ.h"
#include "eqBand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000;

// One band's sections and the per-channel state its view points into.
struct TestBand
{
  std::vector<Dsp::Biquad> sections[2];
  double antiDenormal[2] = {1e-8, -1e-8};
  double v1[2][8] = {};
  double v2[2][8] = {};
  double gain = 1.0;

  eqBand::FusedView view()
  {
    eqBand::FusedView v;
    Dsp::DirectFormView* side[2] = {&v.left, &v.right};
    for (int c = 0; c < 2; ++c)
    {
      side[c]->stages = sections[c].data();
      side[c]->numStages = int(sections[c].size());
      side[c]->antiDenormal = &antiDenormal[c];
      side[c]->v1 = v1[c];
      side[c]->v2 = v2[c];
    }
    v.outputGain = gain;
    return v;
  }
};

// 'r': RBJ band shelf (one section); 'b': Butterworth band shelf of the given
// order (that many sections); 'l': Butterworth low pass (order 5: two
// sections and a first-order one). The right channel sits a little higher.
TestBand MakeBand(char kind, int order, int index)
{
  TestBand band;
  for (int c = 0; c < 2; ++c)
  {
    const double f = 60.0 * (1 + index) * (c == 0 ? 1.0 : 1.07);
    const double gainDb = ((index * 5) % 11) - 5.0 + 0.5;
    if (kind == 'r')
    {
      Dsp::RBJ::RBJbase s;
      s.setupBandShelf(kRate, f, gainDb, 0.8 + 0.1 * c);
      band.sections[c].push_back(s);
    }
    else if (kind == 'b')
    {
      Dsp::Butterworth::Design::BandShelf<8> d;
      d.setup(order, kRate, f, f * 0.5, gainDb);
      band.sections[c].assign(d.stages(), d.stages() + d.getNumStages());
    }
    else
    {
      Dsp::Butterworth::Design::LowPass<8> d;
      d.setup(order, kRate, 40 * f);
      band.sections[c].assign(d.stages(), d.stages() + d.getNumStages());
    }
  }
  return band;
}

uint32_t gSeed = 12345;
double Noise()
{
  gSeed = gSeed * 1664525u + 1013904223u;
  return (double(gSeed >> 8) / double(1u << 24)) * 2 - 1;
}

struct ChainCase
{
  const char* name;
  std::string kinds; // one letter per band, see MakeBand
  std::vector<int> orders;
  bool gains;
};

std::vector<TestBand> MakeChain(const ChainCase& c)
{
  std::vector<TestBand> bands;
  for (size_t i = 0; i < c.kinds.size(); ++i)
  {
    TestBand b = MakeBand(c.kinds[i], c.orders.empty() ? 1 : c.orders[i], int(i));
    if (c.gains && i % 3 != 1)
      b.gain = 0.55 + 0.2 * double(i);
    for (int ch = 0; ch < 2; ++ch) // a history already under way
      for (int k = 0; k < 8; ++k)
      {
        b.v1[ch][k] = 0.01 * Noise();
        b.v2[ch][k] = 0.01 * Noise();
      }
    if (i % 2)
      b.antiDenormal[0] = -b.antiDenormal[0];
    bands.push_back(b);
  }
  return bands;
}

void RunBlock(std::vector<TestBand>& bands, double* l, double* r, int n)
{
  eqfused::FusedRun run(int(bands.size())); // exactly the room the bands need
  for (TestBand& b : bands)
    run.add(b.view());
  run.run(l, r, n);
  run.finish();
}

bool SameBits(double a, double b)
{
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameState(const std::vector<TestBand>& four, const std::vector<TestBand>& two,
                     const std::string& where)
{
  for (size_t i = 0; i < four.size(); ++i)
    for (int c = 0; c < 2; ++c)
    {
      EXPECT_TRUE(SameBits(four[i].antiDenormal[c], two[i].antiDenormal[c])) << where << " band " << i;
      for (size_t k = 0; k < four[i].sections[c].size(); ++k)
      {
        ASSERT_TRUE(SameBits(four[i].v1[c][k], two[i].v1[c][k]))
            << where << " band " << i << " channel " << c << " section " << k << " v1";
        ASSERT_TRUE(SameBits(four[i].v2[c][k], two[i].v2[c][k]))
            << where << " band " << i << " channel " << c << " section " << k << " v2";
      }
    }
}

const std::vector<int> kButterOrders = {0, 1, 0, 2, 3, 0, 4, 5, 0, 6, 7, 8};

const ChainCase kCases[] = {
    {"1 RBJ", "r", {}, false},
    {"2 RBJ", "rr", {}, false},
    {"3 RBJ", "rrr", {}, false},
    {"10 RBJ", "rrrrrrrrrr", {}, false},
    {"12 RBJ", "rrrrrrrrrrrr", {}, false},
    {"Butterworth 1..8 among RBJ", "rbrbbrbbrbbb", kButterOrders, false},
    {"Butterworth 8 alone", "b", {8}, false},
    {"low pass 5 and RBJ", "lr", {5, 1}, false},
    {"RBJ, Butterworth 2 and 4 (7 sections)", "rbb", {1, 2, 4}, false},
    {"16 Butterworth 8", std::string(16, 'b'), std::vector<int>(16, 8), false},
};

TEST(EqFusedRun, FourLanePassGivesTheTwoLaneBits)
{
  eqfused::allowFourLane(true);
  if (!eqfused::fourLaneActive())
    GTEST_SKIP() << "no four-lane pass on this processor";
  const int kBlocks[] = {1, 2, 3, 8, 9, 17, 64, 511};
  for (const ChainCase& base : kCases)
    for (bool gains : {false, true})
    {
      ChainCase c = base;
      c.gains = gains;
      const std::string name = std::string(c.name) + (gains ? ", gains" : "");
      gSeed = 777;
      std::vector<TestBand> four = MakeChain(c);
      std::vector<TestBand> two = four;
      for (int n : kBlocks)
      {
        std::vector<double> l(n), r(n);
        for (int i = 0; i < n; ++i)
        {
          l[i] = Noise();
          r[i] = 0.5 * Noise();
        }
        std::vector<double> l2 = l, r2 = r;
        eqfused::allowFourLane(true);
        RunBlock(four, l.data(), r.data(), n);
        eqfused::allowFourLane(false);
        RunBlock(two, l2.data(), r2.data(), n);
        const std::string where = name + ", block of " + std::to_string(n);
        for (int i = 0; i < n; ++i)
        {
          ASSERT_TRUE(SameBits(l[i], l2[i])) << where << " left " << i << ": " << l[i] << " vs " << l2[i];
          ASSERT_TRUE(SameBits(r[i], r2[i])) << where << " right " << i << ": " << r[i] << " vs " << r2[i];
        }
        ExpectSameState(four, two, where);
      }
    }
  eqfused::allowFourLane(true);
}

TEST(EqFusedRun, AllowFourLaneSwitchesThePass)
{
  eqfused::allowFourLane(false);
  EXPECT_FALSE(eqfused::fourLaneActive());
  eqfused::allowFourLane(true);
#if VZ_EQ_FOUR_LANE
  EXPECT_EQ(eqfused::fourLaneActive(), bool(__builtin_cpu_supports("avx")));
#else
  EXPECT_FALSE(eqfused::fourLaneActive());
#endif
}
} // namespace
