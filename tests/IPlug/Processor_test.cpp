// Channel-I/O text: the configurations, buses and maxima parsed from each text of the table (grammar quirks
// included). Configuration queries: largest bus count (later configuration wins ties), matching
// configuration, channels on a bus, accepted totals. Bus labels and channel labels, the Audio Unit type code.
// EmitMidiEvents sends every event even after a failure and reports the failure.
// The pointer arrays are zeroed at construction: a render before the first bind sees nulls.
// Binding skips disconnected channels (middle channel keeps its scratch); float input conversion and output
// conversion touch connected channels only. Default render and bypass copy inputs to outputs and silence
// outputs without an input. Bypass with a latency of 3 delays across blocks; a new latency restarts from
// silence; outputs without an input are left alone. Block length: the same length keeps the scratch, a new
// one clears it; slots on the scratch follow a resize. A block longer than the block length, 32-bit (writing,
// adding and bypass paths) or 64-bit with channels on scratch, renders in pieces and never overruns. Float
// output: a 64-bit sample beyond the float range becomes the largest float of its sign, one within it
// converts as a plain conversion does. Samples per beat; the bypass and offline flags are atomics.
#include "IPlugProcessor.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using namespace iplug;

namespace
{
PlugConfig Config(const char* io, int latency = 0)
{
  PlugConfig c;
  c.channelIOStr = io;
  c.latency = latency;
  return c;
}

class Proc : public IPlugProcessor
{
public:
  explicit Proc(const PlugConfig& c) : IPlugProcessor(c) {}
  explicit Proc(const char* io, int latency = 0) : IPlugProcessor(Config(io, latency)) {}

  // Calls whose index is in failOn answer false.
  std::vector<int> failOn;
  std::vector<IMidiEvent> emitted;
  bool EmitMidiEvent(const IMidiEvent& e) override
  {
    emitted.push_back(e);
    for (int f : failOn)
      if (f == int(emitted.size()) - 1)
        return false;
    return true;
  }

  // Records what RenderBlock saw, then runs the default.
  bool record = false;
  std::vector<const double*> seenIn, seenOut;
  std::vector<int> seenFrames;
  int maxFrames = 0;
  void RenderBlock(double** in, double** out, int n) override
  {
    maxFrames = std::max(maxFrames, n);
    seenFrames.push_back(n);
    if (record)
    {
      seenIn.clear();
      seenOut.clear();
      for (int i = 0; i < NInChannels(); ++i)
        seenIn.push_back(in ? in[i] : nullptr);
      for (int i = 0; i < NOutChannels(); ++i)
        seenOut.push_back(out ? out[i] : nullptr);
    }
    IPlugProcessor::RenderBlock(in, out, n);
  }

  double** InArray() { return static_cast<double**>(mInData.Get()); }
  static constexpr bool kFlagsAtomic = std::is_same_v<decltype(mBypassed), std::atomic<bool>> &&
                                       std::is_same_v<decltype(mRenderingOffline), std::atomic<bool>>;
};

std::string Describe(const IOConfigRecord& c)
{
  std::string s;
  for (int dir = 0; dir < 2; ++dir)
  {
    if (dir)
      s += "|";
    for (int b = 0; b < c.NBuses(dir); ++b)
      s += (b ? "," : "") + std::to_string(c.GetBus(dir, b)->mNChans);
  }
  return s;
}
} // namespace

