// What a user hears from AutoEq profiles: a selected headphone's impulse response through the plug-in (room
// off, 44.1 and 48 kHz, after the 0.1 s glide) equals the textbook RBJ cascade of AutoEq's published filters
// (scipy golden) plus the profile's preamp within 0.55 dB, the bound every row is held to in the table's own
// test, for a few rows across the range: the worst as typed (Beats Pro, 4 dB before the refit), a typical
// one and the worst after the refit (Bose QuietComfort 25).
// vz-label: threaded-cases (none marked: one thread through the correction, the room off)
#include "tables/AutoEqGolden.h"
#include "HeadphoneTable.h"
#include "PluginTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using vztest::HostSet;
using vztest::MakePlugin;
using vztest::RenderSignal;

TEST(PluginAutoEq, SelectedProfileSoundsAsPublished)
{
  const vztest::AutoEqGolden g = vztest::LoadAutoEqGolden();
  ASSERT_FALSE(g.hz.empty()) << "golden file missing";
  for (const char* name : {"Beats Pro", "Sennheiser HD 600", "Bose QuietComfort 25"})
  {
    const int index = gHeadphoneModels.FindByFullName(name);
    ASSERT_GE(index, 0) << name;
    for (int rate : {44100, 48000})
    {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate));
      const auto golden = g.db.find({index, rate});
      ASSERT_NE(golden, g.db.end()) << "not an AutoEq row";
      auto plug = MakePlugin(rate, 512);
      HostSet(*plug, kEnableRoomSimulation, 0.0);
      plug->SelectHeadphone(index);

      // Let every band glide to its new setting (0.1 s) before the impulse.
      std::vector<double> silence(static_cast<size_t>(rate / 5), 0.0), outL, outR;
      RenderSignal(*plug, silence, silence, outL, outR);
      std::vector<double> impulse(1 << 16, 0.0);
      impulse[0] = 1.0;
      RenderSignal(*plug, impulse, {}, outL, outR);
      ASSERT_TRUE(vztest::CheckBoth(outL, outR).clean());

      const double preampDb = plug->GetParam(kHeadphoneGain)->Value();
      double worst = 0.0;
      for (size_t k = 0; k < g.hz.size(); k += 3)
      {
        const double heard = vztest::MagnitudeDb(outL, g.hz[k], rate) - preampDb;
        const double want = golden->second[k];
        worst = std::max(worst, std::fabs(heard - want));
        EXPECT_NEAR(heard, want, 0.55) << g.hz[k] << " Hz";
      }
      RecordProperty(std::string("worst_db_") + std::to_string(index) + "_" + std::to_string(rate),
                     std::to_string(worst));
    }
  }
}
