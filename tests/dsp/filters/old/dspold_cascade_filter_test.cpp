// Direct Form I and II, scalar and two-lane, double and float, against scipy lfilter golden files.
// Scalar and two-lane paths agree when no glide is pending; float follows double.
// The two-lane glide: a one-frame block jumps to the target; the first block after construction fades in.
// Samples in the stride gap between frames are untouched, in every path and form.
// The four one-stage pair kernels equal the two-lane path of their form bit for bit on seeded noise
// (samples, gap samples, both channels' history, the glided running set), across two blocks.
// frames = 0 and zero stages change nothing (samples, history, running set).
// No subnormal output or state after an impulse followed by silence, in every path and form.
// Processing allocates nothing; a copied filter runs its own stage and history.
// processSeries, skewed on two and four lanes, equals filter-after-filter processBlock bit for bit (samples
// and histories) on both paths: 1 to 49 stages in filters of 0 to 3 stages, block sizes 1 to 4097, seeded
// random sections, subnormal input; gliding stages, one-channel filters and too many stages fall back.
#include "AllocCounter.h"
#include "RenderCheck.h"

#include "DspOld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using DspOld::ProcessingPath;

// Restores the automatic path choice when a test leaves.
struct PathScope
{
  explicit PathScope(ProcessingPath p) { DspOld::setProcessingPathOverride(p); }
  ~PathScope() { DspOld::setProcessingPathOverride(ProcessingPath::automatic); }
};

struct GoldenCase
{
  std::string name;
  int stages = 0;
  int channels = 0;
  int frames = 0;
  std::vector<std::vector<double>> sos; // b0 b1 b2 a1 a2, scipy signs
  std::vector<double> input;
  std::vector<double> output;
};

std::vector<double> readValues(std::istringstream& line)
{
  std::vector<double> v;
  double d;
  while (line >> d)
    v.push_back(d);
  return v;
}

std::vector<GoldenCase> loadGolden()
{
  std::ifstream in(std::string(VZ_SOURCE_DIR) + "/tests/dsp/filters/old/golden/cascade_lfilter.txt");
  std::vector<GoldenCase> cases;
  std::string text;
  while (std::getline(in, text))
  {
    std::istringstream line(text);
    std::string tag;
    line >> tag;
    if (tag == "case")
    {
      cases.emplace_back();
      line >> cases.back().name >> cases.back().stages >> cases.back().channels >> cases.back().frames;
    }
    else if (tag == "stage")
      cases.back().sos.push_back(readValues(line));
    else if (tag == "input")
      cases.back().input = readValues(line);
    else if (tag == "output")
      cases.back().output = readValues(line);
  }
  return cases;
}

using Cascade2 = DspOld::StageCascade<4, 2>;
using Cascade1 = DspOld::StageCascade<4, 1>;

// Loads scipy's sections into the toolkit's stored form (feedback signs inverted).
template <typename C> void loadStages(C& cascade, const GoldenCase& g)
{
  cascade.setNumStages(g.stages);
  for (int s = 0; s < g.stages; ++s)
  {
    const auto& k = g.sos[s];
    cascade.getStages()[s].target = {-k[3], -k[4], k[0], k[1], k[2]};
    // Running set already at the target: no glide pending.
    cascade.getStages()[s].running = cascade.getStages()[s].target;
  }
}

template <typename C, typename T>
void runGolden(const GoldenCase& g, bool formI, double tolerance, const char* what)
{
  C cascade;
  loadStages(cascade, g);
  std::vector<T> buf(g.input.begin(), g.input.end());
  // Two uneven blocks: the history must carry across the boundary.
  const uint64_t first = 117;
  const uint64_t second = static_cast<uint64_t>(g.frames) - first;
  if (formI)
  {
    cascade.processBlockFormI(first, buf.data());
    cascade.processBlockFormI(second, buf.data() + first * g.channels);
  }
  else
  {
    cascade.processBlock(first, buf.data());
    cascade.processBlock(second, buf.data() + first * g.channels);
  }
  EXPECT_TRUE(vztest::CheckRender(buf.data(), buf.size()).clean()) << g.name << " " << what;
  double worst = 0.0;
  for (size_t i = 0; i < buf.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(buf[i]) - g.output[i]));
  EXPECT_LT(worst, tolerance) << g.name << " " << what;
}