TEST(IOLayoutText, TableOfTexts)
{
  struct Case
  {
    const char* text;
    std::vector<std::string> configs; // "in buses|out buses"
    int maxIn, maxOut, maxInBuses, maxOutBuses;
  };
  const Case cases[] = {
      {"2-2", {"2|2"}, 2, 2, 1, 1},
      {"1-1 2-2", {"1|1", "2|2"}, 2, 2, 1, 1},
      {"2.2-2", {"2,2|2"}, 4, 2, 2, 1},
      {"0-2", {"|2"}, 0, 2, 0, 1},
      {"*-2", {"-64|2"}, 0, 2, 1, 1},
      {"*-*", {"-64|-64"}, 0, 0, 1, 1},
      {"  1-1    2-2 ", {"1|1", "2|2"}, 2, 2, 1, 1}, // runs of blanks
      {"-2", {"2|"}, 2, 0, 1, 0},                    // leading "-" skipped
      {"2--2", {"2|2"}, 2, 2, 1, 1},                 // runs of "-"
      {"2-2-2", {"2|2"}, 2, 2, 1, 1},                // after a second "-" ignored
      {"2..2-2", {"2,2|2"}, 4, 2, 2, 1},             // runs of "."
      {"3x-2", {"3|2"}, 3, 2, 1, 1},                 // leading number
      {"x3-2", {"|2"}, 0, 2, 0, 1},                  // no number: 0, no bus
      {"*2-2", {"|2"}, 0, 2, 0, 1},                  // not exactly "*"
      {"2", {"2|"}, 2, 0, 1, 0},                     // no output part
      {"", {}, 0, 0, 0, 0},
      {"2.*-2", {"2,-64|2"}, 0, 2, 2, 1}, // a wildcard lowers the total by 64
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    GrowPtrList<IOConfigRecord> configs;
    int maxIn = -1, maxOut = -1, maxInBuses = -1, maxOutBuses = -1;
    const int n = IPlugProcessor::ParseIOLayoutText(c.text, configs, maxIn, maxOut, maxInBuses, maxOutBuses);
    ASSERT_EQ(n, int(c.configs.size()));
    ASSERT_EQ(configs.GetSize(), n);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(Describe(*configs.Get(i)), c.configs[i]);
    EXPECT_EQ(maxIn, c.maxIn);
    EXPECT_EQ(maxOut, c.maxOut);
    EXPECT_EQ(maxInBuses, c.maxInBuses);
    EXPECT_EQ(maxOutBuses, c.maxOutBuses);
    configs.Clear(true);

    Proc p(c.text);
    EXPECT_EQ(p.NInChannels(), c.maxIn);
    EXPECT_EQ(p.NOutChannels(), c.maxOut);
  }
}

TEST(IOLayoutText, HugeAndNullTextsAreSafe)
{
  GrowPtrList<IOConfigRecord> configs;
  int a, b, c, d;
  EXPECT_EQ(IPlugProcessor::ParseIOLayoutText(nullptr, configs, a, b, c, d), 0);
  EXPECT_EQ(IPlugProcessor::ParseIOLayoutText("99999999999999999999.99999999999-1", configs, a, b, c, d), 1);
  EXPECT_EQ(a, INT32_MAX); // saturated, never wrapped negative
  configs.Clear(true);
}

