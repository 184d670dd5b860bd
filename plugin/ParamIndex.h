#pragma once
// The 59 parameters of the plug-in, by index. The index is a parameter's
// identity inside the plug-in, on the page and towards the hosts; the name
// (VirizuZividiz2Params.cpp) is its identity in the saved state.
//
// The first 50 belong to the ten bands of the headphone-correction
// equaliser, five per band: band b owns 5b + kEqOnOff .. 5b + kEqQ.

constexpr int kEqBandCount = 10;
constexpr int kEqParamsPerBand = 5;
constexpr int kSpeakerBandCount = 12;

// Offsets inside one band's group of five.
enum EqParamOffset : int
{
  kEqOnOff = 0,
  kEqShape = 1,
  kEqFreq = 2,
  kEqGain = 3,
  kEqQ = 4
};

enum ParamIndex : int
{
  kEnableHeadphoneCorrection = kEqBandCount * kEqParamsPerBand, // 50
  kHeadphoneGain,                                               // 51
  kEnableRoomSimulation,                                        // 52
  kRoomSimulationType,                                          // 53
  kRoomAmbience,                                                // 54
  kSpeakerDistanceFromWall,                                     // 55
  kListenerPosition,                                            // 56
  kHeadphoneCorrectionAmount,                                   // 57
  kRoomSize,                                                    // 58
  kParamCount                                                   // 59
};

static_assert(kParamCount == 59, "the plug-in has 59 parameters");

// Index of parameter `offset` of band `band` (0..9).
constexpr int EqParamIndex(int band, int offset)
{
  return band * kEqParamsPerBand + offset;
}
