/*
 * Keeps a single biquad design, set by type, frequency, gain, Q and sample rate, and filters
 * blocks of channels in place with it. Every public method takes mLock. The setters for type,
 * rate, frequency, gain and Q redesign at once through UpdateLocked when their value changes, and
 * Process calls UpdateLocked too, so a MarkDirty is picked up on the next block. Filters are
 * created on first need and owned by the bank until its destructor. Coefficients are stored
 * already divided by a0.
 */
#include "RbjFilterBank.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// Shelves take their Q from this range; the other types use Q as it is.
constexpr double kShelfMinQ = 0.1;
// Bounds the shelves' Q so that beta stays finite for Q near zero.
constexpr double kShelfMaxQ = 10.0;
// Gain and Q changes this small are not worth a redesign.
constexpr double kMinChange = 0.001;
} // namespace

RbjFilterBank::RbjFilterBank()
{
  // UpdateLocked returns at once unless mDirty is set, so this designs only when the bank starts
  // out dirty.
  UpdateCoefficients();
}

RbjFilterBank::~RbjFilterBank()
{
  for (RBJ::BiquadFilter*& f : mFilters)
  {
    delete f;
    f = nullptr;
  }
}

int RbjFilterBank::SlotOf(int32_t type)
{
  switch (type)
  {
  case kLowPass:
  case kHighPass:
  case kPeakingEQ:
  case kLowShelf:
  case kHighShelf:
  case kBandPass:
    // A known type serves as its own slot index; anything else gives -1, and such a type is never
    // designed or processed.
    return type;
  default:
    return -1;
  }
}

RBJ::BiquadFilter* RbjFilterBank::NewFilter(int32_t type)
{
  switch (type)
  {
  case kLowPass:
    return new RBJ::LowPass;
  case kHighPass:
    return new RBJ::HighPass;
  case kPeakingEQ:
    return new RBJ::PeakingEQ;
  case kLowShelf:
    return new RBJ::LowShelf;
  case kHighShelf:
    return new RBJ::HighShelf;
  case kBandPass:
    return new RBJ::BandPass;
  default:
    return nullptr;
  }
}

void RbjFilterBank::SetType(int32_t type)
{
  std::lock_guard<std::mutex> guard(mLock);
  // Setting the same value again keeps the current design and the filters' history.
  if (type == mType)
    return;
  mType = type;
  mDirty = true;
  UpdateLocked();
}

void RbjFilterBank::SetSampleRate(int32_t sampleRateHz)
{
  std::lock_guard<std::mutex> guard(mLock);
  if (sampleRateHz == mSampleRate)
    return;
  mSampleRate = sampleRateHz;
  mDirty = true;
  UpdateLocked();
}

void RbjFilterBank::SetFrequency(int32_t freqHz)
{
  std::lock_guard<std::mutex> guard(mLock);
  if (freqHz == mFrequency)
    return;
  mFrequency = freqHz;
  mDirty = true;
  UpdateLocked();
}

void RbjFilterBank::SetGain(double gainDb)
{
  std::lock_guard<std::mutex> guard(mLock);
  // The negated comparison also ignores NaN. Example: from 3.0 dB, 3.0005 is ignored and 3.01
  // redesigns.
  if (!(std::fabs(gainDb - mGainDb) > kMinChange))
    return;
  mGainDb = gainDb;
  mDirty = true;
  UpdateLocked();
}

void RbjFilterBank::SetQ(double q)
{
  std::lock_guard<std::mutex> guard(mLock);
  if (!(std::fabs(q - mQ) > kMinChange))
    return;
  mQ = q;
  mDirty = true;
  UpdateLocked();
}

void RbjFilterBank::SetChannels(int32_t n)
{
  std::lock_guard<std::mutex> guard(mLock);
  // Clamped only from above; zero or a negative count makes Process touch no channel.
  mChannels = std::min<int32_t>(n, kMaxChannels);
}

void RbjFilterBank::SetEnabled(bool enabled)
{
  std::lock_guard<std::mutex> guard(mLock);
  mEnabled = enabled;
}

void RbjFilterBank::SetBypassed(bool bypassed)
{
  std::lock_guard<std::mutex> guard(mLock);
  mBypassed = bypassed;
}

void RbjFilterBank::MarkDirty()
{
  std::lock_guard<std::mutex> guard(mLock);
  mDirty = true;
}

int32_t RbjFilterBank::GetType() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mType;
}

int32_t RbjFilterBank::GetFrequency() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mFrequency;
}

double RbjFilterBank::GetGain() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mGainDb;
}

double RbjFilterBank::GetQ() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mQ;
}

bool RbjFilterBank::IsEnabled() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mEnabled;
}

bool RbjFilterBank::IsBypassed() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mBypassed;
}

const RBJ::BiquadFilter* RbjFilterBank::GetFilter(int slot) const
{
  std::lock_guard<std::mutex> guard(mLock);
  return slot >= 0 && slot < kNumSlots ? mFilters[slot] : nullptr;
}

void RbjFilterBank::UpdateCoefficients()
{
  std::lock_guard<std::mutex> guard(mLock);
  UpdateLocked();
}