TEST(IOConfigQueries, StereoAndFriends)
{
  Proc stereo("2-2");
  int idx = -1;
  EXPECT_EQ(stereo.MaxBusCount(kInput, &idx), 1);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(stereo.MaxChannelsOnBus(kOutput, 0), 2);
  EXPECT_EQ(stereo.FindIOConfig({2}, {2}), 0);
  EXPECT_EQ(stereo.FindIOConfig({1}, {1}), -1);
  EXPECT_EQ(stereo.FindIOConfig({2, 2}, {2}), -1);
  EXPECT_TRUE(stereo.AcceptsChannelCounts(2, 2));
  EXPECT_TRUE(stereo.AcceptsChannelCounts(-1, -1));
  EXPECT_FALSE(stereo.AcceptsChannelCounts(1, 2));

  Proc monoStereo("1-1 2-2");
  EXPECT_EQ(monoStereo.MaxBusCount(kInput, &idx), 1);
  EXPECT_EQ(idx, 1); // the later configuration wins the tie
  EXPECT_EQ(monoStereo.FindIOConfig({2}, {2}), 1);
  EXPECT_EQ(monoStereo.FindIOConfig({1}, {1}), 0);
  EXPECT_EQ(monoStereo.MaxChannelsOnBus(kInput, 0), 2);

  Proc side("2.2-2 2-2");
  EXPECT_EQ(side.MaxBusCount(kInput, &idx), 2);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(side.MaxChannelsOnBus(kInput, 1), 2);
  EXPECT_EQ(side.NInChannels(), 4);
  EXPECT_TRUE(side.AcceptsChannelCounts(4, 2));
  EXPECT_TRUE(side.AcceptsChannelCounts(2, -1));

  Proc wild("*-2");
  EXPECT_EQ(wild.NInChannels(), 0);
  EXPECT_EQ(wild.MaxChannelsOnBus(kInput, 0), -1);
  EXPECT_TRUE(wild.AcceptsChannelCounts(-1, 2));
  EXPECT_FALSE(wild.AcceptsChannelCounts(2, 2));

  Proc none("");
  EXPECT_EQ(none.MaxBusCount(kOutput, &idx), 0);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(none.FindIOConfig({}, {}), -1);
  EXPECT_FALSE(none.AcceptsChannelCounts(-1, -1));
  EXPECT_EQ(none.MaxChannelsOnBus(kInput, 0), 0);

  Proc gen("0-2");
  EXPECT_EQ(gen.NInChannels(), 0);
  EXPECT_EQ(gen.NOutChannels(), 2);
  EXPECT_EQ(gen.MaxChannelsOnBus(kInput, 0), 0);
  EXPECT_EQ(gen.FindIOConfig({}, {2}), 0);
}

TEST(IOConfigQueries, LabelsAndTypeCode)
{
  Proc p("2-2");
  struct Case
  {
    int dir, bus, nBuses;
    const char* label;
  };
  const Case cases[] = {{0, 0, 1, "Input"},    {1, 0, 1, "Output"},  {0, 0, 2, "Main"},
                        {0, 1, 2, "Aux"},      {0, 2, 3, "Input 2"}, {1, 1, 2, "Output 1"},
                        {1, 0, 3, "Output 0"}, {0, 0, 0, "Input 0"}};
  for (const Case& c : cases)
  {
    GrowString out;
    p.GetBusLabel(c.dir, c.bus, c.nBuses, out);
    EXPECT_STREQ(out.Get(), c.label) << c.dir << "/" << c.bus << "/" << c.nBuses;
  }

  p.FormatChannelLabel(kInput, 1, "In %i", false);
  p.FormatChannelLabel(kOutput, 0, "Out %i", true);
  p.FormatChannelLabel(kOutput, 7, "Nope %i", true);
  EXPECT_STREQ(p.GetChannelLabel(kInput, 1), "In 2");
  EXPECT_STREQ(p.GetChannelLabel(kOutput, 0), "Out 0");
  EXPECT_STREQ(p.GetChannelLabel(kOutput, 7), "");
  p.FormatChannelLabel(kInput, 0, "%i-abcdefghijklmnopqrstuvwxyzabcdefghij", true);
  EXPECT_EQ(std::string(p.GetChannelLabel(kInput, 0)).size(), 32u);

  struct TypeCase
  {
    int type;
    bool midiIn;
    const char* code;
  };
  for (const TypeCase& t :
       {TypeCase{0, false, "aufx"}, TypeCase{0, true, "aumf"}, TypeCase{1, false, "aumu"},
        TypeCase{2, false, "aumi"}, TypeCase{3, false, "augn"}, TypeCase{9, true, "aufx"}})
  {
    PlugConfig c = Config("2-2");
    c.plugType = t.type;
    c.plugDoesMidiIn = t.midiIn;
    Proc q(c);
    char code[5] = {char(q.AudioUnitTypeCode() >> 24), char(q.AudioUnitTypeCode() >> 16),
                    char(q.AudioUnitTypeCode() >> 8), char(q.AudioUnitTypeCode()), 0};
    EXPECT_STREQ(code, t.code) << t.type;
  }
}

