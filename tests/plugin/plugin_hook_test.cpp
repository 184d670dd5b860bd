// Room positions: defaults 200 / 20.9 / 70.9 / 250 / 142.54 cm; "Room Size" Medium gives 500 x 600 cm and the
// listener at 164.94 cm. A processing reset keeps the room "Room Size" names (one size table for every path).
// The ray-traced room is configured from the geometry: room, speakers, listener, levels, rays.
// "Headphone correction amount" scales every band's gain, enabled or not; "Room ambience" sets the wet level.
// A correction band ignores the cut, pass, notch and all-pass shapes, and plays each shape it accepts (its
// rendered response is that of a lone band of the shape); values changed while it was off reach
// it when it is switched on, and a band switched on in a fresh instance plays at its parameters' 1000 Hz,
// Q 1 (the rendered response). Destroying an instance with its editor open stops its idle timer first: later
// timer pumps reach nothing (ASan). A "Room Size" change on the audio thread leaves the room drawing to the
// idle tick, which sends the geometry document. So do changes of "Speaker distance from wall" and "Listener
// position", whichever way they come: a host's value applied with a block (the audio thread, the page not
// told otherwise) or set by the host outside one; the document carries the positions the plug-in then plays.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AudioThreadMark.h"
#include "HeadlessPlatform.h"
#include "PageCallDecoder.h"
#include "IWebViewImpl.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using vztest::HostSet;
using vztest::MakePlugin;

TEST(PluginHook, DefaultAndMediumRoomPositions)
{
  auto plug = MakePlugin();
  double spkMax, spkDst, lstMin, lstMax, lstDst;
  plug->RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  EXPECT_NEAR(spkMax, 200.0, 1e-9);
  EXPECT_NEAR(spkDst, 20.9, 1e-9);
  EXPECT_NEAR(lstMin, 70.9, 1e-9);
  EXPECT_NEAR(lstMax, 250.0, 1e-9);
  EXPECT_NEAR(lstDst, 142.54, 1e-9);
  EXPECT_EQ(plug->SimpleRoom().roomWidth(), 400);
  EXPECT_EQ(plug->SimpleRoom().roomDepth(), 500);
  EXPECT_EQ(plug->SimpleRoom().listenerDistance(), 142);
  EXPECT_EQ(plug->SimpleRoom().speakerDistance(), 20);

  HostSet(*plug, kRoomSize, 1);
  EXPECT_EQ(plug->SimpleRoom().roomWidth(), 500);
  EXPECT_EQ(plug->SimpleRoom().roomDepth(), 600);
  plug->RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  EXPECT_NEAR(lstDst, 164.94, 1e-9);

  // A new sample rate restarts processing: the room stays Medium.
  plug->Prepare(44100.0, 256);
  EXPECT_EQ(plug->SimpleRoom().roomWidth(), 500);
  EXPECT_EQ(plug->SimpleRoom().roomDepth(), 600);
  EXPECT_EQ(plug->SimpleRoom().sampleRate(), 44100);
}

TEST(PluginHook, AdvancedRoomFollowsGeometry)
{
  auto plug = MakePlugin();
  HostSet(*plug, kRoomSize, 2);
  HostSet(*plug, kRoomAmbience, 50.0);
  AdvancedRoomSimulator& room = plug->AdvancedRoom();
  double w, l, h;
  room.getRoomSize(w, l, h);
  EXPECT_DOUBLE_EQ(w, 6.0);
  EXPECT_DOUBLE_EQ(l, 7.0);
  EXPECT_DOUBLE_EQ(h, 3.0);
  double spkMax, spkDst, lstMin, lstMax, lstDst;
  plug->RoomPositions(spkMax, spkDst, lstMin, lstMax, lstDst);
  const int side = plug->SimpleRoom().speakerSideDistance();
  EXPECT_NEAR(room.getSpeakerPosition(0).x, side / 100.0, 1e-9);
  EXPECT_NEAR(room.getSpeakerPosition(1).x, 6.0 - side / 100.0, 1e-9);
  EXPECT_NEAR(room.getSpeakerPosition(0).y, spkDst / 100.0, 1e-9);
  EXPECT_NEAR(room.getListenerPosition().x, 3.0, 1e-9);
  EXPECT_NEAR(room.getListenerPosition().y, lstDst / 100.0, 1e-9);
  EXPECT_EQ(room.getReceiverMode(), 2);
  EXPECT_EQ(room.getRayCount(), 1000);
  EXPECT_EQ(room.getMaxBounces(), 600);
  double dry, wet;
  room.getLevels(dry, wet);
  EXPECT_DOUBLE_EQ(dry, 1.0);
  EXPECT_DOUBLE_EQ(wet, 0.25);
  EXPECT_DOUBLE_EQ(plug->SimpleRoom().ambience(), 0.25);
  EXPECT_TRUE(room.isEnabled());
}

