#pragma once
// Whether the design an equaliser band runs for a shape is finite and stable:
// an RBJ section's stored coefficients inside the stability triangle, a
// Butterworth design's poles inside the unit circle, and the response finite
// from 0 Hz to Nyquist.
#include "Dsp.h"
#include "eqBand.h"

#include <cmath>
#include <complex>
#include <memory>
#include <string>

namespace vztest
{
// The stored section of the RBJ design a shape runs, designed afresh from
// the parameters the band gave it.
inline std::unique_ptr<Dsp::Biquad> rbjSection(int shape, const Dsp::Filter& f)
{
  Dsp::ParamValues v = f.getParams();
  auto make = [&](auto design) -> std::unique_ptr<Dsp::Biquad>
  {
    design.setParams(v);
    return std::make_unique<Dsp::Biquad>(design);
  };
  switch (shape)
  {
  case kEqLowPass:
    return make(Dsp::RBJ::Design::LowPass());
  case kEqHighPass:
    return make(Dsp::RBJ::Design::HighPass());
  case kEqBell:
    return make(Dsp::RBJ::Design::BandShelf());
  case kEqLSReso:
    return make(Dsp::RBJ::Design::LowShelf());
  case kEqHSReso:
  case kEqTilt:
    return make(Dsp::RBJ::Design::HighShelf());
  case kEqBandPass:
    return make(Dsp::RBJ::Design::BandPass2());
  case kEqNotch:
    return make(Dsp::RBJ::Design::BandStop());
  case kEqAllPass:
    return make(Dsp::RBJ::Design::AllPass());
  default:
    return nullptr;
  }
}

inline bool finite(std::complex<double> c)
{
  return std::isfinite(c.real()) && std::isfinite(c.imag());
}

// Empty when the design is finite and stable, else what is wrong.
inline std::string designFault(int shape, const Dsp::Filter& f)
{
  for (double nf : {0.0, 0.05, 0.2, 0.35, 0.45, 0.49, 0.4999, 0.5})
    if (!finite(f.response(nf)))
      return "response not finite at " + std::to_string(nf);
  if (auto s = rbjSection(shape, f))
  {
    const double a1 = s->a1(), a2 = s->a2();
    if (!(std::isfinite(a1) && std::isfinite(a2) && std::isfinite(s->b0()) && std::isfinite(s->b1()) &&
          std::isfinite(s->b2())))
      return "coefficients not finite";
    if (!(a2 < 1.0 && std::fabs(a1) < 1.0 + a2))
      return "poles on or outside the unit circle (a1 " + std::to_string(a1) + ", a2 " + std::to_string(a2) + ")";
    return "";
  }
  for (const auto& pz : f.getPoleZeros())
    for (auto p : {pz.poles.first, pz.poles.second})
      if (!finite(p) || !(std::abs(p) < 1.0))
        return "pole " + std::to_string(std::abs(p));
  return "";
}

} // namespace vztest
