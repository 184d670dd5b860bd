// Prepare: sample rate and block length taken, OnProcessingReset once, bad arguments refused; nothing
// processed before it. A block of 4x the block length plus a few frames renders equal to separate blocks
// (float and double paths), never over the block length, the short last piece included. After Prepare and a
// warm-up block, processing (float, double, long blocks, bypass) allocates nothing. Bypass: outputs equal
// inputs and RenderBlock is not called; with a latency the inputs come out delayed. Fewer host channels: a
// disconnected input reads silence, a disconnected output is not written; in-place buffers work. Parameters
// from the host: shaped, stepped, clamped, hook with the host source and offset, page told on the idle tick.
// State: save/load round trip, AfterStateLoaded (not after a state the plug-in could not read); page messages reach the plug-in; host identification;
// editor open/close. MIDI queued by the page reaches HandleMidiEvent on the next block and is emitted in
// order; it waits while bypassed.
#include "AllocCounter.h"
#include "RenderCheck.h"
#include "ToyPlug.h"

#include "HeadlessPlatform.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace iplug;
using vztest::ToyPlug;

namespace
{
std::vector<double> Noise(int n, unsigned seed)
{
  std::vector<double> v(n);
  for (auto& x : v)
  {
    seed = seed * 1664525u + 1013904223u;
    x = (double(seed >> 8) / double(1u << 24)) * 2 - 1;
  }
  return v;
}

template <class T> std::vector<T> Cast(const std::vector<double>& v)
{
  return std::vector<T>(v.begin(), v.end());
}

// Runs a stereo signal through p in blocks of blockFrames; returns both outputs.
template <class T>
std::vector<std::vector<T>> Render(ToyPlug& p, const std::vector<double>& l, const std::vector<double>& r,
                                   int blockFrames)
{
  std::vector<T> inL = Cast<T>(l), inR = Cast<T>(r);
  std::vector<std::vector<T>> out(2, std::vector<T>(l.size()));
  for (size_t done = 0; done < l.size(); done += size_t(blockFrames))
  {
    const int n = int(std::min<size_t>(size_t(blockFrames), l.size() - done));
    T* in[2] = {inL.data() + done, inR.data() + done};
    T* o[2] = {out[0].data() + done, out[1].data() + done};
    p.ProcessBlock(in, 2, o, 2, n);
  }
  return out;
}

// Renders the whole signal through `whole` as one block and through `pieces`
// in blocks of blockFrames: both outputs must match and be clean.
template <class T>
void ExpectOneBlockEqualsPieces(ToyPlug& whole, ToyPlug& pieces, const std::vector<double>& l,
                                const std::vector<double>& r, int blockFrames)
{
  const auto a = Render<T>(whole, l, r, static_cast<int>(l.size()));
  const auto b = Render<T>(pieces, l, r, blockFrames);
  EXPECT_EQ(a, b);
  for (const auto& channel : a)
  {
    const auto stats = vztest::CheckRender(channel.data(), channel.size());
    EXPECT_TRUE(stats.clean());
    EXPECT_GT(stats.peak, 0.01);
  }
}
} // namespace

TEST(Headless, PrepareAndProcessBeforePrepare)
{
  ToyPlug p;
  EXPECT_EQ(p.GetBlockLength(), IPlugHeadless::kDefaultBlockLength);
  EXPECT_FALSE(p.IsPrepared());
  EXPECT_TRUE(p.IdleTimerRunning());

  float in[4] = {1, 2, 3, 4}, out[4] = {7, 7, 7, 7};
  float* ib[1] = {in};
  float* ob[1] = {out};
  p.ProcessBlock(ib, 1, ob, 1, 4);
  EXPECT_EQ(p.renders, 0);
  EXPECT_EQ(out[0], 7.0f);

  EXPECT_FALSE(p.Prepare(0.0, 64));
  EXPECT_FALSE(p.Prepare(NAN, 64));
  EXPECT_FALSE(p.Prepare(44100.0, 0));
  // Only the rates the plug-in supports, 8 to 384 kHz.
  for (double rate : {1.0, 100.0, 7999.0, 384001.0, 3e9, double(INFINITY)})
    EXPECT_FALSE(p.Prepare(rate, 64)) << rate;
  EXPECT_EQ(p.resets, 0);
  EXPECT_EQ(p.GetSampleRate(), 48000.0);
  EXPECT_TRUE(p.Prepare(8000.0, 64));
  EXPECT_TRUE(p.Prepare(384000.0, 64));
  EXPECT_EQ(p.resets, 2);
  p.resets = 0;
  EXPECT_TRUE(p.Prepare(44100.0, 64));
  EXPECT_EQ(p.resets, 1);
  EXPECT_EQ(p.GetSampleRate(), 44100.0);
  EXPECT_EQ(p.GetBlockLength(), 64);
  EXPECT_TRUE(p.IsPrepared());
  p.ProcessBlock(ib, 1, ob, 1, 0); // an empty block does nothing
  EXPECT_EQ(p.renders, 0);

  // A new set-up (here a larger block at another rate) resets again and the
  // scratch buffers follow: a long block then renders in one piece.
  auto l = Noise(3000, 9), r = Noise(3000, 10);
  Render<float>(p, l, r, 100);
  EXPECT_TRUE(p.Prepare(96000.0, 4096));
  EXPECT_EQ(p.resets, 2);
  EXPECT_EQ(p.GetSampleRate(), 96000.0);
  const int rendersBefore = p.renders;
  auto rendered = Render<float>(p, l, r, 3000);
  EXPECT_EQ(p.renders, rendersBefore + 1);
  EXPECT_EQ(p.maxFrames, 3000);
  EXPECT_TRUE(vztest::CheckRender(rendered[1].data(), rendered[1].size()).clean());
}

