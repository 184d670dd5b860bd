#pragma once
// Direct Form II running state of one channel, and the per-sample recursion
// through a chain of sections.
//
// The first section's input carries an offset of 1e-8 whose sign flips on
// every sample. It keeps the recursion away from subnormal numbers when the
// input falls silent; being alternating, it sits at Nyquist and carries no DC.
// The offset belongs to the channel and survives resets and redesigns.
#include "Biquad.h"

namespace Dsp
{
class DirectFormII
{
public:
  template <int MaxStages> struct State
  {
    static_assert(MaxStages >= 1, "a state needs at least one section");
    double m_antiDenormal = 1e-8;
    double m_v1[MaxStages] = {};
    double m_v2[MaxStages] = {};

    // History to zero; the offset keeps its sign.
    void reset()
    {
      for (int i = 0; i < MaxStages; ++i)
        m_v1[i] = m_v2[i] = 0.0;
    }
  };

  // One sample through the sections in use (at most MaxStages of them).
  template <int MaxStages>
  static double step(double x, const Biquad* stages, int numStages, State<MaxStages>& s) noexcept
  {
    const double d = s.m_antiDenormal;
    s.m_antiDenormal = -d;
    if (numStages > MaxStages)
      numStages = MaxStages;
    double in = x;
    double offset = d;
    for (int i = 0; i < numStages; ++i)
    {
      const Biquad& q = stages[i];
      const double w = in - q.a1() * s.m_v1[i] - q.a2() * s.m_v2[i] - offset;
      const double y = (q.b0() * w + q.b1() * s.m_v1[i]) + q.b2() * s.m_v2[i];
      s.m_v2[i] = s.m_v1[i];
      s.m_v1[i] = w;
      in = y;
      offset = 0.0;
    }
    return in;
  }

  // A block of double samples in place, section by section; the arithmetic
  // is the same as calling step for every sample.
  template <int MaxStages>
  static void processBlock(double* data, int n, const Biquad* stages, int numStages,
                           State<MaxStages>& s) noexcept
  {
    if (n <= 0)
      return;
    if (numStages > MaxStages)
      numStages = MaxStages;
    if (numStages <= 0)
    {
      // No sections: the offset still advances, so the sequence stays the
      // same as a per-sample run.
      if (n & 1)
        s.m_antiDenormal = -s.m_antiDenormal;
      return;
    }
    {
      const Biquad& q = stages[0];
      const double a1 = q.a1(), a2 = q.a2(), b0 = q.b0(), b1 = q.b1(), b2 = q.b2();
      double v1 = s.m_v1[0], v2 = s.m_v2[0];
      double d = s.m_antiDenormal;
      for (int i = 0; i < n; ++i)
      {
        const double w = data[i] - a1 * v1 - a2 * v2 - d;
        data[i] = (b0 * w + b1 * v1) + b2 * v2;
        v2 = v1;
        v1 = w;
        d = -d;
      }
      s.m_v1[0] = v1;
      s.m_v2[0] = v2;
      s.m_antiDenormal = d;
    }
    for (int k = 1; k < numStages; ++k)
    {
      const Biquad& q = stages[k];
      const double a1 = q.a1(), a2 = q.a2(), b0 = q.b0(), b1 = q.b1(), b2 = q.b2();
      double v1 = s.m_v1[k], v2 = s.m_v2[k];
      for (int i = 0; i < n; ++i)
      {
        const double w = data[i] - a1 * v1 - a2 * v2 - 0.0;
        data[i] = (b0 * w + b1 * v1) + b2 * v2;
        v2 = v1;
        v1 = w;
      }
      s.m_v1[k] = v1;
      s.m_v2[k] = v2;
    }
  }
};
} // namespace Dsp
