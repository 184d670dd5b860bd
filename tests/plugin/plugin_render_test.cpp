// Both branches off: the output is the input, bit for bit, stereo and mono (a mono input feeds both
// channels). "Headphone gain" -6 dB with every correction band off scales by exp(-6 ln10/20) = 0.501187. A
// headphone profile with the room off: the rendered impulse's magnitude matches MakeHeadphoneResponse plus
// the gain within 0.1 dB, 20 Hz to 20 kHz. The DC blocker of the room branch matches scipy's
// lfilter([1,-1],[1,-0.995]) at 44.1 kHz and keeps that 35 Hz corner at 8 to 384 kHz (golden files). NaN and
// infinite input samples are silence: the output equals that of zeros in their place, in every room. Every room configuration (off, simple, advanced; three sizes; no
// speaker or a speaker) stays finite and free of subnormals on pink noise, silence and a full-scale square
// wave. After a warm-up block, rendering (also a block that applies a new speaker) allocates nothing; nor
// does a long block from a binding that never set a block length, rendered in pieces. A
// speaker chosen while the DSP mutex is busy waits for a later block instead of blocking the audio thread.
// Offline, a block with the ray-traced room waits for the trace of the room's settings: right after a change
// of "Room Size" the block plays the newest trace.
// vz-label: threaded-cases (marked: a trace beside the blocks or awaited, the DSP mutex, a thread's mode)
#include "AllocCounter.h"
#include "HeadphoneTable.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"

#include <complex>
#include <fstream>
#include <limits>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

using vztest::HostSet;
using vztest::MakePlugin;
using vztest::RenderSignal;

namespace
{

std::vector<double> Noise(size_t n, unsigned seed, double scale = 0.5)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, scale);
  std::vector<double> v(n);
  for (double& x : v)
    x = dist(rng);
  return v;
}

// Pink noise by Paul Kellet's economy filter on seeded white noise.
std::vector<double> PinkNoise(size_t n, unsigned seed)
{
  std::vector<double> w = Noise(n, seed, 0.25);
  double b0 = 0, b1 = 0, b2 = 0;
  for (double& x : w)
  {
    b0 = 0.99765 * b0 + x * 0.0990460;
    b1 = 0.96300 * b1 + x * 0.2965164;
    b2 = 0.57000 * b2 + x * 1.0526913;
    x = (b0 + b1 + b2 + x * 0.1848) * 0.3;
  }
  return w;
}

void BothBranchesOff(VirizuZividiz2& plug)
{
  HostSet(plug, kEnableRoomSimulation, 0.0);
  HostSet(plug, kEnableHeadphoneCorrection, 0.0);
}

} // namespace

TEST(PluginRender, BothBranchesOffIsBitIdentical)
{
  auto plug = MakePlugin();
  BothBranchesOff(*plug);
  const auto left = Noise(3000, 1);
  const auto right = Noise(3000, 2);
  std::vector<double> outL, outR;
  RenderSignal(*plug, left, right, outL, outR, 256);
  EXPECT_EQ(outL, left);
  EXPECT_EQ(outR, right);

  RenderSignal(*plug, left, {}, outL, outR, 100);
  EXPECT_EQ(outL, left);
  EXPECT_EQ(outR, left);
}

TEST(PluginRender, HeadphoneGainAloneScalesExactly)
{
  auto plug = MakePlugin();
  HostSet(*plug, kEnableRoomSimulation, 0.0);
  HostSet(*plug, kHeadphoneGain, -6.0);
  const auto left = Noise(2048, 3);
  const auto right = Noise(2048, 4);
  std::vector<double> outL, outR;
  RenderSignal(*plug, left, right, outL, outR);
  const double g = std::exp(-6.0 * VirizuZividiz2::kDbToNeper);
  EXPECT_NEAR(g, 0.501187, 1e-6);
  for (size_t i = 0; i < left.size(); ++i)
  {
    ASSERT_DOUBLE_EQ(outL[i], left[i] * g) << i;
    ASSERT_DOUBLE_EQ(outR[i], right[i] * g) << i;
  }
}

