#pragma once
// Pole/zero transforms from an analog prototype (s-plane) to a digital
// layout (z-plane): bilinear transform with prewarping for low-pass and
// high-pass, and the classic digital band-pass and band-stop mappings.
// fc and fw are normalised frequencies (Hz divided by the sample rate).
// Each transform does its work in the constructor and writes `digital`.
#include "Layout.h"

namespace Dsp
{
class LowPassTransform
{
public:
  LowPassTransform(double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog);
  complex_t transform(complex_t c) const;

private:
  double f;
};

class HighPassTransform
{
public:
  HighPassTransform(double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog);
  complex_t transform(complex_t c) const;

private:
  double f;
};

class BandPassTransform
{
public:
  BandPassTransform(double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog);
  ComplexPair transform(complex_t c) const;

  // Band edges in radians per sample after limiting to (1e-8, pi - 1e-8).
  double lowerEdge() const { return wc; }
  double upperEdge() const { return wc2; }

private:
  double wc, wc2;
  double a, b;
  double a2, b2;
  double ab, ab_2;
};

class BandStopTransform
{
public:
  BandStopTransform(double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog);
  ComplexPair transform(complex_t c) const;

private:
  double wc, wc2;
  double a, b;
  double a2, b2;
};
} // namespace Dsp
