#pragma once
// Counts the samples of a rendered buffer that a host would choke on:
// NaN, infinities and subnormals. Every audio test runs its output through it.
#include <cstddef>

namespace vztest
{
struct RenderStats
{
  size_t nan = 0;
  size_t inf = 0;
  size_t subnormal = 0;
  double peak = 0.0;

  bool clean() const { return nan == 0 && inf == 0 && subnormal == 0; }
};

RenderStats CheckRender(const double* samples, size_t count);
RenderStats CheckRender(const float* samples, size_t count);
void Accumulate(RenderStats& total, const RenderStats& part);
} // namespace vztest
