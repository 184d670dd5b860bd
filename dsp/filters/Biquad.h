#pragma once
// One second-order section. Coefficients are stored divided by a0:
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
// with the original a0 kept alongside, so the un-normalised values can be
// rebuilt (A1 = a0 * a1, ...).
#include "Types.h"

#include <vector>

namespace Dsp
{
class Biquad;

// Poles, zeros and gain of a section.
struct BiquadPoleState : PoleZeroPair
{
  double gain = 1.0;

  BiquadPoleState() = default;
  explicit BiquadPoleState(const Biquad& s);
};

using PoleZeroPairs = std::vector<PoleZeroPair>;

class Biquad
{
public:
  // A new section passes its input unchanged until a setter runs.
  Biquad() { setIdentity(); }

  double getA0() const { return m_a0; }
  double getA1() const { return m_a1 * m_a0; }
  double getA2() const { return m_a2 * m_a0; }
  double getB0() const { return m_b0 * m_a0; }
  double getB1() const { return m_b1 * m_a0; }
  double getB2() const { return m_b2 * m_a0; }

  // Normalised (stored) values, as the recursion uses them.
  double a1() const { return m_a1; }
  double a2() const { return m_a2; }
  double b0() const { return m_b0; }
  double b1() const { return m_b1; }
  double b2() const { return m_b2; }

  // Denominator first. Nothing is validated: a0 = 0 gives Inf/NaN.
  void setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2);
  // First-order section (-zero + z^-1) / (1 - pole z^-1); both values real.
  void setOnePole(complex_t pole, complex_t zero);
  // Second-order section from two poles and two zeros. A complex pole1
  // (zero1) stands for a conjugate pair; pole2 (zero2) is then not read.
  void setTwoPole(complex_t pole1, complex_t zero1, complex_t pole2, complex_t zero2);
  void setIdentity();
  void applyScale(double s);
  void setPoleZeroForm(const BiquadPoleState& bps);

  // Complex response at a frequency given as a fraction of the sample rate.
  complex_t response(double normalizedFrequency) const;
  PoleZeroPairs getPoleZeros() const;

private:
  double m_a0, m_a1, m_a2, m_b1, m_b2, m_b0;
};

// Complex quotient with the library's rules: a NaN part in the divisor, or a
// scaled divisor of 0 or NaN, gives NaN in both parts; an exact 0 divisor
// divides the numerator's parts by 0.
complex_t divideResponse(const complex_t& n, const complex_t& d);
} // namespace Dsp
