// SpscRing: holds exactly N entries (the 513th push is dropped), counts, wraps.
// A ring whose storage could not be allocated holds nothing.
// The idle tick sends parameter values in push order, then MIDI, then SysEx, then OnEditorIdle.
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

  // The 513th change before a tick is dropped.
  for (int i = 0; i < 513; ++i)
    p.EnqueueParamForUI(2, 1.0, false);
  EXPECT_EQ(p.ParamRingCount(), 512);
  p.View().ClearRecords();
  headless::PumpTimers(50);
  EXPECT_EQ(p.View().EvaluatedScripts().size(), 512u);

  p.StopIdleTimer();
  EXPECT_FALSE(p.IdleTimerRunning());
  headless::PumpTimers(500);
  EXPECT_EQ(p.idleCalls, 3);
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
