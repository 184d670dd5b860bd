// Gliding filters against an independent model (tools/gen_glide_golden.py),
// sample by sample, at 48 kHz with a 480-sample transition, the noise cut into
// uneven blocks (100, 37, 1, 250, 64, ...):
// - a bell (band shelf) whose gain and width glide together;
// - a low pass whose Q glides while its frequency (position 1) jumps at once;
// - a low shelf whose gain and slope glide, restarted 150 samples in from the
//   values reached.
// The transition samples run through designs recomputed per sample from the
// gliding values, the steady samples through the target design; the alternating
// 1e-8 offset of the first section is part of the output.
// The same cases in one block and frame by frame give the same samples.
#include "Dsp.h"
#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Dsp;

namespace
{
std::unique_ptr<Filter> makeFilter(const std::string& design, int transition)
{
  if (design == "lowpass")
    return std::make_unique<SmoothedFilterDesign<RBJ::Design::LowPass>>(transition);
  if (design == "lowshelf")
    return std::make_unique<SmoothedFilterDesign<RBJ::Design::LowShelf>>(transition);
  return std::make_unique<SmoothedFilterDesign<RBJ::Design::BandShelf>>(transition);
}

// Runs one case with blocks cycling through `blocks`; a parameter change is
// applied before the sample it names, cutting the block there.
std::vector<double> run(const nlohmann::json& doc, const nlohmann::json& c, const std::vector<int>& blocks)
{
  std::unique_ptr<Filter> f = makeFilter(c["design"], doc["transition"]);
  std::vector<double> x = doc["input"].get<std::vector<double>>();
  const int total = static_cast<int>(x.size());
  const auto& events = c["events"];
  size_t nextEvent = 0;
  int pos = 0;
  size_t k = 0;
  while (pos < total)
  {
    if (nextEvent < events.size() && events[nextEvent]["at"].get<int>() == pos)
    {
      ParamValues v;
      const auto& values = events[nextEvent]["values"];
      for (size_t p = 0; p < values.size(); ++p)
        v[static_cast<int>(p)] = values[p].get<double>();
      f->setParams(v);
      ++nextEvent;
    }
    int n = std::min(blocks[k++ % blocks.size()], total - pos);
    if (nextEvent < events.size())
      n = std::min(n, events[nextEvent]["at"].get<int>() - pos);
    double* ch[1] = {x.data() + pos};
    f->process(n, ch);
    pos += n;
  }
  return x;
}

void expectMatches(const nlohmann::json& c, const std::vector<double>& y)
{
  const std::vector<double> want = c["output"].get<std::vector<double>>();
  ASSERT_EQ(y.size(), want.size());
  for (size_t i = 0; i < y.size(); ++i)
    if (!(std::fabs(y[i] - want[i]) <= 1e-12))
    {
      ADD_FAILURE() << c["name"].get<std::string>() << ": sample " << i << " is " << y[i] << ", model "
                    << want[i];
      return;
    }
}
} // namespace

TEST(SmoothedGlideGolden, OutputMatchesTheModelSampleBySample)
{
  const nlohmann::json doc = vztest::LoadGolden("glide.json");
  const std::vector<int> blocks = doc["blocks"].get<std::vector<int>>();
  for (const auto& c : doc["cases"])
    expectMatches(c, run(doc, c, blocks));
}

TEST(SmoothedGlideGolden, BlockCutsGiveTheSameSamples)
{
  const nlohmann::json doc = vztest::LoadGolden("glide.json");
  const std::vector<int> blocks = doc["blocks"].get<std::vector<int>>();
  for (const auto& c : doc["cases"])
  {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::vector<double> cut = run(doc, c, blocks);
    EXPECT_EQ(run(doc, c, {4096}), cut);
    EXPECT_EQ(run(doc, c, {1}), cut);
  }
}
