// The helper classes of our VST3 layer:
//  - queryInterface on a single-component effect: every interface reachable
//    from every other (reflexive, symmetric, transitive), one FUnknown
//    pointer, kNoInterface and a null object for what it lacks
//    (IConnectionPoint among them), counts back to zero, no live objects;
//  - initialize and terminate twice through both pointers: the second
//    initialize changes nothing, terminate clears parameters, units and
//    buses, and a new initialize starts afresh;
//  - the state-slot adapters: the component's and the controller's
//    getState/setState reach their own code;
//  - the factory: class infos (8-bit and UTF-16), createInstance handing out
//    exactly one reference, unknown class ids, a create function that throws;
//  - parameters and string-list parameters, bus infos and arrangements,
//    bounded UTF-8/UTF-16 copies, the view base, the module entry counter.
#include "FObject.h"
#include "HostObjects.h"
#include "MemoryStream.h"
#include "PluginFactory.h"
#include "PluginView.h"
#include "SingleComponentEffect.h"
#include "Strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Test effect. Its initialize builds its buses, its Gain parameter and its root unit only after
// the base call returns kResultOk. The two state hooks each write a different one-byte marker, so
// a test can tell which hook a getState call reached.
class Effect : public SingleComponentEffect
{
public:
  // Counts only initializations the base accepted. The tests expect it to stay put when a second
  // initialize is refused.
  int initializations = 0;
  tresult PLUGIN_API initialize(FUnknown* context) override
  {
    const tresult r = SingleComponentEffect::initialize(context);
    // Passing the base's refusal straight back keeps a second initialize from adding the buses,
    // the parameter and the unit a second time.
    if (r != kResultOk)
      return r;
    ++initializations;
    addAudioInput("In", SpeakerArr::kStereo);
    addAudioOutput("Out", SpeakerArr::kStereo);
    addEventInput("MIDI In", 1);
    parameters.addParameter(new Parameter("Gain", 7, "dB", 0.25));
    addUnit(std::make_unique<Unit>("Root", kRootUnitId, kNoParentUnitId));
    return kResultOk;
  }
  tresult componentGetState(IBStream* s) override
  {
    char c = 'C';
    // Passing nullptr means the number of bytes written is not reported. The stream's write result
    // becomes the getState result.
    return s->write(&c, 1, nullptr);
  }
  tresult controllerGetState(IBStream* s) override
  {
    char c = 'E';
    return s->write(&c, 1, nullptr);
  }
};

// Reads at most max UTF-16 units; the default of 128 matches String128. The result relies on
// Utf16ToUtf8 always NUL-terminating out, which the 600-byte buffer leaves room for.
std::string Utf8(const char16* s, int max = 128)
{
  char out[600];
  Text::Utf16ToUtf8(s, max, out, sizeof out);
  return out;
}

template <class I> void* Ask(FUnknown* u)
{
  void* obj = reinterpret_cast<void*>(1);
  const tresult r = u->queryInterface(I::iid, &obj);
  if (r != kResultOk)
  {
    EXPECT_EQ(obj, nullptr);
    return nullptr;
  }
  // Drops the reference the successful query added, so any number of Ask calls leaves the count
  // unchanged. The caller's own reference keeps the object alive. Releasing through FUnknown works
  // because every interface pointer starts with FUnknown's slots.
  static_cast<FUnknown*>(obj)->release();
  return obj;
}

