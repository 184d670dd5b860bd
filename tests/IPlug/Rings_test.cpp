// SpscRing: holds exactly N entries (the 513th push is dropped), counts, wraps.
// A ring whose storage could not be allocated holds nothing.
// The idle tick sends parameter values in push order, then MIDI, then SysEx, then OnEditorIdle.
// Parameter changes a full ring left out: the tick sends the ring's entries, then each such parameter's
// current value (index order, either word of marks), once; a change left out while the tick sends
// waits for the next tick, after the entries pushed before it; marking one allocates nothing.
// An empty tick only idles; EnqueueParamForUI converts normalized values.
// QueueSysExForProcessor zero-fills and cuts messages to 512 bytes.
// IMidiEventQueue keeps offset order, compacts before growing, drops when it cannot grow.
// Ring push/pop, IParam::Set and SetNormalized allocate nothing.
// The idle timer runs every 50 ms, stops explicitly, and a destroyed plug-in leaves no timer behind.
#include "AllocCounter.h"
#include "HeadlessPlatform.h"
#include "IMidiEventQueue.h"
#include "SpscRing.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace iplug;
using vztest::TestPlugin;

TEST(SpscRing, CapacityAndWrap)
{
  SpscRing<ParamChangeEntry> ring(512);
  EXPECT_EQ(ring.Capacity(), 512);
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE(ring.Push({i, double(i)}));
  EXPECT_FALSE(ring.Push({512, 512.0}));
  EXPECT_EQ(ring.Count(), 512);

  ParamChangeEntry e;
  for (int round = 0; round < 3; ++round) // wrap around the storage several times
  {
    for (int i = 0; i < 300; ++i)
    {
      ASSERT_TRUE(ring.Pop(e));
      ASSERT_TRUE(ring.Push(e));
    }
  }
  EXPECT_EQ(ring.Count(), 512);
  int previous = -1, popped = 0;
  while (ring.Pop(e))
  {
    if (previous >= 0)
    {
      EXPECT_EQ(e.paramIdx, (previous + 1) % 512);
    }
    previous = e.paramIdx;
    ++popped;
  }
  EXPECT_EQ(popped, 512);
  EXPECT_EQ(ring.Count(), 0);
}

TEST(SpscRing, WithoutStorageHoldsNothing)
{
  GrowBufferFailNextAllocations(2);
  SpscRing<IMidiEvent> ring(32);
  GrowBufferFailNextAllocations(0);
  EXPECT_EQ(ring.Capacity(), 0);
  EXPECT_FALSE(ring.Push(IMidiEvent()));
  IMidiEvent e;
  EXPECT_FALSE(ring.Pop(e));
  EXPECT_EQ(ring.Count(), 0);
}

TEST(SpscRing, PushPopAndParamSetDoNotAllocate)
{
  SpscRing<SysExBlock> sysex(4);
  SpscRing<ParamChangeEntry> params(512);
  IParam p;
  p.SetupDouble("p", 0, 0, 10, 0.5, "", kFlagStepped, "", IParam::ShapePowCurve(2.0));
  SysExBlock block;
  ParamChangeEntry entry;
  vztest::AllocGuard guard;
  for (int i = 0; i < 1000; ++i)
  {
    sysex.Push(block);
    sysex.Pop(block);
    params.Push({i, 1.0});
    params.Pop(entry);
    p.Set(i * 0.01);
    p.SetNormalized(i * 0.001);
  }
  EXPECT_EQ(guard.allocations(), 0u);
}

TEST(IdleTick, SendsRingsInOrder)
{
  TestPlugin p(3);
  p.GetParam(2)->SetupDouble("g", 0, 0, 10, 0.1);
  p.OpenEditorWindow(nullptr);
  p.View().FinishLoad();
  p.View().ClearRecords();
  p.StartIdleTimer();

  // A tick with empty rings only calls OnEditorIdle.
  headless::PumpTimers(50);
  EXPECT_EQ(p.idleCalls, 1);
  EXPECT_TRUE(p.View().EvaluatedScripts().empty());

  p.EnqueueParamForUI(2, 5.0, false);
  p.EnqueueParamForUI(2, 0.25, true); // normalized: becomes 2.5
  p.EnqueueParamForUI(9, 1.0, false); // not a parameter: not queued
  IMidiEvent m;
  m.mStatus = 0x80;
  m.mData1 = 1;
  p.SendMidiToUI(m);
  const uint8_t sx[3] = {0xF0, 0x01, 0xF7};
  p.SendSysExToUI(ISysExEvent{0, 3, sx});
  headless::PumpTimers(49);
  EXPECT_EQ(p.idleCalls, 1);
  headless::PumpTimers(1);
  EXPECT_EQ(p.idleCalls, 2);
  const auto& s = p.View().EvaluatedScripts();
  ASSERT_EQ(s.size(), 3u); // SysEx has no page call
  EXPECT_EQ(s[0], "SPVFD(2, 0.500000)");
  EXPECT_EQ(s[1], "SPVFD(2, 0.250000)");
  EXPECT_EQ(s[2], "SMMFD(128, 1, 0)");

  p.StopIdleTimer();
  EXPECT_FALSE(p.IdleTimerRunning());
  headless::PumpTimers(500);
  EXPECT_EQ(p.idleCalls, 2);
}