void RbjFilterBank::UpdateLocked()
{
  if (!mDirty)
    return;
  // The flag is cleared before the type check, so an unknown type still consumes a pending change.
  mDirty = false;
  const int slot = SlotOf(mType);
  if (slot < 0)
    return;
  if (!mFilters[slot])
    mFilters[slot] = NewFilter(mType);

  // Example: 1000 Hz at 48000 Hz gives w0 ≈ 0.1309 rad, cs ≈ 0.9914, sn ≈ 0.1305, and with Q
  // 0.7071 alpha ≈ 0.0923.
  const double w0 = kTwoPi * mFrequency / mSampleRate;
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  const double alpha = sn / (2.0 * mQ);
  // Example: +6 dB gives A = 10^0.15 ≈ 1.4125.
  const double A = std::pow(10.0, mGainDb / 40.0);
  // The shelves' 2·sqrt(A)·alpha, written with their own limited Q.
  const double beta = std::sqrt(A) / std::clamp(mQ, kShelfMinQ, kShelfMaxQ);

  // These defaults make the default case a pass-through.
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (mType)
  {
  case kLowPass:
    b0 = (1 - cs) / 2;
    b1 = 1 - cs;
    b2 = (1 - cs) / 2;
    a0 = 1 + alpha;
    a1 = -2 * cs;
    a2 = 1 - alpha;
    break;
  case kHighPass:
    b0 = (1 + cs) / 2;
    b1 = -(1 + cs);
    b2 = (1 + cs) / 2;
    a0 = 1 + alpha;
    a1 = -2 * cs;
    a2 = 1 - alpha;
    break;
  case kPeakingEQ:
    b0 = 1 + alpha * A;
    b1 = -2 * cs;
    b2 = 1 - alpha * A;
    a0 = 1 + alpha / A;
    a1 = -2 * cs;
    a2 = 1 - alpha / A;
    break;
  case kLowShelf:
    b0 = A * ((A + 1) - (A - 1) * cs + beta * sn);
    b1 = 2 * A * ((A - 1) - (A + 1) * cs);
    b2 = A * ((A + 1) - (A - 1) * cs - beta * sn);
    a0 = (A + 1) + (A - 1) * cs + beta * sn;
    a1 = -2 * ((A - 1) + (A + 1) * cs);
    a2 = (A + 1) + (A - 1) * cs - beta * sn;
    break;
  case kHighShelf:
    b0 = A * ((A + 1) + (A - 1) * cs + beta * sn);
    b1 = -2 * A * ((A - 1) + (A + 1) * cs);
    b2 = A * ((A + 1) + (A - 1) * cs - beta * sn);
    a0 = (A + 1) - (A - 1) * cs + beta * sn;
    a1 = 2 * ((A - 1) - (A + 1) * cs);
    a2 = (A + 1) - (A - 1) * cs - beta * sn;
    break;
  case kBandPass:
    b0 = sn / 2;
    b1 = 0;
    b2 = -sn / 2;
    a0 = 1 + alpha;
    a1 = -2 * cs;
    a2 = 1 - alpha;
    break;
  default:
    break;
  }

  // Process reads channel ch's filter at slot + ch, so the copy made at slot + 1 serves the second
  // channel with its own history.
  RBJ::BiquadFilter* first = mFilters[slot];
  first->b0 = b0 / a0;
  first->b1 = b1 / a0;
  first->b2 = b2 / a0;
  first->a1 = a1 / a0;
  first->a2 = a2 / a0;
  if (!mFilters[slot + 1])
    mFilters[slot + 1] = NewFilter(mType);
  RBJ::BiquadFilter* second = mFilters[slot + 1];
  second->b0 = first->b0;
  second->b1 = first->b1;
  second->b2 = first->b2;
  second->a1 = first->a1;
  second->a2 = first->a2;
}

void RbjFilterBank::Process(double** channels, int32_t frames)
{
  std::lock_guard<std::mutex> guard(mLock);
  // Returns before UpdateLocked, so a pending change stays pending until the bank is enabled and
  // not bypassed.
  if (!mEnabled || mBypassed)
    return;
  UpdateLocked();
  const int slot = SlotOf(mType);
  if (slot < 0 || frames <= 0 || !channels)
    return;
  for (int32_t ch = 0; ch < mChannels; ++ch)
  {
    RBJ::BiquadFilter* f = mFilters[slot + ch];
    double* x = channels[ch];
    if (!f || !x)
      continue;
    // The history is read into locals and written back after the block, so the next block
    // continues where this one ended.
    double x1 = f->x1, x2 = f->x2, y1 = f->y1, y2 = f->y2;
    for (int32_t i = 0; i < frames; ++i)
    {
      const double in = x[i];
      // Direct form I: y[n] = b0·x[n] + b1·x[n-1] + b2·x[n-2] − a1·y[n-1] − a2·y[n-2], with a0
      // already divided out.
      const double y = f->b0 * in + f->b1 * x1 + f->b2 * x2 - f->a1 * y1 - f->a2 * y2;
      x2 = x1;
      x1 = in;
      y2 = y1;
      y1 = y;
      x[i] = y;
    }
    f->x1 = x1;
    f->x2 = x2;
    f->y1 = y1;
    f->y2 = y2;
  }
}
