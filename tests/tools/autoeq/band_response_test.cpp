// The band library the AutoEq converter loads (tools/autoeq/fit_bands.py),
// loaded and called as the converter does it, for every shape a correction
// band plays, at 44.1 and 48 kHz, over frequencies from 20 Hz to 20 kHz,
// gains from -20 to +20 dB and Q from 0.1 to 8:
// - vz2_band_response_db gives 20 log10 of eqBand::magnitudeAt of a band set
//   as headphone selection sets it;
// - vz2_band_coefficients gives, for "Bell", "LS Reso" and "HS Reso.", a
//   section whose response is that magnitude (within the converter's own
//   1e-6 dB), and refuses the other shapes and unusable arguments with -1,
//   writing nothing.
// vz-platform: posix
#include "eqBand.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
using ResponseDb = int (*)(int, int, const int*, const int*, const double*, const double*, int, const double*,
                           double*);
using Coefficients = int (*)(int, int, const int*, const int*, const double*, const double*, double*);

struct Library
{
  Library() : handle(dlopen(VZ_BAND_RESPONSE_LIB, RTLD_NOW | RTLD_LOCAL))
  {
    if (!handle)
      return;
    responseDb = reinterpret_cast<ResponseDb>(dlsym(handle, "vz2_band_response_db"));
    coefficients = reinterpret_cast<Coefficients>(dlsym(handle, "vz2_band_coefficients"));
  }
  ~Library()
  {
    if (handle)
      dlclose(handle);
  }
  void* handle;
  ResponseDb responseDb = nullptr;
  Coefficients coefficients = nullptr;
};

const int kCorrectionShapes[] = {kEqBell,   kEqBellButter, kEqLSReso, kEqLSButter,
                                 kEqHSReso, kEqHSButter,   kEqTilt};

bool HasSection(int shape)
{
  return shape == kEqBell || shape == kEqLSReso || shape == kEqHSReso;
}

// The settings of one call: every combination of a few frequencies, gains
// and Qs, the ends of each range included.
struct Bands
{
  std::vector<int> shape, freqHz;
  std::vector<double> gainDb, q;
  int Count() const { return static_cast<int>(shape.size()); }
};

Bands Grid(int shape)
{
  Bands b;
  for (int hz : {20, 105, 997, 10000, 19000, 20000})
    for (double gain : {-20.0, -3.7, 0.0, 0.4, 12.3, 20.0})
      for (double q : {0.1, 0.7, 1.0, 3.64, 8.0})
      {
        b.shape.push_back(shape);
        b.freqHz.push_back(hz);
        b.gainDb.push_back(gain);
        b.q.push_back(q);
      }
  return b;
}

std::vector<double> Probes()
{
  std::vector<double> hz;
  for (double f = 20.0; f <= 20000.0; f *= std::pow(2.0, 1.0 / 3.0))
    hz.push_back(f);
  hz.push_back(20000.0);
  return hz;
}

// The magnitude in dB of band `i` of `b`, from an eqBand of the product set
// as headphone selection sets it.
double ProductDb(eqBand& band, const Bands& b, int i, double hz)
{
  band.setShape(b.shape[size_t(i)]);
  band.setFrequency(b.freqHz[size_t(i)]);
  band.setQ(b.q[size_t(i)]);
  band.setGain(b.gainDb[size_t(i)]);
  return 20.0 * std::log10(band.magnitudeAt(hz));
}

double SectionDb(const double* c, double hz, int fs)
{
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
  const std::complex<double> z2 = z1 * z1;
  return 20.0 * std::log10(std::abs((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2)));
}

} // namespace

TEST(BandResponseLibrary, EveryCorrectionShapeAtBothRatesAgreesWithMagnitudeAt)
{
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  ASSERT_NE(lib.responseDb, nullptr);
  ASSERT_NE(lib.coefficients, nullptr);
  const std::vector<double> hz = Probes();
  const int nHz = static_cast<int>(hz.size());
  for (int fs : {44100, 48000})
    for (int shape : kCorrectionShapes)
    {
      SCOPED_TRACE(testing::Message() << fs << " Hz, " << EqShapeText(shape));
      eqBand band;
      band.setSampleRate(fs);
      band.setEnabled(true);
      const Bands b = Grid(shape);
      std::vector<double> db(size_t(b.Count()) * hz.size(), 1234.5);
      ASSERT_EQ(lib.responseDb(fs, b.Count(), b.shape.data(), b.freqHz.data(), b.gainDb.data(), b.q.data(),
                               nHz, hz.data(), db.data()),
                0);
      std::vector<double> c(size_t(b.Count()) * 5, 1234.5);
      const int sectionResult = lib.coefficients(fs, b.Count(), b.shape.data(), b.freqHz.data(),
                                                 b.gainDb.data(), b.q.data(), c.data());
      if (HasSection(shape))
      {
        ASSERT_EQ(sectionResult, 0);
      }
      else
      {
        EXPECT_EQ(sectionResult, -1);
        EXPECT_EQ(c, std::vector<double>(c.size(), 1234.5)) << "written although refused";
      }
      for (int i = 0; i < b.Count(); ++i)
        for (int k = 0; k < nHz; ++k)
        {
          const double want = ProductDb(band, b, i, hz[size_t(k)]);
          const double got = db[size_t(i) * hz.size() + size_t(k)];
          ASSERT_NEAR(got, want, 1e-9) << b.freqHz[size_t(i)] << " Hz, " << b.gainDb[size_t(i)] << " dB, Q "
                                       << b.q[size_t(i)] << ", at " << hz[size_t(k)] << " Hz";
          if (HasSection(shape))
          {
            ASSERT_NEAR(SectionDb(&c[size_t(i) * 5], hz[size_t(k)], fs), want, 1e-6)
                << b.freqHz[size_t(i)] << " Hz, " << b.gainDb[size_t(i)] << " dB, Q " << b.q[size_t(i)]
                << ", at " << hz[size_t(k)] << " Hz";
          }
        }
    }
}

TEST(BandResponseLibrary, UnusableArgumentsAreRefused)
{
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const int shape = kEqBell, freq = 1000;
  const double gain = 3.0, q = 1.0, hz = 1000.0;
  double out[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(lib.responseDb(0, 1, &shape, &freq, &gain, &q, 1, &hz, out), -1);
  EXPECT_EQ(lib.responseDb(48000, -1, &shape, &freq, &gain, &q, 1, &hz, out), -1);
  EXPECT_EQ(lib.responseDb(48000, 1, &shape, &freq, &gain, &q, 1, nullptr, out), -1);
  EXPECT_EQ(lib.coefficients(-48000, 1, &shape, &freq, &gain, &q, out), -1);
  EXPECT_EQ(lib.coefficients(48000, 1, nullptr, &freq, &gain, &q, out), -1);
  // One band of another shape refuses the whole call.
  const int shapes[2] = {kEqBell, kEqNotch};
  const int freqs[2] = {1000, 1000};
  const double gains[2] = {3.0, 3.0}, qs[2] = {1.0, 1.0};
  double two[10];
  std::fill(two, two + 10, 7.0);
  EXPECT_EQ(lib.coefficients(48000, 2, shapes, freqs, gains, qs, two), -1);
  EXPECT_EQ(std::vector<double>(two, two + 10), std::vector<double>(10, 7.0));
  EXPECT_EQ(std::vector<double>(out, out + 5), std::vector<double>(5, 7.0));
}