namespace
{
// A test plug-in whose parameters run 0..100, changed as a host changes
// them: the value first, then the change queued for the page.
struct HostChanges : vztest::TestPlugin
{
  explicit HostChanges(int nParams) : vztest::TestPlugin(nParams)
  {
    for (int i = 0; i < nParams; ++i)
      GetParam(i)->SetupDouble("p", 0, 0, 100, 1);
    OpenEditorWindow(nullptr);
    View().FinishLoad();
    View().ClearRecords();
    StartIdleTimer();
  }
  void HostSets(int index, double value)
  {
    GetParam(index)->Set(value);
    EnqueueParamForUI(index, value, false);
  }
  // Each SPVFD of the last tick as (index, plain value).
  std::vector<std::pair<int, double>> Tick()
  {
    View().ClearRecords();
    headless::PumpTimers(50);
    std::vector<std::pair<int, double>> sent;
    for (const PageCall& c : PageCalls())
      if (c.kind == PageCall::kSPVFD)
        sent.emplace_back(c.index, c.value * 100);
    return sent;
  }
  // Runs `whileSending` once, inside the first page call of the value of
  // parameter `sendingIndex` made after it is set.
  std::function<void()> whileSending;
  int sendingIndex = -1;
  void PushParamValueToUI(int index, double value, bool normalized) override
  {
    vztest::TestPlugin::PushParamValueToUI(index, value, normalized);
    if (index == sendingIndex && whileSending)
    {
      auto run = std::move(whileSending);
      whileSending = nullptr;
      run();
    }
  }
};

// The value of `index` the page heard last in `sent`; -1 when none.
double LastSent(const std::vector<std::pair<int, double>>& sent, int index)
{
  double last = -1;
  for (const auto& s : sent)
    if (s.first == index)
      last = s.second;
  return last;
}
} // namespace

