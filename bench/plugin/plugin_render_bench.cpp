// Real-time factor of the whole plug-in at 48 kHz, blocks of 64 and 512, through the headless binding:
//   Off          both branches off (the routing alone)
//   Correction   headphone correction only (a ten-band profile)
//   SimpleRoom   speaker + simple room + correction
//   AdvancedRoom speaker + ray-traced room + correction
// and, as the same-run baseline for the correction, ten RBJ peaking biquads in transposed direct form II on
// the same stereo blocks. The "rtf" counter is seconds of audio per CPU second.
#include "HeadphoneTable.h"
#include "SpeakerTable.h"
#include "VirizuZividiz2.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

enum Chain
{
  kOff,
  kCorrection,
  kSimpleRoom,
  kAdvancedRoom
};

void HostSet(VirizuZividiz2& plug, int index, double value)
{
  iplug::IParam* p = plug.GetParam(index);
  plug.SetParamFromHost(index, p->ToNormalized(p->Constrain(value)));
}

void RenderChain(benchmark::State& state, Chain chain)
{
  const int block = static_cast<int>(state.range(0));
  std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
  plug->Prepare(kRate, block);
  HostSet(*plug, kEnableHeadphoneCorrection, chain == kOff ? 0.0 : 1.0);
  HostSet(*plug, kEnableRoomSimulation, chain >= kSimpleRoom ? 1.0 : 0.0);
  HostSet(*plug, kRoomSimulationType, chain == kAdvancedRoom ? 1.0 : 0.0);
  if (chain != kOff)
    plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  if (chain >= kSimpleRoom)
    plug->SelectSpeaker(FindSpeakerByFullName("Yamaha NS10"));
  plug->AdvancedRoom().waitUntilIdle(30.0);

  std::mt19937 rng(3);
  std::normal_distribution<double> dist(0.0, 0.2);
  const size_t frames = static_cast<size_t>(block);
  std::vector<double> inL(frames), inR(frames), outL(frames), outR(frames);
  for (size_t i = 0; i < inL.size(); ++i)
  {
    inL[i] = dist(rng);
    inR[i] = dist(rng);
  }
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  for (int warm = 0; warm < 64; ++warm)
    plug->ProcessBlock(in, 2, out, 2, block);

  for (auto _ : state)
  {
    plug->ProcessBlock(in, 2, out, 2, block);
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                             benchmark::Counter::kIsRate);
}

void BM_Off(benchmark::State& s)
{
  RenderChain(s, kOff);
}
void BM_Correction(benchmark::State& s)
{
  RenderChain(s, kCorrection);
}
void BM_SimpleRoom(benchmark::State& s)
{
  RenderChain(s, kSimpleRoom);
}
void BM_AdvancedRoom(benchmark::State& s)
{
  RenderChain(s, kAdvancedRoom);
}

// Ten RBJ peaking biquads (TDF-II), stereo, in place: the plain form of the
// same correction work.
void BM_Rbj10Baseline(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  struct Biquad
  {
    double b0, b1, b2, a1, a2;
    double z1[2] = {0, 0}, z2[2] = {0, 0};
  };
  std::vector<Biquad> bq;
  for (int k = 0; k < 10; ++k)
  {
    const double f = 40.0 * std::pow(2.0, k), gainDb = (k % 2 ? 3.0 : -2.5), q = 1.2;
    const double A = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * f / kRate, alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha / A;
    bq.push_back({(1 + alpha * A) / a0, -2 * std::cos(w) / a0, (1 - alpha * A) / a0, -2 * std::cos(w) / a0,
                  (1 - alpha / A) / a0});
  }
  std::mt19937 rng(3);
  std::normal_distribution<double> dist(0.0, 0.2);
  std::vector<double> src[2] = {std::vector<double>(size_t(block)), std::vector<double>(size_t(block))};
  std::vector<double> buf[2] = {std::vector<double>(size_t(block)), std::vector<double>(size_t(block))};
  for (auto& s : src)
    for (double& x : s)
      x = dist(rng);
  for (auto _ : state)
  {
    for (int c = 0; c < 2; ++c)
    {
      std::copy(src[c].begin(), src[c].end(), buf[c].begin());
      double* d = buf[c].data();
      for (Biquad& b : bq)
      {
        double z1 = b.z1[c], z2 = b.z2[c];
        for (int i = 0; i < block; ++i)
        {
          const double x = d[i];
          const double y = b.b0 * x + z1;
          z1 = b.b1 * x - b.a1 * y + z2;
          z2 = b.b2 * x - b.a2 * y;
          d[i] = y;
        }
        b.z1[c] = z1;
        b.z2[c] = z2;
      }
    }
    benchmark::DoNotOptimize(buf[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                                             benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Off)->Arg(64)->Arg(512);
BENCHMARK(BM_Rbj10Baseline)->Arg(64)->Arg(512);
BENCHMARK(BM_Correction)->Arg(64)->Arg(512);
BENCHMARK(BM_SimpleRoom)->Arg(64)->Arg(512);
BENCHMARK(BM_AdvancedRoom)->Arg(64)->Arg(512);