TEST(DspOldCascadeFilter, MatchesScipyInEveryFormPathAndSampleType)
{
  const auto cases = loadGolden();
  ASSERT_EQ(cases.size(), 10u);
  for (const auto& g : cases)
  {
    for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
    {
      PathScope scope(path);
      const char* p = path == ProcessingPath::scalar ? "scalar" : "two-lane";
      for (bool formI : {true, false})
      {
        const std::string what = std::string(p) + (formI ? " DF-I" : " DF-II");
        if (g.channels == 2)
        {
          runGolden<Cascade2, double>(g, formI, 1e-12, (what + " double").c_str());
          // float: rounding of each output (and between stages on the two-lane path)
          runGolden<Cascade2, float>(g, formI, 2e-5, (what + " float").c_str());
        }
        else
        {
          runGolden<Cascade1, double>(g, formI, 1e-12, (what + " double").c_str());
          runGolden<Cascade1, float>(g, formI, 2e-5, (what + " float").c_str());
        }
      }
    }
  }
}

std::vector<double> noise(size_t n, unsigned seed)
{
  // Small LCG: deterministic across platforms.
  std::vector<double> v(n);
  uint32_t s = seed;
  for (auto& x : v)
  {
    s = s * 1664525u + 1013904223u;
    x = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 1.5;
  }
  return v;
}

// The 40 diffusion stages of the simple room network at `rateHz`.
void setupRoomStages(DspOld::BiquadAllPass<2>* stages, double rateHz)
{
  for (int j = 0; j < 20; ++j)
  {
    stages[j].setupAllPass((150.0 + 895.0 * j) / rateHz, 0.5);
    stages[20 + j].setupAllPass((100.0 + 895.0 * j) / rateHz, 0.5);
  }
}

// Moves every running set to its target without leaving history behind.
void settle(DspOld::BiquadAllPass<2>* stages, int count)
{
  PathScope scope(ProcessingPath::twoLane);
  for (int j = 0; j < count; ++j)
  {
    double frame[2] = {0.0, 0.0};
    stages[j].processBlock(1, frame);
    stages[j].reset();
  }
}

TEST(DspOldCascadeFilter, ScalarAndTwoLaneAgreeWithoutPendingGlide)
{
  DspOld::BiquadAllPass<2> scalarStages[40];
  DspOld::BiquadAllPass<2> laneStages[40];
  setupRoomStages(scalarStages, 48000.0);
  setupRoomStages(laneStages, 48000.0);
  settle(laneStages, 40);

  const auto in = noise(2 * 2048, 7);
  std::vector<double> a(in), b(in);
  std::vector<float> af(in.begin(), in.end()), bf(in.begin(), in.end());
  for (size_t off = 0; off < 2048; off += 512)
  {
    {
      PathScope scope(ProcessingPath::scalar);
      for (auto& s : scalarStages)
        s.processBlock(512, a.data() + 2 * off);
    }
    {
      PathScope scope(ProcessingPath::twoLane);
      for (auto& s : laneStages)
        s.processBlock(512, b.data() + 2 * off);
    }
  }
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::fabs(a[i] - b[i]));
  // They differ by the 1e-18 input offsets of the two-lane path and by the
  // order of the additions only; 40 stages with large low-frequency states
  // turn that into a few 1e-14.
  EXPECT_LT(worst, 1e-12);
  EXPECT_TRUE(vztest::CheckRender(b.data(), b.size()).clean());

  // float on both paths follows double within float rounding.
  DspOld::BiquadAllPass<2> fs[40], fl[40];
  setupRoomStages(fs, 48000.0);
  setupRoomStages(fl, 48000.0);
  settle(fl, 40);
  {
    PathScope scope(ProcessingPath::scalar);
    for (auto& s : fs)
      s.processBlock(2048, af.data());
  }
  {
    PathScope scope(ProcessingPath::twoLane);
    for (auto& s : fl)
      s.processBlock(2048, bf.data());
  }
  double worstF = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    worstF = std::max({worstF, std::fabs(af[i] - a[i]), std::fabs(bf[i] - a[i])});
  EXPECT_LT(worstF, 1e-5);
}