TEST(Vst3Helpers, QueryInterfaceIsReflexiveSymmetricAndTransitive)
{
  // Baseline for the leak check at the end: after the last release the count must come back to
  // this value.
  const int32 before = FObject::liveObjects();
  auto* effect = new Effect;
  // new gives the effect its only reference. Every query below starts from this one pointer.
  auto* component = static_cast<IComponent*>(effect);
  // The interfaces the object offers, each as a starting point.
  std::vector<FUnknown*> starts;
  starts.push_back(static_cast<FUnknown*>(Ask<IComponent>(component)));
  // The void pointer is cast back to the interface it came from before it becomes an FUnknown.
  // Each entry therefore holds that interface's own address, as a host would see it.
  starts.push_back(static_cast<IAudioProcessor*>(Ask<IAudioProcessor>(component)));
  starts.push_back(static_cast<IEditController*>(Ask<IEditController>(component)));
  starts.push_back(static_cast<IEditController2*>(Ask<IEditController2>(component)));
  starts.push_back(static_cast<IUnitInfo*>(Ask<IUnitInfo>(component)));
  starts.push_back(static_cast<IPluginBase*>(Ask<IPluginBase>(component)));
  starts.push_back(static_cast<IProcessContextRequirements*>(Ask<IProcessContextRequirements>(component)));
  for (FUnknown* s : starts)
    ASSERT_NE(s, nullptr);
  // FUnknown identity: querying FUnknown must give this one pointer, whichever interface the query
  // starts from.
  void* identity = Ask<FUnknown>(component);
  EXPECT_EQ(identity, static_cast<FUnknown*>(component));
  for (FUnknown* s : starts)
  {
    // Every interface, asked from every start, must give the same address that was recorded from
    // the component. Together this covers reflexive, symmetric and transitive queries.
    EXPECT_EQ(Ask<FUnknown>(s), identity);
    EXPECT_EQ(Ask<IComponent>(s), starts[0]);
    EXPECT_EQ(Ask<IAudioProcessor>(s), static_cast<void*>(starts[1]));
    EXPECT_EQ(Ask<IEditController>(s), static_cast<void*>(starts[2]));
    EXPECT_EQ(Ask<IEditController2>(s), static_cast<void*>(starts[3]));
    EXPECT_EQ(Ask<IUnitInfo>(s), static_cast<void*>(starts[4]));
    EXPECT_EQ(Ask<IPluginBase>(s), static_cast<void*>(starts[5]));
    EXPECT_EQ(Ask<IProcessContextRequirements>(s), static_cast<void*>(starts[6]));
    EXPECT_EQ(Ask<IConnectionPoint>(s), nullptr);
    EXPECT_EQ(Ask<IMidiMapping>(s), nullptr);
    // IPlugView is checked for the exact kNoInterface code, not just for failure. Seeding with 1
    // again proves the out-pointer is cleared.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->queryInterface(IPlugView::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // By default process() reads no field of the context.
  EXPECT_EQ(static_cast<IProcessContextRequirements*>(starts[6])->getProcessContextRequirements(), 0u);
  // Back to 1 shows that each query's addRef was matched by Ask's release.
  EXPECT_EQ(effect->refCount(), 1u);
  // Releasing through the controller pointer reaching zero shows one object stands behind all the
  // interfaces.
  EXPECT_EQ(starts[2]->release(), 0u);
  EXPECT_EQ(FObject::liveObjects(), before);
}

TEST(Vst3Helpers, InitializeAndTerminateTwiceThroughBothPointers)
{
  auto* effect = new Effect;
  // false adopts the reference from new without adding another, so the count starts at 1.
  IPtr<TestHost::HostContext> host(new TestHost::HostContext, false);
  IComponent* component = effect;
  IPtr<IEditController> controller = QueryInterface<IEditController>(component);
  IPtr<IUnitInfo> units = QueryInterface<IUnitInfo>(component);

  // The component and the controller reach the same object. The controller's initialize is the
  // second one, so the base refuses it and Effect's override returns early.
  EXPECT_EQ(component->initialize(host->unknownIdentity()), kResultOk);
  EXPECT_EQ(controller->initialize(host->unknownIdentity()), kResultFalse); // second: nothing rebuilt
  EXPECT_EQ(effect->initializations, 1);
  EXPECT_EQ(controller->getParameterCount(), 1);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(units->getUnitCount(), 1);
  // One reference comes from the IPtr; the effect keeps the other while initialized.
  EXPECT_EQ(host->refCount(), 2u); // kept while initialized

  EXPECT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  // After terminate through both pointers, the parameters, all three buses and the unit are gone.
  EXPECT_EQ(controller->getParameterCount(), 0);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(component->getBusCount(kAudio, kOutput), 0);
  EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(units->getUnitCount(), 0);
  // Down to the IPtr's reference alone: terminate let go of the context.
  EXPECT_EQ(host->refCount(), 1u);

  // A null context still counts as initialized.
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(controller->initialize(nullptr), kResultFalse);
  // The count rises only on the accepted initialize, from 1 to 2. The refused second call adds
  // nothing.
  EXPECT_EQ(effect->initializations, 2);
  EXPECT_EQ(controller->getParameterCount(), 1);
  // The IPtrs must drop their references first, so that the final release of the reference from
  // new can reach zero.
  component->terminate();
  controller.reset();
  units.reset();
  EXPECT_EQ(component->release(), 0u);
}

TEST(Vst3Helpers, StateSlotsReachTheirOwnCode)
{
  auto* effect = new Effect;
  IPtr<IComponent> component(effect, false);
  IPtr<IEditController> controller = QueryInterface<IEditController>(component.get());
  IPtr<TestHost::MemoryStream> a(new TestHost::MemoryStream, false);
  IPtr<TestHost::MemoryStream> b(new TestHost::MemoryStream, false);
  // IComponent::getState and IEditController::getState are separate slots of one object. Each must
  // route to its own hook: 'C' from componentGetState, 'E' from controllerGetState.
  EXPECT_EQ(component->getState(a.get()), kResultOk);
  EXPECT_EQ(controller->getState(b.get()), kResultOk);
  ASSERT_EQ(a->bytes().size(), 1u);
  ASSERT_EQ(b->bytes().size(), 1u);
  EXPECT_EQ(a->bytes()[0], 'C');
  EXPECT_EQ(b->bytes()[0], 'E');
  // Slots left to the defaults.
  EXPECT_EQ(component->setState(a.get()), kNotImplemented);
  EXPECT_EQ(controller->setState(b.get()), kNotImplemented);
}

TEST(Vst3Helpers, BusesInfosAndArrangements)
{
  auto* effect = new Effect;
  IPtr<IComponent> component(effect, false);
  IPtr<IAudioProcessor> processor = QueryInterface<IAudioProcessor>(component.get());
  // Builds the buses the checks below read; the result is not checked.
  component->initialize(nullptr);
  // Zero-initialized once and reused; each successful call overwrites the fields checked after it.
  BusInfo info{};
  ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(info.mediaType, kAudio);
  EXPECT_EQ(info.direction, kOutput);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(Utf8(info.name), "Out");
  EXPECT_EQ(info.busType, kMain);
  // Equality, not a mask test: kDefaultActive is the only flag set.
  EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
  ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(info.channelCount, 1);
  // There is only one audio output, so index 1 is past the end.
  EXPECT_EQ(component->getBusInfo(kAudio, kOutput, 1, info), kInvalidArgument);
  // 7 is neither kInput nor kOutput.
  EXPECT_EQ(component->getBusInfo(kAudio, 7, 0, info), kInvalidArgument);
  // Out of range, as only one audio input exists.
  EXPECT_EQ(component->activateBus(kAudio, kInput, 3, true), kInvalidArgument);

  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
  // Stereo in and out matches what initialize built and is accepted. A mono input is refused, and
  // a null array with a count of 1 is refused rather than read.
  EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
  SpeakerArrangement arr = 0;
  // The refused requests left the input at stereo.
  EXPECT_EQ(processor->getBusArrangement(kInput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
  // Only 32-bit samples are offered.
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
  component->terminate();
}

TEST(Vst3Helpers, ParametersAndStringLists)
{
  // The id has its top bit set, so it only round-trips if ids are kept unsigned.
  IPtr<Parameter> plain(new Parameter("Level", 0x80000000u, "dB", 0.5, 0), false);
  String128 text{};
  plain->setPrecision(2);
  // Precision 2 rounds 0.126 to two decimals, giving "0.13".
  plain->toString(0.126, text);
  EXPECT_EQ(Utf8(text), "0.13");
  ParamValue v = -1;
  const char16 typed[] = u"0.75";
  EXPECT_TRUE(plain->fromString(typed, v));
  EXPECT_EQ(v, 0.75);
  const char16 junk[] = u"loud";
  EXPECT_FALSE(plain->fromString(junk, v));
  // Out-of-range values are accepted and clamped, so 3.0 reads back as 1.0. NaN is refused
  // outright.
  EXPECT_TRUE(plain->setNormalized(3.0));
  EXPECT_EQ(plain->getNormalized(), 1.0);
  EXPECT_FALSE(plain->setNormalized(std::numeric_limits<double>::quiet_NaN()));

  IPtr<StringListParameter> list(new StringListParameter("Mode", 0xFFFFFFFEu), false);
  for (const char* s : {"off", "half", "on"})
    list->appendString(s);
  // Three strings give a stepCount of 2, one less than the count.
  EXPECT_EQ(list->getInfo().stepCount, 2);
  EXPECT_EQ(list->getInfo().flags & ParameterInfo::kIsList, ParameterInfo::kIsList);
  // Normalized 0.5 times stepCount 2 is index 1, which is "half".
  list->toString(0.5, text);
  EXPECT_EQ(Utf8(text), "half");
  const char16 on[] = u"on";
  // "on" is index 2, and 2 divided by stepCount 2 gives normalized 1.0.
  EXPECT_TRUE(list->fromString(on, v));
  EXPECT_EQ(v, 1.0);
  // 0.74 times 2 is 1.48, which rounds to plain 1.0 rather than truncating. Likewise plain 2.0
  // normalizes to 2 / 2 = 1.0.
  EXPECT_EQ(list->toPlain(0.74), 1.0);
  EXPECT_EQ(list->toNormalized(2.0), 1.0);
  // By default the search also matches base classes, so a StringListParameter is a "Parameter".
  // With false, only the exact class name counts.
  EXPECT_TRUE(list->isTypeOf("Parameter"));
  EXPECT_FALSE(list->isTypeOf("Parameter", false));

  // Ids compare as full unsigned 32-bit values.
  ParameterContainer container;
  // addParameter is handed a reference to keep, as with the new Parameter in Effect::initialize.
  // These addRefs give the container its own while each IPtr keeps its own.
  plain->addRef();
  list->addRef();
  container.addParameter(plain.get());
  container.addParameter(list.get());
  EXPECT_EQ(container.getParameter(0x80000000u), plain.get());
  EXPECT_EQ(container.getParameter(0xFFFFFFFEu), list.get());
  // Neither the all-ones id nor 0 was added, so neither is found.
  EXPECT_EQ(container.getParameter(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(container.getParameter(0), nullptr);
  // The refused addParameter returns nullptr and the count stays at 2.
  EXPECT_EQ(container.addParameter(new Parameter("Twin", 0x80000000u)), nullptr); // duplicate id refused
  EXPECT_EQ(container.getParameterCount(), 2);
}

// Create function for the factory. The new effect is returned as an IComponent holding its single
// reference.
FUnknown* MakeEffect(void*)
{
  return static_cast<IComponent*>(new Effect);
}
// The factory is expected to turn this std::bad_alloc into kOutOfMemory.
FUnknown* Throwing(void*)
{
  throw std::bad_alloc();
}
// A throw that is not bad_alloc is expected to come back as kInternalError.
FUnknown* ThrowingOther(void*)
{
  throw 42;
}

TEST(Vst3Helpers, FactoryDescribesAndCreates)
{
  const int32 before = FObject::liveObjects();
  PFactoryInfo fi{};
  // The copy is bounded by the field's size.
  Text::CopyAscii(fi.vendor, sizeof fi.vendor, "Vendor");
  fi.flags = PFactoryInfo::kUnicode;
  IPtr<CPluginFactory> factory(new CPluginFactory(fi), false);
  PClassInfo2 cls{};
  const FUID cid = FUID::fromWords(1, 2, 3, 4);
  cid.toTUID(cls.cid);
  cls.cardinality = PClassInfo::kManyInstances;
  Text::CopyAscii(cls.category, sizeof cls.category, "Audio Module Class");
  // The 8-bit name carries non-ASCII bytes. The Unicode class info below must give back the same
  // bytes after a UTF-16 round trip.
  Text::CopyAscii(cls.name, sizeof cls.name, "Effect \xC3\xA9");
  Text::CopyAscii(cls.version, sizeof cls.version, "1.2.3");
  EXPECT_TRUE(factory->registerClass(cls, MakeEffect));
  // A second registration with the same class id is refused.
  EXPECT_FALSE(factory->registerClass(cls, MakeEffect)); // same id twice
  // Copies cls so only the id and the create function differ. Each new id registers.
  PClassInfo2 bad = cls;
  FUID::fromWords(5, 6, 7, 8).toTUID(bad.cid);
  EXPECT_TRUE(factory->registerClass(bad, Throwing));
  FUID::fromWords(9, 9, 9, 9).toTUID(bad.cid);
  EXPECT_TRUE(factory->registerClass(bad, ThrowingOther));

  IPtr<IPluginFactory3> f3 = QueryInterface<IPluginFactory3>(factory->unknownIdentity());
  ASSERT_TRUE(f3);
  // The IPluginFactory query from f3 must land on the factory's own IPluginFactory address.
  EXPECT_EQ(Ask<IPluginFactory>(f3.get()), static_cast<void*>(static_cast<IPluginFactory*>(factory.get())));
  // The two throwing classes count too: 1 + 2 = 3. Index 3, equal to the count, is therefore out
  // of range.
  EXPECT_EQ(f3->countClasses(), 3);
  PClassInfo info{};
  ASSERT_EQ(f3->getClassInfo(0, &info), kResultOk);
  EXPECT_TRUE(IidEqual(info.cid, cid.data()));
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_EQ(f3->getClassInfo(3, &info), kInvalidArgument);
  PClassInfoW wide{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(Utf8(wide.name, 64), "Effect \xC3\xA9");
  EXPECT_EQ(Utf8(wide.version, 64), "1.2.3");

  void* obj = nullptr;
  // A successful createInstance hands over the single reference made by MakeEffect, without adding
  // one of its own.
  ASSERT_EQ(f3->createInstance(cid.data(), IAudioProcessor::iid, &obj), kResultOk);
  auto* processor = static_cast<IAudioProcessor*>(obj);
  EXPECT_EQ(processor->release(), 0u); // exactly one reference was handed out
  // The class exists but does not offer IPlugView. The instance it made must still be disposed of,
  // or the live count at the end would not match.
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f3->createInstance(cid.data(), IPlugView::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // An unregistered class id gives kNoInterface.
  EXPECT_EQ(f3->createInstance(FUID::fromWords(4, 3, 2, 1).data(), IComponent::iid, &obj), kNoInterface);
  FUID::fromWords(5, 6, 7, 8).toTUID(bad.cid);
  EXPECT_EQ(f3->createInstance(bad.cid, IComponent::iid, &obj), kOutOfMemory);
  FUID::fromWords(9, 9, 9, 9).toTUID(bad.cid);
  EXPECT_EQ(f3->createInstance(bad.cid, IComponent::iid, &obj), kInternalError);
  EXPECT_EQ(obj, nullptr);
  // Dropping f3 and then the factory must bring the live count back to the baseline. This shows
  // every created effect and the factory itself were freed.
  f3.reset();
  factory.reset();
  EXPECT_EQ(FObject::liveObjects(), before);
}

TEST(Vst3Helpers, FactorySlotMakesOneFactoryAndForgetsIt)
{
  // Static, so the capture-less lambda can reach it.
  static int made = 0;
  // The factory is handed the slot's registry and lock. Once its count reaches zero, the next get
  // builds a new one.
  PluginFactorySlot slot([](CPluginFactory** registry, std::mutex* lock) {
    ++made;
    return new CPluginFactory(PFactoryInfo{}, registry, lock);
  });
  // Each get returns the same factory and adds a reference, which is why the two releases give 1
  // and then 0.
  IPluginFactory* a = slot.get();
  IPluginFactory* b = slot.get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(b->release(), 1u);
  EXPECT_EQ(a->release(), 0u);
  IPluginFactory* c = slot.get(); // the old one went: a new one
  EXPECT_EQ(made, 2);
  c->release();
}

TEST(Vst3Helpers, BoundedTextCopies)
{
  // capacity counts char16 units including the NUL. For example, "abc" with capacity 3 keeps "ab"
  // plus the NUL.
  struct Case
  {
    std::string in;
    int capacity;
    std::u16string out;
  } cases[] = {
      {"abc", 128, u"abc"},
      {"abc", 3, u"ab"},
      {"abc", 1, u""},
      {"\xF0\x9F\x8E\xA7x", 2, u""},        // the pair does not fit with its NUL: left out whole
      {"\xF0\x9F\x8E\xA7x", 3, u"\U0001F3A7"}, // 🎧
      {"a\xFF" "b", 8, u"a\uFFFD" u"b"},    // invalid byte
      {"\xED\xA0\x80", 8, u"\uFFFD"}, // an encoded surrogate: one replacement
  };
  for (const Case& c : cases)
  {
    // 130 units exceed the largest capacity used, 128, so buffer[c.capacity] stays in bounds. The
    // 0x7777 fill shows any write past the capacity.
    char16 buffer[130];
    for (char16& u : buffer)
      u = 0x7777;
    // Returns the number of units written, without the NUL.
    const int32 n = Text::Utf8ToUtf16(c.in.c_str(), buffer, c.capacity);
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), c.out) << c.in;
    // The output is NUL-terminated in every case, even when nothing fits, as with capacity 1.
    EXPECT_EQ(buffer[n], 0);
    EXPECT_EQ(buffer[c.capacity], 0x7777) << "wrote past the capacity";
  }
  // A long name fills String128 with 127 units and a NUL.
  String128 s;
  // 300 characters are cut to 127 units and the NUL, and the call returns 127.
  EXPECT_EQ(Text::ToString128(std::string(300, 'x').c_str(), s), 127);
  EXPECT_EQ(s[127], 0);
  // UTF-16 to UTF-8: bounded on both sides, no half characters.
  const char16 wide[] = {u'a', 0x00E9, 0xD83C, 0xDFA7, 0xD800, u'z', 0};
  char out[16];
  // 11 bytes: 1 for 'a', 2, then 4 for the pair, 3 for the U+FFFD replacing the lone surrogate,
  // and 1 for 'z'.
  EXPECT_EQ(Text::Utf16ToUtf8(wide, 128, out, sizeof out), 1 + 2 + 4 + 3 + 1);
  EXPECT_STREQ(out, "a\xC3\xA9\xF0\x9F\x8E\xA7\xEF\xBF\xBDz");
  // With 3 bytes, 'a' and the NUL fit, but the next two-byte character plus the NUL would need 4.
  // The copy stops after 'a'.
  EXPECT_EQ(Text::Utf16ToUtf8(wide, 128, out, 3), 1); // é would need 2 more + NUL
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(Text::Utf16ToUtf8(wide, 1, out, sizeof out), 1); // reads at most one unit
  const char16 unterminated[4] = {u'a', u'b', u'c', u'd'};
  // With a limit of 4, conversion stops at the array's end even without a terminator.
  EXPECT_EQ(Text::Utf16ToUtf8(unterminated, 4, out, sizeof out), 4);
  EXPECT_EQ(Text::Length16(unterminated, 4), 4);
}

TEST(Vst3Helpers, ViewBaseDefaults)
{
  // With left, top, right and bottom, the width is 300 - 0 = 300.
  const ViewRect r(0, 0, 300, 200);
  IPtr<CPluginView> view(new CPluginView(&r), false);
  // The base view supports no platform type, so attached is refused and the view stays unattached.
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_FALSE(view->isAttached());
  ViewRect got;
  EXPECT_EQ(view->getSize(&got), kResultOk);
  EXPECT_EQ(got.getWidth(), 300);
  // A null rect is rejected, not written through.
  EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view->canResize(), kResultFalse);
  IPtr<TestHost::PlugFrame> frame(new TestHost::PlugFrame, false);
  EXPECT_EQ(view->setFrame(frame.get()), kResultOk);
  EXPECT_EQ(frame->refCount(), 1u); // borrowed, not counted
  // IPlugView shares the view's address, so the FUnknown query returns that same pointer.
  EXPECT_EQ(Ask<FUnknown>(static_cast<IPlugView*>(view.get())), static_cast<void*>(static_cast<IPlugView*>(view.get())));
}

} // namespace
