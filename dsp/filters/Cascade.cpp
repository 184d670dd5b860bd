/*
 * Keeps a chain of sections in an array it does not own: setCascadeStorage must run first, since
 * every other method reads or writes through that array and is bounded by its capacity. setLayout
 * turns each layout pair into a section, then puts the whole normalising gain into section 0.
 * response multiplies the numerator and denominator products separately and divides only once.
 */
#include "Cascade.h"

#include <cassert>
#include <cmath>

namespace Dsp
{
void Cascade::setCascadeStorage(const CascadeStorage& storage)
{
  // The count resets so no sections from earlier storage are read through the new pointer.
  m_numStages = 0;
  m_maxStages = storage.maxStages;
  m_stageArray = storage.stageArray;
}

void Cascade::copyFrom(const Cascade& other)
{
  int n = other.m_numStages < m_maxStages ? other.m_numStages : m_maxStages;
  if (m_stageArray == nullptr || other.m_stageArray == nullptr)
    n = 0;
  for (int i = 0; i < n; ++i)
    m_stageArray[i] = other.m_stageArray[i];
  m_numStages = n;
}

void Cascade::setLayout(const PoleZeroLayout& layout)
{
  // Rounds up: 5 poles give 3 stages.
  int numStages = (layout.getNumPoles() + 1) / 2;
  if (numStages > m_maxStages)
    numStages = m_maxStages;
  if (m_stageArray == nullptr)
    numStages = 0;
  m_numStages = numStages;

  for (int i = 0; i < numStages; ++i)
  {
    const PoleZeroPair& p = layout.getPair(i);
    if (p.isSinglePole())
      m_stageArray[i].setOnePole(p.poles.first, p.zeros.first);
    else
      m_stageArray[i].setTwoPole(p.poles.first, p.zeros.first, p.poles.second, p.zeros.second);
  }

  if (numStages > 0)
  {
    // normalW is in radians, while response takes a fraction of the sample rate, so π maps to 0.5.
    const complex_t h = response(layout.normalW / kTwoPi);
    // Example: a magnitude of 2 there with normalGain 1 scales the first numerator by 0.5.
    applyScale(layout.normalGain / std::hypot(h.real(), h.imag()));
  }
}

void Cascade::applyScale(double s)
{
  assert(m_numStages > 0);
  if (m_numStages > 0)
    m_stageArray[0].applyScale(s);
}

complex_t Cascade::response(double normalizedFrequency) const
{
  const double w = kTwoPi * normalizedFrequency;
  const complex_t czn1(std::cos(-w), std::sin(-w));
  const complex_t czn2(std::cos(-2 * w), std::sin(-2 * w));
  complex_t ch(1.0, 0.0);
  complex_t cbot(1.0, 0.0);
  for (int i = 0; i < m_numStages; ++i)
  {
    const Biquad& s = m_stageArray[i];
    complex_t ct(s.b0(), 0.0);
    complex_t cb(1.0, 0.0);
    ct += s.b1() * czn1;
    cb += s.a1() * czn1;
    ct += s.b2() * czn2;
    cb += s.a2() * czn2;
    ch *= ct;
    cbot *= cb;
  }
  return divideResponse(ch, cbot);
}

PoleZeroPairs Cascade::getPoleZeros() const
{
  PoleZeroPairs v;
  for (int i = 0; i < m_numStages; ++i)
  {
    const BiquadPoleState bps(m_stageArray[i]);
    assert(!bps.isSinglePole() || i == m_numStages - 1);
    v.push_back(bps);
  }
  return v;
}
} // namespace Dsp
