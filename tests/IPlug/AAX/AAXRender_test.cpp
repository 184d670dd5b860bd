// The render callback through the AAX binding:
//  - block growth: a longer block grows the block length and resets once,
//    a shorter one changes nothing; output follows input at every size;
//  - "Master Bypass": inputs to outputs (delayed by the latency), the
//    plug-in not called, page MIDI waiting for the next rendered block;
//  - the transport record from the host's transport, negative ticks held
//    at 0;
//  - MIDI and SysEx out in 4-byte packets when MIDI output is on, and
//    discarded every render when it is off;
//  - MIDI in from the input node; the host's stem formats;
//  - no allocation in a render after the first (toy and product).
#include "AAXProductHost.h"
#include "AllocCounter.h"
#include "ToyAAX.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace aaxtest;

namespace
{
// Channel c of a call with seed s gets 0.5·sin(0.01·(i+1)·(c+1)·s), so channels and seeds differ;
// using i+1 keeps frame 0 nonzero (0.5·sin(0.01) ≈ 0.005), so a frame that was never copied cannot
// pass as a matching zero.
void FillInput(RenderContext& r, int nFrames, int seed = 1)
{
  for (size_t c = 0; c < r.in.size(); ++c)
    for (int i = 0; i < nFrames; ++i)
      r.in[c][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(0.01 * (i + 1) * (c + 1) * seed));
}

// Requires exact equality with input times gain, computed in double and rounded to float; the
// ASSERT leaves this helper at the first bad sample, so one failure reports once per block instead
// of flooding the log.
void ExpectGain(RenderContext& r, int nFrames, float gain, const char* what)
{
  for (size_t c = 0; c < r.out.size(); ++c)
    for (int i = 0; i < nFrames; ++i)
      ASSERT_EQ(r.out[c][static_cast<size_t>(i)],
                static_cast<float>(double(r.in[c][static_cast<size_t>(i)]) * gain))
          << what << " channel " << c << " frame " << i;
}

// Byte i is 0xF0 + i, so a size of 10 gives 0xF0 through 0xF9 and any byte seen later can be
// traced to its position in the message.
iplug::SysExBlock SysEx(int offset, int size)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0xF0 + i);
  iplug::ISysExEvent e;
  e.mOffset = offset;
  e.mSize = size;
  e.mData = bytes.data();
  return iplug::SysExBlock(e);
}
} // namespace

TEST(AAXRender, BlockGrowthResetsOnce)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  host.plug.UpdateParameterNormalizedValue("1", 0.25, AAX_eUpdateSource_Parameter); // gain 0.5
  RenderContext render(plug);
  ASSERT_EQ(plug.resets, 1); // EffectInit
  ASSERT_EQ(plug.GetBlockLength(), 512);

  struct Step
  {
    int frames;
    int blockLength;
    int resets;
  };
  // Each row gives the frames rendered, then the expected block length and reset count: 512
  // matches the initial 512, so no reset; 1024 grows it and resets (2); 256 and 1 are shorter and
  // change nothing; 1024 again equals the current length; 4096 grows it once more (3).
  for (const Step& s : {Step{512, 512, 1}, Step{1024, 1024, 2}, Step{256, 1024, 2}, Step{1024, 1024, 2},
                        Step{1, 1024, 2}, Step{4096, 4096, 3}})
  {
    // Seeding with the frame count makes each step's input differ from the last one, so output
    // left over from an earlier block cannot satisfy ExpectGain.
    FillInput(render, s.frames, s.frames);
    render.Render(s.frames);
    EXPECT_EQ(plug.GetBlockLength(), s.blockLength) << s.frames;
    EXPECT_EQ(plug.resets, s.resets) << s.frames;
    // The plug-in must be handed the host's frame count, not the grown block length.
    EXPECT_EQ(plug.lastFrames, s.frames);
    ExpectGain(render, s.frames, 0.5f, "block");
  }
  // A call without frames renders nothing.
  const int renders = plug.renders;
  render.Render(0);
  render.Render(-5);
  EXPECT_EQ(plug.renders, renders);
}