TEST(PluginRender, ImpulseResponseMatchesCorrectionCurve)
{
  const double rate = 48000.0;
  for (const char* name : {"Sennheiser HD 600", "AKG K701", "Beyerdynamic DT 150 250 Ohm"})
  {
    SCOPED_TRACE(name);
    const int index = gHeadphoneModels.FindByFullName(name);
    ASSERT_GE(index, 0);
    auto plug = MakePlugin(rate, 512);
    HostSet(*plug, kEnableRoomSimulation, 0.0);
    plug->SelectHeadphone(index);

    // Let every band glide to its new setting (0.1 s) before the impulse.
    std::vector<double> silence(9600, 0.0), outL, outR;
    RenderSignal(*plug, silence, silence, outL, outR);

    std::vector<double> impulse(1 << 16, 0.0);
    impulse[0] = 1.0;
    RenderSignal(*plug, impulse, impulse, outL, outR);
    ASSERT_TRUE(vztest::CheckBoth(outL, outR).clean());
    EXPECT_EQ(outL, outR);

    nlohmann::json curve;
    plug->MakeHeadphoneResponse(curve);
    ASSERT_EQ(curve.size(), 1998u);
    const double gainDb = plug->GetParam(kHeadphoneGain)->Value();
    double worst = 0.0;
    for (int k = 0; k < 1998; k += 3)
    {
      const double f = 20.0 + 10.0 * k;
      const double measured = vztest::MagnitudeDb(outL, f, rate);
      const double expected = curve[size_t(k)].get<double>() + gainDb;
      worst = std::max(worst, std::fabs(measured - expected));
      ASSERT_NEAR(measured, expected, 0.1) << f << " Hz";
    }
    const double top = vztest::MagnitudeDb(outL, 20000.0, rate);
    EXPECT_NEAR(top, curve[1997].get<double>() + gainDb, 0.1);
    RecordProperty(std::string("worst_db_") + std::to_string(index), std::to_string(worst));
  }
}

namespace
{
// Room branch with a flat speaker and the ray-traced room at no ambience
// (dry only), correction off: what remains is the DC blocker.
std::vector<double> DcBlockerOutput(double rate, const std::vector<double>& in)
{
  auto plug = MakePlugin(rate);
  HostSet(*plug, kEnableHeadphoneCorrection, 0.0);
  HostSet(*plug, kRoomSimulationType, 1.0);
  HostSet(*plug, kRoomAmbience, 0.0);
  plug->AdvancedRoom().waitUntilIdle(10.0);
  std::vector<double> outL, outR;
  RenderSignal(*plug, in, in, outL, outR, 333);
  EXPECT_EQ(outL, outR);
  return outL;
}
} // namespace

