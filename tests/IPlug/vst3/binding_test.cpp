// The VST3 binding's host calls, case by case:
//  - set-up: tail (the infinite tail), bus arrangements (stereo, mono in or
//    out, two buses, Ardour's free pass), sample sizes, processing set-up
//    refused without changes, the MIDI output queue's size; only 8 to 384 kHz
//    (clean samples at both ends), blocks prepared up to 65536 frames;
//  - parameters: 60 of them with "Bypass" first, step counts and list flags,
//    each one's default, ids compared unsigned (0xFFFFFFFF, 0x80000000,
//    65537), "Bypass" on the controller does not bypass processing, a host
//    value on the controller, toPlain/fromString (text that is no value
//    refused), non-finite host values ignored on both sides, the texts and
//    plain values of normalized values outside 0..1 those of the end they
//    lie beyond (NaN and -inf the bottom, +inf the top, "Bypass" too), the
//    MIDI mapping;
//  - process: only the last point of a queue counts, bypass at 0.5/0.51
//    (inputs to outputs, parameters still applied), MIDI-controller ids
//    without a parameter ignored, emitted MIDI cleared each block, the
//    transport kept between blocks and its sample position, offline mode,
//    an inactive output bus untouched, null and empty buffers;
//  - state: the stream's layout (chunk and bypass word), write errors
//    reported, pieces smaller than 128 bytes, a start offset with the stream
//    left after our data, bytes after the word, streams that do not frame
//    refused with nothing changed, a stream without the word; a stream that
//    frames but does not carry the plug-in's state (not JSON, another
//    plug-in's document, zeros) refused with nothing changed; a count no
//    state comes near refused after reading the count alone, a state read in
//    three reads; an edited session saved, restored into a fresh instance
//    and saved again gives the same bytes; the "Bypass" the host set on the
//    controller, or restored, is what the next save writes;
//  - gestures with indices outside the parameters never reach the host;
//    latency and parameter-title restarts; the channel context, bounded (also
//    for the largest length a host can claim).
#include "HeadphoneTable.h"
#include "RenderCheck.h"
#include "StateTexts.h"
#include "Vst3TestPlugin.h"

#include <climits>
#include <cstring>
#include <map>

