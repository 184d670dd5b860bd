#pragma once
// DspOld::Biquad: a cascade of exactly one stage, and the stage designs that
// write its target set. Designs leave the running set and any history alone.
#include "DspOldCascade.h"

namespace DspOld
{
class Biquad : public CascadeSpace<1>
{
protected:
  // Stores a published section B0..B2 / A0..A2 in the toolkit's form:
  // a1 = -A1/A0, a2 = -A2/A0, b0 = B0/A0, b1 = B1/A0, b2 = B2/A0 (as products
  // with g = 1/A0).
  void setPublished(double B0, double B1, double B2, double A0, double A1, double A2);
  // The pass-through stage a1 = a2 = 0, b0 = 1, b1 = b2 = 0.
  void setPassThrough();
};

// All-pass section: unit magnitude everywhere, phase through -pi at the centre.
class BiquadAp : public Biquad
{
public:
  // normalizedFrequency = centre / sample rate (cycles per sample), q > 0.
  // A centre at or above half the sample rate (or at or below 0) has no
  // stable all-pass section: the pole pair would sit on or outside the unit
  // circle. Such a stage becomes the pass-through stage instead, which is
  // still an all-pass and keeps every sample rate stable.
  void setupAllPass(double normalizedFrequency, double q);
};
} // namespace DspOld
