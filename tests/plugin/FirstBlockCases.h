#pragma once
// What a plug-in is given before its first block, and how that block must
// sound: the cases the headless, VST3 and AAX tests share.
//
// A case is a tone and settings that act on it (a correction band, "Headphone
// gain", "Headphone correction amount", a headphone profile, a speaker model;
// the simple room on or off). A test gives a new instance the settings one
// way (host parameters, a restored state, ...) and renders the tone from its
// first block. Another instance, given the same settings, first lets every
// glide run out on silence and then renders the same tone: the settled
// sound. The first 10 ms after the filters' own first millisecond, and every
// 10 ms after them up to 0.12 s, must lie within 0.1 dB of it. ("Headphone
// gain" is read afresh by every block and has no glide; its case keeps it
// so.)
#include "HeadphoneTable.h"
#include "ParamIndex.h"
#include "SpeakerTable.h"
#include "Utf8Fs.h"
#include "VirizuZividiz2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vztest::firstblock
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// The tone: a sine at -6 dBFS, long enough for twelve windows of 10 ms.
constexpr double kToneAmplitude = 0.5;
constexpr int kToneFrames = 6240;
// Silence before the settled render: more than a glide (0.1 s).
constexpr int kSettleFrames = 12000;
// Windows: 10 ms each, the first from 1 ms.
constexpr int kWindowFrames = 480;
constexpr int kFirstWindowAt = 48;
constexpr int kWindows = 12;
constexpr double kToleranceDb = 0.1;

struct Case
{
  const char* what;
  double toneHz;
  bool room;                                  // "Enable room simulation" (the simple room)
  std::vector<std::pair<int, double>> params; // index, plain value
  const char* headphone = nullptr;            // a model's full name, or none
  const char* speaker = nullptr;              // a model's full name, or none
  // Cases with models need a way that carries models (a state, the page).
  bool HasModels() const { return headphone != nullptr || speaker != nullptr; }
};

inline std::vector<std::pair<int, double>> CutBand0()
{
  return {{EqParamIndex(0, kEqOnOff), 1.0},
          {EqParamIndex(0, kEqFreq), 1000.0},
          {EqParamIndex(0, kEqGain), -20.0},
          {EqParamIndex(0, kEqQ), 1.0}};
}

inline std::vector<Case> Cases()
{
  std::vector<Case> cases;
  cases.push_back({"a correction band, room off", 1000.0, false, CutBand0()});
  cases.push_back({"a correction band, simple room on", 1000.0, true, CutBand0()});
  cases.push_back({"Headphone gain", 1000.0, false, {{kHeadphoneGain, -12.0}}});
  std::vector<std::pair<int, double>> amount = CutBand0();
  amount.emplace_back(kHeadphoneCorrectionAmount, 50.0);
  cases.push_back({"Headphone correction amount", 1000.0, false, amount});
  cases.push_back({"a headphone profile, room off", 105.0, false, {}, "Sennheiser HD 600"});
  cases.push_back({"a speaker model, simple room on", 40.0, true, {}, nullptr, "Yamaha NS10"});
  cases.push_back(
      {"a headphone and a speaker, simple room on", 105.0, true, {}, "Sennheiser HD 600", "Yamaha NS10"});
  return cases;
}

// The parameters a case sets, in the order a host would send them: the room
// switch, then a headphone's 51 values as choosing it sets them, then the
// case's own.
inline std::vector<std::pair<int, double>> Params(const Case& c)
{
  std::vector<std::pair<int, double>> out{{kEnableRoomSimulation, c.room ? 1.0 : 0.0}};
  if (c.headphone)
  {
    HeadphoneModel m;
    const int row = gHeadphoneModels.FindByFullName(c.headphone);
    EXPECT_TRUE(row >= 0 && gHeadphoneModels.Get(row, m)) << c.headphone;
    out.emplace_back(kHeadphoneGain, m.preamp);
    for (int b = 0; b < kEqBandCount; ++b)
    {
      const EqPoint& f = m.filters[static_cast<size_t>(b)];
      out.emplace_back(EqParamIndex(b, kEqOnOff), f.enabled ? 1.0 : 0.0);
      if (const int shape = VirizuZividiz2::ShapeForPointType(f.type); shape >= 0)
        out.emplace_back(EqParamIndex(b, kEqShape), shape);
      out.emplace_back(EqParamIndex(b, kEqFreq), f.freq);
      out.emplace_back(EqParamIndex(b, kEqQ), std::min(8.0, std::max(0.1, double(f.q))));
      out.emplace_back(EqParamIndex(b, kEqGain), f.gain);
    }
  }
  out.insert(out.end(), c.params.begin(), c.params.end());
  return out;
}

