// Gliding filters:
// - the glide path: position 1 jumps at once, Q 1.01, 1.5 ... exactly 2 on
//   the 100th sample, then the main design runs
// - block-size independence (30-sample blocks equal one 100-sample block)
// - a second application mid-glide restarts from the values reached
// - a value taken at once mid-glide stays in place while the glide goes on;
//   the heard values are the ones the glide reached
// - the first application takes effect at once; zero or negative lengths change nothing
// - reset mid-glide clears the history and the glide continues
// - a glide finished mid-way: the next samples run the target design on the
//   history as it stood (what a plain filter of the target gives); a later
//   change glides again
// - nothing is processed before parameters are applied
// - a linked pair (same state) gives bit for bit what separate runs give;
//   pairs in different states are refused untouched
// - processing after warm-up allocates nothing
#include "AllocCounter.h"
#include "Dsp.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Dsp;
using Smoothed = SmoothedFilterDesign<RBJ::Design::LowPass>;

namespace
{
ParamValues LowPassValues(double hz, double q)
{
  ParamValues v;
  v[0] = 48000;
  v[1] = hz;
  v[2] = q;
  return v;
}

// Follows the transition parameters sample by sample.
std::vector<double> QPath(Smoothed& f, int total)
{
  std::vector<double> path;
  double x = 0.25;
  double* ch[1] = {&x};
  for (int done = 0; done < total; ++done)
  {
    f.process(1, ch);
    path.push_back(f.getTransitionParams()[2]);
  }
  return path;
}
} // namespace

TEST(SmoothedFilter, GlidePath)
{
  Smoothed f(100);
  EXPECT_EQ(f.getRemainingSamples(), -1);
  f.setParams(LowPassValues(1000, 1));
  EXPECT_EQ(f.getRemainingSamples(), 0); // first application: at once
  f.setParams(LowPassValues(2000, 2));
  EXPECT_EQ(f.getRemainingSamples(), 100);
  const auto path = QPath(f, 101);
  EXPECT_NEAR(path[0], 1.01, 1e-12);
  EXPECT_NEAR(path[49], 1.5, 1e-12);
  EXPECT_EQ(path[99], 2.0);
  EXPECT_EQ(f.getRemainingSamples(), 0);
  // The target is reported at once; frequency jumped on the first sample.
  RBJ::RBJbase ref;
  ref.setupLowPass(48000, 2000, 2);
  EXPECT_EQ(f.response(0.01), ref.response(0.01));
}

TEST(SmoothedFilter, BlockSizeIndependence)
{
  std::vector<double> in(100);
  for (int i = 0; i < 100; ++i)
    in[i] = std::sin(0.37 * i) + 0.25 * std::cos(1.3 * i);
  auto run = [&](int block)
  {
    Smoothed f(100);
    f.setParams(LowPassValues(1000, 1));
    f.setParams(LowPassValues(2000, 2));
    std::vector<double> buf = in;
    for (int pos = 0; pos < 100; pos += block)
    {
      double* ch[1] = {buf.data() + pos};
      f.process(std::min(block, 100 - pos), ch);
    }
    return buf;
  };
  const auto one = run(100);
  const auto thirty = run(30);
  const auto seven = run(7);
  for (int i = 0; i < 100; ++i)
  {
    EXPECT_NEAR(thirty[i], one[i], 1e-12) << i;
    EXPECT_NEAR(seven[i], one[i], 1e-12) << i;
  }
  EXPECT_TRUE(vztest::CheckRender(one.data(), one.size()).clean());
}

