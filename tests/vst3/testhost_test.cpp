// The test host's own objects, which the plug-in tests rely on:
//  - the memory stream: pieces, an injected failed read or write, a start
//    offset, short reads that still report success (as Ardour 7.3's do) or
//    fail, seeking, a capacity;
//  - parameter changes and queues, the event list;
//  - the host context with or without IHostApplication (answering what it
//    lacks with kResultFalse), the component handler at levels 1 to 3, the
//    context menu and the plug frame.
#include "HostObjects.h"
#include "MemoryStream.h"
#include "Strings.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::TestHost;

// Start offset 2 and pieces of 3 bytes: the reads return 3,4,5, then 6,7,8, then 9,10, then 0
// bytes at the end, each reported as kResultOk.
TEST(Vst3TestHost, MemoryStreamReadsAsConfigured)
{
  const std::vector<uint8> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  StreamOptions o;
  o.readPieceBytes = 3;
  IPtr<MemoryStream> s(new MemoryStream(bytes, 2, o), false);
  int64 pos = -1;
  EXPECT_EQ(s->tell(&pos), kResultOk);
  EXPECT_EQ(pos, 2);
  uint8 buf[16];
  int32 got = -1;
  // buf[0] is 3 because reading starts at index 2 of bytes.
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk); // short, yet success
  EXPECT_EQ(got, 3);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk);
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 0);

  o = StreamOptions{};
  o.shortReadsSucceed = false;
  // The injected failure hits the second read call (index 1), not the first.
  o.failReadAt = 1;
  s = IPtr<MemoryStream>(new MemoryStream(bytes, 0, o), false);
  EXPECT_EQ(s->read(buf, 4, &got), kResultOk);
  EXPECT_EQ(s->read(buf, 4, &got), kResultFalse); // injected
  // The failed read consumes nothing: the next read still finds the remaining 6 bytes, 5 through
  // 10.
  EXPECT_EQ(got, 0);
  // With shortReadsSucceed off, 6 of 16 bytes is a failure that still reports the count.
  EXPECT_EQ(s->read(buf, 16, &got), kResultFalse); // short
  EXPECT_EQ(got, 6);
  int64 at = 0;
  // kIBSeekEnd counts from the length 10, so -3 lands at 7.
  EXPECT_EQ(s->seek(-3, IBStream::kIBSeekEnd, &at), kResultOk);
  EXPECT_EQ(at, 7);
  // A negative absolute position is refused and the position stays at 7, so the relative seek
  // below reaches 7 + 2 = 9.
  EXPECT_EQ(s->seek(-1, IBStream::kIBSeekSet, &at), kResultFalse);
  EXPECT_EQ(s->seek(2, IBStream::kIBSeekCur, &at), kResultOk);
  EXPECT_EQ(at, 9);
}

// Capacity 6 with the second write failing: 4 bytes go in, the injected failure adds none, 4 more
// would make 8 and are refused whole, and 2 more reach exactly 6.
TEST(Vst3TestHost, MemoryStreamWritesAsConfigured)
{
  StreamOptions o;
  o.failWriteAt = 1;
  o.capacity = 6;
  IPtr<MemoryStream> s(new MemoryStream(o), false);
  uint8 data[4] = {1, 2, 3, 4};
  int32 n = -1;
  EXPECT_EQ(s->write(data, 4, &n), kResultOk);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(s->write(data, 1, &n), kResultFalse); // injected
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s->write(data, 4, &n), kResultFalse); // past the capacity
  EXPECT_EQ(s->write(data, 2, &n), kResultOk);
  // Neither refused write left bytes behind.
  EXPECT_EQ(s->bytes(), (std::vector<uint8>{1, 2, 3, 4, 1, 2}));
}

