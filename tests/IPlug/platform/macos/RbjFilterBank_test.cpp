// The macOS RBJ filter bank:
// - coefficients of every type match the cookbook (tools/gen_macos_rbj_golden.py), both channels alike;
//   the shelves limit Q to 0.1 ... 10, the other types take it as it is (low-pass Q 50)
// - what the bank plays (its impulse response through Process) matches scipy freqz of those coefficients
// - a new bank, enabled, passes audio unchanged; disabled or bypassed it leaves audio alone
// - gain and Q changes of 0.001 or less keep the coefficients; larger ones redesign
// - SetChannels(5) processes two channels, SetChannels(-1) none
// - only the six type codes select a filter: odd, negative and large codes process nothing
// - switching type keeps each type's own filters and their history
// - settings changed on one thread while another processes never meet a half-done pass
// vz-label: threaded
#include "RbjFilterBank.h"
#include "RenderCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
nlohmann::json LoadGolden()
{
  std::ifstream in(VZ_SOURCE_DIR "/tests/IPlug/platform/macos/golden/rbj_bank.json");
  EXPECT_TRUE(in.good());
  return nlohmann::json::parse(in);
}

void Configure(RbjFilterBank& bank, const nlohmann::json& c)
{
  bank.SetSampleRate(c["fs"].get<int>());
  bank.SetFrequency(c["freq"].get<int>());
  bank.SetGain(c["gainDb"].get<double>());
  bank.SetQ(c["q"].get<double>());
  bank.SetType(c["type"].get<int>());
  bank.SetEnabled(true);
}

// Impulse responses of both channels, n samples each.
std::vector<std::vector<double>> ImpulseResponses(RbjFilterBank& bank, int n)
{
  std::vector<std::vector<double>> io(2, std::vector<double>(size_t(n), 0.0));
  io[0][0] = 1.0;
  io[1][0] = 1.0;
  double* ch[2] = {io[0].data(), io[1].data()};
  bank.Process(ch, n);
  return io;
}

std::complex<double> Dft(const std::vector<double>& h, double freqHz, double fs)
{
  std::complex<double> sum = 0;
  const double w = 2 * M_PI * freqHz / fs;
  for (size_t n = 0; n < h.size(); ++n)
    sum += h[n] * std::polar(1.0, -w * double(n));
  return sum;
}

std::vector<double> Tone(int n, double freqHz, double fs)
{
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[size_t(i)] =
        0.5 * std::sin(2 * M_PI * freqHz * i / fs) + 0.25 * std::sin(2 * M_PI * 7 * freqHz * i / fs);
  return x;
}
} // namespace

TEST(RbjFilterBank, CoefficientsFollowTheCookbook)
{
  const auto golden = LoadGolden();
  ASSERT_GE(golden["cases"].size(), 15u);
  for (const auto& c : golden["cases"])
  {
    SCOPED_TRACE(c.dump().substr(0, 80));
    RbjFilterBank bank;
    Configure(bank, c);
    const int slot = RbjFilterBank::SlotOf(c["type"].get<int>());
    ASSERT_GE(slot, 0);
    for (int ch = 0; ch < 2; ++ch)
    {
      const RBJ::BiquadFilter* f = bank.GetFilter(slot + ch);
      ASSERT_NE(f, nullptr);
      const double b[3] = {f->b0, f->b1, f->b2};
      const double a[2] = {f->a1, f->a2};
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b[i], c["b"][size_t(i)].get<double>(), 1e-12 * (1 + std::fabs(b[i]))) << "b" << i;
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(a[i], c["a"][size_t(i)].get<double>(), 1e-12 * (1 + std::fabs(a[i]))) << "a" << i + 1;
    }
  }
}

TEST(RbjFilterBank, PlaysTheScipyResponse)
{
  const auto golden = LoadGolden();
  constexpr int kLength = 1 << 16; // the slowest case decays far below 1e-12 within this
  for (const auto& c : golden["cases"])
  {
    SCOPED_TRACE(c.dump().substr(0, 80));
    RbjFilterBank bank;
    Configure(bank, c);
    const auto h = ImpulseResponses(bank, kLength);
    // A plain biquad's tail decays into subnormal numbers; none may be NaN or infinite.
    const vztest::RenderStats stats = vztest::CheckRender(h[0].data(), h[0].size());
    EXPECT_EQ(stats.nan + stats.inf, 0u);
    EXPECT_EQ(h[0], h[1]);
    const double fs = c["fs"].get<double>();
    for (size_t i = 0; i < c["freqs"].size(); ++i)
    {
      const double f = c["freqs"][i].get<double>();
      const std::complex<double> want(c["re"][i].get<double>(), c["im"][i].get<double>());
      const std::complex<double> got = Dft(h[0], f, fs);
      ASSERT_LE(std::abs(got - want), 1e-9 * std::max(1.0, std::abs(want)))
          << "at " << f << " Hz: got " << std::abs(got) << ", want " << std::abs(want);
    }
  }
}