TEST(AAXRender, MasterBypass)
{
  // Both a zero and a nonzero latency, so the bypass copy is checked with and without a delay.
  for (int latency : {0, 3})
  {
    ToyOptions options;
    options.latency = latency;
    ToyHost host(options);
    ToyAAX& plug = host.plug;
    plug.UpdateParameterNormalizedValue("1", 0.25, AAX_eUpdateSource_Parameter);
    RenderContext render(plug);
    render.transport.tempo = 90.0;
    // This first, unbypassed render puts tempo 90 into the plug-in's transport, the value the
    // bypassed block must leave alone.
    render.Render(64);
    const int renders = plug.renders;
    const iplug::ITransportInfo before = plug.GetTransportInfo();

    // Setting the empty identifier to 1.0 turns bypass on for the next render, as the checks below
    // expect.
    plug.UpdateParameterNormalizedValue("", 1.0, AAX_eUpdateSource_Parameter);
    iplug::IMidiEvent note;
    note.mStatus = 0x90;
    note.mData1 = 60;
    note.mData2 = 100;
    // Queued while bypassed: it must not reach the plug-in in the bypassed block but wait for the
    // next rendered one.
    plug.QueueMidiForProcessor(note);
    render.transport.tempo = 150.0;
    FillInput(render, 256);
    render.Render(256);
    EXPECT_EQ(plug.renders, renders) << latency;
    for (size_t c = 0; c < 2; ++c)
      for (int i = 0; i < 256; ++i)
      {
        // The first latency frames are silent and the rest is the input moved by latency; with
        // latency 3, out[5] must equal in[2].
        const float want = i < latency ? 0.0f : render.in[c][static_cast<size_t>(i - latency)];
        ASSERT_EQ(render.out[c][static_cast<size_t>(i)], want) << "latency " << latency << " frame " << i;
      }
    EXPECT_EQ(plug.GetTransportInfo().mTempo, before.mTempo);
    EXPECT_TRUE(plug.midiIn.empty());

    // Bypass off again: the next block renders once, delivers the waiting note and brings in the
    // tempo of 150 set during bypass.
    plug.UpdateParameterNormalizedValue("", 0.0, AAX_eUpdateSource_Parameter);
    render.Render(64);
    EXPECT_EQ(plug.renders, renders + 1);
    ASSERT_EQ(plug.midiIn.size(), 1u);
    EXPECT_EQ(plug.midiIn[0].mData1, 60);
    EXPECT_EQ(plug.GetTransportInfo().mTempo, 150.0);
  }
}

TEST(AAXRender, TransportRecord)
{
  ToyHost host;
  RenderContext render(host.plug);
  FakeTransport& t = render.transport;
  t.tempo = 98.5;
  t.playing = true;
  t.numerator = 7;
  t.denominator = 8;
  // The expectations fix the scale at 960000 ticks per quarter note: 1920000 gives 2.0, the loop
  // 960000..3840000 gives 1.0..4.0, and 480000 below gives 0.5.
  t.ticks = 1920000;
  t.samplePosition = 123456;
  t.loop = true;
  t.loopStart = 960000;
  t.loopEnd = 3840000;
  render.Render(32);
  iplug::ITransportInfo info = host.plug.lastTransport;
  EXPECT_EQ(info.mTempo, 98.5);
  EXPECT_TRUE(info.mTransportIsRunning);
  EXPECT_EQ(info.mNumerator, 7);
  EXPECT_EQ(info.mDenominator, 8);
  EXPECT_EQ(info.mPPQPos, 2.0);
  EXPECT_EQ(info.mSamplePos, 123456.0);
  EXPECT_TRUE(info.mTransportLoopEnabled);
  EXPECT_EQ(info.mCycleStart, 1.0);
  EXPECT_EQ(info.mCycleEnd, 4.0);
  EXPECT_EQ(info.mLastBar, -1.0);

  // Ticks before the song start: the quarter-note position stays at 0.
  for (int64_t ticks : {int64_t(-960000), int64_t(-1), int64_t(-96000000000)})
  {
    // Ticks of minus one quarter note, minus one and a very large negative value are all clamped
    // to 0 rather than passed on as a negative position.
    t.ticks = ticks;
    render.Render(32);
    EXPECT_EQ(host.plug.lastTransport.mPPQPos, 0.0) << ticks;
  }
  t.ticks = 480000;
  render.Render(32);
  EXPECT_EQ(host.plug.lastTransport.mPPQPos, 0.5);
  // No transport from the host: the defaults.
  render.transportNode.transport = nullptr;
  // Without a transport the record falls back to 120 bpm and a position of -1, which is distinct
  // from the 0 used to clamp negative ticks.
  render.Render(32);
  EXPECT_EQ(host.plug.lastTransport.mTempo, 120.0);
  EXPECT_EQ(host.plug.lastTransport.mPPQPos, -1.0);
}