TEST(Headless, LongBlockEqualsSeparateBlocks)
{
  const int kBlock = 64;
  const int kFrames = 4 * kBlock + 5; // four whole pieces and a short last one
  const auto l = Noise(kFrames, 1), r = Noise(kFrames, 2);
  for (bool useFloat : {false, true})
  {
    SCOPED_TRACE(useFloat ? "float" : "double");
    ToyPlug whole, pieces;
    whole.Prepare(48000, kBlock);
    pieces.Prepare(48000, kBlock);
    whole.SetParamFromHost(ToyPlug::kGain, 0.8);
    pieces.SetParamFromHost(ToyPlug::kGain, 0.8);
    if (useFloat)
      ExpectOneBlockEqualsPieces<float>(whole, pieces, l, r, kBlock);
    else
      ExpectOneBlockEqualsPieces<double>(whole, pieces, l, r, kBlock);
    EXPECT_EQ(whole.maxFrames, kBlock);
    EXPECT_EQ(whole.lastFrames, 5); // the short piece was rendered
    EXPECT_EQ(whole.renders, 5);
    EXPECT_EQ(whole.RenderedPieces(), 5);
  }
}

TEST(Headless, ProcessingAllocatesNothingAfterPrepare)
{
  ToyPlug p("2-2", 3);
  ASSERT_TRUE(p.Prepare(48000, 128));
  auto l = Noise(1000, 3), r = Noise(1000, 4);
  std::vector<float> fl = Cast<float>(l), fr = Cast<float>(r), fo0(1000), fo1(1000);
  std::vector<double> dout0(1000), dout1(1000);
  float* fin[2] = {fl.data(), fr.data()};
  float* fout[2] = {fo0.data(), fo1.data()};
  double* din[2] = {l.data(), r.data()};
  double* dout[2] = {dout0.data(), dout1.data()};
  p.ProcessBlock(fin, 2, fout, 2, 128); // warm-up
  p.ProcessBlock(din, 2, dout, 2, 128);
  p.midiIn.reserve(64);
  p.QueueMidiForProcessor(IMidiEvent{0, 0x90, 60, 1});

  vztest::AllocGuard guard;
  p.ProcessBlock(fin, 2, fout, 2, 1000); // longer than the block: pieces
  p.ProcessBlock(din, 2, dout, 2, 1000);
  p.ProcessBlock(fin, 1, fout, 2, 77); // fewer host channels
  p.SetBypassed(true);
  p.ProcessBlock(fin, 2, fout, 2, 1000);
  p.ProcessBlock(din, 2, dout, 2, 1000);
  p.SetBypassed(false);
  p.ProcessBlock(din, 2, dout, 2, 3);
  EXPECT_EQ(guard.allocations(), 0u);
  EXPECT_EQ(p.midiIn.size(), 1u);
}

