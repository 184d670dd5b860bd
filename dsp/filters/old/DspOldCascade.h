#pragma once
// DspOld::Cascade: a chain of second-order stages, the design-side view.
//
// A filter object of the toolkit is split into a design half (derived from
// CascadeSpace, writes coefficients) and a processing half (derived from
// CascadeFilter, keeps history and runs blocks). Both derive virtually from
// Cascade, so an object holds exactly one Cascade and its stage pointer
// names the stages of the design half. Nothing here allocates: every stage
// array lives inline in the object that owns it.
#include <complex>
#include <cstdint>

namespace DspOld
{
class Cascade
{
public:
  // One coefficient set of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2):
  // normalised by the leading feedback coefficient, feedback signs inverted so
  // that every processing form adds all five products.
  struct Coefficients
  {
    double a1;
    double a2;
    double b0;
    double b1;
    double b2;
  };

  // One second-order section. Designs write `target`; the two-lane Direct
  // Form II path filters with `running`, which glides to `target` across
  // the block after a change. The scalar paths filter with `target`.
  struct Stage
  {
    Coefficients target;
    Coefficients running;
  };

  int32_t getNumStages() const { return m_stageCount; }
  // Clamped to 0 ... the stage capacity: the stage array is never overrun.
  void setNumStages(int32_t count);
  int32_t getStageCapacity() const { return m_stageCapacity; }
  Stage* getStages() { return m_stages; }
  const Stage* getStages() const { return m_stages; }

  // Writes the five values as given (no normalisation, no sign change) into
  // the target set of stage 0.
  void setCoefficients(double a1, double a2, double b0, double b1, double b2);
  // Every stage in use becomes the identity: a1 = a2 = 0, b0 = 1, b1 = b2 = 0.
  void setIdentity();
  // Every stage in use takes its target set as its running set: the next
  // block filters with the designed coefficients from its first frame on
  // both paths, with no glide on the two-lane path.
  void settle();
  // Multiplies b0, b1, b2 of stage 0's target set by `factor`.
  void scale(double factor);
  // Complex response of all stages in use (target sets) at `w` radians per
  // sample; 1 with no stages, NaN when the denominator vanishes.
  std::complex<double> response(double w) const;

protected:
  Cascade() = default;
  // The stage storage belongs to the derived object, which re-attaches its own
  // copy: a copied Cascade never points into the object it was copied from.
  Cascade(const Cascade& other) : m_stageCount(other.m_stageCount) {}
  Cascade& operator=(const Cascade& other)
  {
    m_stageCount = other.m_stageCount;
    return *this;
  }
  ~Cascade() = default;

  int32_t m_stageCount = 0;
  int32_t m_stageCapacity = 0;
  Stage* m_stages = nullptr;
};

// Inline storage for up to MaxStages stages, attached to the shared Cascade.
// After construction every stage holds the identity target set and a zero
// running set (so the two-lane path fades the first block in), and the stage
// count is MaxStages.
template <int MaxStages> class CascadeSpace : public virtual Cascade
{
  static_assert(MaxStages >= 1, "a cascade holds at least one stage");

public:
  CascadeSpace()
  {
    for (Stage& s : m_space)
    {
      s.target = {0.0, 0.0, 1.0, 0.0, 0.0};
      s.running = {0.0, 0.0, 0.0, 0.0, 0.0};
    }
    attach();
    m_stageCount = MaxStages;
  }
  CascadeSpace(const CascadeSpace& other) : Cascade(other)
  {
    for (int i = 0; i < MaxStages; ++i)
      m_space[i] = other.m_space[i];
    attach();
  }
  CascadeSpace& operator=(const CascadeSpace& other)
  {
    for (int i = 0; i < MaxStages; ++i)
      m_space[i] = other.m_space[i];
    m_stageCount = other.m_stageCount;
    attach();
    return *this;
  }

private:
  void attach()
  {
    m_stageCapacity = MaxStages;
    m_stages = m_space;
  }

  Stage m_space[MaxStages];
};

// -|H(w)| of a Cascade, for minimisers that look for the response peak.
class NegatedMagnitude
{
public:
  explicit NegatedMagnitude(const Cascade* cascade) : m_cascade(cascade) {}
  double operator()(double w) const;

private:
  const Cascade* m_cascade;
};
} // namespace DspOld