TEST(Processor, EmitMidiEventsSendsAllAndReportsFailure)
{
  Proc p("2-2");
  p.failOn = {1};
  EXPECT_FALSE(p.EmitMidiEvents(
      {IMidiEvent{0, 0x90, 60, 100}, IMidiEvent{1, 0x90, 61, 100}, IMidiEvent{2, 0x80, 60, 0}}));
  ASSERT_EQ(p.emitted.size(), 3u);
  EXPECT_EQ(p.emitted[2].mOffset, 2);
  p.failOn.clear();
  EXPECT_TRUE(p.EmitMidiEvents({IMidiEvent{}, IMidiEvent{}}));
  // The default MIDI handler passes the event through.
  p.HandleMidiEvent(IMidiEvent{5, 0xB0, 7, 99});
  EXPECT_EQ(p.emitted.back().mData2, 99);
}

TEST(Processor, RenderBeforeFirstBindSeesNulls)
{
  Proc p("2-2");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(p.InArray()[i], nullptr);
  p.record = true;
  p.RunBlock(16);
  ASSERT_EQ(p.seenIn.size(), 2u);
  EXPECT_EQ(p.seenIn[0], nullptr);
  EXPECT_EQ(p.seenIn[1], nullptr);
  EXPECT_EQ(p.seenOut[0], nullptr);
  EXPECT_EQ(p.seenOut[1], nullptr);
  p.BypassBlock(16); // nothing to copy into, nothing crashes
  EXPECT_EQ(p.CountConnectedChannels(kInput), 0);
}

TEST(Processor, BindSkipsDisconnectedMiddleChannel)
{
  Proc p("3-3");
  p.SetBlockLength(8);
  p.MarkChannelsConnected(kInput, 0, 3, true);
  p.MarkChannelsConnected(kInput, 1, 1, false);
  EXPECT_EQ(p.CountConnectedChannels(kInput), 2);
  double a[8] = {}, b[8] = {};
  double* bufs[2] = {a, b};
  p.BindChannelBuffers(kInput, 0, 3, bufs);
  EXPECT_EQ(*p.GetChannel(kInput, 0)->mData, a);
  EXPECT_EQ(*p.GetChannel(kInput, 1)->mData, p.GetChannel(kInput, 1)->ScratchSamples());
  EXPECT_NE(*p.GetChannel(kInput, 1)->mData, nullptr);
  EXPECT_EQ(*p.GetChannel(kInput, 2)->mData, b);

  // Ranges are clamped: past the end and before the start do nothing harmful.
  p.MarkChannelsConnected(kInput, 2, 100, false);
  p.MarkChannelsConnected(kInput, -5, 6, true);
  EXPECT_TRUE(p.IsChannelConnected(kInput, 0));
  EXPECT_FALSE(p.IsChannelConnected(kInput, 1));
  EXPECT_FALSE(p.IsChannelConnected(kInput, 2));
  p.BindChannelBuffers(kInput, 5, 3, bufs);
  p.BindChannelBuffers(kInput, 0, 3, nullptr);
  EXPECT_EQ(*p.GetChannel(kInput, 0)->mData, a);

  // With an empty scratch a disconnected channel points at null.
  Proc q("3-3");
  q.MarkChannelsConnected(kOutput, 0, 3, false);
  EXPECT_EQ(*q.GetChannel(kOutput, 1)->mData, nullptr);

  // Stereo restriction: inputs from 2 disconnected, outputs from 2 connected.
  p.MarkChannelsConnected(kInput, 0, 3, true);
  p.RestrictToStereoChannels();
  EXPECT_EQ(p.CountConnectedChannels(kInput), 2);
  EXPECT_TRUE(p.IsChannelConnected(kOutput, 2));
  EXPECT_FALSE(p.IsChannelConnected(kOutput, 0));
}