TEST(DspOldCascadeFilter, OneFrameBlockJumpsToTarget)
{
  PathScope scope(ProcessingPath::twoLane);
  DspOld::BiquadAllPass<2> ap;
  ap.setupAllPass(0.1, 0.7);
  double frame[2] = {0.25, -0.5};
  ap.processBlock(1, frame);
  const auto& st = ap.getStages()[0];
  EXPECT_EQ(st.running.a1, st.target.a1);
  EXPECT_EQ(st.running.a2, st.target.a2);
  EXPECT_EQ(st.running.b0, st.target.b0);
  EXPECT_EQ(st.running.b1, st.target.b1);
  EXPECT_EQ(st.running.b2, st.target.b2);
  // The single frame filtered with the target set from zero history.
  EXPECT_NEAR(frame[0], st.target.b0 * 0.25, 1e-15);
  EXPECT_NEAR(frame[1], st.target.b0 * -0.5, 1e-15);

  // A new set-up with float samples: the same jump.
  float f[2] = {1.0f, 1.0f};
  ap.setupAllPass(0.3, 0.5);
  ap.processBlock(1, f);
  EXPECT_EQ(st.running.a1, st.target.a1);
  EXPECT_EQ(st.running.b0, st.target.b0);
}

TEST(DspOldCascadeFilter, GlideFadesInFirstBlockAndSwitchesAtOnceOnScalarPath)
{
  const int frames = 256;
  std::vector<double> ones(2 * frames, 1.0);
  {
    PathScope scope(ProcessingPath::twoLane);
    DspOld::BiquadAllPass<2> ap;
    ap.setupAllPass(0.05, 0.5);
    std::vector<double> buf(ones);
    ap.processBlock(frames, buf.data());
    const double b0 = ap.getStages()[0].target.b0;
    // Frame 0 filters with one increment of the set: b0 / frames.
    EXPECT_NEAR(buf[0], b0 / frames, 1e-12);
    EXPECT_NEAR(buf[1], b0 / frames, 1e-12);
    // Once arrived, the running set is the target set and further blocks
    // equal the scalar path's response (up to the offsets).
    EXPECT_EQ(ap.getStages()[0].running.a1, ap.getStages()[0].target.a1);
  }
  {
    PathScope scope(ProcessingPath::scalar);
    DspOld::BiquadAllPass<2> ap;
    ap.setupAllPass(0.05, 0.5);
    std::vector<double> buf(ones);
    ap.processBlock(frames, buf.data());
    EXPECT_NEAR(buf[0], ap.getStages()[0].target.b0, 1e-15); // heard from the first sample
    // The scalar path never touches the running set.
    EXPECT_EQ(ap.getStages()[0].running.a1, 0.0);
    EXPECT_EQ(ap.getStages()[0].running.b0, 0.0);
  }
  {
    // One-channel objects always take the scalar path.
    PathScope scope(ProcessingPath::twoLane);
    DspOld::BiquadAllPass<1> ap;
    ap.setupAllPass(0.05, 0.5);
    double x[4] = {1.0, 0.0, 0.0, 0.0};
    ap.processBlock(4, x);
    EXPECT_NEAR(x[0], ap.getStages()[0].target.b0, 1e-15);
  }
}