TEST(Headless, BypassCopiesWithoutRendering)
{
  ToyPlug p;
  p.Prepare(48000, 32);
  auto l = Noise(100, 5), r = Noise(100, 6);
  p.SetBypassed(true);
  auto d = Render<double>(p, l, r, 100);
  auto f = Render<float>(p, l, r, 100);
  EXPECT_EQ(p.renders, 0);
  EXPECT_EQ(p.BypassedPieces(), 8);
  EXPECT_EQ(d[0], l);
  EXPECT_EQ(d[1], r);
  EXPECT_EQ(f[0], Cast<float>(l));

  // With a latency the bypassed signal comes out delayed by it.
  ToyPlug late("2-2", 3);
  late.Prepare(48000, 32);
  late.SetBypassed(true);
  auto dl = Render<double>(late, l, r, 50);
  for (int s = 0; s < 100; ++s)
    EXPECT_EQ(dl[1][s], s < 3 ? 0.0 : r[s - 3]) << s;
  late.SetLatencySamples(5);
  EXPECT_EQ(late.LatencyChanges(), 1);
  auto dl2 = Render<double>(late, l, r, 100);
  EXPECT_EQ(dl2[0][4], 0.0);
  EXPECT_EQ(dl2[0][5], l[0]);
}

TEST(Headless, FewerHostChannelsAndInPlace)
{
  ToyPlug p;
  p.Prepare(48000, 16);
  // Prime input 1 with loud signal, then stop serving it: it must read silence.
  std::vector<float> a(16, 1.0f), b(16, 1.0f), o0(16), o1(16);
  float* in2[2] = {a.data(), b.data()};
  float* out2[2] = {o0.data(), o1.data()};
  p.ProcessBlock(in2, 2, out2, 2, 16);
  p.OnProcessingReset();

  std::vector<float> untouched(16, 42.0f);
  float* in1[1] = {a.data()};
  float* out1[2] = {o0.data(), untouched.data()};
  p.ProcessBlock(in1, 1, out1, 1, 16);
  EXPECT_EQ(p.NInChansConnected(), 1);
  EXPECT_EQ(p.NOutChansConnected(), 1);
  for (float x : untouched)
    EXPECT_EQ(x, 42.0f);
  // Output 1 (rendered into its scratch) followed a silent input: ramp only.
  const double* scratch1 = p.GetChannel(kOutput, 1)->ScratchSamples();
  for (int s = 0; s < 16; ++s)
    EXPECT_NEAR(scratch1[s], 1e-3 * s, 1e-12);

  // In place: the outputs overwrite the inputs.
  ToyPlug q, ref;
  q.Prepare(48000, 16);
  ref.Prepare(48000, 16);
  auto l = Noise(40, 7), r = Noise(40, 8);
  auto expect = Render<double>(ref, l, r, 40);
  double* io[2] = {l.data(), r.data()};
  q.ProcessBlock(io, 2, io, 2, 40);
  EXPECT_EQ(l, expect[0]);
  EXPECT_EQ(r, expect[1]);

  // A null host pointer is a channel the host does not serve.
  std::vector<double> keep(40, 42.0), one(40);
  double* gapIn[2] = {nullptr, r.data()};
  double* gapOut[2] = {one.data(), nullptr};
  q.ProcessBlock(gapIn, 2, gapOut, 2, 40);
  EXPECT_FALSE(q.IsChannelConnected(kInput, 0));
  EXPECT_TRUE(q.IsChannelConnected(kInput, 1));
  EXPECT_EQ(*q.GetChannel(kInput, 1)->mData, r.data() + 32); // the last piece's pointer
  EXPECT_FALSE(q.IsChannelConnected(kOutput, 1));
  EXPECT_TRUE(vztest::CheckRender(one.data(), one.size()).clean());

  // More host channels than the plug-in has are ignored.
  double* many[4] = {l.data(), r.data(), nullptr, nullptr};
  q.ProcessBlock(many, 4, many, 4, 40);
  EXPECT_EQ(q.NInChansConnected(), 2);
}

