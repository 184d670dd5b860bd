#pragma once
// Second-order designs after the RBJ cookbook formulas. Each design is one
// Biquad plus the descriptive answers the filter templates forward.
//
// The low shelf, high shelf and band shelf run once per sample during a
// parameter glide in every band of both equalisers, so they avoid the maths
// library: a parabolic sine/cosine and a bit-level square root. These
// approximations shape the sound of every shelf and bell of the product
// (the plain parabola makes the shelves' sine up to ~27 % large at small
// angles); they are kept deliberately.
#include "Biquad.h"
#include "Params.h"

#include <string>

namespace Dsp
{
// Parabolic sine, meant for x in [-pi, pi]; exact to ~1e-8 at 0, +-pi/2, +-pi.
// The constants are near 4/pi and 4/pi^2 on purpose (not equal to them).
inline double fastSin(double x)
{
  return 1.27323954 * x - 0.405284735 * x * (x < 0 ? -x : x);
}
// Square root by halving the exponent bits: exact for even powers of two,
// otherwise up to ~6 % large (fastSqrt(2) = 1.5).
double fastSqrt(double x);

namespace RBJ
{
// One section with the coefficient routines. Frequencies and sample rate in
// Hz, gain in dB, bandwidth in octaves.
class RBJbase : public Biquad
{
public:
  static constexpr int kMaxStages = 1;

  void setupLowPass(double sampleRate, double cutoffFrequency, double q);
  void setupHighPass(double sampleRate, double cutoffFrequency, double q);
  void setupBandPass1(double sampleRate, double centerFrequency, double bandWidth);
  void setupBandPass2(double sampleRate, double centerFrequency, double bandWidth);
  void setupBandStop(double sampleRate, double centerFrequency, double bandWidth);
  void setupLowShelf(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope);
  void setupHighShelf(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope);
  void setupBandShelf(double sampleRate, double centerFrequency, double gainDb, double bandWidth);
  void setupAllPass(double sampleRate, double phaseFrequency, double q);
  // The high shelf with library sin, cos and sqrt (exact cookbook
  // arithmetic), in the usual coefficient convention. Nothing in the product
  // uses it; it is the reference the approximated shelf is compared with.
  void setupHighShelfExact(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope);

  const Biquad* stages() const { return this; }
  int getNumStages() const { return 1; }
};

namespace Design
{
// Every design lists the sample rate and the frequency first, then the
// parameters given after the frequency's name.
#define VZ_DSP_RBJ_DESIGN(Name, Text, Kind, NumParams, FrequencyKind, ...)                                   \
  class Name : public RBJbase                                                                                \
  {                                                                                                          \
  public:                                                                                                    \
    ResponseKind getKind() const { return ResponseKind::Kind; }                                              \
    std::string getName() const { return Text; }                                                             \
    static constexpr ParamLayout<NumParams> kParams{{ParamId::SampleRate, ParamId::Frequency, __VA_ARGS__},  \
                                                    FrequencyName::FrequencyKind};                           \
    int getNumParams() const { return kParams.size(); }                                                      \
    ParamInfo getParamInfo(int index) const { return kParams.at(index); }                                    \
    void setParams(const ParamValues& v);                                                                    \
  };

VZ_DSP_RBJ_DESIGN(LowPass, "RBJ Low Pass", LowPass, 3, Cutoff, ParamId::Q)
VZ_DSP_RBJ_DESIGN(HighPass, "RBJ High Pass", HighPass, 3, Cutoff, ParamId::Q)
VZ_DSP_RBJ_DESIGN(BandPass2, "RBJ Band Pass 2", BandPass, 3, Center, ParamId::BandwidthOctaves)
VZ_DSP_RBJ_DESIGN(BandStop, "RBJ Band Stop", BandStop, 3, Center, ParamId::BandwidthOctaves)
VZ_DSP_RBJ_DESIGN(LowShelf, "RBJ Low Shelf", LowShelf, 4, Cutoff, ParamId::Gain, ParamId::Slope)
VZ_DSP_RBJ_DESIGN(HighShelf, "RBJ High Shelf", HighShelf, 4, Cutoff, ParamId::Gain, ParamId::Slope)
VZ_DSP_RBJ_DESIGN(BandShelf, "RBJ Band Shelf", BandShelf, 4, Center, ParamId::Gain, ParamId::BandwidthOctaves)
VZ_DSP_RBJ_DESIGN(AllPass, "RBJ All Pass", AllPass, 3, Cutoff, ParamId::Q)
#undef VZ_DSP_RBJ_DESIGN
} // namespace Design
} // namespace RBJ
} // namespace Dsp
