#pragma once
// A chain of second-order sections over storage owned by the design that
// embeds the cascade. Set from a pole/zero layout and scaled so that its
// magnitude at the layout's normalW equals normalGain.
#include "Biquad.h"
#include "Layout.h"

namespace Dsp
{
struct CascadeStorage
{
  int maxStages = 0;
  Biquad* stageArray = nullptr;
};

class Cascade
{
public:
  Cascade() = default;
  // A cascade only points at its sections: copying it would leave the copy
  // pointing into another object. Designs copy with copyFrom instead.
  Cascade(const Cascade&) = delete;
  Cascade& operator=(const Cascade&) = delete;

  void setCascadeStorage(const CascadeStorage& storage);
  // Copies the sections in use (as many as fit) into this cascade's storage.
  void copyFrom(const Cascade& other);

  int getNumStages() const { return m_numStages; }
  int getMaxStages() const { return m_maxStages; }
  const Biquad* stages() const { return m_stageArray; }
  const Biquad& operator[](int index) const { return m_stageArray[index]; }

  // Sections from the layout's pairs (at most the storage's capacity), then
  // the whole gain in the first section so |H(normalW)| = normalGain.
  void setLayout(const PoleZeroLayout& layout);
  // Multiplies the first section's numerator; no effect without sections.
  void applyScale(double s);

  complex_t response(double normalizedFrequency) const;
  PoleZeroPairs getPoleZeros() const;

private:
  int m_numStages = 0;
  int m_maxStages = 0;
  Biquad* m_stageArray = nullptr;
};
} // namespace Dsp
