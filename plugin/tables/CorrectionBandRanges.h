#pragma once
// The ranges of a headphone-correction band's frequency, gain and Q: those
// of the band parameters "Eq Freq", "Eq Gain" and "Eq Q", which are set up
// from them (VirizuZividiz2Params.cpp), and those a custom profile's filters
// are held to when read (CustomHeadphoneFiles.cpp), so a profile lists what
// its bands play.

constexpr int kBandFreqMinHz = 20;
constexpr int kBandFreqMaxHz = 20000;
constexpr double kBandGainLimitDb = 20.0; // -20 .. +20 dB
constexpr double kBandQMin = 0.1;
constexpr double kBandQMax = 8.0;