TEST(DspOldCascadeFilter, SetUpBetweenBlocksGlidesOnTwoLanePathAndSwitchesOnScalarPath)
{
  // Warm up on one centre, copy the filter into an old-coefficient and a new-coefficient reference
  // (both run on the scalar path, which switches at once), move the centre, run one block of a sine.
  const int frames = 4096;
  std::vector<double> warm(2 * frames), block(2 * frames);
  for (int i = 0; i < frames; ++i)
  {
    warm[2 * i] = warm[2 * i + 1] = std::sin(0.3 * i);
    block[2 * i] = block[2 * i + 1] = std::sin(0.3 * (i + frames));
  }
  for (ProcessingPath path : {ProcessingPath::twoLane, ProcessingPath::scalar})
  {
    DspOld::BiquadAllPass<2> ap;
    ap.setupAllPass(0.01, 0.5);
    {
      PathScope scope(path);
      ap.processBlock(frames, warm.data());
    }
    DspOld::BiquadAllPass<2> oldRef(ap), newRef(ap);
    ap.setupAllPass(0.04, 0.5);
    newRef.setupAllPass(0.04, 0.5);
    std::vector<double> o(block), n(block), y(block);
    {
      PathScope scope(ProcessingPath::scalar);
      oldRef.processBlock(frames, o.data());
      newRef.processBlock(frames, n.data());
    }
    {
      PathScope scope(path);
      ap.processBlock(frames, y.data());
    }
    double spread = 0.0;
    for (int i = 0; i < frames; ++i)
      spread = std::max(spread, std::fabs(o[2 * i] - n[2 * i]));
    ASSERT_GT(spread, 0.1); // the two centres sound different at this frequency
    const int last = 2 * (frames - 1);
    if (path == ProcessingPath::twoLane)
    {
      EXPECT_LT(std::fabs(y[0] - o[0]), 0.01 * spread);       // starts on the old response
      EXPECT_GT(std::fabs(y[frames] - o[frames]), 0.1 * spread); // half-way it has moved
      EXPECT_LT(std::fabs(y[last] - n[last]), 0.02 * spread);  // ends on the new one
      EXPECT_EQ(ap.getStages()[0].running.a1, ap.getStages()[0].target.a1);
      EXPECT_EQ(y[0], y[1]); // both lanes alike
    }
    else
    {
      for (int i = 0; i < 2 * frames; ++i)
        ASSERT_EQ(y[i], n[i]) << i; // the whole block on the new coefficients
    }
  }
}

template <typename T> void checkStrideGap(ProcessingPath path, bool formI)
{
  PathScope scope(path);
  const int frames = 64, step = 3, stride = 2 + step;
  const T sentinel = static_cast<T>(-1234.5);
  std::vector<T> buf(frames * stride, sentinel);
  const auto in = noise(2 * frames, 3);
  for (int i = 0; i < frames; ++i)
  {
    buf[i * stride] = static_cast<T>(in[2 * i]);
    buf[i * stride + 1] = static_cast<T>(in[2 * i + 1]);
  }
  DspOld::BiquadAllPass<2> ap;
  ap.setupAllPass(0.02, 0.5);
  // Reference: the same frames without a gap.
  DspOld::BiquadAllPass<2> ref;
  ref.setupAllPass(0.02, 0.5);
  std::vector<T> dense(in.begin(), in.end());
  if (formI)
  {
    ap.processBlockFormI(frames, buf.data(), step);
    ref.processBlockFormI(frames, dense.data(), 0);
  }
  else
  {
    ap.processBlock(frames, buf.data(), step);
    ref.processBlock(frames, dense.data(), 0);
  }
  for (int i = 0; i < frames; ++i)
  {
    for (int g = 2; g < stride; ++g)
      ASSERT_EQ(buf[i * stride + g], sentinel) << "frame " << i;
    EXPECT_EQ(buf[i * stride], dense[2 * i]);
    EXPECT_EQ(buf[i * stride + 1], dense[2 * i + 1]);
  }
}