TEST(Vst3TestHost, ParameterChangesAndEvents)
{
  IPtr<ParameterChanges> changes(new ParameterChanges, false);
  // Two points for the same id share one queue, so three adds plus the missing queue give three
  // entries.
  changes->add(3, 0, 0.1);
  changes->add(3, 10, 0.2);
  changes->add(0xFFFFFFFFu, 5, 1.0);
  // The missing queue counts in getParameterCount but reads back as nullptr at index 2.
  changes->addMissingQueue();
  EXPECT_EQ(changes->getParameterCount(), 3);
  IParamValueQueue* q = changes->getParameterData(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->getParameterId(), 3u);
  EXPECT_EQ(q->getPointCount(), 2);
  int32 offset = 0;
  ParamValue v = 0;
  EXPECT_EQ(q->getPoint(1, offset, v), kResultOk);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(v, 0.2);
  // Point index 2 is one past the two points.
  EXPECT_EQ(q->getPoint(2, offset, v), kResultFalse);
  EXPECT_EQ(changes->getParameterData(2), nullptr);
  EXPECT_EQ(changes->getParameterData(-1), nullptr);

  IPtr<EventList> events(new EventList, false);
  Event e{};
  e.type = Event::kNoteOnEvent;
  e.sampleOffset = 7;
  events->addEvent(e);
  Event out{};
  EXPECT_EQ(events->getEvent(0, out), kResultOk);
  EXPECT_EQ(out.sampleOffset, 7);
  EXPECT_EQ(events->getEvent(1, out), kResultFalse);
}

TEST(Vst3TestHost, HostContextHandlersMenusAndFrames)
{
  // The named context answers IHostApplication and returns its name as UTF-16.
  IPtr<HostContext> named(new HostContext("Ardour"), false);
  IPtr<IHostApplication> app = QueryInterface<IHostApplication>(named->unknownIdentity());
  ASSERT_TRUE(app);
  String128 name{};
  EXPECT_EQ(app->getName(name), kResultOk);
  char utf8[64];
  // 128 is the length of String128 in UTF-16 units.
  Text::Utf16ToUtf8(name, 128, utf8, sizeof utf8);
  EXPECT_STREQ(utf8, "Ardour");

  IPtr<HostContext> none(new HostContext("", false), false);
  // obj starts non-null, so the check below shows that a refusal overwrites it with nullptr.
  void* obj = reinterpret_cast<void*>(1);
  // A context built without IHostApplication answers kResultFalse for it, not kNoInterface.
  EXPECT_EQ(none->queryInterface(IHostApplication::iid, &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);
  // queried() records the asked iids, the last being the one just refused.
  EXPECT_EQ(none->queried().back(), IidText(IHostApplication::iid));

  // A handler at level n answers IComponentHandler and the numbered versions up to n only.
  for (int level = 1; level <= 3; ++level)
  {
    IPtr<ComponentHandler> h(new ComponentHandler(level), false);
    EXPECT_TRUE(QueryInterface<IComponentHandler>(h->unknownIdentity()));
    EXPECT_EQ(static_cast<bool>(QueryInterface<IComponentHandler2>(h->unknownIdentity())), level >= 2);
    EXPECT_EQ(static_cast<bool>(QueryInterface<IComponentHandler3>(h->unknownIdentity())), level >= 3);
  }
  IPtr<ComponentHandler> h(new ComponentHandler(3), false);
  const ParamID id = 5;
  IContextMenu* menu = h->createContextMenu(nullptr, &id);
  ASSERT_NE(menu, nullptr);
  menu->popup(10, 20);
  // The menu is released here, yet menus() still lists it with its one popup, so the handler keeps
  // its own record.
  menu->release();
  ASSERT_EQ(h->menus().size(), 1u);
  EXPECT_EQ(h->menus()[0]->popups().size(), 1u);
  EXPECT_EQ(h->calls().back().id, 5u);
  // Without a parameter id the call is recorded with kNoParamId.
  h->createContextMenu(nullptr, nullptr)->release();
  EXPECT_EQ(h->calls().back().id, kNoParamId);
  EXPECT_EQ(h->count(ComponentHandler::Kind::kContextMenu), 2);
}

} // namespace
