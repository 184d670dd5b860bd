// The AutoEq rows of the built-in headphone table, played on the product's bands:
// - the golden holds exactly the 289 AutoEq rows: none of the nine reference rows, no flat row
// - every AutoEq row's ten bands (low shelf -> "LS Reso", peak -> "Bell", high shelf -> "HS Reso.",
//   as headphone selection sets them) stay within 0.55 dB of the textbook RBJ cascade of AutoEq's
//   published filters (scipy golden) from 20 Hz to 16 kHz, at 44.1 and at 48 kHz (played as typed,
//   the rows were off by a median 1.4 dB and up to 4.5 dB)
// - the median over the rows of that worst deviation is at most 0.15 dB
// - every AutoEq row's preamp is the one AutoEq published (headphones.tsv, through its golden)
// The bounds are what the refit reaches with the shelves where every row keeps them (105 Hz and
// 10 kHz, Q 0.70): their shapes differ most from the textbook shelves, and only the peaks can make
// up for it.
#include "AutoEqGolden.h"
#include "EqBandChain.h"
#include "ModelTables.h"
#include "eqBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double kBoundDb = 0.55;
constexpr double kMedianBoundDb = 0.15;
const int kRates[] = {44100, 48000};

int ShapeOf(int32_t type)
{
  switch (type)
  {
  case kEqPointLowShelf:
    return kEqLSReso;
  case kEqPointPeak:
    return kEqBell;
  case kEqPointHighShelf:
    return kEqHSReso;
  default:
    return -1;
  }
}

// The chain's response in dB at each frequency, the bands set from the row's
// points in the order headphone selection uses.
std::vector<double> ChainDb(const HeadphoneModel& m, int rate, const std::vector<double>& hz)
{
  EqBandChain chain(kHeadphoneFilterCount);
  chain.setSampleRate(rate);
  chain.setChannelCount(2);
  for (int b = 0; b < kHeadphoneFilterCount; ++b)
  {
    const EqPoint& p = m.filters[static_cast<size_t>(b)];
    eqBand& band = chain.band(b);
    band.setEnabled(p.enabled);
    band.setShape(ShapeOf(p.type));
    band.setFrequency(p.freq);
    band.setQ(p.q);
    band.setGain(p.gain);
  }
  std::vector<double> db(hz.size(), 0.0);
  for (int b = 0; b < kHeadphoneFilterCount; ++b)
    for (size_t k = 0; k < hz.size(); ++k)
      db[k] += 20.0 * std::log10(chain.band(b).magnitudeAt(hz[k]));
  return db;
}
} // namespace

TEST(HeadphoneAutoEq, GoldenCoversExactlyTheAutoEqRows)
{
  const vztest::AutoEqGolden g = vztest::LoadAutoEqGolden();
  ASSERT_FALSE(g.hz.empty()) << "golden file missing";
  EXPECT_NEAR(g.hz.front(), 20.0, 1e-9);
  EXPECT_NEAR(g.hz.back(), 16000.0, 1e-3);
  ASSERT_EQ(g.rows.size(), 289u);
  EXPECT_EQ(std::set<int>(g.rows.begin(), g.rows.end()).size(), 289u);
  const std::vector<HeadphoneModel> rows = gHeadphoneModels.Snapshot();
  for (int r : g.rows)
  {
    ASSERT_GE(r, 0);
    ASSERT_LT(r, kBuiltInHeadphoneCount);
    for (int given : {0, 1, 116, 145, 171, 185, 253, 297, 332})
      EXPECT_NE(r, given);
    bool flat = true;
    for (const EqPoint& p : rows[static_cast<size_t>(r)].filters)
      flat = flat && p.gain == 0.0f;
    EXPECT_FALSE(flat) << "row " << r;
    for (int rate : kRates)
      EXPECT_EQ(g.db.at({r, rate}).size(), g.hz.size()) << "row " << r << " at " << rate;
  }
}

// Each AutoEq row keeps the preamp AutoEq published for it (headphones.tsv,
// through the golden its generator writes): the refit changed only the
// shelves' and peaks' gains.
TEST(HeadphoneAutoEq, EveryRowKeepsItsPublishedPreamp)
{
  const std::vector<vztest::AutoEqPreamp> published = vztest::LoadAutoEqPreamps();
  ASSERT_EQ(published.size(), 289u) << "golden file missing";
  const vztest::AutoEqGolden g = vztest::LoadAutoEqGolden();
  const std::vector<HeadphoneModel> rows = gHeadphoneModels.Snapshot();
  for (size_t i = 0; i < published.size(); ++i)
  {
    const vztest::AutoEqPreamp& p = published[i];
    ASSERT_LT(i, g.rows.size());
    EXPECT_EQ(p.row, g.rows[i]);
    ASSERT_GE(p.row, 0);
    ASSERT_LT(p.row, kBuiltInHeadphoneCount);
    const HeadphoneModel& m = rows[static_cast<size_t>(p.row)];
    EXPECT_EQ(m.FullName(), p.fullName) << "row " << p.row;
    EXPECT_EQ(m.preamp, static_cast<float>(p.preampDb)) << "row " << p.row << " " << p.fullName;
  }
}

TEST(HeadphoneAutoEq, EveryRowSoundsAsPublished)
{
  const vztest::AutoEqGolden g = vztest::LoadAutoEqGolden();
  ASSERT_EQ(g.rows.size(), 289u);
  const std::vector<HeadphoneModel> rows = gHeadphoneModels.Snapshot();
  std::vector<std::pair<double, int>> worstOfRow;
  for (int r : g.rows)
  {
    const HeadphoneModel& m = rows[static_cast<size_t>(r)];
    double worst = 0.0, worstHz = 0.0;
    int worstRate = 0;
    for (int rate : kRates)
    {
      const std::vector<double> ours = ChainDb(m, rate, g.hz);
      const std::vector<double>& want = g.db.at({r, rate});
      for (size_t k = 0; k < g.hz.size(); ++k)
      {
        const double d = std::fabs(ours[k] - want[k]);
        if (d > worst)
        {
          worst = d;
          worstHz = g.hz[k];
          worstRate = rate;
        }
      }
    }
    EXPECT_LE(worst, kBoundDb) << "row " << r << " " << m.FullName() << ": " << worst << " dB at " << worstHz
                               << " Hz (" << worstRate << " Hz rate)";
    worstOfRow.push_back({worst, r});
  }
  std::sort(worstOfRow.begin(), worstOfRow.end());
  const double median = worstOfRow[worstOfRow.size() / 2].first;
  EXPECT_LE(median, kMedianBoundDb);
  char summary[160];
  std::snprintf(summary, sizeof summary, "median %.3f dB, 90%% %.3f dB, worst %.3f dB (row %d)", median,
                worstOfRow[worstOfRow.size() * 9 / 10].first, worstOfRow.back().first, worstOfRow.back().second);
  RecordProperty("deviation", summary);
  std::printf("AutoEq rows on the product's bands: %s\n", summary);
}
