#pragma once
// DspOld::Biquad: a cascade of exactly one stage, and the stage designs that
// write its target set (the audio-equaliser cookbook formulas). Designs
// leave the running set and any history alone, so a processing half that
// shares the Cascade glides or switches to the new set with its next block.
//
// Every kind comes in three variants: exact (library sine and cosine), Fast
// (parabolic sine and cosine, DspOldFastMath.h; no library call except the
// power function of a gain and sinh of the bandwidth form) and Trig
// (sine, cosine or further intermediates given by the caller).
//
// Frequencies are normalised (cycles per sample: Hz / sample rate), gains in
// dB, q the quality factor, `slope` the shelf slope S, bandwidths in octaves.
// No argument is validated except the all-pass centre (see BiquadAp): q = 0
// or slope = 0 give non-finite coefficients, and a steep slope with a large
// gain gives NaN (exact) or meaningless (Fast) shelf coefficients.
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

class BiquadLp : public Biquad
{
public:
  void setupLowPass(double normalizedFrequency, double q);
  void setupLowPassFast(double normalizedFrequency, double q);
  void setupLowPassTrig(double sinW, double cosW, double q);
};

class BiquadHp : public Biquad
{
public:
  void setupHighPass(double normalizedFrequency, double q);
  void setupHighPassFast(double normalizedFrequency, double q);
  void setupHighPassTrig(double sinW, double cosW, double q);
};

// Band-pass with constant skirt gain (peak gain q).
class BiquadBpSkirt : public Biquad
{
public:
  void setupBandPassSkirt(double normalizedFrequency, double q);
  void setupBandPassSkirtFast(double normalizedFrequency, double q);
  void setupBandPassSkirtTrig(double sinW, double cosW, double q);
};

// Band-pass with 0 dB peak gain.
class BiquadBpPeak : public Biquad
{
public:
  void setupBandPassPeak(double normalizedFrequency, double q);
  void setupBandPassPeakFast(double normalizedFrequency, double q);
  void setupBandPassPeakTrig(double sinW, double cosW, double q);
};

// Band-stop (notch).
class BiquadBs : public Biquad
{
public:
  void setupBandStop(double normalizedFrequency, double q);
  void setupBandStopFast(double normalizedFrequency, double q);
  void setupBandStopTrig(double sinW, double cosW, double q);
};

// All-pass section: unit magnitude everywhere, phase through -pi at the centre.
// A centre at or above half the sample rate (or at or below 0) has no stable
// all-pass section: its pole pair would sit on or outside the unit circle.
// Such a stage becomes the pass-through stage instead, still an all-pass, so
// a chain of fixed centres stays stable at every sample rate. The Trig form
// applies the same rule to sinW <= 0.
class BiquadAp : public Biquad
{
public:
  void setupAllPass(double normalizedFrequency, double q);
  void setupAllPassFast(double normalizedFrequency, double q);
  void setupAllPassTrig(double sinW, double cosW, double q);
};

class BiquadLs : public Biquad
{
public:
  void setupLowShelf(double normalizedFrequency, double gainDb, double slope);
  void setupLowShelfFast(double normalizedFrequency, double gainDb, double slope);
  // A = 10^(gainDb / 40), beta = 2 sqrt(A) alpha.
  void setupLowShelfTrig(double cosW, double A, double beta);
};

class BiquadHs : public Biquad
{
public:
  void setupHighShelf(double normalizedFrequency, double gainDb, double slope);
  void setupHighShelfFast(double normalizedFrequency, double gainDb, double slope);
  void setupHighShelfTrig(double cosW, double A, double beta);
};

// Peaking equaliser. Its numerator is stored in reverse order
// (B0 = 1 - alpha A, B2 = 1 + alpha A): the magnitude is the cookbook's, the
// zeros lie at the reciprocals of the cookbook's, and at 0 dB the stage is an
// all-pass rather than the identity.
class BiquadPeq : public Biquad
{
public:
  void setupPeak(double normalizedFrequency, double gainDb, double q);
  void setupPeakBandwidth(double normalizedFrequency, double gainDb, double octaves);
  void setupPeakFast(double normalizedFrequency, double gainDb, double q);
  void setupPeakBandwidthFast(double normalizedFrequency, double gainDb, double octaves);
  // sinW is not used.
  void setupPeakTrig(double sinW, double cosW, double alpha, double A);
};
} // namespace DspOld