TEST(AAXRender, MidiAndSysExOutInFourBytePackets)
{
  ToyOptions options;
  options.midiOut = true;
  ToyHost host(options);
  ToyAAX& plug = host.plug;
  RenderContext render(plug);
  FakeMIDINode outNode;
  // A real node replaces the placeholder so posted packets can be read back.
  render.ctx.mOutputNode = &outNode;

  iplug::IMidiEvent late, early;
  late.mOffset = 20;
  late.mStatus = 0x80;
  late.mData1 = 61;
  early.mOffset = 5;
  early.mStatus = 0x90;
  early.mData1 = 60;
  early.mData2 = 100;
  // Listed out of offset order (20 before 5), so the checks below show the output is sorted by
  // offset.
  plug.emitEachBlock = {late, early};
  // Ten bytes at offset 7 must be split into packets of 4, 4 and 2.
  iplug::SysExBlock ten = SysEx(7, 10);
  plug.QueueSysExForProcessor(ten.AsEvent());
  render.Render(64);

  // Two emitted events plus the three SysEx packets.
  ASSERT_EQ(outNode.posted.size(), 5u);
  // The emitted events in offset order, three bytes each.
  EXPECT_EQ(outNode.posted[0].mTimestamp, 5u);
  EXPECT_EQ(outNode.posted[0].mLength, 3u);
  EXPECT_EQ(outNode.posted[0].mData[0], 0x90);
  EXPECT_EQ(outNode.posted[0].mData[1], 60);
  EXPECT_EQ(outNode.posted[0].mData[2], 100);
  EXPECT_EQ(outNode.posted[1].mTimestamp, 20u);
  EXPECT_EQ(outNode.posted[1].mData[0], 0x80);
  // The ten SysEx bytes: 4, 4 and 2, all at the block's offset.
  const uint32_t lengths[3] = {4, 4, 2};
  for (int p = 0; p < 3; ++p)
  {
    const AAX_CMidiPacket& packet = outNode.posted[static_cast<size_t>(2 + p)];
    EXPECT_EQ(packet.mTimestamp, 7u);
    EXPECT_EQ(packet.mLength, lengths[p]);
    EXPECT_EQ(packet.mIsImmediate, 1);
    for (uint32_t b = 0; b < packet.mLength; ++b)
      EXPECT_EQ(packet.mData[b], 0xF0 + 4 * p + static_cast<int>(b));
  }
  for (int p = 0; p < 2; ++p)
    EXPECT_EQ(outNode.posted[static_cast<size_t>(p)].mIsImmediate, 1);
  EXPECT_EQ(plug.QueuedMidiOutCount(), 0);

  // Exactly 4 bytes: one packet; 1 byte: one packet of 1.
  outNode.posted.clear();
  plug.emitEachBlock.clear();
  plug.QueueSysExForProcessor(SysEx(0, 4).AsEvent());
  plug.QueueSysExForProcessor(SysEx(0, 1).AsEvent());
  render.Render(64);
  ASSERT_EQ(outNode.posted.size(), 2u);
  EXPECT_EQ(outNode.posted[0].mLength, 4u);
  EXPECT_EQ(outNode.posted[1].mLength, 1u);
}

