// The product's VST3 module driven by the test host in a real host's order
// (Ardour 7.3's, as traced): factory information, creation, initialize
// (twice), buses, parameters and their conversions, set-up, blocks with
// parameter changes at sample offsets, state out and into a fresh instance,
// the view, teardown, and no object left alive. Once with the module linked
// in, once with the built bundle loaded by dlopen.
//  - process() on 64-bit buffers equals RenderBlock bit for bit (a second
//    instance gets the same changes through a zero-length process call,
//    then renders directly);
//  - process() allocates nothing after a warm-up block;
//  - a host block longer than the prepared maximum is rendered in pieces and
//    sounds exactly like the same audio in short blocks;
//  - the component answers which process-context fields it reads.
#include "AllocCounter.h"
#include "FObject.h"
#include "RenderCheck.h"
#include "Vst3TestPlugin.h"

#include <cstring>

namespace
{
using namespace vztest;

const char* const kClassIdText = "F2AEE70D00DE4F4E5A6556657A45385A";

void ExpectFactory(IPluginFactory* factory)
{
  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Razoda");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  IPtr<HostContext> host(new HostContext("Ardour"), false);
  const ScanResult scan = ScanFactory(factory, host->unknownIdentity());
  ASSERT_TRUE(scan.ok) << scan.error;
  ASSERT_EQ(scan.classes.size(), 1u);
  const ClassRecord& c = scan.classes[0];
  EXPECT_EQ(c.cidText, kClassIdText);
  EXPECT_EQ(c.name, "VirizuZividiz2");
  EXPECT_EQ(c.category, "Audio Module Class");
  EXPECT_EQ(c.subCategories, "Fx");
  EXPECT_EQ(c.version, "2.0.5");
  EXPECT_EQ(c.sdkVersion, "VST 3.7.12");
  EXPECT_EQ(c.vendor, "");
  EXPECT_EQ(c.classFlags, 2u);
  EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
  EXPECT_TRUE(scan.canProcess32);
  ASSERT_EQ(scan.buses.size(), 2u);
  EXPECT_EQ(scan.buses[0].name, "Input");
  EXPECT_EQ(scan.buses[1].name, "Output");
  for (const BusRecord& b : scan.buses)
  {
    EXPECT_EQ(b.channelCount, 2);
    EXPECT_EQ(b.busType, kMain);
    EXPECT_EQ(b.flags, BusInfo::kDefaultActive);
  }
  EXPECT_EQ(scan.lastReleaseCount, 0u);
  EXPECT_EQ(host->refCount(), 1u);
}

void ExpectParameters(HostedPlugin& hosted)
{
  const auto& params = hosted.parameters();
  ASSERT_EQ(params.size(), 60u);
  EXPECT_EQ(params[0].id, 0x10000u);
  EXPECT_EQ(params[0].flags, 0x10009);
  EXPECT_EQ(params[0].stepCount, 1);
  IEditController* ctrl = hosted.controller();
  for (size_t i = 1; i < params.size(); ++i)
  {
    const ParameterInfo& p = params[i];
    SCOPED_TRACE(p.id);
    EXPECT_EQ(p.id, static_cast<ParamID>(i - 1));
    EXPECT_TRUE(p.flags & ParameterInfo::kCanAutomate);
    EXPECT_EQ(p.unitId, kRootUnitId);
    // The ends of the range, and plain -> normalized -> plain on the values a
    // host shows: exact for stepped parameters, to the last bits otherwise.
    const double lo = ctrl->normalizedParamToPlain(p.id, 0.0);
    const double hi = ctrl->normalizedParamToPlain(p.id, 1.0);
    EXPECT_EQ(ctrl->plainParamToNormalized(p.id, lo), 0.0);
    EXPECT_EQ(ctrl->plainParamToNormalized(p.id, hi), 1.0);
    for (int k = 0; k <= 16; ++k)
    {
      const double plain = ctrl->normalizedParamToPlain(p.id, k / 16.0);
      const double back = ctrl->normalizedParamToPlain(p.id, ctrl->plainParamToNormalized(p.id, plain));
      if (p.stepCount > 0)
        EXPECT_EQ(back, plain) << "k " << k;
      else
        EXPECT_NEAR(back, plain, 1e-12 * (hi - lo)) << "k " << k;
    }
  }
}

// Runs blocks through A's process() and B's RenderBlock, with the same
// parameter changes, and compares the outputs bit for bit.
TEST(Vst3Conformance, HostOrderWithTheModuleLinkedIn)
{
  const int32 liveBefore = FObject::liveObjects();
  {
    IPluginFactory* factory = GetPluginFactory();
    ExpectFactory(factory);
    factory->release();

    LinkedPlugin a("Ardour 7.3"), b("Ardour 7.3");
    ASSERT_TRUE(a.plug && b.plug);
    EXPECT_EQ(a.plug->GetHost(), 28);
    EXPECT_EQ(a.hosted->secondInitialize(), kResultFalse);
    EXPECT_FALSE(a.hosted->offersConnectionPoint());
    ExpectParameters(*a.hosted);
    const std::vector<std::string> opening{"createInstance", "initialize", "QI IEditController",
                                           "initialize (controller)", "setComponentHandler", "QI IAudioProcessor"};
    EXPECT_EQ(std::vector<std::string>(a.hosted->trace().begin(), a.hosted->trace().begin() + 6), opening);
    ASSERT_TRUE(a.Start(48000, 512, kSample64));
    ASSERT_TRUE(b.Start(48000, 512, kSample64));
    // The page chooses headphone 12 in both (as the editor would).
    for (LinkedPlugin* p : {&a, &b})
      p->plug->OnPageMessage(R"({"msg":"SAMFUI","msgTag":103,"ctrlTag":-1,"data":"MTI="})");
    EXPECT_FALSE(a.product->SelectedHeadphone().empty());

    StereoBlock<double> blockA(512), blockB(512);
    RenderStats stats;
    for (int k = 0; k < 12; ++k)
    {
      const int n = k == 5 ? 17 : 512;
      IPtr<ParameterChanges> changes(new ParameterChanges, false);
      if (k == 2)
      {
        changes->add(kRoomAmbience, 100, 0.65);
        changes->add(kListenerPosition, 7, 0.8);
        changes->add(kHeadphoneGain, 3, 0.6);
      }
      if (k == 7)
        changes->add(kHeadphoneCorrectionAmount, 300, 0.3);
      blockA.Fill(k * 512);
      blockB.Fill(k * 512);
      ProcessData da = blockA.Data(n, changes.get());
      ProcessData db = blockB.Data(0, changes.get());
      if (k >= 1)
      {
        AllocGuard guard;
        ASSERT_EQ(a.hosted->processor()->process(da), kResultOk);
        EXPECT_EQ(guard.allocations(), 0u) << "block " << k;
      }
      else
        ASSERT_EQ(a.hosted->processor()->process(da), kResultOk);
      ASSERT_EQ(b.hosted->processor()->process(db), kResultOk); // the changes alone
      b.product->RenderBlock(blockB.inPtr, blockB.outPtr, n);
      for (int c = 0; c < 2; ++c)
      {
        ASSERT_EQ(std::memcmp(blockA.out[c].data(), blockB.out[c].data(), sizeof(double) * static_cast<size_t>(n)), 0)
            << "block " << k << " channel " << c;
        Accumulate(stats, CheckRender(blockA.out[c].data(), static_cast<size_t>(n)));
      }
    }
    EXPECT_TRUE(stats.clean());
    EXPECT_GT(stats.peak, 0.01);
    EXPECT_NEAR(a.product->GetParam(kHeadphoneCorrectionAmount)->Value(), 30.0, 1e-9);

    // State out, into a fresh instance, and out again: the same bytes. (The
    // headphone's own parameters, its gain among them, are set again from
    // the profile by a restore: a state with a host-set gain restores the
    // profile's gain: the page chooses the headphone once more first.)
    a.plug->OnPageMessage(R"({"msg":"SAMFUI","msgTag":103,"ctrlTag":-1,"data":"MTI="})");
    tresult r = kResultFalse;
    const std::vector<uint8> saved = SaveState(a.hosted->component(), &r);
    ASSERT_EQ(r, kResultOk);
    LinkedPlugin fresh("Ardour 7.3");
    ASSERT_EQ(LoadState(fresh.hosted->component(), saved), kResultOk);
    EXPECT_EQ(SaveState(fresh.hosted->component()), saved);
    EXPECT_NEAR(fresh.hosted->controller()->getParamNormalized(kHeadphoneCorrectionAmount), 0.3, 1e-12);

    // No editor on Linux: hosts show their own controls.
    EXPECT_EQ(a.hosted->controller()->createView("editor"), nullptr);
    EXPECT_EQ(a.hosted->controller()->createView("other"), nullptr);

    EXPECT_EQ(a.hosted->teardown(), 0u);
    EXPECT_EQ(b.hosted->teardown(), 0u);
    EXPECT_EQ(fresh.hosted->teardown(), 0u);
    EXPECT_EQ(a.handler->refCount(), 1u);
    EXPECT_EQ(a.host->refCount(), 1u);
  }
  EXPECT_EQ(FObject::liveObjects(), liveBefore);
}

TEST(Vst3Conformance, LongHostBlocksAreSplitAndSoundTheSame)
{
  LinkedPlugin a, b;
  ASSERT_TRUE(a.Start(48000, 512, kSample64));
  ASSERT_TRUE(b.Start(48000, 512, kSample64));
  const int total = 4 * 512 + 17;
  StereoBlock<double> whole(total);
  whole.Fill(0);
  ProcessData d = whole.Data(total);
  const int64_t piecesBefore = a.plug->RenderedPieces();
  {
    AllocGuard guard;
    ASSERT_EQ(a.hosted->processor()->process(d), kResultOk);
    EXPECT_EQ(guard.allocations(), 0u);
  }
  EXPECT_EQ(a.plug->RenderedPieces() - piecesBefore, 5);
  for (int pos = 0; pos < total; pos += 512)
  {
    const int n = std::min(512, total - pos);
    StereoBlock<double> part(n);
    for (int c = 0; c < 2; ++c)
      std::copy(whole.in[c].begin() + pos, whole.in[c].begin() + pos + n, part.in[c].begin());
    ProcessData pd = part.Data(n);
    ASSERT_EQ(b.hosted->processor()->process(pd), kResultOk);
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(std::memcmp(part.out[c].data(), whole.out[c].data() + pos, sizeof(double) * static_cast<size_t>(n)), 0)
          << "piece at " << pos;
  }
  // 32-bit buffers take the same road through the 64-bit channels.
  LinkedPlugin f;
  ASSERT_TRUE(f.Start(48000, 256, kSample32));
  StereoBlock<float> big(1000);
  big.Fill(0);
  ProcessData fd = big.Data(1000);
  ASSERT_EQ(f.hosted->processor()->process(fd), kResultOk);
  EXPECT_TRUE(CheckRender(big.out[0].data(), 1000).clean());
  EXPECT_GT(CheckRender(big.out[0].data(), 1000).peak, 0.01);
}

TEST(Vst3Conformance, HostOrderThroughTheBuiltBundle)
{
  std::string error;
  std::vector<std::string> trace;
  std::unique_ptr<Module> module = Module::open(VZ_VST3_BUNDLE, error, &trace);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(trace, (std::vector<std::string>{"dlopen", "ModuleEntry", "GetPluginFactory"}));
  IPluginFactory* again = module->factoryAgain();
  EXPECT_EQ(again, module->factory());
  EXPECT_EQ(again->release(), 1u);
  ExpectFactory(module->factory());

  for (const char* hostName : {"Ardour", "REAPER", "Bitwig Studio"})
  {
    SCOPED_TRACE(hostName);
    IPtr<HostContext> host(new HostContext(hostName), false);
    IPtr<ComponentHandler> handler(new ComponentHandler(2), false);
    std::unique_ptr<HostedPlugin> bundled =
        HostedPlugin::create(module->factory(), ClassId(), host->unknownIdentity(), handler.get(), error);
    ASSERT_TRUE(bundled) << error;
    EXPECT_EQ(host->nameRequests(), 1);
    // A class of SDK 3.7.12 answers which context fields it reads: those the
    // transport takes (tempo 64, musical position 4, bar start 8, cycle 16,
    // time signature 128, transport state 1024).
    EXPECT_TRUE(bundled->offersContextRequirements());
    EXPECT_EQ(bundled->contextRequirements(), 64u | 4u | 8u | 16u | 128u | 1024u);
    ExpectParameters(*bundled);
    ASSERT_TRUE(bundled->startProcessing(44100, 256, kSample32, error)) << error;
    LinkedPlugin linked(hostName, 2);
    ASSERT_TRUE(linked.Start(44100, 256, kSample32));

    // The bundle and the linked module are the same code: the same samples.
    StereoBlock<float> x(256), y(256);
    for (int k = 0; k < 6; ++k)
    {
      IPtr<ParameterChanges> changes(new ParameterChanges, false);
      if (k == 1)
        changes->add(kHeadphoneGain, 10, 0.7);
      x.Fill(k * 256);
      y.Fill(k * 256);
      ProcessData dx = x.Data(256, changes.get()), dy = y.Data(256, changes.get());
      ASSERT_EQ(bundled->processor()->process(dx), kResultOk);
      ASSERT_EQ(linked.hosted->processor()->process(dy), kResultOk);
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(std::memcmp(x.out[c].data(), y.out[c].data(), sizeof(float) * 256), 0) << "block " << k;
    }
    // A state saved by the bundle restores in the linked module, and back:
    // after one restore (which settles the bands of the chosen headphone)
    // the state goes round unchanged.
    const std::vector<uint8> saved = SaveState(bundled->component());
    ASSERT_EQ(LoadState(linked.hosted->component(), saved), kResultOk);
    const std::vector<uint8> settled = SaveState(linked.hosted->component());
    ASSERT_EQ(LoadState(bundled->component(), settled), kResultOk);
    EXPECT_EQ(SaveState(bundled->component()), settled);
    EXPECT_EQ(bundled->controller()->createView("editor"), nullptr);
    EXPECT_EQ(bundled->teardown(), 0u);
    EXPECT_EQ(handler->refCount(), 1u);
  }
  // A context without IHostApplication: the host stays unidentified.
  IPtr<HostContext> silent(new HostContext("", false), false);
  LinkedPlugin unnamed("", 1, false);
  EXPECT_EQ(unnamed.plug->GetHost(), -1);
  module.reset();
}

} // namespace