TEST(DspOldCascadeFilter, StrideGapIsUntouched)
{
  for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
    for (bool formI : {false, true})
    {
      checkStrideGap<double>(path, formI);
      checkStrideGap<float>(path, formI);
    }
  // The pair kernels: DF-I with a step, DF-II dense.
  DspOld::Cascade::Stage stage{{0.5, -0.25, 0.3, 0.2, 0.1}, {0.5, -0.25, 0.3, 0.2, 0.1}};
  DspOld::CascadeFilter::History pair[2] = {};
  double buf[4 * 3] = {1, 2, 99, 3, 4, 99, 5, 6, 99, 7, 8, 99};
  DspOld::processStagePairFormI(4, buf, stage, pair, 1);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(buf[3 * i + 2], 99.0);
}

// A resonant low pass whose running set still lies on another design, so the
// Direct Form II glide runs in the first block.
DspOld::Cascade::Stage kernelStage()
{
  DspOld::BiquadLp lp;
  lp.setupLowPass(0.1, 0.7);
  const DspOld::Cascade::Coefficients from = lp.getStages()[0].target;
  lp.setupLowPass(0.03, 2.0);
  return {lp.getStages()[0].target, from};
}

template <typename T> void checkPairKernel(bool formI, int step)
{
  PathScope scope(ProcessingPath::twoLane);
  const int frames = 300, stride = 2 + step;
  const auto in = noise(2 * 2 * frames, 21);
  std::vector<T> viaKernel(2 * frames * stride, static_cast<T>(-7.0));
  for (int i = 0; i < 2 * frames; ++i)
  {
    viaKernel[i * stride] = static_cast<T>(in[2 * i]);
    viaKernel[i * stride + 1] = static_cast<T>(in[2 * i + 1]);
  }
  std::vector<T> viaPath(viaKernel);

  DspOld::Cascade::Stage stage = kernelStage();
  DspOld::CascadeFilter::History pair[2] = {};
  DspOld::StageCascade<1, 2> path;
  path.getStages()[0] = stage;
  for (int block = 0; block < 2; ++block)
  {
    T* k = viaKernel.data() + block * frames * stride;
    T* p = viaPath.data() + block * frames * stride;
    if (formI)
    {
      DspOld::processStagePairFormI(frames, k, stage, pair, step);
      path.processBlockFormI(frames, p, step);
    }
    else
    {
      DspOld::processStagePair(frames, k, stage, pair);
      path.processBlock(frames, p);
    }
  }
  ASSERT_NE(viaKernel[2 * stride], static_cast<T>(in[4])); // filtered, not passed through
  for (size_t i = 0; i < viaKernel.size(); ++i)
    ASSERT_EQ(viaKernel[i], viaPath[i]) << "sample " << i;
  for (int c = 0; c < 2; ++c)
  {
    // Direct Form I: channel 0's record first; Direct Form II: channel 1's.
    const auto& h = formI ? pair[c] : pair[1 - c];
    EXPECT_EQ(std::memcmp(&h, &path.getHistory(c, 0), sizeof h), 0) << "channel " << c;
  }
  EXPECT_EQ(std::memcmp(&stage, &path.getStages()[0], sizeof stage), 0);
}