TEST(AAXRender, MidiForAnOutputThatIsOffIsDiscardedEachRender)
{
  ToyHost host; // MIDI output off
  ToyAAX& plug = host.plug;
  RenderContext render(plug);
  iplug::IMidiEvent e;
  e.mStatus = 0x90;
  // 100 events a block for 20 blocks: if they were kept rather than discarded, the queue would
  // reach 2000 and the count check would fail.
  plug.emitEachBlock.assign(100, e);
  for (int block = 0; block < 20; ++block)
  {
    plug.QueueSysExForProcessor(SysEx(0, 10).AsEvent());
    render.Render(64);
    EXPECT_EQ(plug.QueuedMidiOutCount(), 0) << block;
    // The SysEx queued each block must be gone too, not just the short messages.
    EXPECT_EQ(plug.DequeueSysExForProcessor(), nullptr) << block;
  }
  // The placeholder in the output field was never treated as a node.
  EXPECT_EQ(render.placeholders[0], 0u);
}

TEST(AAXRender, MidiInFromTheInputNode)
{
  ToyOptions options;
  options.midiIn = true;
  ToyHost host(options);
  RenderContext render(host.plug);
  FakeMIDINode inNode;
  AAX_CMidiPacket a{}, b{};
  a.mTimestamp = 3;
  a.mLength = 3;
  a.mData[0] = 0x90;
  a.mData[1] = 64;
  a.mData[2] = 90;
  b.mTimestamp = 40;
  b.mLength = 2;
  b.mData[0] = 0xC0;
  b.mData[1] = 5;
  inNode.incoming = {a, b};
  render.ctx.mInputNode = &inNode;
  // Each packet's timestamp becomes the event's offset: 3 and 40.
  render.Render(64);
  ASSERT_EQ(host.plug.midiIn.size(), 2u);
  EXPECT_EQ(host.plug.midiIn[0].mOffset, 3);
  EXPECT_EQ(host.plug.midiIn[0].mStatus, 0x90);
  EXPECT_EQ(host.plug.midiIn[0].mData2, 90);
  EXPECT_EQ(host.plug.midiIn[1].mOffset, 40);
  EXPECT_EQ(host.plug.midiIn[1].mStatus, 0xC0);
}

TEST(AAXRender, HostStemFormatsChooseTheChannels)
{
  ToyHost host;
  host.controller.inputStem = AAX_eStemFormat_Mono;
  host.controller.outputStem = AAX_eStemFormat_Mono;
  RenderContext render(host.plug);
  FillInput(render, 64);
  // The value 7 marks the second output channel; with a mono output stem only channel 0 is
  // connected, so channel 1 must still hold 7.
  render.out[1].assign(render.out[1].size(), 7.0f);
  render.Render(64);
  EXPECT_EQ(host.plug.CountConnectedChannels(iplug::kInput), 1);
  EXPECT_EQ(host.plug.CountConnectedChannels(iplug::kOutput), 1);
  for (int i = 0; i < 64; ++i)
  {
    EXPECT_EQ(render.out[0][static_cast<size_t>(i)], render.in[0][static_cast<size_t>(i)]);
    EXPECT_EQ(render.out[1][static_cast<size_t>(i)], 7.0f) << "an output the host did not give was written";
  }
}

TEST(AAXRender, NoAllocationAfterTheFirstBlock)
{
  ToyHost toy;
  RenderContext toyRender(toy.plug);
  // The first block is rendered outside the guard because the first block is allowed to allocate.
  toyRender.Render(512);
  {
    vztest::AllocGuard guard;
    for (int i = 0; i < 8; ++i)
      toyRender.Render(512);
    EXPECT_EQ(guard.allocations(), 0u);
  }

  ProductHost product;
  RenderContext render(*product.effect);
  FillInput(render, 512);
  render.Render(512);
  // The product gets two warm-up blocks before the counted ones.
  render.Render(512);
  {
    vztest::AllocGuard guard;
    for (int i = 0; i < 8; ++i)
      render.Render(512);
    EXPECT_EQ(guard.allocations(), 0u);
  }
  // The product's output must stay finite over all the counted blocks.
  for (float s : render.out[0])
    ASSERT_TRUE(std::isfinite(s));
}
