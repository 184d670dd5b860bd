#pragma once
// Reading helpers for the DspOld golden files written by tools/dspold/.
#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

namespace dspold_golden
{
using Complex = std::complex<double>;

inline std::string path(const char* name) { return std::string(VZ_SOURCE_DIR) + "/tests/dsp/filters/old/golden/" + name; }

// "<tag> <count> re im re im ..." after the tag has been read.
inline std::vector<Complex> readComplexList(std::istringstream& line)
{
  int count = 0;
  line >> count;
  std::vector<Complex> v;
  for (int i = 0; i < count; ++i)
  {
    double re = 0, im = 0;
    line >> re >> im;
    v.emplace_back(re, im);
  }
  return v;
}

// Largest distance between each expected root and its nearest unused actual
// root, relative to max(1, |expected|): the two lists compared as multisets.
inline double multisetDistance(const std::vector<Complex>& expected, const std::vector<Complex>& actual)
{
  if (expected.size() != actual.size())
    return INFINITY;
  std::vector<bool> used(actual.size(), false);
  double worst = 0.0;
  for (const Complex& e : expected)
  {
    double best = INFINITY;
    size_t bestIndex = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
      if (used[i])
        continue;
      const double d = std::abs(actual[i] - e);
      if (d < best)
      {
        best = d;
        bestIndex = i;
      }
    }
    if (best == INFINITY)
      return INFINITY;
    used[bestIndex] = true;
    worst = std::max(worst, best / std::max(1.0, std::abs(e)));
  }
  return worst;
}
} // namespace dspold_golden