TEST(PluginHook, CorrectionAmountScalesEveryBand)
{
  auto plug = MakePlugin();
  HostSet(*plug, EqParamIndex(3, kEqOnOff), 1);
  HostSet(*plug, EqParamIndex(3, kEqGain), 6.0);
  HostSet(*plug, EqParamIndex(5, kEqGain), -4.0); // band 5 stays off
  EXPECT_DOUBLE_EQ(plug->HeadphoneEq().band(3).getGain(), 6.0);
  HostSet(*plug, kHeadphoneCorrectionAmount, 50.0);
  EXPECT_DOUBLE_EQ(plug->HeadphoneEq().band(3).getGain(), 3.0);
  EXPECT_DOUBLE_EQ(plug->HeadphoneEq().band(5).getGain(), -2.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(EqParamIndex(3, kEqGain))->Value(), 6.0);
  // A gain arriving later is scaled by the current amount.
  HostSet(*plug, EqParamIndex(3, kEqGain), -10.0);
  EXPECT_DOUBLE_EQ(plug->HeadphoneEq().band(3).getGain(), -5.0);
}

TEST(PluginHook, BandShapesAndLateValues)
{
  auto plug = MakePlugin();
  eqBand& band = plug->HeadphoneEq().band(2);
  HostSet(*plug, EqParamIndex(2, kEqOnOff), 1);
  HostSet(*plug, EqParamIndex(2, kEqShape), 8);
  EXPECT_EQ(band.getShape(), 8);
  for (int ignored : {0, 3, 10, 12, 13})
  {
    HostSet(*plug, EqParamIndex(2, kEqShape), ignored);
    EXPECT_EQ(band.getShape(), 8) << ignored;
  }
  HostSet(*plug, EqParamIndex(2, kEqShape), 14);
  EXPECT_EQ(band.getShape(), 14);

  // Changed while off: the band catches up when it is switched on.
  HostSet(*plug, EqParamIndex(2, kEqOnOff), 0);
  HostSet(*plug, EqParamIndex(2, kEqFreq), 3150);
  HostSet(*plug, EqParamIndex(2, kEqQ), 2.5);
  HostSet(*plug, EqParamIndex(2, kEqShape), 6);
  EXPECT_NE(band.getFrequency(), 3150);
  HostSet(*plug, EqParamIndex(2, kEqOnOff), 1);
  EXPECT_EQ(band.getFrequency(), 3150);
  EXPECT_NEAR(band.getQ(), 2.5, 1e-9);
  EXPECT_EQ(band.getShape(), 6);
  EXPECT_TRUE(band.isEnabled());
}