TEST(SmoothedFilter, RestartMidGlideAndDegenerateCalls)
{
  Smoothed f(100);
  f.setParams(LowPassValues(1000, 1));
  f.setParams(LowPassValues(2000, 2));
  std::vector<double> buf(100, 0.0);
  double* ch[1] = {buf.data()};
  f.process(40, ch);
  EXPECT_NEAR(f.getTransitionParams()[2], 1.4, 1e-12);
  f.process(0, ch);
  f.process(-3, ch);
  EXPECT_EQ(f.getRemainingSamples(), 60);
  f.setParams(LowPassValues(2000, 2)); // same values: still a fresh glide
  EXPECT_EQ(f.getRemainingSamples(), 100);
  f.process(50, ch);
  EXPECT_NEAR(f.getTransitionParams()[2], 1.7, 1e-12);

  // Reset mid-glide: history zero, glide continues.
  f.reset();
  EXPECT_EQ(f.getState(0).m_v1[0], 0);
  EXPECT_EQ(f.getRemainingSamples(), 50);

  // No glide with a transition length of 0.
  Smoothed g(0);
  g.setParams(LowPassValues(1000, 1));
  g.setParams(LowPassValues(3000, 3));
  EXPECT_EQ(g.getRemainingSamples(), 0);
}

TEST(SmoothedFilter, AValueTakenAtOnceStaysInPlaceWhileTheGlideGoesOn)
{
  Smoothed f(100);
  f.setParams(LowPassValues(1000, 1));
  EXPECT_EQ(f.getHeardParams()[2], 1.0);
  f.setParams(LowPassValues(1000, 2)); // Q glides 1 -> 2
  QPath(f, 10);
  EXPECT_NEAR(f.getHeardParams()[2], 1.1, 1e-12); // the value reached, not the target
  EXPECT_EQ(f.getParams()[2], 2.0);
  f.setParamAtOnce(2, 0.5);
  EXPECT_EQ(f.getRemainingSamples(), 90); // the glide goes on
  const auto path = QPath(f, 91);
  EXPECT_EQ(path[0], 0.5);
  EXPECT_EQ(path[89], 0.5);
  EXPECT_EQ(f.getRemainingSamples(), 0);
  EXPECT_EQ(f.getHeardParams()[2], 0.5);
}

TEST(SmoothedFilter, AGlideFinishedMidWayRunsTheTargetFromTheNextSample)
{
  std::vector<double> head(30), tail(34);
  for (size_t i = 0; i < 64; ++i)
    (i < 30 ? head[i] : tail[i - 30]) = std::sin(0.3 * double(i));
  Smoothed f(100);
  f.setParams(LowPassValues(1000, 1));
  f.setParams(LowPassValues(3000, 4));
  double* h[1] = {head.data()};
  f.process(30, h);

  // The plain filter of the target, from the history the glide left.
  FilterDesign<RBJ::Design::LowPass> plain;
  plain.setParams(LowPassValues(3000, 4));
  plain.getState(0) = f.getState(0);
  std::vector<double> expected = tail;
  double* e[1] = {expected.data()};
  plain.process(34, e);

  f.finishGlide();
  EXPECT_EQ(f.getRemainingSamples(), 0);
  EXPECT_EQ(f.getHeardParams()[2], 4.0);
  double* t[1] = {tail.data()};
  f.process(34, t);
  EXPECT_EQ(tail, expected);

  // Nothing to finish: nothing changes. A later change glides again.
  f.finishGlide();
  EXPECT_EQ(f.getRemainingSamples(), 0);
  f.setParams(LowPassValues(3000, 2));
  EXPECT_EQ(f.getRemainingSamples(), 100);
}

TEST(SmoothedFilter, UnappliedFilterPassesAudio)
{
  Smoothed f(100);
  std::vector<double> buf(16, 0.5);
  double* ch[1] = {buf.data()};
  f.process(16, ch);
  for (double x : buf)
    EXPECT_EQ(x, 0.5);
}