TEST(Processor, FloatConversionOnConnectedChannelsOnly)
{
  Proc p("2-2");
  p.SetBlockLength(4);
  p.MarkChannelsConnected(kInput, 0, 2, true);
  p.MarkChannelsConnected(kInput, 0, 1, false); // only input 1 is served
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  p.MarkChannelsConnected(kOutput, 1, 1, false); // only output 0 is served
  float in1[4] = {0.5f, -0.25f, 1.0f, 0.125f};
  float out0[4] = {9, 9, 9, 9}, out1[4] = {7, 7, 7, 7};
  float* inBufs[1] = {in1};
  float* outBufs[1] = {out0};
  p.BindFloatChannelBuffers(kInput, 0, 2, inBufs, 4);
  p.BindFloatChannelBuffers(kOutput, 0, 2, outBufs, 4);
  const double* scratch0 = p.GetChannel(kInput, 0)->ScratchSamples();
  const double* scratch1 = p.GetChannel(kInput, 1)->ScratchSamples();
  for (int s = 0; s < 4; ++s)
  {
    EXPECT_EQ(scratch0[s], 0.0);
    EXPECT_EQ(scratch1[s], double(in1[s]));
  }
  EXPECT_EQ(p.GetChannel(kOutput, 0)->mFloatDest, out0);
  EXPECT_EQ(p.GetChannel(kOutput, 1)->mFloatDest, nullptr);

  // Output 0 copies input 0 (disconnected: silence); output 1 is not served.
  p.RunBlockToFloat(4);
  for (int s = 0; s < 4; ++s)
  {
    EXPECT_EQ(out0[s], 0.0f);
    EXPECT_EQ(out1[s], 7.0f); // a disconnected float output is never touched
  }

  // Now both served and a value that rounds in float.
  p.MarkChannelsConnected(kInput, 0, 2, true);
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  float in0[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float* ins[2] = {in0, in1};
  float* outs[2] = {out0, out1};
  p.BindFloatChannelBuffers(kInput, 0, 2, ins, 4);
  p.BindFloatChannelBuffers(kOutput, 0, 2, outs, 4);
  p.RunBlockToFloat(4);
  for (int s = 0; s < 4; ++s)
  {
    EXPECT_EQ(out0[s], in0[s]);
    EXPECT_EQ(out1[s], in1[s]);
  }
  p.RunBlockAddToFloat(4);
  EXPECT_EQ(out1[0], 2 * in1[0]);
  EXPECT_TRUE(vztest::CheckRender(out0, 4).clean());

  // Inputs with no frames only point at the scratch and take no buffer.
  p.BindFloatChannelBuffers(kInput, 0, 2, nullptr, 0);
  EXPECT_EQ(*p.GetChannel(kInput, 1)->mData, p.GetChannel(kInput, 1)->ScratchSamples());
}

TEST(Processor, FloatBlockLongerThanScratchIsRenderedInPieces)
{
  // Each 32-bit path on a 10-frame host block with a 4-frame scratch: every
  // frame carries its own input sample (pieces of 4, 4 and 2 frames), and no
  // piece is longer than the scratch.
  enum Path
  {
    kWrite,
    kAdd,
    kBypass
  };
  struct Case
  {
    Path path;
    float offset; // out[s] == in[s] + offset afterwards
  };
  const Case cases[] = {{kWrite, 0.0f}, {kAdd, 3.0f}, {kBypass, 0.0f}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(int(c.path));
    Proc p("1-1");
    p.SetBlockLength(4);
    p.MarkChannelsConnected(kInput, 0, 1, true);
    p.MarkChannelsConnected(kOutput, 0, 1, true);
    std::vector<float> in(10), out(10, 3.0f);
    for (int s = 0; s < 10; ++s)
      in[s] = 0.125f * float(s + 1);
    float* ib[1] = {in.data()};
    float* ob[1] = {out.data()};
    p.BindFloatChannelBuffers(kInput, 0, 1, ib, 10);
    p.BindFloatChannelBuffers(kOutput, 0, 1, ob, 10);
    if (c.path == kWrite)
      p.RunBlockToFloat(10);
    else if (c.path == kAdd)
      p.RunBlockAddToFloat(10);
    else
      p.BypassBlockToFloat(10);
    EXPECT_LE(p.maxFrames, 4);
    for (int s = 0; s < 10; ++s)
      EXPECT_EQ(out[s], in[s] + c.offset) << s;
  }
}

TEST(Processor, FloatOutputIsHeldToTheFloatRange)
{
  // The plug-in's 64-bit samples as the host's floats: within the range as a
  // plain conversion gives them, beyond it (or infinite) the largest float
  // of their sign, NaN as NaN; on the writing and the adding path.
  const double inf = std::numeric_limits<double>::infinity();
  const double justAbove = std::nextafter(double(FLT_MAX), inf); // a plain conversion rounds it to FLT_MAX
  struct Sample
  {
    double rendered;
    float expected;
  };
  const Sample samples[] = {{0.1, static_cast<float>(0.1)},
                            {-1e-40, static_cast<float>(-1e-40)},
                            {FLT_MAX, FLT_MAX},
                            {justAbove, FLT_MAX},
                            {2.0 * FLT_MAX, FLT_MAX},
                            {-1e300, -FLT_MAX},
                            {DBL_MAX, FLT_MAX},
                            {-DBL_MAX, -FLT_MAX},
                            {inf, FLT_MAX},
                            {-inf, -FLT_MAX}};
  std::vector<double> rendered;
  for (const Sample& s : samples)
    rendered.push_back(s.rendered);
  rendered.push_back(std::numeric_limits<double>::quiet_NaN());
  class Emitter : public IPlugProcessor
  {
  public:
    explicit Emitter(const std::vector<double>& v) : IPlugProcessor(Config("0-2")), mValues(v) {}
    void RenderBlock(double** /*in*/, double** out, int n) override
    {
      for (int c = 0; c < 2; ++c)
        std::copy(mValues.begin(), mValues.begin() + n, out[c]);
    }
    bool EmitMidiEvent(const IMidiEvent&) override { return true; }
    std::vector<double> mValues;
  };
  const int n = static_cast<int>(rendered.size());
  for (const bool add : {false, true})
  {
    SCOPED_TRACE(add ? "adding" : "writing");
    Emitter p(rendered);
    p.SetBlockLength(n);
    p.MarkChannelsConnected(kOutput, 0, 2, true);
    std::vector<float> out0(rendered.size(), 0.0f), out1(rendered.size(), 0.0f);
    float* outs[2] = {out0.data(), out1.data()};
    p.BindFloatChannelBuffers(kOutput, 0, 2, outs, n);
    if (add)
      p.RunBlockAddToFloat(n);
    else
      p.RunBlockToFloat(n);
    for (const auto* out : {&out0, &out1})
    {
      for (size_t s = 0; s < std::size(samples); ++s)
        EXPECT_EQ((*out)[s], samples[s].expected) << samples[s].rendered;
      EXPECT_TRUE(std::isnan(out->back()));
      const vztest::RenderStats stats = vztest::CheckRender(out->data(), out->size() - 1);
      EXPECT_EQ(stats.inf, 0u);
    }
  }
}

TEST(Processor, DefaultRenderAndPlainBypass)
{
  Proc p("1-2");
  double in[3] = {1, 2, 3}, o0[3] = {9, 9, 9}, o1[3] = {9, 9, 9};
  double* ib[1] = {in};
  double* ob[2] = {o0, o1};
  p.MarkChannelsConnected(kInput, 0, 1, true);
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  p.BindChannelBuffers(kInput, 0, 1, ib);
  p.BindChannelBuffers(kOutput, 0, 2, ob);
  p.RunBlock(3);
  EXPECT_EQ(o0[2], 3.0);
  EXPECT_EQ(o1[0], 0.0);
  EXPECT_EQ(o1[2], 0.0);

  o1[0] = 5;
  o0[0] = 5;
  p.BypassBlock(3); // no delay line: copy and silence
  EXPECT_EQ(o0[0], 1.0);
  EXPECT_EQ(o1[0], 0.0);

  // In place: input and output the same buffer.
  double io[3] = {4, 5, 6};
  double* iob[1] = {io};
  double* iob2[2] = {io, o1};
  p.BindChannelBuffers(kInput, 0, 1, iob);
  p.BindChannelBuffers(kOutput, 0, 2, iob2);
  p.RunBlock(3);
  p.BypassBlock(3);
  EXPECT_EQ(io[1], 5.0);
}

TEST(Processor, LatencyBypassAcrossBlocks)
{
  Proc p("1-1", 3);
  p.CreateLatencyDelay();
  ASSERT_NE(p.GetLatencyDelay(), nullptr);
  EXPECT_EQ(p.GetLatencyDelay()->GetLength(), 3);
  p.MarkChannelsConnected(kInput, 0, 1, true);
  p.MarkChannelsConnected(kOutput, 0, 1, true);

  auto run = [&](std::vector<double> in, bool inPlace)
  {
    std::vector<double> out(in.size(), -1);
    double* ib[1] = {in.data()};
    double* ob[1] = {inPlace ? in.data() : out.data()};
    p.BindChannelBuffers(kInput, 0, 1, ib);
    p.BindChannelBuffers(kOutput, 0, 1, ob);
    p.BypassBlock(int(in.size()));
    return inPlace ? in : out;
  };
  EXPECT_EQ(run({1, 2, 3, 4, 5}, false), (std::vector<double>{0, 0, 0, 1, 2}));
  EXPECT_EQ(run({6, 7}, true), (std::vector<double>{3, 4}));
  EXPECT_EQ(run({8}, false), (std::vector<double>{5}));

  // A new latency starts the delay from silence whatever was played.
  p.SetLatencySamples(2);
  EXPECT_EQ(p.GetLatency(), 2);
  EXPECT_EQ(run({10, 11, 12}, false), (std::vector<double>{0, 0, 10}));
  p.SetLatencySamples(0);
  EXPECT_EQ(run({13, 14}, false), (std::vector<double>{13, 14})); // plain copy again
}

TEST(Processor, LatencyBypassLeavesOutputsWithoutInputAlone)
{
  Proc p("1-2", 1);
  p.CreateLatencyDelay();
  p.MarkChannelsConnected(kInput, 0, 1, true);
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  double in[2] = {1, 2}, o0[2] = {9, 9}, o1[2] = {9, 9};
  double* ib[1] = {in};
  double* ob[2] = {o0, o1};
  p.BindChannelBuffers(kInput, 0, 1, ib);
  p.BindChannelBuffers(kOutput, 0, 2, ob);
  p.BypassBlock(2);
  EXPECT_EQ(o0[0], 0.0);
  EXPECT_EQ(o0[1], 1.0);
  EXPECT_EQ(o1[0], 9.0);
  EXPECT_EQ(o1[1], 9.0);

  // No inputs: no delay line at all.
  Proc gen("0-2", 5);
  gen.CreateLatencyDelay();
  EXPECT_EQ(gen.GetLatencyDelay(), nullptr);
}

TEST(Processor, BlockLengthKeepsOrClearsScratch)
{
  Proc p("2-2");
  p.SetBlockLength(8);
  p.MarkChannelsConnected(kInput, 0, 2, false); // slots on the scratch
  double* s = p.GetChannel(kInput, 0)->ScratchSamples();
  s[3] = 1.5;
  p.SetBlockLength(8);
  EXPECT_EQ(p.GetChannel(kInput, 0)->ScratchSamples()[3], 1.5);
  p.SetBlockLength(4096);
  EXPECT_EQ(p.GetBlockLength(), 4096);
  EXPECT_EQ(p.GetChannel(kInput, 0)->ScratchFrames(), 4096);
  EXPECT_EQ(p.GetChannel(kInput, 0)->ScratchSamples()[3], 0.0);
  // The slot followed the scratch to its new place.
  EXPECT_EQ(*p.GetChannel(kInput, 0)->mData, p.GetChannel(kInput, 0)->ScratchSamples());

  p.GetChannel(kOutput, 1)->ScratchSamples()[0] = 2.0;
  p.ClearScratchBuffers();
  EXPECT_EQ(p.GetChannel(kOutput, 1)->ScratchSamples()[0], 0.0);

  // A scratch that cannot grow keeps the old block length.
  GrowBufferFailNextAllocations(2); // the reallocation and the fresh block
  p.SetBlockLength(1 << 20);
  EXPECT_EQ(p.GetBlockLength(), 4096);
  for (int dir = 0; dir < 2; ++dir)
    for (int i = 0; i < 2; ++i)
      EXPECT_GE(p.GetChannel(dir, i)->ScratchFrames(), p.GetBlockLength());
}

TEST(Processor, LongDoubleBlockOnScratchRendersInPieces)
{
  Proc p("2-2");
  p.SetBlockLength(16);
  p.MarkChannelsConnected(kInput, 0, 2, true);
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  p.MarkChannelsConnected(kOutput, 1, 1, false); // output 1 renders into its 16-sample scratch
  std::vector<double> in0(100), in1(100), out0(100, -1);
  for (int s = 0; s < 100; ++s)
  {
    in0[s] = s;
    in1[s] = -s;
  }
  double* ib[2] = {in0.data(), in1.data()};
  double* ob[1] = {out0.data()};
  p.BindChannelBuffers(kInput, 0, 2, ib);
  p.BindChannelBuffers(kOutput, 0, 2, ob);
  p.RunBlock(100);
  EXPECT_EQ(p.maxFrames, 16);
  EXPECT_EQ(p.seenFrames.size(), 7u);
  EXPECT_EQ(out0, in0);
  // The host pointers are back where the host put them.
  EXPECT_EQ(*p.GetChannel(kInput, 0)->mData, in0.data());
  EXPECT_EQ(*p.GetChannel(kOutput, 0)->mData, out0.data());

  // All channels on host buffers: one call, whatever the length.
  p.MarkChannelsConnected(kOutput, 0, 2, true);
  std::vector<double> out1(100);
  double* ob2[2] = {out0.data(), out1.data()};
  p.BindChannelBuffers(kOutput, 0, 2, ob2);
  p.seenFrames.clear();
  p.RunBlock(100);
  EXPECT_EQ(p.seenFrames, std::vector<int>{100});
  EXPECT_EQ(out1, in1);
}

TEST(Processor, TransportAndFlags)
{
  Proc p("2-2");
  EXPECT_EQ(p.GetSampleRate(), 48000.0);
  EXPECT_EQ(p.GetBlockLength(), 0);
  const ITransportInfo& t = p.GetTransportInfo();
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_EQ(t.mSamplePos, -1.0);
  EXPECT_EQ(t.mNumerator, 4);
  EXPECT_FALSE(t.mTransportIsRunning);
  EXPECT_EQ(p.SamplesPerBeat(), 24000.0);
  ITransportInfo stopped;
  stopped.mTempo = 0;
  p.SetTransportInfo(stopped);
  EXPECT_EQ(p.SamplesPerBeat(), 0.0);
  stopped.mTempo = -5;
  p.SetTransportInfo(stopped);
  EXPECT_EQ(p.SamplesPerBeat(), 0.0);

  static_assert(Proc::kFlagsAtomic, "flags read on the audio thread and written elsewhere must be atomics");
  EXPECT_FALSE(p.GetBypassed());
  p.SetBypassed(true);
  p.SetRenderingOffline(true);
  EXPECT_TRUE(p.GetBypassed());
  EXPECT_TRUE(p.GetRenderingOffline());
  p.SetTailLength(77);
  EXPECT_EQ(p.GetTailLength(), 77);
}
