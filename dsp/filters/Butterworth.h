#pragma once
// Butterworth filters of up to MaxOrder poles: an analog prototype (low-pass
// or low-shelf), a pole/zero transform to the z-plane, and a cascade of
// second-order sections normalised at the layout's normalW.
//
// Every design object holds all its storage (sections and pole/zero pairs)
// sized for its maximum order, so set-ups never allocate. Orders are limited
// to 1 .. MaxOrder. Copies re-seat their internal pointers.
#include "Cascade.h"
#include "Layout.h"
#include "Params.h"
#include "PoleFilter.h"

#include <string>

namespace Dsp
{
namespace Butterworth
{
// Normalised analog low-pass prototype; recomputed only when the order changes.
class AnalogLowPass : public PoleZeroLayout
{
public:
  AnalogLowPass()
  {
    normalW = 0;
    normalGain = 1;
  }
  void design(int numPoles);
  void copyFrom(const AnalogLowPass& other)
  {
    PoleZeroLayout::copyFrom(other);
    m_cachedNumPoles = other.m_cachedNumPoles;
  }

private:
  int m_cachedNumPoles = -1;
};

// Analog low-shelf prototype: gainDb at DC, unity at infinity.
class AnalogLowShelf : public PoleZeroLayout
{
public:
  AnalogLowShelf()
  {
    normalW = kPi;
    normalGain = 1;
  }
  void design(int numPoles, double gainDb);
  void copyFrom(const AnalogLowShelf& other)
  {
    PoleZeroLayout::copyFrom(other);
    m_cachedNumPoles = other.m_cachedNumPoles;
    m_cachedGainDb = other.m_cachedGainDb;
  }

private:
  int m_cachedNumPoles = -1;
  double m_cachedGainDb = 0.0;
};

inline void designAnalogLowPass(AnalogLowPass& proto, int numPoles)
{
  proto.design(numPoles);
}
inline void designAnalogLowShelf(AnalogLowShelf& proto, int numPoles, double gainDb)
{
  proto.design(numPoles, gainDb);
}

// An order from a parameter value: truncated toward zero, limited to 1 .. maxOrder.
int clampOrder(double order, int maxOrder);

// Storage and plumbing shared by the six designs.
template <class Analog, int MaxAnalogPoles, int MaxDigitalPoles> class PoleDesignBase
{
public:
  static constexpr int kMaxStages = (MaxDigitalPoles + 1) / 2;
  static constexpr int kMaxOrder = MaxAnalogPoles;

  PoleDesignBase() { seat(); }
  PoleDesignBase(const PoleDesignBase& other) : PoleDesignBase() { copyContent(other); }
  PoleDesignBase& operator=(const PoleDesignBase& other)
  {
    if (this != &other)
      copyContent(other);
    return *this;
  }

  const Biquad* stages() const { return m_stages; }
  int getNumStages() const { return m_cascade.getNumStages(); }
  const Cascade& cascade() const { return m_cascade; }
  const PoleZeroLayout& digitalLayout() const { return m_digital; }
  const Analog& analogPrototype() const { return m_analog; }

  complex_t response(double normalizedFrequency) const { return m_cascade.response(normalizedFrequency); }
  // The digital layout's pairs, in order (not read back from the sections).
  PoleZeroPairs getPoleZeros() const
  {
    PoleZeroPairs v;
    const int n = m_digital.getNumPairs();
    for (int i = 0; i < n; ++i)
      v.push_back(m_digital[i]);
    return v;
  }

protected:
  Biquad m_stages[kMaxStages];
  PoleZeroPair m_analogPairs[(MaxAnalogPoles + 1) / 2];
  PoleZeroPair m_digitalPairs[(MaxDigitalPoles + 1) / 2];
  Cascade m_cascade;
  PoleZeroLayout m_digital;
  Analog m_analog;

private:
  void seat()
  {
    m_cascade.setCascadeStorage(CascadeStorage{kMaxStages, m_stages});
    m_analog.setStorage(LayoutStorage{MaxAnalogPoles, m_analogPairs});
    m_digital.setStorage(LayoutStorage{MaxDigitalPoles, m_digitalPairs});
  }
  void copyContent(const PoleDesignBase& other)
  {
    m_analog.copyFrom(other.m_analog);
    m_digital.copyFrom(other.m_digital);
    m_cascade.copyFrom(other.m_cascade);
  }
};

namespace Design
{
template <int MaxOrder> class LowPass : public PoleDesignBase<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
  void setup(int order, double sampleRate, double cutoffFrequency)
  {
    this->m_analog.design(clampOrder(order, MaxOrder));
    LowPassTransform(cutoffFrequency / sampleRate, this->m_digital, this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::LowPass; }
  std::string getName() const { return "Butterworth Low Pass"; }
  static constexpr ParamLayout<3> kParams{{ParamId::SampleRate, ParamId::Order, ParamId::Frequency},
                                          FrequencyName::Cutoff};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2]); }
};

