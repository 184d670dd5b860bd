#include "SimpleRoomNetwork.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kHalfSpeedOfSound = 171.5; // m/s: a mode's wavelength is twice the room length

// Orders along width, depth and height of the mode behind each line:
// three axial, three tangential, one oblique.
constexpr int kModeOrders[SimpleRoomNetwork::kNumModes][3] = {
    {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
};

// order / size squared; an order of 0 contributes nothing whatever the size,
// and a size of 0 with a non-zero order makes the term infinite.
inline double modeTerm(int order, double sizeM)
{
  if (order == 0)
    return 0.0;
  const double r = static_cast<double>(order) / sizeM;
  return r * r;
}

// One step of a mode line: a true delay of `delaySamples`. The output is the
// sample written exactly that many steps ago, then the input is written.
// Until the line has taken that many samples since its last prepare it reads
// silence, so samples left in the ring from an earlier rate are never heard.
// A period of 0 (an infinite mode) keeps the line silent; a period beyond the
// ring is held to the ring length.
inline double stepModeLine(RoomDelayLine& line, double x) noexcept
{
  double y = 0.0;
  const int32_t length = static_cast<int32_t>(line.buffer.size());
  const int32_t period = std::min(line.delaySamples, length);
  if (period > 0 && line.filled >= period)
  {
    int32_t readIndex = line.writeIndex - period;
    if (readIndex < 0)
      readIndex += length;
    y = line.buffer[static_cast<size_t>(readIndex)];
  }
  line.push(x);
  return y;
}
} // namespace

SimpleRoomNetwork::SimpleRoomNetwork()
    : mScratchLeft(static_cast<size_t>(kMaxFramesPerPass), 0.0),
      mScratchRight(static_cast<size_t>(kMaxFramesPerPass), 0.0)
{
}

void SimpleRoomNetwork::setSampleRate(int32_t sampleRateHz)
{
  mSampleRate = sampleRateHz;
  for (int i = 0; i < kNumModes; ++i)
  {
    mLeftLines[i].prepare(static_cast<double>(sampleRateHz), kLineSeconds);
    mRightLines[i].prepare(static_cast<double>(sampleRateHz), kLineSeconds);
  }
  // Centres above Nyquist (the top stages at 32 kHz and below) come out of
  // the toolkit as pass-through stages, which keeps every rate stable.
  const double fs = static_cast<double>(sampleRateHz);
  for (int j = 0; j < kNumDiffusers; ++j)
  {
    mOutputDiffusers[j].setupAllPass((100.0 + 895.0 * j) / fs, 0.5);
    mInputDiffusers[j].setupAllPass((150.0 + 895.0 * j) / fs, 0.5);
    // The stages start with their coefficients in place: on the two-lane
    // path a new design would otherwise glide in over the next block (from
    // silence after construction), and the room's first second would depend
    // on how the host cuts its blocks.
    mOutputDiffusers[j].settle();
    mInputDiffusers[j].settle();
  }
}

double SimpleRoomNetwork::modeFrequencyHz(int i) const noexcept
{
  const int* o = kModeOrders[i];
  return kHalfSpeedOfSound *
         std::sqrt(modeTerm(o[0], mWidth) + modeTerm(o[1], mDepth) + modeTerm(o[2], mHeight));
}

void SimpleRoomNetwork::updateDelays() noexcept
{
  for (int i = 0; i < kNumModes; ++i)
  {
    const double periodMs = (1.0 / modeFrequencyHz(i)) * 1000.0;
    RoomDelayLine* lines[2] = {&mLeftLines[i], &mRightLines[i]};
    for (RoomDelayLine* line : lines)
    {
      double periodSamples = static_cast<double>(line->sampleRate) * (periodMs / 1000.0);
      // A NaN or negative period (a negative dimension) silences the line;
      // a huge one is held to the ring so the conversion stays defined.
      if (!(periodSamples > 0.0))
        periodSamples = 0.0;
      periodSamples = std::min(periodSamples, static_cast<double>(line->buffer.size()));
      const int32_t samples = static_cast<int32_t>(std::round(periodSamples)); // halves away from zero
      line->delaySamples = samples;
      line->countdown = samples;
    }
  }
  clearHistory();
}

void SimpleRoomNetwork::setDamping(double amount) noexcept
{
  const double edgeHz = 15000.0 - 14000.0 * amount;
  for (int i = 0; i < kNumModes; ++i)
  {
    mLeftLines[i].setLowPass(edgeHz);
    mRightLines[i].setLowPass(edgeHz);
  }
}

void SimpleRoomNetwork::setLowCut(double amount) noexcept
{
  const double edgeHz = 20.0 + 580.0 * amount * amount;
  for (int i = 0; i < kNumModes; ++i)
  {
    mLeftLines[i].setHighPass(edgeHz);
    mRightLines[i].setHighPass(edgeHz);
  }
}

void SimpleRoomNetwork::clearHistory() noexcept
{
  std::fill(mHistoryLeft, mHistoryLeft + kNumModes, 0.0);
  std::fill(mHistoryRight, mHistoryRight + kNumModes, 0.0);
}

void SimpleRoomNetwork::process(double* samples, int32_t frames) noexcept
{
  if (!samples || frames <= 0)
    return;
  while (frames > 0)
  {
    const int32_t n = std::min(frames, kMaxFramesPerPass);
    processPass(samples, n);
    samples += 2 * static_cast<size_t>(n);
    frames -= n;
  }
}

void SimpleRoomNetwork::processPass(double* samples, int32_t frames) noexcept
{
  const uint64_t n = static_cast<uint64_t>(frames);
  for (auto& stage : mInputDiffusers)
    stage.processBlock(n, samples, 0);

  double* left = mScratchLeft.data();
  double* right = mScratchRight.data();
  for (int32_t t = 0; t < frames; ++t)
  {
    left[t] = samples[2 * t];
    right[t] = samples[2 * t + 1];
  }

  const double decay = mDecay;
  const double feedbackGain = (2.0 / 14.0) * mFeedbackScale;
  for (int32_t t = 0; t < frames; ++t)
  {
    const double xL = left[t];
    const double xR = right[t];

    double sum = 0.0;
    for (int i = 0; i < kNumModes; ++i)
    {
      mHistoryLeft[i] *= decay;
      mHistoryRight[i] *= decay;
      sum += mHistoryLeft[i] + mHistoryRight[i];
    }
    // Every line of both channels hears the same mix of all fourteen.
    const double fb = sum * feedbackGain;

    double sumL = 0.0;
    double sumR = 0.0;
    for (int i = 0; i < kNumModes; ++i)
    {
      const double inL = xL - mHistoryLeft[i];
      const double inR = xR - mHistoryRight[i];
      const double yL = mLeftLines[i].filterSample(stepModeLine(mLeftLines[i], fb + inL));
      const double yR = mRightLines[i].filterSample(stepModeLine(mRightLines[i], fb + inR));
      mHistoryLeft[i] = yL;
      mHistoryRight[i] = yR;
      sumL += yL;
      sumR += yR;
    }
    left[t] = sumL / 7.0;
    right[t] = sumR / 7.0;
  }

  for (int32_t t = 0; t < frames; ++t)
  {
    samples[2 * t] = left[t];
    samples[2 * t + 1] = right[t];
  }

  for (auto& stage : mOutputDiffusers)
    stage.processBlock(n, samples, 0);
}
