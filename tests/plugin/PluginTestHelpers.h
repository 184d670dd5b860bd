#pragma once
// Shared by the plug-in's end-to-end tests: an instance driven through the
// headless binding, block rendering of whole signals, and a direct DFT.
#include "PluginSettingsEnvironment.h"
#include "RenderCheck.h"
#include "VirizuZividiz2.h"

#include <cmath>
#include <gtest/gtest.h>
#include <complex>
#include <map>
#include <memory>
#include <vector>

namespace vztest
{

// Each of the 59 parameter indices once: what a push of every parameter to
// the page must count per index.
inline std::map<int, int> EveryParamOnce()
{
  std::map<int, int> once;
  for (int i = 0; i < kParamCount; ++i)
    once[i] = 1;
  return once;
}

inline std::unique_ptr<VirizuZividiz2> MakePlugin(double rateHz = 48000.0, int block = 512)
{
  std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
  plug->Prepare(rateHz, block);
  return plug;
}

// Sets a parameter by value as a host would (normalised through its shape).
inline void HostSet(VirizuZividiz2& plug, int index, double value)
{
  iplug::IParam* p = plug.GetParam(index);
  plug.SetParamFromHost(index, p->ToNormalized(p->Constrain(value)));
}

// Renders `left`/`right` (right may be empty: a mono input) block by block
// into outL/outR.
inline void RenderSignal(VirizuZividiz2& plug, const std::vector<double>& left,
                         const std::vector<double>& right, std::vector<double>& outL,
                         std::vector<double>& outR, int block = 512)
{
  const size_t n = left.size();
  outL.assign(n, 0.0);
  outR.assign(n, 0.0);
  const int nIn = right.empty() ? 1 : 2;
  for (size_t pos = 0; pos < n; pos += static_cast<size_t>(block))
  {
    const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), n - pos));
    double* in[2] = {const_cast<double*>(left.data() + pos),
                     nIn == 2 ? const_cast<double*>(right.data() + pos) : nullptr};
    double* out[2] = {outL.data() + pos, outR.data() + pos};
    plug.ProcessBlock(in, nIn, out, 2, count);
  }
}

inline RenderStats CheckBoth(const std::vector<double>& a, const std::vector<double>& b)
{
  RenderStats total = CheckRender(a.data(), a.size());
  Accumulate(total, CheckRender(b.data(), b.size()));
  return total;
}

// |H(f)| in dB of an impulse response, by direct summation.
inline double MagnitudeDb(const std::vector<double>& h, double freqHz, double rateHz)
{
  const double w = 2.0 * M_PI * freqHz / rateHz;
  const std::complex<double> step(std::cos(w), -std::sin(w));
  std::complex<double> phasor(1.0, 0.0);
  std::complex<double> sum(0.0, 0.0);
  for (size_t n = 0; n < h.size(); ++n)
  {
    sum += h[n] * phasor;
    phasor *= step;
    if ((n & 1023) == 1023)
      phasor /= std::abs(phasor); // keep the recurrence on the unit circle
  }
  return 20.0 * std::log10(std::abs(sum));
}

} // namespace vztest
