/*
 * Appends to and reads a PoleZeroLayout's borrowed pair array; each append refuses without writing
 * when storage is missing or full, and copyFrom clips the pole count to this layout's capacity.
 */
#include "Layout.h"

#include <cassert>

namespace Dsp
{
namespace
{
// Returned for any out-of-range index, so getPair can hand back a reference without touching
// storage.
const PoleZeroPair kEmptyPair{};
}

void PoleZeroLayout::addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero)
{
  assert(!(m_numPoles & 1));
  assert(!Dsp::isNan(pole));
  // The release-build guard mirrors the assert: after a single pole the next pair index would
  // overlap it, so further appends are dropped.
  if (!hasRoomFor(2) || (m_numPoles & 1))
    return;
  m_pairs[m_numPoles / 2] = PoleZeroPair(pole, zero, std::conj(pole), std::conj(zero));
  m_numPoles += 2;
}

void PoleZeroLayout::add(const complex_t& pole, const complex_t& zero)
{
  assert(!(m_numPoles & 1));
  assert(!Dsp::isNan(pole));
  if (!hasRoomFor(1) || (m_numPoles & 1))
    return;
  m_pairs[m_numPoles / 2] = PoleZeroPair(pole, zero);
  m_numPoles += 1;
}

void PoleZeroLayout::add(const ComplexPair& poles, const ComplexPair& zeros)
{
  assert(!(m_numPoles & 1));
  if (!hasRoomFor(2) || (m_numPoles & 1))
    return;
  m_pairs[m_numPoles / 2] = PoleZeroPair(poles.first, zeros.first, poles.second, zeros.second);
  m_numPoles += 2;
}

const PoleZeroPair& PoleZeroLayout::getPair(int pairIndex) const
{
  assert(pairIndex >= 0 && pairIndex < (m_numPoles + 1) / 2);
  if (pairIndex < 0 || pairIndex >= (m_numPoles + 1) / 2 || m_pairs == nullptr)
    return kEmptyPair;
  return m_pairs[pairIndex];
}

void PoleZeroLayout::copyFrom(const PoleZeroLayout& other)
{
  // Example: copying 5 poles into a layout of capacity 4 keeps 4 poles and copies 2 pairs.
  int poles = other.m_numPoles;
  if (poles > m_maxPoles)
    poles = m_maxPoles;
  if (m_pairs != nullptr && other.m_pairs != nullptr)
    for (int i = 0; i < (poles + 1) / 2; ++i)
      m_pairs[i] = other.m_pairs[i];
  else
    poles = 0;
  m_numPoles = poles;
  normalW = other.normalW;
  normalGain = other.normalGain;
}
} // namespace Dsp