namespace
{
using namespace vztest;
using iplug::IPlugVST3;

// One process call with the given changes on a block of constant input.
void RunBlock(LinkedPlugin& p, StereoBlock<double>& block, int n, IParameterChanges* changes)
{
  ProcessData d = block.Data(n, changes);
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
}

TEST(Vst3Binding, TailBusesSampleSizesAndSetup)
{
  LinkedPlugin p("Bitwig Studio");
  IAudioProcessor* proc = p.hosted->processor();
  p.plug->SetTailLength(INT_MAX);
  EXPECT_EQ(proc->getTailSamples(), 0xFFFFFFFFu);
  p.plug->SetTailLength(4410);
  EXPECT_EQ(proc->getTailSamples(), 4410u);

  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
  SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
  EXPECT_EQ(proc->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
  EXPECT_EQ(proc->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(proc->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
  EXPECT_EQ(proc->setBusArrangements(two, 2, &stereo, 1), kResultFalse);
  EXPECT_EQ(proc->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
  BusInfo info{};
  for (BusDirection dir : {kInput, kOutput})
  {
    ASSERT_EQ(p.hosted->component()->getBusInfo(kAudio, dir, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2) << "still stereo, direction " << dir;
    EXPECT_EQ(p.hosted->component()->getBusCount(kAudio, dir), 1);
  }

  LinkedPlugin ardour("Ardour");
  EXPECT_EQ(ardour.hosted->processor()->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
  ASSERT_EQ(ardour.hosted->component()->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  EXPECT_EQ(info.channelCount, 2);

  EXPECT_EQ(proc->canProcessSampleSize(kSample32), kResultOk);
  EXPECT_EQ(proc->canProcessSampleSize(kSample64), kResultOk);
  EXPECT_EQ(proc->canProcessSampleSize(2), kResultFalse);

  ASSERT_TRUE(p.Start(44100, 256, kSample32));
  for (ProcessSetup bad : {ProcessSetup{kRealtime, 2, 128, 96000}, ProcessSetup{kRealtime, kSample32, 0, 96000},
                           ProcessSetup{kRealtime, kSample32, 128, 0.0}, ProcessSetup{kRealtime, kSample32, 128, NAN}})
  {
    EXPECT_EQ(proc->setupProcessing(bad), kResultFalse);
    EXPECT_EQ(p.plug->GetBlockLength(), 256);
    EXPECT_EQ(p.plug->GetSampleRate(), 44100);
  }
  ProcessSetup big{kRealtime, kSample64, 1000, 48000};
  EXPECT_EQ(proc->setupProcessing(big), kResultOk);
  EXPECT_EQ(p.plug->MidiOutputCapacity(), 1024);
  EXPECT_EQ(p.plug->GetBlockLength(), 1000);
}

// Rates: 8 to 384 kHz are taken, and at both ends the room and the
// correction play clean samples; any other rate is refused with nothing
// changed (at 1 Hz or 100 Hz the DC blocker would be unstable). Blocks: the
// plug-in prepares for at most 65536 frames whatever maximum the host names
// (INT32_MAX included), and a longer host block is processed in pieces.
TEST(Vst3Binding, SampleRatesAndBlockSizesThePlugInPreparesFor)
{
  LinkedPlugin p;
  IAudioProcessor* proc = p.hosted->processor();
  ASSERT_TRUE(p.Start(44100, 256, kSample64));
  for (double rate : {1.0, 100.0, 7999.0, 384001.0, 2147483648.0, 1e300, double(INFINITY), -48000.0})
  {
    ProcessSetup setup{kRealtime, kSample64, 256, rate};
    EXPECT_EQ(proc->setupProcessing(setup), kResultFalse) << rate;
    EXPECT_EQ(p.plug->GetSampleRate(), 44100) << rate;
  }
  for (double rate : {8000.0, 384000.0})
  {
    SCOPED_TRACE(rate);
    ProcessSetup setup{kRealtime, kSample64, 256, rate};
    ASSERT_EQ(proc->setupProcessing(setup), kResultOk);
    EXPECT_EQ(p.plug->GetSampleRate(), rate);
    for (double type : {0.0, 1.0}) // simple room, then the ray-traced one
    {
      IPtr<ParameterChanges> c(new ParameterChanges, false);
      c->add(kRoomSimulationType, 0, type);
      StereoBlock<double> block(256);
      RenderStats stats;
      for (int k = 0; k < 40; ++k)
      {
        block.Fill(k * 256);
        RunBlock(p, block, 256, k == 0 ? c.get() : nullptr);
        for (int ch = 0; ch < 2; ++ch)
          Accumulate(stats, CheckRender(block.out[ch].data(), 256));
      }
      EXPECT_TRUE(stats.clean()) << "room type " << type;
      EXPECT_GT(stats.peak, 0.01) << "room type " << type;
    }
  }

  for (int32 maxBlock : {INT32_MAX, 1 << 24, 65537})
  {
    ProcessSetup setup{kRealtime, kSample64, maxBlock, 48000};
    ASSERT_EQ(proc->setupProcessing(setup), kResultOk) << maxBlock;
    EXPECT_EQ(p.plug->GetBlockLength(), 65536) << maxBlock;
    EXPECT_EQ(p.plug->MidiOutputCapacity(), 65536) << maxBlock;
  }
  StereoBlock<double> longBlock(65536 + 100);
  longBlock.Fill(0);
  const int64_t pieces = p.plug->RenderedPieces();
  RunBlock(p, longBlock, 65536 + 100, nullptr);
  EXPECT_EQ(p.plug->RenderedPieces() - pieces, 2);
  RenderStats stats;
  for (int ch = 0; ch < 2; ++ch)
    Accumulate(stats, CheckRender(longBlock.out[ch].data(), longBlock.out[ch].size()));
  EXPECT_TRUE(stats.clean());
  ProcessSetup exact{kRealtime, kSample64, 65536, 48000};
  ASSERT_EQ(proc->setupProcessing(exact), kResultOk);
  EXPECT_EQ(p.plug->GetBlockLength(), 65536);
}

TEST(Vst3Binding, ParametersAndIdsComparedUnsigned)
{
  LinkedPlugin p;
  IEditController* ctrl = p.hosted->controller();
  ASSERT_EQ(ctrl->getParameterCount(), 60);
  ParameterInfo info{};
  ASSERT_EQ(ctrl->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(info.id, iplug::kBypassParamID);
  std::map<ParamID, ParameterInfo> byId;
  for (int32 i = 1; i < 60; ++i)
  {
    ASSERT_EQ(ctrl->getParameterInfo(i, info), kResultOk);
    byId[info.id] = info;
  }
  EXPECT_EQ(byId[kHeadphoneGain].stepCount, 0);                    // double
  EXPECT_EQ(byId[kEnableRoomSimulation].stepCount, 1);             // bool
  EXPECT_EQ(byId[EqParamIndex(0, kEqShape)].stepCount, 14);        // enum of 15
  EXPECT_TRUE(byId[EqParamIndex(0, kEqShape)].flags & ParameterInfo::kIsList);
  EXPECT_FALSE(byId[kHeadphoneGain].flags & ParameterInfo::kIsList);
  char16 title[128];
  std::memcpy(title, byId[kHeadphoneGain].title, sizeof title);
  EXPECT_EQ(std::u16string(title), u"Headphone gain");
  EXPECT_EQ(std::u16string(byId[kHeadphoneGain].units), u"dB");
  EXPECT_EQ(ctrl->getParameterInfo(60, info), kInvalidArgument);
  EXPECT_EQ(ctrl->getParameterInfo(-1, info), kInvalidArgument);

  // Ids outside the parameters, compared as unsigned numbers.
  for (ParamID id : {0xFFFFFFFFu, 0x80000000u, 65537u, 59u, 0xFFFFu})
  {
    EXPECT_EQ(ctrl->setParamNormalized(id, 0.5), kResultFalse) << id;
    EXPECT_EQ(ctrl->getParamNormalized(id), 0.0) << id;
    String128 text{};
    EXPECT_EQ(ctrl->getParamStringByValue(id, 0.5, text), kResultFalse) << id;
  }

  // "Bypass" on the controller: the host's parameter, not the processing.
  EXPECT_EQ(ctrl->setParamNormalized(iplug::kBypassParamID, 1.0), kResultOk);
  EXPECT_EQ(ctrl->getParamNormalized(iplug::kBypassParamID), 1.0);
  EXPECT_FALSE(p.plug->GetBypassed());

  // A host value on the controller reaches the parameter (not the hook).
  EXPECT_EQ(ctrl->setParamNormalized(kHeadphoneCorrectionAmount, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(p.product->GetParam(kHeadphoneCorrectionAmount)->Value(), 25.0);

  // Conversions through the IParam.
  EXPECT_EQ(ctrl->normalizedParamToPlain(EqParamIndex(0, kEqFreq), 0.5), 10010.0);
  String128 text{};
  ASSERT_EQ(ctrl->getParamStringByValue(kEnableRoomSimulation, 1.0, text), kResultOk);
  EXPECT_EQ(std::u16string(text), u"on");
  char16 off[] = u"off";
  ParamValue v = 0.5;
  ASSERT_EQ(ctrl->getParamValueByString(kEnableRoomSimulation, off, v), kResultOk);
  EXPECT_EQ(v, 0.0);
  char16 typed[] = u"-3.5";
  ASSERT_EQ(ctrl->getParamValueByString(kHeadphoneGain, typed, v), kResultOk);
  EXPECT_DOUBLE_EQ(ctrl->normalizedParamToPlain(kHeadphoneGain, v), -3.5);

  IPtr<IMidiMapping> mapping = QueryInterface<IMidiMapping>(p.hosted->component());
  ASSERT_TRUE(mapping);
  ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultOk);
  EXPECT_EQ(id, 65545u);
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, -3, 7, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);

  IPtr<IUnitInfo> units = QueryInterface<IUnitInfo>(p.hosted->component());
  ASSERT_EQ(units->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(std::u16string(unit.name), u"Root");
  EXPECT_EQ(unit.parentUnitId, -1);
  String128 name{};
  EXPECT_EQ(units->getProgramName(iplug::kPresetListID, 0, name), kResultOk);
  EXPECT_EQ(units->getProgramName(iplug::kPresetListID, 1, name), kResultFalse);
  EXPECT_EQ(units->getProgramName(0, 0, name), kResultFalse);
  EXPECT_EQ(units->getProgramListCount(), 0);
}

// The default each parameter reports is its own default, normalised: the
// plain value it maps back to is the default of the product's parameter table
// (band on/off, shape, frequency, gain, Q; then the nine global parameters),
// it lies within 0..1, and right after initialize the controller's value is
// that default. "Bypass" defaults to off.
TEST(Vst3Binding, EveryParameterReportsItsDefault)
{
  const double bandDefaults[kEqParamsPerBand] = {0, 4, 1000, 0, 1};
  const std::map<int, double> globalDefaults = {{kEnableHeadphoneCorrection, 1}, {kHeadphoneGain, 0},
                                                {kEnableRoomSimulation, 1},      {kRoomSimulationType, 0},
                                                {kRoomAmbience, 100},            {kSpeakerDistanceFromWall, 10},
                                                {kListenerPosition, 40},         {kHeadphoneCorrectionAmount, 100},
                                                {kRoomSize, 0}};
  LinkedPlugin p;
  IEditController* ctrl = p.hosted->controller();
  const auto& params = p.hosted->parameters();
  ASSERT_EQ(params.size(), 60u);
  EXPECT_EQ(params[0].defaultNormalizedValue, 0.0);
  EXPECT_EQ(ctrl->getParamNormalized(iplug::kBypassParamID), 0.0);
  for (size_t i = 1; i < params.size(); ++i)
  {
    const ParameterInfo& info = params[i];
    const int index = static_cast<int>(info.id);
    SCOPED_TRACE(index);
    const double expected =
        index < kEnableHeadphoneCorrection ? bandDefaults[index % kEqParamsPerBand] : globalDefaults.at(index);
    EXPECT_GE(info.defaultNormalizedValue, 0.0);
    EXPECT_LE(info.defaultNormalizedValue, 1.0);
    EXPECT_NEAR(ctrl->normalizedParamToPlain(info.id, info.defaultNormalizedValue), expected, 1e-9);
    EXPECT_EQ(ctrl->getParamNormalized(info.id), info.defaultNormalizedValue);
  }
}

// Host text that reads as a value (a display text, or one finite number with
// at most the unit label) is taken; anything else is refused and leaves the
// caller's value alone.
TEST(Vst3Binding, HostTextReadsAsAValueOrIsRefused)
{
  LinkedPlugin p;
  IEditController* ctrl = p.hosted->controller();
  const ParamID freq = EqParamIndex(0, kEqFreq);
  struct Case
  {
    ParamID id;
    std::u16string text;
    bool taken;
    double plain; // what the taken value means
  } cases[] = {
      {kHeadphoneGain, u"-3.5", true, -3.5},     {kHeadphoneGain, u" 12 dB", true, 12.0},
      {kHeadphoneGain, u"12dB ", true, 12.0},    {kHeadphoneGain, u"25", true, 20.0},
      {kHeadphoneGain, u"1e-400", true, 0.0},    {kHeadphoneGain, u"abc", false, 0},
      {kHeadphoneGain, u"1e400", false, 0},      {kHeadphoneGain, u"-1e400", false, 0},
      {kHeadphoneGain, u"nan", false, 0},        {kHeadphoneGain, u"inf", false, 0},
      {kHeadphoneGain, u"", false, 0},           {kHeadphoneGain, u"3 dBx", false, 0},
      {kHeadphoneGain, u"3 4", false, 0},        {kHeadphoneGain, u"3 Hz", false, 0},
      {freq, u"1000 Hz", true, 1000},            {freq, u"440.4", true, 440},
      {freq, u"Hz", false, 0},                   {kRoomSize, u"Medium", true, 1},
      {kRoomSize, u"1", false, 0},               {kRoomSize, u"medium", false, 0},
      {kEnableRoomSimulation, u"on", true, 1},   {kEnableRoomSimulation, u"yes", false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<char16> text(c.text.begin(), c.text.end());
    text.push_back(0);
    ParamValue v = 0.123;
    if (c.taken)
    {
      ASSERT_EQ(ctrl->getParamValueByString(c.id, text.data(), v), kResultOk);
      EXPECT_NEAR(ctrl->normalizedParamToPlain(c.id, v), c.plain, 1e-9);
    }
    else
    {
      EXPECT_EQ(ctrl->getParamValueByString(c.id, text.data(), v), kResultFalse);
      EXPECT_EQ(v, 0.123);
    }
  }
}

// A value that is no finite number, set on the controller or arriving as the
// last point of a block, changes nothing: the processing and the controller
// keep the value they had and keep agreeing.
TEST(Vst3Binding, NonFiniteHostValuesChangeNothing)
{
  LinkedPlugin p;
  ASSERT_TRUE(p.Start(48000, 256, kSample64));
  IEditController* ctrl = p.hosted->controller();
  StereoBlock<double> block(256);
  block.Fill(0);
  // As a host sets a value: on the controller and with the next block.
  ASSERT_EQ(ctrl->setParamNormalized(kHeadphoneGain, 0.75), kResultOk);
  IPtr<ParameterChanges> c(new ParameterChanges, false);
  c->add(kHeadphoneGain, 0, 0.75);
  c->add(iplug::kBypassParamID, 0, 1.0);
  RunBlock(p, block, 256, c.get());
  ASSERT_DOUBLE_EQ(p.product->GetParam(kHeadphoneGain)->Value(), 10.0);
  ASSERT_TRUE(p.plug->GetBypassed());

  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)})
  {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ctrl->setParamNormalized(kHeadphoneGain, bad), kResultFalse);
    c->clear();
    c->add(kHeadphoneGain, 0, 0.2);
    c->add(kHeadphoneGain, 100, bad); // the last point counts
    c->add(iplug::kBypassParamID, 0, bad);
    RunBlock(p, block, 256, c.get());
    EXPECT_DOUBLE_EQ(p.product->GetParam(kHeadphoneGain)->Value(), 10.0);
    EXPECT_EQ(ctrl->getParamNormalized(kHeadphoneGain), 0.75);
    EXPECT_TRUE(p.plug->GetBypassed());
  }
}

// The host asks for the text and the plain value of any normalized value:
// outside 0..1 it reads as the end it lies beyond, NaN and -inf as the
// bottom, for "Bypass" (a list of two) as for the plug-in's parameters.
TEST(Vst3Binding, ConversionsOfValuesOutsideTheRangeGiveItsEnds)
{
  LinkedPlugin p;
  IEditController* ctrl = p.hosted->controller();
  const auto text = [ctrl](ParamID id, double normalized)
  {
    String128 out{};
    EXPECT_EQ(ctrl->getParamStringByValue(id, normalized, out), kResultOk);
    return std::u16string(out);
  };
  for (ParamID id : {iplug::kBypassParamID, ParamID(kHeadphoneGain), ParamID(kRoomSize),
                     ParamID(kEnableRoomSimulation), ParamID(EqParamIndex(3, kEqFreq))})
  {
    SCOPED_TRACE(id);
    const std::pair<double, double> cases[] = {
        {NAN, 0.0}, {-INFINITY, 0.0}, {-0.25, 0.0}, {1.25, 1.0}, {INFINITY, 1.0}};
    for (const auto& c : cases)
    {
      EXPECT_EQ(text(id, c.first), text(id, c.second)) << c.first;
      EXPECT_EQ(ctrl->normalizedParamToPlain(id, c.first), ctrl->normalizedParamToPlain(id, c.second))
          << c.first;
    }
  }
  EXPECT_EQ(text(iplug::kBypassParamID, NAN), u"off");
  EXPECT_EQ(text(kHeadphoneGain, NAN), u"-20.0");
}

TEST(Vst3Binding, ProcessParameterChangesAndBypass)
{
  LinkedPlugin p;
  ASSERT_TRUE(p.Start(48000, 256, kSample64));
  StereoBlock<double> block(256);
  block.Fill(0);

  // Three points: only the last reaches the plug-in, once.
  IPtr<ParameterChanges> c(new ParameterChanges, false);
  c->add(kHeadphoneCorrectionAmount, 0, 0.1);
  c->add(kHeadphoneCorrectionAmount, 50, 0.2);
  c->add(kHeadphoneCorrectionAmount, 90, 0.4);
  // Ids no parameter has: ignored (unsigned, not wrapped to an index).
  c->add(0xFFFFFFFFu, 0, 1.0);
  c->add(0x80000000u, 0, 1.0);
  c->add(65545u, 0, 1.0); // a MIDI controller id: not exported without MIDI input
  c->add(65537u, 0, 1.0);
  c->addMissingQueue();
  const std::vector<uint8> before = SaveState(p.hosted->component());
  RunBlock(p, block, 256, c.get());
  EXPECT_DOUBLE_EQ(p.product->GetParam(kHeadphoneCorrectionAmount)->Value(), 40.0);
  c->clear();
  c->add(kHeadphoneCorrectionAmount, 0, before.empty() ? 0 : 1.0);
  RunBlock(p, block, 256, c.get());

  // Bypass: above 0.5 only; outputs equal inputs, changes still applied.
  c->clear();
  c->add(iplug::kBypassParamID, 0, 0.5);
  RunBlock(p, block, 256, c.get());
  EXPECT_FALSE(p.plug->GetBypassed());
  c->clear();
  c->add(iplug::kBypassParamID, 0, 0.51);
  c->add(kHeadphoneCorrectionAmount, 10, 0.6);
  const int64_t rendered = p.plug->RenderedPieces();
  RunBlock(p, block, 256, c.get());
  EXPECT_TRUE(p.plug->GetBypassed());
  EXPECT_EQ(p.plug->RenderedPieces(), rendered);
  EXPECT_EQ(block.out[0], block.in[0]);
  EXPECT_EQ(block.out[1], block.in[1]);
  EXPECT_DOUBLE_EQ(p.product->GetParam(kHeadphoneCorrectionAmount)->Value(), 60.0);

  // The saved state carries the bypass word 1.
  const std::vector<uint8> saved = SaveState(p.hosted->component());
  ASSERT_GE(saved.size(), 8u);
  EXPECT_EQ(std::vector<uint8>(saved.end() - 4, saved.end()), (std::vector<uint8>{1, 0, 0, 0}));
}

TEST(Vst3Binding, EmittedMidiIsClearedAndTransportKept)
{
  LinkedPlugin p;
  ASSERT_TRUE(p.Start(48000, 128, kSample64));
  StereoBlock<double> block(128);
  iplug::IMidiEvent e;
  e.mStatus = 0x90;
  e.mData1 = 60;
  e.mData2 = 100;
  for (int i = 0; i < 10; ++i)
    p.plug->EmitMidiEvent(e);
  EXPECT_EQ(p.plug->MidiOutputCount(), 10);
  ProcessContext ctx{};
  ctx.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
  ctx.tempo = 97.0;
  ctx.projectTimeSamples = 4800;
  ctx.timeSigNumerator = 7;
  ctx.timeSigDenominator = 8;
  ProcessData d = block.Data(128);
  d.processContext = &ctx;
  d.processMode = kOffline;
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_EQ(p.plug->MidiOutputCount(), 0); // no MIDI output: nothing kept
  EXPECT_EQ(p.plug->GetTransportInfo().mSamplePos, 4800.0);
  EXPECT_TRUE(p.plug->GetTransportInfo().mTransportIsRunning);
  // The process mode of the set-up decides offline rendering.
  EXPECT_FALSE(p.plug->GetRenderingOffline());

  d.processContext = nullptr; // the last context stays
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_EQ(p.plug->GetTransportInfo().mTempo, 97.0);
  EXPECT_EQ(p.plug->GetTransportInfo().mNumerator, 7);
  ctx.state = ProcessContext::kPlaying; // no valid project time
  d.processContext = &ctx;
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_EQ(p.plug->GetTransportInfo().mSamplePos, -1.0);

  ProcessSetup offline{kOffline, kSample64, 128, 48000};
  ASSERT_EQ(p.hosted->processor()->setupProcessing(offline), kResultOk);
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_TRUE(p.plug->GetRenderingOffline());
  ProcessSetup realtime{kRealtime, kSample64, 128, 48000};
  ASSERT_EQ(p.hosted->processor()->setupProcessing(realtime), kResultOk);
  ASSERT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_FALSE(p.plug->GetRenderingOffline());
}

TEST(Vst3Binding, BuffersTheHostDoesNotServe)
{
  LinkedPlugin p;
  ASSERT_TRUE(p.Start(48000, 64, kSample64));
  StereoBlock<double> block(64);
  block.Fill(0);
  // An inactive output bus gets nothing written.
  p.hosted->component()->activateBus(kAudio, kOutput, 0, false);
  std::fill(block.out[0].begin(), block.out[0].end(), 7.0);
  RunBlock(p, block, 64, nullptr);
  EXPECT_EQ(block.out[0], std::vector<double>(64, 7.0));
  p.hosted->component()->activateBus(kAudio, kOutput, 0, true);

  // Null channel pointers, no buses, zero samples, an unknown sample size.
  ProcessData d = block.Data(64);
  block.inPtr[1] = nullptr;
  block.outPtr[1] = nullptr;
  EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
  d.numInputs = d.numOutputs = 0;
  d.inputs = d.outputs = nullptr;
  EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
  d.numSamples = 0;
  EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
  d = block.Data(64);
  d.symbolicSampleSize = 7;
  std::fill(block.out[0].begin(), block.out[0].end(), 3.0);
  EXPECT_EQ(p.hosted->processor()->process(d), kResultOk);
  EXPECT_EQ(block.out[0], std::vector<double>(64, 3.0)); // left as the host gave it
}

TEST(Vst3Binding, StateStreamWritesReadsAndRefuses)
{
  LinkedPlugin p;
  IComponent* component = p.hosted->component();
  // A restore settles the bands of the chosen headphone ("None Flat"): from
  // then on the state goes round unchanged.
  ASSERT_EQ(LoadState(component, SaveState(component)), kResultOk);
  tresult r = kResultFalse;
  const std::vector<uint8> saved = SaveState(component, &r);
  ASSERT_EQ(r, kResultOk);
  int32_t count = 0;
  std::memcpy(&count, saved.data(), 4);
  ASSERT_EQ(saved.size(), 4u + static_cast<size_t>(count) + 4u);
  EXPECT_EQ(saved[4], '{');
  EXPECT_EQ(std::vector<uint8>(saved.end() - 4, saved.end()), (std::vector<uint8>{0, 0, 0, 0}));

  // Write errors reach the host.
  for (StreamOptions o : {StreamOptions{0, -1, true, 0, -1}, StreamOptions{0, -1, true, 1, -1},
                          StreamOptions{0, -1, true, -1, 100}})
  {
    IPtr<MemoryStream> s(new MemoryStream(o), false);
    EXPECT_EQ(component->getState(s.get()), kResultFalse);
  }
  EXPECT_EQ(component->getState(nullptr), kInvalidArgument);

  // Change something, so a restore shows.
  ASSERT_EQ(p.hosted->controller()->setParamNormalized(kRoomAmbience, 0.0), kResultOk);
  const std::vector<uint8> changed = SaveState(component);
  ASSERT_NE(changed, saved);

  // Pieces of 7 bytes, behind 37 bytes of the host's own, with bytes of the
  // host's after ours: restored, and the stream left right after our data.
  std::vector<uint8> framed = saved;
  framed.insert(framed.begin(), 37, 0xEE);
  for (uint8 b : {0xAB, 0xCD, 0xEF})
    framed.push_back(b);
  StreamOptions pieces;
  pieces.readPieceBytes = 7;
  int64 end = 0;
  EXPECT_EQ(LoadState(component, framed, 37, pieces, &end), kResultOk);
  EXPECT_EQ(end, 37 + static_cast<int64>(saved.size()));
  EXPECT_EQ(SaveState(component), saved);
  EXPECT_EQ(p.hosted->controller()->getParamNormalized(kRoomAmbience), 1.0);

  // The bypass word sets the controller's "Bypass", not the processing.
  std::vector<uint8> bypassed = saved;
  bypassed[bypassed.size() - 4] = 1;
  EXPECT_EQ(LoadState(component, bypassed), kResultOk);
  EXPECT_EQ(p.hosted->controller()->getParamNormalized(iplug::kBypassParamID), 1.0);
  EXPECT_FALSE(p.plug->GetBypassed());

  // Streams that do not frame change nothing.
  ASSERT_EQ(LoadState(component, changed), kResultOk);
  std::vector<uint8> negative = saved;
  negative[3] = 0x80;
  std::vector<uint8> longCount = saved;
  longCount[0] = static_cast<uint8>(longCount[0] + 5);
  const std::vector<std::vector<uint8>> broken{
      {}, {1, 2, 3}, std::vector<uint8>(saved.begin(), saved.begin() + 40), negative, longCount};
  for (const auto& bytes : broken)
  {
    EXPECT_EQ(LoadState(component, bytes), kResultFalse);
    EXPECT_EQ(SaveState(component), changed);
    EXPECT_EQ(p.hosted->controller()->getParamNormalized(kRoomAmbience), 0.0);
  }
  // A read error ends the reading: what came does not frame.
  StreamOptions failing;
  failing.readPieceBytes = 64;
  failing.failReadAt = 1;
  EXPECT_EQ(LoadState(component, saved, 0, failing), kResultFalse);
  EXPECT_EQ(SaveState(component), changed);

  // Without the bypass word: the state is restored (the controller follows),
  // yet the call answers kResultFalse.
  const std::vector<uint8> noWord(saved.begin(), saved.end() - 4);
  EXPECT_EQ(LoadState(component, noWord), kResultFalse);
  EXPECT_EQ(p.hosted->controller()->getParamNormalized(kRoomAmbience), 1.0);
  EXPECT_EQ(component->setState(nullptr), kInvalidArgument);
  // Broken JSON inside a well-framed chunk: nothing thrown to the host.
  std::vector<uint8> junk = saved;
  junk[5] = '!';
  EXPECT_NO_THROW(LoadState(component, junk));
}

namespace
{
// A component state: the count, the text, the bypass word.
std::vector<uint8> StateStream(const std::string& text, uint32_t bypass = 0)
{
  const std::string framed = vztest::FramedState(text);
  std::vector<uint8> bytes(framed.begin(), framed.end());
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8>(bypass >> (8 * i)));
  return bytes;
}
} // namespace

TEST(Vst3Binding, StateThatIsNotThePluginsIsRefused)
{
  LinkedPlugin p;
  IComponent* component = p.hosted->component();
  p.product->SelectHeadphone(7);
  ASSERT_EQ(p.hosted->controller()->setParamNormalized(kRoomAmbience, 0.0), kResultOk);
  const std::vector<uint8> before = SaveState(component);
  const std::string headphone = p.product->SelectedHeadphone();
  ASSERT_NE(headphone, "None Flat");

  const struct
  {
    const char* name;
    std::vector<uint8> bytes;
  } cases[] = {
      {"unparseable JSON", StateStream(R"({"headphones":"None Flat","params":[)")},
      {"another plug-in's JSON", StateStream(R"({"gain":0.5,"params":[{"name":"Drive","value":1}]})")},
      {"a JSON value", StateStream("17")},
      {"framed zeros", StateStream(std::string(300, '\0'))},
      {"a stream of zeros", std::vector<uint8>(4096, 0)},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadState(component, c.bytes), kResultFalse);
    EXPECT_EQ(SaveState(component), before);
    EXPECT_EQ(p.product->SelectedHeadphone(), headphone);
    EXPECT_EQ(p.hosted->controller()->getParamNormalized(kRoomAmbience), 0.0);
  }
}

TEST(Vst3Binding, StateCountReadFirstAndTheRestInLargePieces)
{
  LinkedPlugin p;
  IComponent* component = p.hosted->component();
  const std::vector<uint8> saved = SaveState(component);

  // A count of 1 GiB in front of a megabyte: refused after the count, the
  // rest never read.
  std::vector<uint8> huge(4 + (1u << 20), 0);
  huge[3] = 0x40;
  IPtr<MemoryStream> stream(new MemoryStream(huge, 0), false);
  EXPECT_EQ(component->setState(stream.get()), kResultFalse);
  EXPECT_EQ(stream->position(), 4);
  EXPECT_EQ(stream->reads(), 1);
  EXPECT_EQ(SaveState(component), saved);

  // A state with a picture: the count, the document, the word.
  p.product->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  const std::vector<uint8> state = SaveState(component);
  ASSERT_GT(state.size(), 4096u);
  IPtr<MemoryStream> whole(new MemoryStream(state, 0), false);
  EXPECT_EQ(component->setState(whole.get()), kResultOk);
  EXPECT_EQ(whole->reads(), 3);
  EXPECT_EQ(whole->position(), static_cast<int64>(state.size()));
}

TEST(Vst3Binding, EditedSessionGoesRoundUnchanged)
{
  // As a host sets it: the headphone chosen on the page, then the host's
  // values with a block: band 2 edited, band 9 given a shape the band does
  // not take, band 6 switched off, the gain lowered.
  LinkedPlugin a;
  ASSERT_TRUE(a.Start(48000, 256, kSample64));
  a.product->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  StereoBlock<double> block(256);
  block.Fill(0);
  IPtr<ParameterChanges> c(new ParameterChanges, false);
  auto set = [&](int index, double value)
  {
    const iplug::IParam* param = a.product->GetParam(index);
    const double normalized = param->ToNormalized(param->Constrain(value));
    c->add(static_cast<ParamID>(index), 0, normalized);
    ASSERT_EQ(a.hosted->controller()->setParamNormalized(static_cast<ParamID>(index), normalized), kResultOk);
  };
  set(EqParamIndex(2, kEqGain), 7.0);
  set(EqParamIndex(2, kEqFreq), 3000);
  set(EqParamIndex(2, kEqQ), 2.5);
  set(EqParamIndex(9, kEqShape), kEqNotch);
  set(EqParamIndex(6, kEqOnOff), 0);
  set(kHeadphoneGain, -4.5);
  RunBlock(a, block, 256, c.get());
  const std::vector<uint8> saved = SaveState(a.hosted->component());

  LinkedPlugin b;
  ASSERT_EQ(LoadState(b.hosted->component(), saved), kResultOk);
  EXPECT_EQ(SaveState(b.hosted->component()), saved);
  for (int i = 0; i < kParamCount; ++i)
    EXPECT_EQ(b.hosted->controller()->getParamNormalized(static_cast<ParamID>(i)),
              a.product->GetParam(i)->GetNormalized())
        << a.product->GetParam(i)->GetParamName();
  EXPECT_DOUBLE_EQ(b.product->GetParam(kHeadphoneGain)->Value(), -4.5);
  EXPECT_DOUBLE_EQ(b.product->GetParam(EqParamIndex(2, kEqQ))->Value(), 2.5);
  EXPECT_EQ(b.product->SelectedHeadphone(), "Sennheiser HD 600");

  // A fresh instance's state too, from the first restore on.
  LinkedPlugin fresh, other;
  const std::vector<uint8> untouched = SaveState(fresh.hosted->component());
  ASSERT_EQ(LoadState(other.hosted->component(), untouched), kResultOk);
  EXPECT_EQ(SaveState(other.hosted->component()), untouched);
}

TEST(Vst3Binding, SavedBypassIsWhatTheHostSet)
{
  // Set on the controller, with no block after it: saved.
  LinkedPlugin p;
  IComponent* component = p.hosted->component();
  ASSERT_EQ(p.hosted->controller()->setParamNormalized(iplug::kBypassParamID, 1.0), kResultOk);
  std::vector<uint8> saved = SaveState(component);
  ASSERT_GE(saved.size(), 8u);
  EXPECT_EQ(std::vector<uint8>(saved.end() - 4, saved.end()), (std::vector<uint8>{1, 0, 0, 0}));
  EXPECT_FALSE(p.plug->GetBypassed()); // the processing follows the blocks

  // Restored into a fresh instance: the next save keeps it.
  LinkedPlugin q;
  ASSERT_EQ(LoadState(q.hosted->component(), saved), kResultOk);
  EXPECT_EQ(SaveState(q.hosted->component()), saved);

  // Switched off again on the controller.
  ASSERT_EQ(p.hosted->controller()->setParamNormalized(iplug::kBypassParamID, 0.0), kResultOk);
  saved = SaveState(component);
  EXPECT_EQ(std::vector<uint8>(saved.end() - 4, saved.end()), (std::vector<uint8>{0, 0, 0, 0}));
}

class AttributeList : public FObject, public IAttributeList
{
public:
  std::map<std::string, int64> ints;
  std::map<std::string, std::u16string> strings;
  tresult PLUGIN_API setInt(AttrID id, int64 v) override { ints[id] = v; return kResultOk; }
  tresult PLUGIN_API getInt(AttrID id, int64& v) override
  {
    auto it = ints.find(id);
    if (it == ints.end())
      return kResultFalse;
    v = it->second;
    return kResultOk;
  }
  tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
  tresult PLUGIN_API setString(AttrID, const TChar*) override { return kResultFalse; }
  tresult PLUGIN_API getString(AttrID id, TChar* out, uint32 sizeInBytes) override
  {
    auto it = strings.find(id);
    if (it == strings.end())
      return kResultFalse;
    const size_t units = sizeInBytes / 2;
    const size_t n = std::min(units, it->second.size()); // a host that does not terminate
    it->second.copy(out, n);
    return kResultOk;
  }
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (obj && answer<IAttributeList>(iid, obj, this))
      return kResultOk;
    return FObject::queryInterface(iid, obj);
  }
  VST3_REFCOUNT_METHODS(FObject)

protected:
  ~AttributeList() override = default;
};

TEST(Vst3Binding, ChannelContextIsBounded)
{
  LinkedPlugin p;
  IPtr<ChannelContext::IInfoListener> listener =
      QueryInterface<ChannelContext::IInfoListener>(p.hosted->controller());
  ASSERT_TRUE(listener);
  EXPECT_EQ(listener->setChannelContextInfos(nullptr), kResultFalse);
  IPtr<AttributeList> list(new AttributeList, false);
  list->strings[ChannelContext::kChannelNameKey] = u"Vocals \u00e9";
  list->ints[ChannelContext::kChannelNameLengthKey] = 8;
  list->ints[ChannelContext::kChannelColorKey] = 0x00112233;
  list->ints[ChannelContext::kChannelIndexKey] = 4;
  ASSERT_EQ(listener->setChannelContextInfos(list.get()), kResultOk);
  iplug::GrowString name;
  p.plug->HostTrackName(name);
  EXPECT_STREQ(name.Get(), "Vocals \xC3\xA9");
  int r = 0, g = 0, b = 0;
  p.plug->HostTrackColor(r, g, b);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);
  EXPECT_EQ(p.plug->HostTrackIndex(), 4);

  // No colour this time: the old one stays. A name longer than its claimed
  // length and than any buffer: cut, never overrun.
  IPtr<AttributeList> second(new AttributeList, false);
  second->strings[ChannelContext::kChannelNameKey] = std::u16string(5000, u'x');
  second->ints[ChannelContext::kChannelNameLengthKey] = 1 << 30;
  ASSERT_EQ(listener->setChannelContextInfos(second.get()), kResultOk);
  p.plug->HostTrackColor(r, g, b);
  EXPECT_EQ(r, 0x11);
  p.plug->HostTrackName(name);
  EXPECT_EQ(std::strlen(name.Get()), 1023u);

  // The largest length a host can claim: the name is read whole, within the
  // buffer (the length plus its terminator is never computed unbounded).
  IPtr<AttributeList> third(new AttributeList, false);
  third->strings[ChannelContext::kChannelNameKey] = u"Bass";
  third->ints[ChannelContext::kChannelNameLengthKey] = INT64_MAX;
  ASSERT_EQ(listener->setChannelContextInfos(third.get()), kResultOk);
  p.plug->HostTrackName(name);
  EXPECT_STREQ(name.Get(), "Bass");
}

TEST(Vst3Binding, GesturesRestartsAndEditsTowardsTheHost)
{
  LinkedPlugin p("Ardour", 2);
  ComponentHandler& h = *p.handler.get();
  h.clear();
  for (int index : {-1, 59, 1000, INT_MIN})
  {
    p.plug->BeginParamGestureToHost(index);
    p.plug->ReportParamToHost(index, 0.5);
    p.plug->EndParamGestureToHost(index);
  }
  EXPECT_TRUE(h.calls().empty());
  p.plug->BeginParamGestureToHost(kRoomAmbience);
  p.plug->ApplyParamFromUI(kRoomAmbience, 0.25);
  p.plug->EndParamGestureToHost(kRoomAmbience);
  ASSERT_EQ(h.calls().size(), 3u);
  EXPECT_EQ(h.calls()[0].kind, ComponentHandler::Kind::kBegin);
  EXPECT_EQ(h.calls()[1].kind, ComponentHandler::Kind::kPerform);
  EXPECT_EQ(h.calls()[1].value, 0.25);
  EXPECT_EQ(h.calls()[2].kind, ComponentHandler::Kind::kEnd);
  EXPECT_EQ(p.hosted->controller()->getParamNormalized(kRoomAmbience), 0.25);
  EXPECT_DOUBLE_EQ(p.product->GetParam(kRoomAmbience)->Value(), 25.0);

  // The page's gesture messages with indices outside the list stop in the
  // framework; valid ones reach the host.
  h.clear();
  p.plug->OnPageMessage(R"({"msg":"BPCFUI","paramIdx":4000})");
  p.plug->OnPageMessage(R"({"msg":"BPCFUI","paramIdx":-7})");
  EXPECT_TRUE(h.calls().empty());
  p.plug->OnPageMessage(R"({"msg":"BPCFUI","paramIdx":3})");
  EXPECT_EQ(h.count(ComponentHandler::Kind::kBegin), 1);

  h.clear();
  p.plug->ReportAllParamsToHost();
  EXPECT_EQ(h.count(ComponentHandler::Kind::kPerform), 59);
  EXPECT_EQ(h.calls().front().kind, ComponentHandler::Kind::kStartGroup);
  EXPECT_EQ(h.calls().back().kind, ComponentHandler::Kind::kFinishGroup);

  h.clear();
  p.plug->SetLatencySamples(32);
  p.plug->ReportParamDetailsToHost();
  ASSERT_EQ(h.count(ComponentHandler::Kind::kRestart), 2);
  EXPECT_EQ(h.calls()[0].flags, kLatencyChanged);
  EXPECT_EQ(h.calls()[1].flags, kParamTitlesChanged);
  EXPECT_EQ(p.hosted->processor()->getLatencySamples(), 32u);
}

} // namespace
