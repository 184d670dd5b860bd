// Every built-in headphone profile and every speaker model at every accepted
// rate (8 kHz to 384 kHz): each enabled band of the chain they set runs a
// finite, stable design, and its magnitude is finite. The speakers go through
// the plug-in itself (chosen, then taken by the audio side).
// At the rates where the top of the band range is Nyquist - 1 Hz, bands above
// it sit at the top.
#include "../dsp/engine/BandDesignCheck.h"
#include "HeadphoneTable.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
const double kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// Empty when every enabled band of the chain runs a finite, stable design.
std::string chainFault(EqBandChain& chain, int bands)
{
  for (int b = 0; b < bands; ++b)
  {
    eqBand& band = chain.band(b);
    if (!band.isEnabled())
      continue;
    const double m = band.magnitudeAt(1000.0) * band.magnitudeAt(0.45 * band.getSampleRate());
    if (!std::isfinite(m))
      return "band " + std::to_string(b) + ": magnitude not finite";
    const std::string fault = vztest::designFault(band.getShape(), *band.design(band.getShape(), 0));
    if (!fault.empty())
      return "band " + std::to_string(b) + " (shape " + std::to_string(band.getShape()) + ", " +
             std::to_string(band.getFrequency()) + " Hz): " + fault;
  }
  return "";
}
} // namespace

// The bands of every row set as the plug-in sets its correction bands
// (choosing a headphone is slow for the plug-in: it writes the preferences).
TEST(PluginRates, EveryHeadphoneProfileAtEveryRate)
{
  int failures = 0;
  for (double rate : kRates)
  {
    EqBandChain chain(10);
    chain.setSampleRate(static_cast<int>(rate));
    chain.setChannelCount(2);
    const int count = gHeadphoneModels.Size();
    ASSERT_GE(count, 333);
    for (int i = 0; i < count; ++i)
    {
      float preamp = 0.0f;
      HeadphoneFilters filters;
      ASSERT_TRUE(gHeadphoneModels.GetCorrection(i, preamp, filters));
      for (int b = 0; b < 10; ++b)
      {
        const EqPoint& f = filters[static_cast<size_t>(b)];
        eqBand& band = chain.band(b);
        band.setEnabled(f.enabled);
        band.setShape(f.type == kEqPointLowShelf ? kEqLSReso : f.type == kEqPointHighShelf ? kEqHSReso : kEqBell);
        band.setFrequency(f.freq);
        band.setGain(f.gain);
        band.setQ(f.q);
      }
      const std::string fault = chainFault(chain, 10);
      if (!fault.empty() && ++failures <= 10)
        ADD_FAILURE() << rate << " Hz, headphone row " << i << ": " << fault;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(PluginRates, EverySpeakerAtEveryRate)
{
  int failures = 0;
  for (double rate : kRates)
  {
    auto plug = vztest::MakePlugin(rate, 64);
    double silence[2][1] = {{0.0}, {0.0}};
    double* in[2] = {silence[0], silence[1]};
    double out0[1], out1[1];
    double* out[2] = {out0, out1};
    for (int i = 0; i < static_cast<int>(gSpeakerModels.size()); ++i)
    {
      plug->SelectSpeaker(i);
      plug->ProcessBlock(in, 2, out, 2, 1); // the audio side takes the new speaker
      const std::string fault = chainFault(plug->SpeakerEq(), 12);
      if (!fault.empty() && ++failures <= 10)
        ADD_FAILURE() << rate << " Hz, speaker " << i << ": " << fault;
    }
  }
  EXPECT_EQ(failures, 0);
}