TEST(DspOldCascadeFilter, PairKernelsEqualTheTwoLanePath)
{
  struct Case
  {
    const char* name;
    bool formI;
    bool single;
    int step;
  };
  const Case cases[] = {{"DF-I double, step 3", true, false, 3},
                        {"DF-I float, step 1", true, true, 1},
                        {"DF-II double, gliding", false, false, 0},
                        {"DF-II float, gliding", false, true, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (c.single)
      checkPairKernel<float>(c.formI, c.step);
    else
      checkPairKernel<double>(c.formI, c.step);
  }
}

TEST(DspOldCascadeFilter, ZeroFramesAndZeroStagesChangeNothing)
{
  for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
  {
    PathScope scope(path);
    DspOld::BiquadAllPass<2> ap;
    ap.setupAllPass(0.1, 0.5);
    double warm[8] = {1, -1, 0.5, 0.25, 0, 0, 0, 0};
    ap.processBlock(4, warm);
    ap.setupAllPass(0.2, 0.5); // a glide is now pending on the two-lane path
    const auto stageBefore = ap.getStages()[0];
    const auto h0 = ap.getHistory(0, 0);
    const auto h1 = ap.getHistory(1, 0);

    double d[2] = {0.75, -0.75};
    float f[2] = {0.75f, -0.75f};
    ap.processBlock(0, d);
    ap.processBlock(0, f);
    ap.processBlockFormI(0, d);
    ap.processBlockFormI(0, f);
    EXPECT_EQ(d[0], 0.75);
    EXPECT_EQ(f[1], -0.75f);
    EXPECT_EQ(std::memcmp(&stageBefore, &ap.getStages()[0], sizeof stageBefore), 0);
    EXPECT_EQ(std::memcmp(&h0, &ap.getHistory(0, 0), sizeof h0), 0);
    EXPECT_EQ(std::memcmp(&h1, &ap.getHistory(1, 0), sizeof h1), 0);

    ap.setNumStages(0);
    double block[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    ap.processBlock(3, block);
    ap.processBlockFormI(3, block);
    EXPECT_EQ(block[0], 0.1);
    EXPECT_EQ(block[5], 0.6);
    EXPECT_EQ(std::memcmp(&stageBefore, &ap.getStages()[0], sizeof stageBefore), 0);
  }
  // The DF-II pair kernel with frames = 0.
  DspOld::Cascade::Stage stage{{0.5, -0.25, 0.3, 0.2, 0.1}, {}};
  DspOld::CascadeFilter::History pair[2] = {};
  double x[2] = {1.0, 2.0};
  DspOld::processStagePair(0, x, stage, pair);
  EXPECT_EQ(stage.running.a1, 0.0);
  EXPECT_EQ(x[0], 1.0);
}

TEST(DspOldCascadeFilter, StageCountIsClampedToStorage)
{
  DspOld::BiquadAllPass<2> ap;
  ap.setNumStages(5); // one stage of storage only
  EXPECT_EQ(ap.getNumStages(), 1);
  ap.setNumStages(-3);
  EXPECT_EQ(ap.getNumStages(), 0);
}

template <typename T> void checkSilenceTail(ProcessingPath path, bool formI)
{
  PathScope scope(path);
  DspOld::BiquadAllPass<2> stages[6];
  const double freqs[6] = {100.0, 1000.0, 5000.0, 11000.0, 17105.0, 23000.0};
  for (int j = 0; j < 6; ++j)
    stages[j].setupAllPass(freqs[j] / 48000.0, 0.5);
  std::vector<T> block(2 * 512, T(0));
  block[0] = T(1);
  block[1] = T(-1);
  vztest::RenderStats total;
  for (int b = 0; b < 300; ++b) // 3.2 s: far past the decay of the 100 Hz stage into the subnormal range
  {
    for (auto& s : stages)
      formI ? s.processBlockFormI(512, block.data()) : s.processBlock(512, block.data());
    vztest::Accumulate(total, vztest::CheckRender(block.data(), block.size()));
    std::fill(block.begin(), block.end(), T(0));
  }
  EXPECT_TRUE(total.clean()) << "nan " << total.nan << " inf " << total.inf << " subnormal " << total.subnormal;
  for (auto& s : stages)
    for (int c = 0; c < 2; ++c)
      for (double v : s.getHistory(c, 0).v)
        EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

TEST(DspOldCascadeFilter, NoSubnormalsAfterImpulseAndSilence)
{
  for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
    for (bool formI : {false, true})
    {
      checkSilenceTail<double>(path, formI);
      checkSilenceTail<float>(path, formI);
    }
}

TEST(DspOldCascadeFilter, ProcessingAllocatesNothingAndCopiesAreIndependent)
{
  DspOld::BiquadAllPass<2> stages[40];
  setupRoomStages(stages, 44100.0);
  std::vector<double> d(2 * 512, 0.1);
  std::vector<float> f(2 * 512, 0.1f);
  {
    vztest::AllocGuard guard;
    for (auto& s : stages)
    {
      s.processBlock(512, d.data());
      s.processBlock(512, f.data());
      s.processBlockFormI(512, d.data());
    }
    EXPECT_EQ(guard.allocations(), 0u);
  }

  DspOld::BiquadAllPass<2> original;
  original.setupAllPass(0.1, 0.5);
  DspOld::BiquadAllPass<2> copy(original);
  EXPECT_NE(copy.getStages(), original.getStages());
  copy.setupAllPass(0.3, 0.5);
  EXPECT_NE(copy.getStages()[0].target.a1, original.getStages()[0].target.a1);
  double x[2] = {1.0, 1.0};
  copy.processBlock(1, x);
  EXPECT_EQ(original.getHistory(0, 0).v[0], 0.0); // the copy writes its own history
  DspOld::BiquadAllPass<2> assigned;
  assigned = original;
  EXPECT_EQ(assigned.getStages()[0].target.a1, original.getStages()[0].target.a1);
  EXPECT_NE(assigned.getStages(), original.getStages());
}
} // namespace

namespace
{
using DspOld::SeriesSchedule;

struct ScheduleScope
{
  explicit ScheduleScope(SeriesSchedule s) { DspOld::setSeriesScheduleOverride(s); }
  ~ScheduleScope() { DspOld::setSeriesScheduleOverride(SeriesSchedule::automatic); }
};

using SeriesFilter = DspOld::StageCascade<3, 2>;
constexpr int kSeriesFilters = 49;

struct SeriesCase
{
  const char* name;
  int filters;
  int maxStagesPerFilter; // each filter gets 0 ... this many (at least one when 1)
  bool unsettled;         // some stages left gliding toward their target
};

// Seeded sections: poles inside radius 0.995, any zeros; settled unless asked.
void designSeries(SeriesFilter* f, const SeriesCase& c, uint32_t seed)
{
  auto next = [&seed]()
  {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < c.filters; ++i)
  {
    int stages = c.maxStagesPerFilter == 1 ? 1 : static_cast<int>(next() * (c.maxStagesPerFilter + 1));
    stages = std::min(stages, c.maxStagesPerFilter);
    f[i].setNumStages(stages);
    for (int s = 0; s < stages; ++s)
    {
      const double r = 0.3 + 0.695 * next();
      const double theta = 3.14159 * next();
      DspOld::Cascade::Stage& st = f[i].getStages()[s];
      st.target = {2.0 * r * std::cos(theta), -r * r, 2.0 * next() - 1.0, 2.0 * next() - 1.0,
                   2.0 * next() - 1.0};
      st.running = st.target;
      if (c.unsettled && next() < 0.2)
        st.running.b0 += 0.25;
    }
  }
}

std::vector<DspOld::CascadeFilter*> pointers(SeriesFilter* f, int n)
{
  std::vector<DspOld::CascadeFilter*> v;
  for (int i = 0; i < n; ++i)
    v.push_back(&f[i]);
  return v;
}

bool sameHistories(const SeriesFilter* a, const SeriesFilter* b, int n)
{
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < 3; ++s)
      for (int c = 0; c < 2; ++c)
        if (std::memcmp(&a[i].getHistory(c, s), &b[i].getHistory(c, s),
                        sizeof(DspOld::CascadeFilter::History)) != 0)
          return false;
  return true;
}

bool sameRunningSets(const SeriesFilter* a, const SeriesFilter* b, int n)
{
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < 3; ++s)
      if (std::memcmp(&a[i].getStages()[s].running, &b[i].getStages()[s].running,
                      sizeof(DspOld::Cascade::Coefficients)) != 0)
        return false;
  return true;
}
} // namespace