// At 44.1 kHz the blocker is y = x - x1 + 0.995 y1, bit for bit the one it
// always was; at other rates its pole keeps the -3 dB corner at 35.0 Hz, so
// 50 Hz passes at the level it has at 44.1 kHz (within 0.04 dB at 8 kHz).
TEST(PluginRender, DcBlockerMatchesScipy)
{
  std::ifstream file(std::string(VZ_SOURCE_DIR) + "/tests/plugin/golden/dc_blocker.txt");
  ASSERT_TRUE(file.good());
  std::vector<double> in, expected;
  std::string line;
  while (std::getline(file, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream s(line);
    double a = 0, b = 0;
    s >> a >> b;
    in.push_back(a);
    expected.push_back(b);
  }
  ASSERT_EQ(in.size(), 4000u);

  const std::vector<double> out = DcBlockerOutput(44100.0, in);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_NEAR(out[i], expected[i], 1e-9) << i;
  EXPECT_EQ(VirizuZividiz2::DcBlockerPoleFor(44100), 0.995);

  std::ifstream rates(std::string(VZ_SOURCE_DIR) + "/tests/plugin/golden/dc_blocker_rates.txt");
  ASSERT_TRUE(rates.good());
  int checked = 0;
  while (std::getline(rates, line))
  {
    if (line.rfind("rate ", 0) != 0)
      continue;
    std::istringstream s(line.substr(5));
    double rate = 0, pole = 0;
    s >> rate >> pole;
    SCOPED_TRACE(rate);
    EXPECT_NEAR(VirizuZividiz2::DcBlockerPoleFor(static_cast<int>(rate)), pole, 1e-12);
    std::vector<double> want(in.size());
    for (double& v : want)
    {
      ASSERT_TRUE(std::getline(rates, line));
      v = std::stod(line);
    }
    const std::vector<double> got = DcBlockerOutput(rate, in);
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_NEAR(got[i], want[i], 1e-9) << i;
    // 50 Hz: |1 - e^-jw| / |1 - R e^-jw| as at 44.1 kHz.
    auto gainDb = [](double fs, double r)
    {
      const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * 50.0 / fs);
      return 20 * std::log10(std::abs(1.0 - z1) / std::abs(1.0 - r * z1));
    };
    EXPECT_NEAR(gainDb(rate, pole), gainDb(44100.0, 0.995), 0.04);
    // The corner itself: half the power at 35.006 Hz.
    const std::complex<double> zc = std::polar(1.0, -2 * M_PI * 35.00629471117269 / rate);
    EXPECT_NEAR(std::norm(1.0 - zc) / std::norm(1.0 - pole * zc), 0.5, 1e-6);
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// One NaN or infinite input sample is silence for the plug-in: the rest of
// the stream comes out as if that sample had been 0, in every room and with
// the correction on, and no filter keeps a non-finite state.
TEST(PluginRender, NonFiniteInputSamplesAreSilence)
{
  const size_t n = 12000;
  const auto pink = PinkNoise(n, 9);
  for (int room = 0; room < 3; ++room)
  {
    SCOPED_TRACE(testing::Message() << "room " << room);
    // Each change, construction included, is traced to the end before the
    // next (the room's random state moves on with every finished trace, and
    // a trace overtaken by the next change is dropped), so two instances hear
    // the same room.
    auto render = [&](const std::vector<double>& left, const std::vector<double>& right)
    {
      std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
      auto settle = [&plug]() { plug->AdvancedRoom().waitUntilIdle(10.0); };
      settle();
      plug->Prepare(44100.0, 256);
      settle();
      HostSet(*plug, kEnableRoomSimulation, room == 0 ? 0.0 : 1.0);
      settle();
      HostSet(*plug, kRoomSimulationType, room == 2 ? 1.0 : 0.0);
      settle();
      plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
      plug->SelectSpeaker(FindSpeakerByFullName("Yamaha NS10"));
      settle();
      std::vector<double> outL, outR;
      RenderSignal(*plug, left, right, outL, outR);
      return std::make_pair(outL, outR);
    };
    std::vector<double> left = pink, right = pink, zeroL = pink, zeroR = pink;
    left[1000] = std::numeric_limits<double>::quiet_NaN();
    right[3000] = std::numeric_limits<double>::infinity();
    left[5000] = -std::numeric_limits<double>::infinity();
    zeroL[1000] = 0.0;
    zeroR[3000] = 0.0;
    zeroL[5000] = 0.0;
    const auto bad = render(left, right);
    const auto good = render(zeroL, zeroR);

    EXPECT_EQ(bad.first, good.first);
    EXPECT_EQ(bad.second, good.second);
    const auto stats = vztest::CheckBoth(bad.first, bad.second);
    EXPECT_EQ(stats.nan + stats.inf, 0u);
  }
}

TEST(PluginRender, EveryRoomConfigurationStaysFinite)
{
  const size_t n = 48000;
  const auto pink = PinkNoise(n, 5);
  std::vector<double> square(n), silence(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    square[i] = ((i / 60) % 2) ? 1.0 : -1.0;
  const int speaker = FindSpeakerByFullName("Yamaha NS10");
  ASSERT_GE(speaker, 0);

  for (int room = 0; room < 3; ++room)
    for (int size = 0; size < 3; ++size)
      for (int withSpeaker = 0; withSpeaker < 2; ++withSpeaker)
      {
        SCOPED_TRACE(testing::Message() << "room " << room << " size " << size << " speaker " << withSpeaker);
        auto plug = MakePlugin(44100.0, 512);
        HostSet(*plug, kEnableRoomSimulation, room == 0 ? 0.0 : 1.0);
        HostSet(*plug, kRoomSimulationType, room == 2 ? 1.0 : 0.0);
        HostSet(*plug, kRoomSize, size);
        plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
        if (withSpeaker)
          plug->SelectSpeaker(speaker);
        plug->AdvancedRoom().waitUntilIdle(10.0);
        const std::vector<double>* signals[3] = {&pink, &silence, &square};
        for (const std::vector<double>* signal : signals)
        {
          std::vector<double> outL, outR;
          RenderSignal(*plug, *signal, *signal, outL, outR);
          const auto stats = vztest::CheckBoth(outL, outR);
          EXPECT_TRUE(stats.clean()) << stats.nan << " NaN, " << stats.inf << " Inf, " << stats.subnormal
                                     << " subnormal";
          EXPECT_LT(stats.peak, 16.0);
        }
      }
}

// vz-threaded-case: an offline block waits for the trace worker
TEST(PluginRender, OfflineBlockWaitsForTheRoomTrace)
{
  auto plug = MakePlugin(48000.0, 256);
  HostSet(*plug, kRoomSimulationType, 1.0);
  plug->SetRenderingOffline(true);
  const auto sig = Noise(256, 3);
  std::vector<double> outL(256), outR(256);
  double* in[2] = {const_cast<double*>(sig.data()), const_cast<double*>(sig.data())};
  double* out[2] = {outL.data(), outR.data()};
  for (int size : {2, 0, 1})
  {
    HostSet(*plug, kRoomSize, size); // asks for a new trace
    plug->ProcessBlock(in, 2, out, 2, 256);
    EXPECT_EQ(plug->AdvancedRoom().publishedGeneration(), plug->AdvancedRoom().generation()) << size;
  }
}

TEST(PluginRender, NoAllocationAfterWarmUp)
{
  auto plug = MakePlugin(48000.0, 256);
  HostSet(*plug, kRoomSimulationType, 1.0);
  plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  plug->AdvancedRoom().waitUntilIdle(10.0);
  const auto sig = Noise(256, 9);
  std::vector<double> outL(256), outR(256);
  double* in[2] = {const_cast<double*>(sig.data()), const_cast<double*>(sig.data())};
  double* out[2] = {outL.data(), outR.data()};
  plug->ProcessBlock(in, 2, out, 2, 256); // warm-up: applies the first speaker
  plug->SelectSpeaker(3);                 // the next block applies it
  {
    vztest::AllocGuard guard;
    for (int b = 0; b < 20; ++b)
      plug->ProcessBlock(in, 2, out, 2, 256);
    EXPECT_EQ(guard.allocations(), 0u);
  }
  EXPECT_NE(plug->SpeakerGain(), 1.0); // the speaker's preamp was applied
}

TEST(PluginRender, BlockWithoutBlockLengthRendersInPiecesWithoutAllocating)
{
  // A binding that never set a block length hands one long block: it is
  // rendered in pieces of the reserved work buffers, allocating nothing, and
  // every frame lands where it belongs (both branches off: input, bit for bit).
  std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
  plug->SetBlockLength(0); // as a binding that never sets one
  plug->MarkChannelsConnected(iplug::kInput, 0, 2, true);
  plug->MarkChannelsConnected(iplug::kOutput, 0, 2, true);
  BothBranchesOff(*plug);
  const auto left = Noise(5000, 11);
  const auto right = Noise(5000, 12);
  std::vector<double> outL(5000), outR(5000);
  double* in[2] = {const_cast<double*>(left.data()), const_cast<double*>(right.data())};
  double* out[2] = {outL.data(), outR.data()};
  {
    vztest::AllocGuard guard;
    plug->RenderBlock(in, out, 5000);
    EXPECT_EQ(guard.allocations(), 0u);
  }
  EXPECT_EQ(outL, left);
  EXPECT_EQ(outR, right);
}

// vz-threaded-case: the DSP mutex held as the UI side holds it
TEST(PluginRender, BusyDspMutexDefersTheSpeaker)
{
  auto plug = MakePlugin(48000.0, 128);
  const auto sig = Noise(128, 10);
  std::vector<double> outL(128), outR(128);
  double* in[2] = {const_cast<double*>(sig.data()), const_cast<double*>(sig.data())};
  double* out[2] = {outL.data(), outR.data()};
  plug->ProcessBlock(in, 2, out, 2, 128);
  const int speaker = FindSpeakerByFullName("Yamaha NS10");
  plug->SelectSpeaker(speaker);
  {
    std::lock_guard<std::mutex> busy(plug->DspMutex());
    plug->ProcessBlock(in, 2, out, 2, 128); // must not wait
    plug->ProcessBlock(in, 2, out, 2, 128);
  }
  EXPECT_EQ(plug->DeferredSpeakerBlocks(), 2);
  EXPECT_DOUBLE_EQ(plug->SpeakerGain(), 1.0);
  plug->ProcessBlock(in, 2, out, 2, 128);
  EXPECT_DOUBLE_EQ(plug->SpeakerGain(),
                   std::exp(double(gSpeakerModels[size_t(speaker)].preamp) * VirizuZividiz2::kDbToNeper));
}

#if defined(__x86_64__)
namespace
{
unsigned ReadMxcsr()
{
  unsigned csr = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
  return csr & ~0x3Fu; // the mode bits, not the sticky exception flags
}
} // namespace

// vz-threaded-case: the room's trace runs beside the blocks
TEST(PluginRender, HostThreadKeepsItsFloatingPointMode)
{
  const unsigned before = ReadMxcsr();
  ASSERT_EQ(before & 0x8040u, 0u) << "the test thread starts without FTZ/DAZ";
  auto plug = MakePlugin();
  EXPECT_EQ(ReadMxcsr(), before);
  // A tiny decaying input would leave subnormals in the filters without the
  // block's own guard; the output stays clean and the mode is restored.
  HostSet(*plug, kRoomSimulationType, 1.0);
  plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  std::vector<double> tiny(48000), outL, outR;
  for (size_t i = 0; i < tiny.size(); ++i)
    tiny[i] = 1e-300 * std::exp(-double(i) / 50.0);
  RenderSignal(*plug, tiny, tiny, outL, outR);
  EXPECT_EQ(ReadMxcsr(), before);
  EXPECT_EQ(vztest::CheckBoth(outL, outR).subnormal, 0u);
}
#endif
