// Equaliser bands as the product designs them, for the AutoEq converter
// (fit_bands.py loads this library with ctypes). A band is set exactly as
// headphone selection sets it: enabled, shape, frequency, Q, then gain. The
// converter reads either its magnitude (eqBand::magnitudeAt, the target
// response of the filter that processes the audio) or, much faster for a
// fit, the coefficients of that same target section. So the converter fits
// whatever the designs currently are, approximations included.
//
// One band per sample rate is built on first use and reused; calls are not
// thread-safe (the converter makes them from one thread).
#include "Dsp.h"
#include "eqBand.h"

#include <cmath>
#include <map>
#include <memory>

namespace
{
eqBand& BandAt(int sampleRate)
{
  static std::map<int, std::unique_ptr<eqBand>> bands;
  std::unique_ptr<eqBand>& band = bands[sampleRate];
  if (!band)
  {
    band = std::make_unique<eqBand>();
    band->setSampleRate(sampleRate);
    band->setChannelCount(2);
    band->setEnabled(true);
  }
  return *band;
}

void SetBand(eqBand& band, int shape, int freqHz, double gainDb, double q)
{
  band.setShape(shape);
  band.setFrequency(freqHz);
  band.setQ(q);
  band.setGain(gainDb);
}

// The single section of an RBJ design, or nullptr for another kind of design.
template <class Design> const Dsp::Biquad* SectionAs(const Dsp::Filter* f)
{
  const auto* d = dynamic_cast<const Dsp::FilterDesignBase<Design>*>(f);
  return d ? &d->getDesign() : nullptr;
}

// The section each shape's design runs: the bell's own band shelf (its width
// kept inside the range), the RBJ shelves.
const Dsp::Biquad* Section(int shape, const Dsp::Filter* f)
{
  switch (shape)
  {
  case kEqBell:
    return SectionAs<EqBellDesign>(f);
  case kEqLSReso:
    return SectionAs<Dsp::RBJ::Design::LowShelf>(f);
  case kEqHSReso:
    return SectionAs<Dsp::RBJ::Design::HighShelf>(f);
  default:
    return nullptr;
  }
}
} // namespace

extern "C"
{
  // For each of bandCount bands (shape, frequency in Hz, gain in dB, Q), the
  // magnitude in dB at each of freqCount frequencies in Hz, written to
  // outDb[band * freqCount + k]. Returns 0, or -1 when an argument is unusable
  // (nothing written then).
  __attribute__((visibility("default"))) int vz2_band_response_db(int sampleRate, int bandCount,
                                                                   const int* shape, const int* freqHz,
                                                                   const double* gainDb, const double* q,
                                                                   int freqCount, const double* hz,
                                                                   double* outDb)
  {
    if (sampleRate <= 0 || bandCount < 0 || freqCount < 0 || !shape || !freqHz || !gainDb || !q || !hz ||
        !outDb)
      return -1;
    try
    {
      eqBand& band = BandAt(sampleRate);
      for (int b = 0; b < bandCount; ++b)
      {
        SetBand(band, shape[b], freqHz[b], gainDb[b], q[b]);
        for (int k = 0; k < freqCount; ++k)
          outDb[static_cast<long>(b) * freqCount + k] = 20.0 * std::log10(band.magnitudeAt(hz[k]));
      }
      return 0;
    }
    catch (...)
    {
      return -1;
    }
  }

  // For each of bandCount bands ("Bell", "LS Reso" or "HS Reso."), the
  // normalised coefficients b0, b1, b2, a1, a2 (a0 = 1) of the section its
  // magnitude comes from, written to outCoefficients[band * 5 + i]. Returns 0,
  // or -1 for an unusable argument or another shape (nothing written then).
  __attribute__((visibility("default"))) int vz2_band_coefficients(int sampleRate, int bandCount,
                                                                    const int* shape, const int* freqHz,
                                                                    const double* gainDb, const double* q,
                                                                    double* outCoefficients)
  {
    if (sampleRate <= 0 || bandCount < 0 || !shape || !freqHz || !gainDb || !q || !outCoefficients)
      return -1;
    for (int b = 0; b < bandCount; ++b)
      if (shape[b] != kEqBell && shape[b] != kEqLSReso && shape[b] != kEqHSReso)
        return -1;
    try
    {
      eqBand& band = BandAt(sampleRate);
      for (int b = 0; b < bandCount; ++b)
      {
        SetBand(band, shape[b], freqHz[b], gainDb[b], q[b]);
        band.magnitudeAt(1000.0); // applies what is pending
        const Dsp::Biquad* s = Section(shape[b], band.design(shape[b], 0));
        if (!s)
          return -1;
        double* out = outCoefficients + static_cast<long>(b) * 5;
        out[0] = s->b0();
        out[1] = s->b1();
        out[2] = s->b2();
        out[3] = s->a1();
        out[4] = s->a2();
      }
      return 0;
    }
    catch (...)
    {
      return -1;
    }
  }
}