TEST(Headless, ParameterFromHost)
{
  headless::SetTimerMode(headless::TimerMode::kPump);
  ToyPlug p;
  p.OpenEditor(nullptr);
  p.FinishPageLoad();
  p.WebView().ClearRecords();

  struct Case
  {
    int index;
    double normalized;
    double value;
  };
  const Case cases[] = {
      {ToyPlug::kGain, 0.5, 0.5},                       // squared shape: 0.5^2 * 2
      {ToyPlug::kGain, 1.5, 2.0},                       // clamped
      {ToyPlug::kSteps, 0.34, 3.0},                     // 3.4 stepped to 3
      {ToyPlug::kSteps, 0.36, 4.0},                     // 3.6 stepped to 4
      {ToyPlug::kLevelDb, 0.5, -24.0},                  // linear
      {ToyPlug::kLevelDb, 0.503, -60.0 + 0.503 * 72.0}, // not stepped: continuous
  };
  for (const Case& c : cases)
  {
    p.changes.clear();
    ASSERT_TRUE(p.SetParamFromHost(c.index, c.normalized, 17));
    EXPECT_DOUBLE_EQ(p.GetParam(c.index)->Value(), c.value) << c.index << " " << c.normalized;
    ASSERT_EQ(p.changes.size(), 1u);
    EXPECT_EQ(p.changes[0], std::to_string(c.index) + "/1/17");
  }
  EXPECT_FALSE(p.SetParamFromHost(99, 0.5));
  EXPECT_FALSE(p.SetParamFromHost(0, NAN));
  EXPECT_NEAR(p.GetParamNormalized(ToyPlug::kGain), 1.0, 1e-12);

  // The page hears of host changes on the idle tick, not before.
  EXPECT_TRUE(p.WebView().EvaluatedScripts().empty());
  p.PumpIdle();
  auto calls = DecodePageCalls(p.WebView().EvaluatedScripts());
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].kind, PageCall::kSPVFD);
  EXPECT_EQ(calls[2].index, ToyPlug::kSteps);
  EXPECT_NEAR(calls[2].value, 0.3, 1e-6);
  p.CloseEditor();
  EXPECT_FALSE(p.IsEditorOpen());
  EXPECT_FALSE(p.WebView().HasNativeView());
}

TEST(Headless, StateMessagesHostAndMidi)
{
  ToyPlug p;
  p.SetParamFromHost(ToyPlug::kGain, 0.25);
  p.SetParamFromHost(ToyPlug::kSteps, 0.7);
  StateChunk saved;
  ASSERT_TRUE(p.SaveState(saved));
  EXPECT_EQ(saved.GetSize(), 3 * 8);

  ToyPlug q;
  q.changes.clear();
  EXPECT_EQ(q.LoadState(saved.Get(), saved.GetSize()), 24);
  EXPECT_EQ(q.afterStateLoaded, 1);
  EXPECT_EQ(q.GetParam(ToyPlug::kSteps)->Value(), 7.0);
  EXPECT_DOUBLE_EQ(q.GetParam(ToyPlug::kGain)->Value(), p.GetParam(ToyPlug::kGain)->Value());
  EXPECT_EQ(q.changes.size(), 3u);           // recall reaches every parameter's hook
  EXPECT_LT(q.LoadState(saved.Get(), 5), 0); // too short: no restore to finish
  EXPECT_EQ(q.afterStateLoaded, 1);

  // A page message as the platform web view would post it.
  p.OpenEditor(nullptr);
  p.PostPageMessage(R"({"msg":"SAMFUI","msgTag":7,"ctrlTag":-1,"data":"aGk="})");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].substr(0, 7), "7/-1/hi");
  p.PostPageMessage("not json"); // dropped, nothing escapes
  EXPECT_EQ(p.messages.size(), 1u);

  p.IdentifyHost("REAPER", 0x00070000);
  EXPECT_EQ(p.GetHost(), 1);
  EXPECT_STREQ(p.GetHostName(), "REAPER");
  EXPECT_EQ(p.hostDetected, 1);

  // A page resize request is granted by the headless host.
  EXPECT_TRUE(p.OnUIResizeRequest(1000, 700, true));
  EXPECT_EQ(p.GetEditorWidth(), 1000);

  // MIDI from the page waits while bypassed, then reaches the plug-in and is
  // emitted in offset order.
  p.Prepare(48000, 32);
  p.midiIn.reserve(8);
  p.QueueMidiForProcessor(IMidiEvent{9, 0x90, 60, 100});
  p.QueueMidiForProcessor(IMidiEvent{2, 0x80, 61, 0});
  std::vector<double> buf(32);
  double* io[2] = {buf.data(), buf.data()};
  p.SetBypassed(true);
  p.ProcessBlock(io, 1, io, 1, 32);
  EXPECT_TRUE(p.midiIn.empty());
  p.SetBypassed(false);
  p.ProcessBlock(io, 1, io, 1, 32);
  ASSERT_EQ(p.midiIn.size(), 2u);
  ASSERT_EQ(p.EmittedMidiCount(), 2);
  EXPECT_EQ(p.EmittedMidi()[0].mOffset, 2);
  EXPECT_EQ(p.EmittedMidi()[1].mOffset, 9);
}