TEST(SmoothedFilter, ButterworthGlideKeepsWholeOrders)
{
  SmoothedFilterDesign<Butterworth::Design::LowShelf<8>> f(64);
  ParamValues v;
  v[0] = 48000;
  v[1] = 2;
  v[2] = 500;
  v[3] = 6;
  f.setParams(v);
  v[1] = 5;
  v[3] = -6;
  f.setParams(v);
  std::vector<double> buf(64, 0.1);
  double* ch[1] = {buf.data()};
  f.process(1, ch);
  EXPECT_EQ(f.getTransitionParams()[1], 5);
  EXPECT_NEAR(f.getTransitionParams()[3], 6 - 12.0 / 64, 1e-12);
  f.process(63, ch);
  EXPECT_EQ(f.getRemainingSamples(), 0);
  EXPECT_TRUE(vztest::CheckRender(buf.data(), buf.size()).clean());
}

TEST(SmoothedFilter, NoAllocationWhileProcessing)
{
  SmoothedFilterDesign<Butterworth::Design::BandShelf<8>> f(480);
  ParamValues v;
  v[0] = 48000;
  v[1] = 8;
  v[2] = 1000;
  v[3] = 1000;
  v[4] = 6;
  f.setParams(v);
  std::vector<double> buf(512, 0.1);
  double* ch[1] = {buf.data()};
  f.process(512, ch);
  vztest::AllocGuard guard;
  v[4] = -3;
  f.setParams(v);
  f.process(512, ch);
  f.process(512, ch);
  EXPECT_EQ(guard.allocations(), 0u);
}

namespace
{
template <class F> void CheckLinkedPair(ParamValues start, ParamValues target)
{
  F a(300), b(300), c(300), d(300);
  for (F* f : {&a, &b, &c, &d})
  {
    f->setParams(start);
    f->setParams(target);
  }
  std::vector<double> l(1000), r(1000);
  for (int i = 0; i < 1000; ++i)
  {
    l[i] = std::sin(0.05 * i);
    r[i] = 0.5 * std::cos(0.31 * i);
  }
  std::vector<double> l2 = l, r2 = r;
  for (int pos = 0; pos < 1000; pos += 128)
  {
    const int n = std::min(128, 1000 - pos);
    double* cl[1] = {l.data() + pos};
    double* cr[1] = {r.data() + pos};
    a.process(n, cl);
    b.process(n, cr);
    ASSERT_TRUE(c.processLinked(d, n, l2.data() + pos, r2.data() + pos));
  }
  EXPECT_EQ(l, l2);
  EXPECT_EQ(r, r2);
  EXPECT_EQ(c.getRemainingSamples(), 0);
  EXPECT_EQ(d.getRemainingSamples(), 0);
}
} // namespace

TEST(SmoothedFilter, LinkedPairEqualsSeparateRuns)
{
  ParamValues s = LowPassValues(800, 0.7), t = LowPassValues(3000, 2.5);
  CheckLinkedPair<Smoothed>(s, t);
  ParamValues bs;
  bs[0] = 48000;
  bs[1] = 6;
  bs[2] = 1000;
  bs[3] = 1000;
  bs[4] = 9;
  ParamValues bt = bs;
  bt[2] = 300;
  bt[3] = 300;
  bt[4] = -4;
  CheckLinkedPair<SmoothedFilterDesign<Butterworth::Design::BandShelf<8>>>(bs, bt);

  // Different states, or different kinds: refused, nothing processed.
  Smoothed a(100), b(100);
  a.setParams(LowPassValues(1000, 1));
  b.setParams(LowPassValues(1000, 2));
  SmoothedFilterDesign<RBJ::Design::HighPass> h(100);
  h.setParams(LowPassValues(1000, 1));
  std::vector<double> x(64, 0.5), y(64, 0.5);
  EXPECT_FALSE(a.processLinked(b, 64, x.data(), y.data()));
  EXPECT_FALSE(a.processLinked(h, 64, x.data(), y.data()));
  EXPECT_FALSE(a.processLinked(a, 64, x.data(), y.data()));
  FilterDesign<RBJ::Design::LowPass> plain;
  EXPECT_FALSE(plain.processLinked(a, 64, x.data(), y.data()));
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(x[i] == 0.5 && y[i] == 0.5);
}