TEST(DspOldCascadeFilter, SkewedSeriesEqualsStageByStageToTheBit)
{
  const SeriesCase cases[] = {
      {"one stage", 1, 1, false},          {"two stages", 2, 1, false},
      {"three stages", 3, 1, false},       {"seven stages", 7, 1, false},
      {"twenty stages", 20, 1, false},     {"forty-eight stages", 48, 1, false},
      {"mixed cascades", 17, 3, false},    {"mixed cascades, gliding", 17, 3, true},
      {"forty-nine stages", 49, 1, false}, // beyond a skewed block: stage by stage
  };
  const int blocks[] = {1, 2, 3, 5, 16, 17, 19, 20, 21, 39, 47, 48, 49, 64, 100, 512, 4097, 7};
  const SeriesSchedule schedules[] = {SeriesSchedule::skewedTwoLanes, SeriesSchedule::skewedFourLanes,
                                      SeriesSchedule::automatic};
  uint32_t seed = 20240611u;
  for (ProcessingPath path : {ProcessingPath::scalar, ProcessingPath::twoLane})
    for (SeriesSchedule schedule : schedules)
      for (const SeriesCase& c : cases)
      {
        SCOPED_TRACE(testing::Message() << c.name << ", path " << static_cast<int>(path) << ", schedule "
                                        << static_cast<int>(schedule) << ", seed " << seed);
        PathScope pathScope(path);
        static SeriesFilter reference[kSeriesFilters], skewed[kSeriesFilters];
        for (int i = 0; i < kSeriesFilters; ++i)
        {
          reference[i] = SeriesFilter();
          skewed[i] = SeriesFilter();
        }
        designSeries(reference, c, seed);
        designSeries(skewed, c, seed);
        const auto refPtrs = pointers(reference, c.filters);
        const auto skewPtrs = pointers(skewed, c.filters);
        size_t total = 0;
        for (int n : blocks)
          total += static_cast<size_t>(n);
        std::vector<double> a = noise(2 * total, seed), b;
        // Subnormal and zero input: both schedules flush it alike.
        for (size_t i = 0; i < 40; ++i)
          a[2 * 700 + i] = (i % 3 == 0) ? 4e-310 : 0.0;
        b = a;
        ++seed;

        size_t offset = 0;
        for (int n : blocks)
        {
          {
            ScheduleScope scope(SeriesSchedule::stageByStage);
            DspOld::CascadeFilter::processSeries(refPtrs.data(), c.filters, static_cast<uint64_t>(n),
                                                 a.data() + 2 * offset);
          }
          {
            ScheduleScope scope(schedule);
            vztest::AllocGuard guard;
            DspOld::CascadeFilter::processSeries(skewPtrs.data(), c.filters, static_cast<uint64_t>(n),
                                                 b.data() + 2 * offset);
            EXPECT_EQ(guard.allocations(), 0u);
          }
          ASSERT_EQ(std::memcmp(a.data() + 2 * offset, b.data() + 2 * offset, 2 * sizeof(double) * n), 0)
              << "block of " << n << " at frame " << offset;
          ASSERT_TRUE(sameHistories(reference, skewed, c.filters))
              << "block of " << n << " at frame " << offset;
          ASSERT_TRUE(sameRunningSets(reference, skewed, c.filters)) << "block of " << n;
          offset += static_cast<size_t>(n);
        }
        EXPECT_TRUE(vztest::CheckRender(b.data(), b.size()).clean());
      }
}

TEST(DspOldCascadeFilter, SeriesOfOneChannelFiltersRunsThemInTurn)
{
  DspOld::StageCascade<2, 1> ref[3], ser[3];
  for (int i = 0; i < 3; ++i)
  {
    for (auto* f : {&ref[i], &ser[i]})
    {
      f->getStages()[0].target = {0.5, -0.25, 1.0, 0.3, 0.1};
      f->getStages()[1].target = {-0.2, -0.1, 0.7, -0.3, 0.2};
      f->settle();
    }
  }
  auto in = noise(2 * 300, 5);
  std::vector<double> a(in), b(in);
  for (auto& f : ref)
    f.processBlock(300, a.data());
  DspOld::CascadeFilter* p[3] = {&ser[0], &ser[1], &ser[2]};
  ScheduleScope scope(SeriesSchedule::skewedTwoLanes);
  DspOld::CascadeFilter::processSeries(p, 3, 300, b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}
