#pragma once
// A list of pole/zero pairs over storage that belongs to the design object
// holding the layout. Pair k holds poles 2k and 2k+1 with their zeros. The
// layout only points at its storage, so it cannot be copied; designs copy the
// content with copyFrom and keep their own pointers.
#include "Types.h"

namespace Dsp
{
struct LayoutStorage
{
  int maxPoles = 0;
  PoleZeroPair* pairs = nullptr;
};

class PoleZeroLayout
{
public:
  PoleZeroLayout() = default;
  explicit PoleZeroLayout(const LayoutStorage& storage) { setStorage(storage); }
  PoleZeroLayout(const PoleZeroLayout&) = delete;
  PoleZeroLayout& operator=(const PoleZeroLayout&) = delete;

  void setStorage(const LayoutStorage& storage)
  {
    m_numPoles = 0;
    m_maxPoles = storage.maxPoles;
    m_pairs = storage.pairs;
  }

  void reset() { m_numPoles = 0; }
  int getNumPoles() const { return m_numPoles; }
  int getMaxPoles() const { return m_maxPoles; }
  int getNumPairs() const { return (m_numPoles + 1) / 2; }

  // Appends {pole, conj(pole), zero, conj(zero)}. Pairs beyond the capacity
  // are dropped: a layout never writes outside its storage.
  void addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero);
  // Appends one real pole with its real zero.
  void add(const complex_t& pole, const complex_t& zero);
  // Appends two poles at once, as given.
  void add(const ComplexPair& poles, const ComplexPair& zeros);

  // Pair at the index; an index outside the pairs in use reads as an empty pair.
  const PoleZeroPair& getPair(int pairIndex) const;
  const PoleZeroPair& operator[](int pairIndex) const { return getPair(pairIndex); }

  // Copies the pairs (as many as fit), the pole count and the normalisation.
  void copyFrom(const PoleZeroLayout& other);

  double normalW = 0.0;
  double normalGain = 1.0;

protected:
  bool hasRoomFor(int poles) const { return m_pairs != nullptr && m_numPoles + poles <= m_maxPoles; }

  int m_numPoles = 0;
  int m_maxPoles = 0;
  PoleZeroPair* m_pairs = nullptr;
};
} // namespace Dsp
