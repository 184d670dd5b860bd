// The 59 parameters: names, ranges, defaults, steps, labels, shapes and
// display texts. Names are the identity of each value in the saved state,
// so they never change.
#include "VirizuZividiz2.h"

#include "CorrectionBandRanges.h"

#include <string>

namespace
{
// Index in this array is the shape parameter's enum value, so "Bell" is value 4, the default set
// below.
const char* const kShapeTexts[15] = {"Low Pass",    "LP Butter", "High Pass", "HP Butter", "Bell",
                                     "Bell Butter", "LS Reso",   "LS Butter", "HS Reso.",  "HS Butter",
                                     "Band Pass",   "BP Butter", "Notch",     "All Pass",  "Tilt"};
} // namespace

void VirizuZividiz2::InitParameters()
{
  using iplug::IParam;
  // Each band's five parameters sit at EqParamIndex(b, field); the band number in every name keeps
  // the names distinct, e.g. "Eq Freq 0" and "Eq Freq 1".
  for (int b = 0; b < kEqBandCount; ++b)
  {
    const std::string n = std::to_string(b);
    GetParam(EqParamIndex(b, kEqOnOff))->SetupBool(("Eq On/Off " + n).c_str(), false, "", 0, "", "off", "on");

    IParam* shape = GetParam(EqParamIndex(b, kEqShape));
    // The count 15 must match kShapeTexts and the loop below; the default 4 selects "Bell".
    shape->SetupEnum(("Eq Shape " + n).c_str(), 4, 15, "", 0, "", nullptr);
    for (int s = 0; s < 15; ++s)
      shape->AddDisplayText(s, kShapeTexts[s]);

    // Frequency is a whole number of hertz, default 1000, bounded by the shared band ranges.
    GetParam(EqParamIndex(b, kEqFreq))
        ->SetupInt(("Eq Freq " + n).c_str(), 1000, kBandFreqMinHz, kBandFreqMaxHz, "Hz", 0, "");
    // Gain is symmetric around 0 dB, default 0, in 0.1 dB steps.
    GetParam(EqParamIndex(b, kEqGain))
        ->SetupDouble(("Eq Gain " + n).c_str(), 0.0, -kBandGainLimitDb, kBandGainLimitDb, 0.1, "dB", 0, "",
                      IParam::ShapeLinear(), iplug::kUnitCustom, nullptr);
    // Q on a square law: fine steps where narrow and wide bands differ most.
    GetParam(EqParamIndex(b, kEqQ))
        ->SetupDouble(("Eq Q " + n).c_str(), 1.0, kBandQMin, kBandQMax, 0.1, "", 0, "",
                      IParam::ShapePowCurve(2.0), iplug::kUnitCustom, nullptr);
  }

  // Both headphone correction and room simulation start on in a new instance.
  GetParam(kEnableHeadphoneCorrection)
      ->SetupBool("Enable headphone correction", true, "", 0, "", "off", "on");
  GetParam(kHeadphoneGain)->SetupGain("Headphone gain", 0.0, -20.0, 20.0, 0.1, 0, "");
  GetParam(kEnableRoomSimulation)->SetupBool("Enable room simulation", true, "", 0, "", "off", "on");

  IParam* simType = GetParam(kRoomSimulationType);
  // Two choices with default 0, "Simple"; the count must match the display texts added below.
  simType->SetupEnum("Room simulation type", 0, 2, "", 0, "", nullptr);
  simType->AddDisplayText(0, "Simple");
  simType->AddDisplayText(1, "Advanced");

  GetParam(kRoomAmbience)->SetupPercent("Room ambience", 100.0, 0.0, 100.0, 0, "");
  GetParam(kSpeakerDistanceFromWall)->SetupPercent("Speaker distance from wall", 10.0, 0.0, 100.0, 0, "");
  GetParam(kListenerPosition)->SetupPercent("Listener position", 40.0, 0.0, 100.0, 0, "");
  GetParam(kHeadphoneCorrectionAmount)->SetupPercent("Headphone correction amount", 100.0, 0.0, 100.0, 0, "");

  IParam* roomSize = GetParam(kRoomSize);
  // Three sizes with default 0, "Small"; the count 3 must match the texts that follow.
  roomSize->SetupEnum("Room Size", 0, 3, "", 0, "", nullptr);
  roomSize->AddDisplayText(0, "Small");
  roomSize->AddDisplayText(1, "Medium");
  roomSize->AddDisplayText(2, "Large");
}
