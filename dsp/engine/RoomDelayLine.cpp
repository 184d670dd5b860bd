#include "RoomDelayLine.h"

#include <algorithm>
#include <cmath>

double TapFilter::poleFor(double freqHz, double sampleRateHz)
{
  const float ratio = static_cast<float>(freqHz) / static_cast<float>(sampleRateHz);
  return std::pow(2.718281828459045, static_cast<double>(ratio) * -6.283185307179586);
}

void TapFilter::setLowPass(double freqHz, double sampleRateHz)
{
  const double t = poleFor(freqHz, sampleRateHz);
  b0 = 1.0 - t;
  b1 = 0.0;
  a1 = t;
}

void TapFilter::setHighPass(double freqHz, double sampleRateHz)
{
  const double t = poleFor(freqHz, sampleRateHz);
  b0 = 0.5 * (1.0 + t);
  b1 = -0.5 * (1.0 + t);
  a1 = t;
}

void TapFilter::processBlock(double* samples, int n)
{
  if (!samples || n <= 0)
    return;
  // Locals keep the recursion in registers.
  double xPrev = x1[0];
  double yPrev = y1[0];
  const double c0 = b0, c1 = b1, c2 = a1;
  for (int i = 0; i < n; ++i)
  {
    const double xo = samples[i] + kAntiDenormal;
    const double y = c0 * xo + c1 * xPrev + c2 * yPrev;
    xPrev = xo;
    yPrev = y;
    samples[i] = y;
  }
  x1[0] = xPrev;
  y1[0] = yPrev;
}

void TapFilter::resetState()
{
  for (int c = 0; c < 4; ++c)
  {
    y1[c] = 0.0;
    x1[c] = 0.0;
  }
}

void RoomDelayLine::updateOnFlags()
{
  lowPassOn = lowPassHz > 0.0 && lowPassHz < static_cast<double>(sampleRate) * 0.5 * 0.98;
  highPassOn = highPassHz > 0.0;
}

namespace
{
// Guards the float-to-int conversions; a rate outside this window is a
// caller bug, not something to turn into undefined behaviour.
int32_t wholeRate(double sampleRateHz)
{
  if (!(sampleRateHz >= 1.0))
    sampleRateHz = 1.0;
  return static_cast<int32_t>(std::min(sampleRateHz, 1.0e7));
}
} // namespace

size_t RoomDelayLine::capacityFor(double sampleRateHz, double seconds)
{
  double wanted = seconds * static_cast<double>(wholeRate(sampleRateHz));
  if (!(wanted > 0.0))
    wanted = 0.0;
  wanted = std::min(wanted, 2.0e9);
  return static_cast<size_t>(std::llround(wanted));
}

void RoomDelayLine::prepare(double sampleRateHz, double seconds)
{
  sampleRate = wholeRate(sampleRateHz);
  updateOnFlags();
  buffer.resize(capacityFor(sampleRateHz, seconds), 0.0);
  writeIndex = 0;
  filled = 0;
}

void RoomDelayLine::pushBlock(const double* samples, int n) noexcept
{
  if (buffer.empty() || !samples || n <= 0)
    return;
  const int32_t length = static_cast<int32_t>(buffer.size());
  double* data = buffer.data();
  int i = 0;
  while (i < n)
  {
    // Copy up to the wrap point in one run.
    const int run = std::min(n - i, length - writeIndex);
    double* dst = data + writeIndex;
    for (int k = 0; k < run; ++k)
    {
      const double v = samples[i + k];
      dst[k] = std::isfinite(v) ? v : 0.0;
    }
    i += run;
    writeIndex += run;
    if (writeIndex >= length)
      writeIndex = 0;
    filled = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(filled) + run, length));
  }
}

bool RoomDelayLine::blockReadPosition(int n, double delayMs, int32_t& index, double& frac) const noexcept
{
  if (buffer.empty())
    return false;
  const double length = static_cast<double>(buffer.size());
  double d = 0.0;
  if (std::isfinite(delayMs) && delayMs >= 0.0)
    d = (delayMs / 1000.0) * static_cast<double>(sampleRate);
  // The delay splits into whole samples and a fraction of one. The fraction
  // is taken from the delay alone, not from the read position, so a tap
  // reads the same interpolated samples however the blocks are cut.
  const double whole = std::ceil(d);
  frac = whole - d; // [0, 1)
  double p = static_cast<double>(writeIndex) - static_cast<double>(n) - whole; // a whole number
  if (p < 0.0 || p >= length)
  {
    p = std::fmod(p, length);
    if (p < 0.0)
      p += length;
  }
  if (!(p < length) || !(p >= 0.0) || !(frac >= 0.0 && frac < 1.0))
  {
    p = 0.0;
    frac = 0.0;
  }
  index = static_cast<int32_t>(p);
  return true;
}

void RoomDelayLine::readBlock(double* out, int n, double delayMs) const noexcept
{
  if (!out || n <= 0)
    return;
  int32_t i0 = 0;
  double frac = 0.0;
  if (!blockReadPosition(n, delayMs, i0, frac))
  {
    std::fill(out, out + n, 0.0);
    return;
  }
  // Position advances by exactly one sample per output, so the fractional
  // part is fixed for the block; the read splits only where it wraps.
  const int32_t length = static_cast<int32_t>(buffer.size());
  const double* data = buffer.data();
  int i = 0;
  while (i < n)
  {
    if (i0 == length - 1)
    {
      // The one sample whose right neighbour is at index 0.
      const double a = data[i0];
      const double v = a + frac * (data[0] - a);
      out[i++] = std::isfinite(v) ? v : 0.0;
      i0 = 0;
      continue;
    }
    const int run = std::min(n - i, length - 1 - i0);
    const double* src = data + i0;
    double* dst = out + i;
    for (int k = 0; k < run; ++k)
    {
      const double a = src[k];
      const double v = a + frac * (src[k + 1] - a);
      dst[k] = (v - v == 0.0) ? v : 0.0; // non-finite reads as 0
    }
    i += run;
    i0 += run;
  }
}

void RoomDelayLine::clear() noexcept
{
  std::fill(buffer.begin(), buffer.end(), 0.0);
  writeIndex = 0;
  filled = 0;
}

void RoomDelayLine::setLowPass(double hz)
{
  lowPassHz = hz;
  updateOnFlags();
  if (lowPassOn)
    lowPass.setLowPass(hz, static_cast<double>(sampleRate));
  else
    lowPass.resetState();
}

void RoomDelayLine::setHighPass(double hz)
{
  highPassHz = hz;
  updateOnFlags();
  if (highPassOn)
    highPass.setHighPass(hz, static_cast<double>(sampleRate));
  else
    highPass.resetState();
}