template <int MaxOrder> class HighPass : public PoleDesignBase<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
  void setup(int order, double sampleRate, double cutoffFrequency)
  {
    this->m_analog.design(clampOrder(order, MaxOrder));
    HighPassTransform(cutoffFrequency / sampleRate, this->m_digital, this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::HighPass; }
  std::string getName() const { return "Butterworth High Pass"; }
  static constexpr ParamLayout<3> kParams{{ParamId::SampleRate, ParamId::Order, ParamId::Frequency},
                                          FrequencyName::Cutoff};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2]); }
};

template <int MaxOrder> class BandPass : public PoleDesignBase<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
  void setup(int order, double sampleRate, double centerFrequency, double widthFrequency)
  {
    this->m_analog.design(clampOrder(order, MaxOrder));
    BandPassTransform(centerFrequency / sampleRate, widthFrequency / sampleRate, this->m_digital,
                      this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  // Reports HighPass, as the library always has.
  ResponseKind getKind() const { return ResponseKind::HighPass; }
  std::string getName() const { return "Butterworth Band Pass"; }
  static constexpr ParamLayout<4> kParams{
      {ParamId::SampleRate, ParamId::Order, ParamId::Frequency, ParamId::BandwidthHz}, FrequencyName::Center};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2], v[3]); }
};

template <int MaxOrder> class LowShelf : public PoleDesignBase<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
  void setup(int order, double sampleRate, double cutoffFrequency, double gainDb)
  {
    this->m_analog.design(clampOrder(order, MaxOrder), gainDb);
    LowPassTransform(cutoffFrequency / sampleRate, this->m_digital, this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::LowShelf; }
  std::string getName() const { return "Butterworth Low Shelf"; }
  static constexpr ParamLayout<4> kParams{
      {ParamId::SampleRate, ParamId::Order, ParamId::Frequency, ParamId::Gain}, FrequencyName::Cutoff};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2], v[3]); }
};

template <int MaxOrder> class HighShelf : public PoleDesignBase<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
  void setup(int order, double sampleRate, double cutoffFrequency, double gainDb)
  {
    this->m_analog.design(clampOrder(order, MaxOrder), gainDb);
    HighPassTransform(cutoffFrequency / sampleRate, this->m_digital, this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::HighShelf; }
  std::string getName() const { return "Butterworth High Shelf"; }
  static constexpr ParamLayout<4> kParams{
      {ParamId::SampleRate, ParamId::Order, ParamId::Frequency, ParamId::Gain}, FrequencyName::Cutoff};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2], v[3]); }
};

template <int MaxOrder> class BandShelf : public PoleDesignBase<AnalogLowShelf, MaxOrder, MaxOrder * 2>
{
  static constexpr double kMaxWidthRatio = 0.999;

public:
  void setup(int order, double sampleRate, double centerFrequency, double widthFrequency, double gainDb)
  {
    this->m_analog.design(clampOrder(order, MaxOrder), gainDb);
    const double c = centerFrequency / sampleRate;
    const double w = widthFrequency / sampleRate;
    // The centre handed to the transform is raised by 1/sqrt(1 - (w/2c)^2)
    // (about 1.155 when the width equals the centre): a correction that
    // shapes the product's Butterworth bell and is kept as it is.
    // The correction needs a width below twice the centre. A wider request
    // (or a centre of 0) would take the root of a negative number and leave
    // NaN coefficients; it is held just below that limit instead.
    double ww = w / (2 * c);
    if (!(ww < kMaxWidthRatio))
      ww = kMaxWidthRatio;
    BandPassTransform(c / std::sqrt(1 - ww * ww), w, this->m_digital, this->m_analog);
    this->m_digital.normalW = c < 0.25 ? kPi : 0;
    this->m_digital.normalGain = 1;
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::BandShelf; }
  std::string getName() const { return "Butterworth Band Shelf"; }
  static constexpr ParamLayout<5> kParams{
      {ParamId::SampleRate, ParamId::Order, ParamId::Frequency, ParamId::BandwidthHz, ParamId::Gain},
      FrequencyName::Center};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2], v[3], v[4]); }
};

// Band stop over the low-pass prototype; no design of the product uses it.
template <int MaxOrder> class BandStop : public PoleDesignBase<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
  void setup(int order, double sampleRate, double centerFrequency, double widthFrequency)
  {
    this->m_analog.design(clampOrder(order, MaxOrder));
    BandStopTransform(centerFrequency / sampleRate, widthFrequency / sampleRate, this->m_digital,
                      this->m_analog);
    this->m_cascade.setLayout(this->m_digital);
  }
  ResponseKind getKind() const { return ResponseKind::BandStop; }
  std::string getName() const { return "Butterworth Band Stop"; }
  static constexpr ParamLayout<4> kParams{
      {ParamId::SampleRate, ParamId::Order, ParamId::Frequency, ParamId::BandwidthHz}, FrequencyName::Center};
  int getNumParams() const { return kParams.size(); }
  ParamInfo getParamInfo(int index) const { return kParams.at(index); }
  void setParams(const ParamValues& v) { setup(clampOrder(v[1], MaxOrder), v[0], v[2], v[3]); }
};
} // namespace Design
} // namespace Butterworth
} // namespace Dsp