// The state document a plug-in saved with the case's settings (the chunk's
// JSON text); nameOf gives a parameter's name.
inline std::string StateText(const Case& c, const std::function<std::string(int)>& nameOf)
{
  nlohmann::json params = nlohmann::json::array();
  for (const auto& [index, value] : Params(c))
    params.push_back({{"name", nameOf(index)}, {"value", value}});
  nlohmann::json doc = {{"headphones", c.headphone ? c.headphone : "None Flat"},
                        {"headphonesImg", ""},
                        {"params", params},
                        {"version", "2.0.5"}};
  if (c.speaker)
  {
    const int row = FindSpeakerByFullName(c.speaker);
    EXPECT_GE(row, 0) << c.speaker;
    nlohmann::json eq = nlohmann::json::array();
    if (row >= 0)
      for (const EqPoint& f : gSpeakerModels[static_cast<size_t>(row)].filters)
        eq.push_back(
            {{"enabled", f.enabled}, {"freq", f.freq}, {"gain", f.gain}, {"q", f.q}, {"type", f.type}});
    doc["speakers"] = c.speaker;
    doc["speakersEQ"] = eq;
  }
  return doc.dump();
}

inline std::vector<double> Tone(double hz, int frames = kToneFrames)
{
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = kToneAmplitude * std::sin(2.0 * M_PI * hz * i / kRate);
  return x;
}

inline double WindowDb(const std::vector<double>& x, int window)
{
  const int start = kFirstWindowAt + window * kWindowFrames;
  double sum = 0.0;
  for (int i = start; i < start + kWindowFrames && i < static_cast<int>(x.size()); ++i)
    sum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
  return 10.0 * std::log10(sum / kWindowFrames + 1e-30);
}

// Every window of `heard` within the tolerance of the same window of
// `settled`; the first window off is reported with both levels.
inline void ExpectSettledFromTheStart(const std::vector<double>& heard, const std::vector<double>& settled)
{
  ASSERT_GE(heard.size(), static_cast<size_t>(kFirstWindowAt + kWindows * kWindowFrames));
  ASSERT_GE(settled.size(), heard.size());
  for (int w = 0; w < kWindows; ++w)
  {
    const double got = WindowDb(heard, w);
    const double want = WindowDb(settled, w);
    if (std::fabs(got - want) > kToleranceDb)
    {
      ADD_FAILURE() << "the window from " << 1 + 10 * w << " ms plays " << got << " dB, settled " << want
                    << " dB";
      return;
    }
  }
}

// Writes preferences.json into `folder` (UTF-8) with `headphone` as the
// default headphone, for the next instance made; returns the file's path,
// for vztest::RemoveFile once the instance exists.
inline std::string WriteDefaultHeadphone(const std::string& folder, const char* headphone)
{
  const std::string path = folder + "/preferences.json";
  std::ofstream(NativePath(path), std::ios::binary)
      << nlohmann::json{{"dark", 0}, {"defaultHeadphone", headphone}, {"defaultRoomPreset", ""}};
  return path;
}

// One way of giving a new instance a case's settings; heard: the case's
// tone through such an instance from its first block.
struct Way
{
  const char* what;
  bool carriesModels;
  std::vector<double> (*heard)(const Case& c);
};

// Every case through every way that can carry it, each compared with what
// settled(c) renders (once per case).
template <size_t N>
void ExpectEveryCaseHeardFromTheStart(const Way (&ways)[N], std::vector<double> (*settled)(const Case& c))
{
  for (const Case& c : Cases())
  {
    std::vector<double> reference;
    for (const Way& way : ways)
    {
      if (c.HasModels() && !way.carriesModels)
        continue;
      if (reference.empty())
        reference = settled(c);
      SCOPED_TRACE(testing::Message() << c.what << ", given by " << way.what);
      ExpectSettledFromTheStart(way.heard(c), reference);
    }
  }
}

} // namespace vztest::firstblock