TEST(IdleTick, ParamChangesAFullRingLeftOutArriveAtTheirLastValue)
{
  struct Case
  {
    const char* name;
    int nParams;
    // (index, times) in order: the parameter is set `times` times to 11, then once to 42.
    std::vector<std::pair<int, int>> bursts;
    // What the tick sends after the ring's 512 entries.
    std::vector<std::pair<int, double>> after;
  };
  const Case cases[] = {
      {"one parameter set 520 times, then its last value", 3, {{2, 520}}, {{2, 42}}},
      {"exactly 512 changes fit: nothing more", 3, {{2, 511}}, {}},
      {"513 changes: the last one left out", 3, {{2, 512}}, {{2, 42}}},
      {"two parameters, in index order", 3, {{2, 600}, {0, 1}}, {{0, 42}, {2, 42}}},
      {"parameters of both words of marks", 70, {{69, 600}, {1, 1}, {64, 1}}, {{1, 42}, {64, 42}, {69, 42}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    HostChanges p(c.nParams);
    int pushed = 0;
    for (const auto& burst : c.bursts)
    {
      for (int i = 0; i < burst.second; ++i, ++pushed)
        p.HostSets(burst.first, 11);
      p.HostSets(burst.first, 42);
      ++pushed;
    }
    EXPECT_EQ(p.ParamRingCount(), std::min(pushed, 512));
    const auto sent = p.Tick();
    ASSERT_EQ(sent.size(), std::min<size_t>(pushed, 512) + c.after.size());
    const std::vector<std::pair<int, double>> after(sent.begin() + std::min(pushed, 512), sent.end());
    EXPECT_EQ(after, c.after);
    for (const auto& burst : c.bursts)
      EXPECT_EQ(LastSent(sent, burst.first), 42) << burst.first;
    // Sent once: the next tick has nothing to send.
    EXPECT_TRUE(p.Tick().empty());
  }
}

TEST(IdleTick, ParamChangeLeftOutWhileTheTickSendsFollowsOlderEntries)
{
  // Parameter 0 was left out by a ring full of parameter 1; while the tick
  // sends its value, the host sets parameter 69 (the other word of marks) to
  // 30, fills the ring, then sets 69 to 42, which the full ring leaves out.
  HostChanges p(70);
  for (int i = 0; i < 512; ++i)
    p.HostSets(1, 7);
  p.HostSets(0, 20);
  p.sendingIndex = 0;
  p.whileSending = [&]
  {
    p.HostSets(69, 30);
    for (int i = 0; i < 511; ++i)
      p.HostSets(1, 5);
    p.HostSets(69, 42);
  };
  const auto first = p.Tick();
  ASSERT_EQ(first.size(), 513u);
  EXPECT_EQ(first.back(), std::make_pair(0, 20.0));
  // The next tick sends the entries pushed before 42 was left out, then 42.
  const auto sent = p.Tick();
  ASSERT_EQ(sent.size(), 513u);
  EXPECT_EQ(sent.front(), std::make_pair(69, 30.0));
  EXPECT_EQ(sent.back(), std::make_pair(69, 42.0));
  EXPECT_TRUE(p.Tick().empty());
}

TEST(IdleTick, MarkingAParamChangeLeftOutAllocatesNothing)
{
  HostChanges p(70);
  for (int i = 0; i < 512; ++i)
    p.HostSets(3, 1);
  vztest::AllocGuard guard;
  for (int i = 0; i < 1000; ++i)
    p.HostSets(i % 70, i % 100);
  EXPECT_EQ(guard.allocations(), 0u);
}

TEST(IdleTick, ProcessorRings)
{
  TestPlugin p(0);
  for (int i = 0; i < 40; ++i)
  {
    IMidiEvent m;
    m.mData1 = static_cast<uint8_t>(i);
    p.QueueMidiForProcessor(m);
  }
  IMidiEvent out;
  int n = 0;
  while (p.DequeueMidiForProcessor(out))
    EXPECT_EQ(out.mData1, n++);
  EXPECT_EQ(n, 32);

  p.QueueSysExForProcessor(ISysExEvent{5, 10, nullptr});
  std::vector<uint8_t> huge(600, 0xAB);
  p.QueueSysExForProcessor(ISysExEvent{1, 600, huge.data()});
  p.QueueSysExForProcessor(ISysExEvent{1, -4, huge.data()});
  const SysExBlock* b = p.DequeueSysExForProcessor();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mOffset, 5);
  EXPECT_EQ(b->mSize, 10);
  for (uint8_t byte : b->mData)
    ASSERT_EQ(byte, 0);
  b = p.DequeueSysExForProcessor();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mSize, 512);
  EXPECT_EQ(b->mData[511], 0xAB);
  b = p.DequeueSysExForProcessor();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mSize, 0);
  for (int i = 0; i < 6; ++i)
    p.QueueSysExForProcessor(ISysExEvent{i, 1, huge.data()});
  int held = 0;
  while (p.DequeueSysExForProcessor())
    ++held;
  EXPECT_EQ(held, 4);
}

TEST(IdleTick, DestroyingThePluginCancelsItsTimer)
{
  const int before = headless::ActivePumpTimers();
  {
    TestPlugin p(1);
    p.StartIdleTimer();
    p.StartIdleTimer(); // replaces, does not leak
    EXPECT_EQ(headless::ActivePumpTimers(), before + 1);
  }
  EXPECT_EQ(headless::ActivePumpTimers(), before);
  headless::PumpTimers(100); // nothing left to call into a destroyed object
}

TEST(MidiQueue, OrderingAndCompaction)
{
  IMidiEventQueue q(8, 8);
  auto insert = [&](int offset, int tag)
  {
    IMidiEvent e;
    e.mOffset = offset;
    e.mData1 = static_cast<uint8_t>(tag);
    return q.Insert(e);
  };
  insert(0, 1);
  insert(5, 2);
  insert(5, 3);
  insert(9, 4);
  insert(5, 5); // after the two existing 5s
  insert(2, 6); // between 0 and the first 5
  const int expected[] = {1, 6, 2, 3, 5, 4};
  ASSERT_EQ(q.Count(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(q.At(i).mData1, expected[i]) << i;

  // Full with front > 0: compacts instead of growing.
  insert(10, 7);
  insert(11, 8);
  EXPECT_EQ(q.Capacity(), 8);
  q.Remove();
  q.Remove();
  EXPECT_EQ(q.Front(), 2);
  EXPECT_TRUE(insert(12, 9));
  EXPECT_EQ(q.Capacity(), 8);
  EXPECT_EQ(q.Front(), 0);
  EXPECT_EQ(q.At(q.Count() - 1).mData1, 9);
  // Full with front 0: grows by the step.
  EXPECT_TRUE(insert(13, 10));
  EXPECT_EQ(q.Capacity(), 8);
  EXPECT_TRUE(insert(14, 11));
  EXPECT_EQ(q.Capacity(), 16);
  EXPECT_EQ(q.Count(), 9);

  IMidiEventQueue fixed(2, 0);
  EXPECT_TRUE(fixed.Insert(IMidiEvent()));
  EXPECT_TRUE(fixed.Insert(IMidiEvent()));
  EXPECT_FALSE(fixed.Insert(IMidiEvent())); // no growth step: dropped
}