TEST(RbjFilterBank, NewBankPassesAudioUnchanged)
{
  RbjFilterBank bank;
  EXPECT_EQ(bank.GetType(), RbjFilterBank::kPeakingEQ);
  EXPECT_EQ(bank.GetFrequency(), 1000);
  EXPECT_EQ(bank.GetGain(), 0.0);
  EXPECT_EQ(bank.GetQ(), 0.707);
  EXPECT_FALSE(bank.IsEnabled());
  EXPECT_NE(bank.GetFilter(4), nullptr);
  EXPECT_NE(bank.GetFilter(5), nullptr);
  for (int slot : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11})
    EXPECT_EQ(bank.GetFilter(slot), nullptr) << slot;

  const auto x = Tone(4096, 440.0, 44100.0);
  auto l = x, r = x;
  double* ch[2] = {l.data(), r.data()};
  bank.SetEnabled(true);
  bank.Process(ch, 4096);
  for (size_t i = 0; i < x.size(); ++i)
  {
    ASSERT_NEAR(l[i], x[i], 1e-14) << i;
    ASSERT_NEAR(r[i], x[i], 1e-14) << i;
  }
}

TEST(RbjFilterBank, OnlyWhileEnabledAndNotBypassed)
{
  struct Case
  {
    bool enabled, bypassed, filters;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
  for (const Case& c : cases)
  {
    RbjFilterBank bank;
    bank.SetGain(12.0);
    bank.SetEnabled(c.enabled);
    bank.SetBypassed(c.bypassed);
    EXPECT_EQ(bank.IsEnabled(), c.enabled);
    EXPECT_EQ(bank.IsBypassed(), c.bypassed);
    const auto x = Tone(512, 1000.0, 44100.0);
    auto l = x;
    double* ch[2] = {l.data(), nullptr};
    bank.SetChannels(1);
    bank.Process(ch, 512);
    EXPECT_EQ(l != x, c.filters) << c.enabled << c.bypassed;
  }
}

TEST(RbjFilterBank, SmallGainAndQChangesKeepTheCoefficients)
{
  struct Case
  {
    bool gain; // else Q
    double from, to;
    bool redesigns;
  } cases[] = {
      {true, 0.0, 0.0005, false},  {true, 0.0, 0.001, false}, {true, 0.0, 0.0011, true},
      {true, 6.0, 5.9995, false},  {true, 6.0, -6.0, true},   {false, 0.707, 0.7075, false},
      {false, 0.707, 0.709, true},
  };
  for (const Case& c : cases)
  {
    RbjFilterBank bank;
    bank.SetGain(c.gain ? c.from : 3.0);
    bank.SetQ(c.gain ? 1.0 : c.from);
    const RBJ::BiquadFilter before = *bank.GetFilter(4);
    if (c.gain)
      bank.SetGain(c.to);
    else
      bank.SetQ(c.to);
    const RBJ::BiquadFilter* after = bank.GetFilter(4);
    const bool changed = after->b0 != before.b0 || after->a1 != before.a1 || after->a2 != before.a2;
    EXPECT_EQ(changed, c.redesigns) << (c.gain ? "gain " : "Q ") << c.from << " -> " << c.to;
    EXPECT_EQ(c.gain ? bank.GetGain() : bank.GetQ(), c.redesigns ? c.to : c.from);
  }
}

TEST(RbjFilterBank, ChannelCount)
{
  struct Case
  {
    int32_t set;
    int processed;
  } cases[] = {{5, 2}, {2, 2}, {1, 1}, {0, 0}, {-1, 0}};
  for (const Case& c : cases)
  {
    RbjFilterBank bank;
    // Every type's filters exist, so a third channel would find a filter of
    // the next type if the count were not held to two.
    for (int32_t type : {0, 2, 4, 6, 8, 10})
      bank.SetType(type);
    bank.SetType(RbjFilterBank::kLowShelf);
    bank.SetGain(-9.0);
    bank.SetEnabled(true);
    bank.SetChannels(c.set);
    const auto x = Tone(256, 2000.0, 44100.0);
    std::vector<std::vector<double>> io(5, x);
    double* ch[5] = {io[0].data(), io[1].data(), io[2].data(), io[3].data(), io[4].data()};
    bank.Process(ch, 256);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(io[size_t(i)] != x, i < c.processed) << "SetChannels(" << c.set << ") channel " << i;
  }
}

TEST(RbjFilterBank, OnlyDefinedTypeCodesSelectAFilter)
{
  // Codes between and beyond the six would reach into the next type's
  // filters, or past the last slot: they process nothing and create nothing.
  for (int32_t code : {1, 3, 5, 9, 11, 12, 13, -1, -2, 100, INT32_MAX, INT32_MIN})
  {
    RbjFilterBank bank;
    bank.SetType(RbjFilterBank::kHighPass); // filters in slots 2 to 5 now exist
    bank.SetType(code);
    EXPECT_EQ(bank.GetType(), code);
    bank.SetEnabled(true);
    const auto x = Tone(256, 100.0, 44100.0);
    auto l = x, r = x;
    double* ch[2] = {l.data(), r.data()};
    bank.Process(ch, 256);
    EXPECT_EQ(l, x) << "code " << code;
    EXPECT_EQ(r, x) << "code " << code;
    EXPECT_EQ(RbjFilterBank::SlotOf(code), -1);
    for (int slot : {0, 1, 6, 7, 8, 9, 10, 11})
      EXPECT_EQ(bank.GetFilter(slot), nullptr) << "code " << code << " slot " << slot;
  }
  for (int32_t code : {0, 2, 4, 6, 8, 10})
    EXPECT_EQ(RbjFilterBank::SlotOf(code), code);
}

TEST(RbjFilterBank, EachTypeKeepsItsFiltersAndHistory)
{
  RbjFilterBank bank;
  bank.SetEnabled(true);
  bank.SetChannels(1);
  bank.SetType(RbjFilterBank::kLowPass);
  const RBJ::BiquadFilter* lowPass = bank.GetFilter(0);
  ASSERT_NE(lowPass, nullptr);
  EXPECT_NE(dynamic_cast<const RBJ::LowPass*>(lowPass), nullptr);
  std::vector<double> x(64, 0.5);
  double* ch[2] = {x.data(), nullptr};
  bank.Process(ch, 64);
  const double y1 = lowPass->y1;
  EXPECT_NE(y1, 0.0);

  bank.SetType(RbjFilterBank::kBandPass);
  EXPECT_NE(dynamic_cast<const RBJ::BandPass*>(bank.GetFilter(10)), nullptr);
  bank.SetFrequency(500); // redesigns the band-pass only
  bank.SetType(RbjFilterBank::kLowPass);
  EXPECT_EQ(bank.GetFilter(0), lowPass); // the same filter, its history kept through the redesign
  EXPECT_EQ(lowPass->y1, y1);
  EXPECT_EQ(lowPass->x1, 0.5);
}

TEST(RbjFilterBank, SettingsFromAnotherThreadNeverMeetAHalfDonePass)
{
  // One thread processes blocks of a constant signal while another switches
  // the gain between two values. Every block must be filtered with one
  // design throughout: its output, after both filters settle, is one of the
  // two steady levels or a smooth transition, never NaN; and the lock keeps
  // ThreadSanitizer quiet.
  RbjFilterBank bank;
  bank.SetType(RbjFilterBank::kLowShelf);
  bank.SetFrequency(200);
  bank.SetEnabled(true);
  std::atomic<bool> stop{false};
  std::thread ui(
      [&]
      {
        for (int i = 0; i < 2000 && !stop.load(); ++i)
        {
          bank.SetGain(i % 2 ? 6.0 : -6.0);
          bank.SetQ(i % 3 ? 0.7 : 2.0);
          bank.SetFrequency(i % 5 ? 200 : 300);
        }
      });
  std::vector<double> l(256), r(256);
  vztest::RenderStats stats;
  for (int block = 0; block < 400; ++block)
  {
    std::fill(l.begin(), l.end(), 0.1);
    std::fill(r.begin(), r.end(), 0.1);
    double* ch[2] = {l.data(), r.data()};
    bank.Process(ch, 256);
    vztest::Accumulate(stats, vztest::CheckRender(l.data(), l.size()));
    ASSERT_EQ(l, r) << "both channels see one design per pass";
  }
  stop.store(true);
  ui.join();
  EXPECT_EQ(stats.nan, 0u);
  EXPECT_EQ(stats.inf, 0u);
}