// A band switched on in a fresh instance plays at the values its parameters
// show (1000 Hz, Q 1, "Bell"), heard in the rendered response; for every band.
TEST(PluginHook, BandSwitchedOnInFreshInstancePlaysItsParameters)
{
  constexpr double kRate = 48000.0;
  for (int b = 0; b < kEqBandCount; ++b)
  {
    SCOPED_TRACE(b);
    auto plug = MakePlugin(kRate, 512);
    HostSet(*plug, kEnableRoomSimulation, 0);
    HostSet(*plug, EqParamIndex(b, kEqOnOff), 1);
    HostSet(*plug, EqParamIndex(b, kEqGain), 12.0);
    std::vector<double> in(48000, 0.0), outL, outR;
    // The glide of the switch-on has ended well before the impulse.
    in[24000] = 1.0;
    vztest::RenderSignal(*plug, in, {}, outL, outR);
    const std::vector<double> h(outL.begin() + 24000, outL.end());
    EXPECT_NEAR(vztest::MagnitudeDb(h, 1000.0, kRate), 12.0, 0.05);
    EXPECT_NEAR(vztest::MagnitudeDb(h, 20.0, kRate), 0.0, 0.3);
    // Q 1: the bell is +6 dB (half its gain in dB) about 0.7 octave out.
    const double edge = 1000.0 * std::pow(2.0, std::asinh(0.5) / std::log(2.0));
    EXPECT_GT(vztest::MagnitudeDb(h, edge, kRate), 3.0);
    EXPECT_LT(vztest::MagnitudeDb(h, edge, kRate), 9.0);
    EXPECT_EQ(plug->HeadphoneEq().band(b).getFrequency(), 1000);
    EXPECT_NEAR(plug->HeadphoneEq().band(b).getQ(), 1.0, 1e-12);
    EXPECT_EQ(plug->HeadphoneEq().band(b).getShape(), kEqBell);
  }
}

// Each shape a correction band accepts (the bells, the four shelves, the
// tilt) plays that shape: the rendered response of band 3 set to it (1000 Hz,
// +12 dB, Q 1) is the response of a lone band of that shape, and not the
// "Bell" it started as.
TEST(PluginHook, EveryCorrectionShapePlaysItsOwnResponse)
{
  constexpr double kRate = 48000.0;
  std::vector<double> probes = {50.0, 300.0, 1000.0, 3000.0, 12000.0};
  for (int shape : {kEqBell, kEqBellButter, kEqLSReso, kEqLSButter, kEqHSReso, kEqHSButter, kEqTilt})
  {
    SCOPED_TRACE(shape);
    auto plug = MakePlugin(kRate, 512);
    HostSet(*plug, kEnableRoomSimulation, 0);
    HostSet(*plug, EqParamIndex(3, kEqOnOff), 1);
    HostSet(*plug, EqParamIndex(3, kEqShape), shape);
    HostSet(*plug, EqParamIndex(3, kEqGain), 12.0);
    std::vector<double> in(48000, 0.0), outL, outR;
    in[24000] = 1.0; // after the glide to the new shape
    vztest::RenderSignal(*plug, in, {}, outL, outR);
    const std::vector<double> h(outL.begin() + 24000, outL.end());

    eqBand lone;
    lone.setSampleRate(static_cast<int>(kRate));
    lone.setChannelCount(2);
    lone.setEnabled(true);
    lone.setShape(shape);
    lone.setFrequency(1000);
    lone.setQ(1.0);
    lone.setGain(12.0);
    eqBand bell;
    bell.setSampleRate(static_cast<int>(kRate));
    bell.setEnabled(true);
    bell.setShape(kEqBell);
    bell.setFrequency(1000);
    bell.setQ(1.0);
    bell.setGain(12.0);
    // Also where this shape and the bell differ most (third-octave steps).
    double farthestFromBell = 0.0, farthestHz = 1000.0;
    for (double hz = 20.0; hz < 20000.0; hz *= std::pow(2.0, 1.0 / 3.0))
    {
      const double apart = std::fabs(std::log10(lone.magnitudeAt(hz) / bell.magnitudeAt(hz)));
      if (apart > farthestFromBell)
      {
        farthestFromBell = apart;
        farthestHz = hz;
      }
    }
    if (shape != kEqBell)
    {
      EXPECT_GT(20.0 * farthestFromBell, 0.5) << "this shape differs from the bell at " << farthestHz << " Hz";
    }
    std::vector<double> at = probes;
    at.push_back(farthestHz);
    for (double hz : at)
      EXPECT_NEAR(vztest::MagnitudeDb(h, hz, kRate), 20.0 * std::log10(lone.magnitudeAt(hz)), 0.05) << hz << " Hz";
  }
}

TEST(PluginHook, RoomSizeFromAudioThreadReachesPageAtIdle)
{
  auto plug = MakePlugin();
  plug->OpenEditor();
  auto& view = plug->WebView();
  view.ClearRecords();
  {
    iplug::ScopedAudioThreadMark audio;
    HostSet(*plug, kRoomSize, 1);
  }
  for (const std::string& s : view.EvaluatedScripts())
    EXPECT_EQ(s.find("SAMFD(1,"), std::string::npos) << "sent from the audio thread: " << s;
  plug->PumpIdle();
  int found = 0;
  for (const auto& call : iplug::DecodePageCalls(view.EvaluatedScripts()))
  {
    if (call.kind != iplug::PageCall::kSAMFD || call.msgTag != kRoomSimData)
      continue;
    ++found;
    const std::string text = call.Text();
    EXPECT_EQ(text.rfind("{\"lenght\":600,\"lstDstWall\":164.94", 0), 0u) << text;
    const auto doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["width"], 500);
    EXPECT_NE(text.find("\"spkMinWall\":1.0"), std::string::npos);
  }
  EXPECT_EQ(found, 1);
  plug->CloseEditor();
}

TEST(PluginHook, RoomPositionsFromTheHostReachThePageAtIdle)
{
  struct Case
  {
    const char* path;
    bool withBlock; // applied on the audio thread with a block, as the VST3 processor does
    int index;
    double percent;
  };
  const Case cases[] = {
      {"speakers with a block", true, kSpeakerDistanceFromWall, 60.0},
      {"listener with a block", true, kListenerPosition, 80.0},
      {"speakers from the host", false, kSpeakerDistanceFromWall, 25.0},
      {"listener from the host", false, kListenerPosition, 20.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    auto plug = MakePlugin();
    vztest::OpenPage(*plug);
    if (c.withBlock)
    {
      iplug::ScopedAudioThreadMark audio;
      plug->GetParam(c.index)->Set(c.percent);
      plug->OnParamValueChangedFrom(c.index, iplug::kFromHost, 0);
    }
    else
      HostSet(*plug, c.index, c.percent);
    plug->PumpIdle();
    const auto rooms = vztest::SentWithTag(*plug, kRoomSimData);
    ASSERT_FALSE(rooms.empty());
    const auto doc = nlohmann::json::parse(rooms.back().Text());
    // In the default room, 500 cm deep: the speakers from 1 cm to 40 % of the depth, the listener from 50 cm
    // behind them to half the depth.
    const double speakers = plug->GetParam(kSpeakerDistanceFromWall)->Value() / 100.0;
    const double listener = plug->GetParam(kListenerPosition)->Value() / 100.0;
    const double spkDst = 1.0 + (500.0 * 0.4 - 1.0) * speakers;
    const double lstDst = spkDst + 50.0 + (500.0 * 0.5 - spkDst - 50.0) * listener;
    EXPECT_EQ(doc["lenght"], 500);
    EXPECT_NEAR(doc["spkDstWall"].get<double>(), spkDst, 1e-9);
    EXPECT_NEAR(doc["lstDstWall"].get<double>(), lstDst, 1e-9);
    plug->CloseEditor();
  }
}

TEST(PluginLife, DestroyWithEditorOpenStopsTheTimer)
{
  const int before = iplug::headless::ActivePumpTimers();
  {
    auto plug = MakePlugin();
    plug->OpenEditor();
    EXPECT_EQ(iplug::headless::ActivePumpTimers(), before + 1);
    iplug::headless::PumpTimers(120);
  }
  EXPECT_EQ(iplug::headless::ActivePumpTimers(), before);
  iplug::headless::PumpTimers(500);
}
