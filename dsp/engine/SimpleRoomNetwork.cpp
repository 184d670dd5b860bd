#include "SimpleRoomNetwork.h"

#include "SimpleRoomModes.h"

#include "DspOldCpuFeatures.h"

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
  for (int j = 0; j < kNumDiffusers; ++j)
  {
    mInputChain[j] = &mInputDiffusers[j];
    mOutputChain[j] = &mOutputDiffusers[j];
  }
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
  // The 20 stages of each diffuser in series: skewed, they give the same
  // samples as run one after the other.
  const uint64_t n = static_cast<uint64_t>(frames);
  if (mSchedule == Schedule::reference)
  {
    for (auto& stage : mInputDiffusers)
      stage.processBlock(n, samples, 0);
    processModesReference(samples, frames);
    for (auto& stage : mOutputDiffusers)
      stage.processBlock(n, samples, 0);
    return;
  }
  DspOld::CascadeFilter::processSeries(mInputChain, kNumDiffusers, n, samples);
  processModes(samples, frames);
  DspOld::CascadeFilter::processSeries(mOutputChain, kNumDiffusers, n, samples);
}

void SimpleRoomNetwork::processModesReference(double* samples, int32_t frames) noexcept
{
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
}

namespace
{
// Mode i of both channels side by side: left line in lane 0, right in lane 1.
// Element-wise IEEE operations, so each lane computes what the frame loop
// above computes for its line.
typedef double ModePair __attribute__((vector_size(16)));

inline ModePair loadPair(const double* p)
{
  ModePair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void storePair(double* p, ModePair v)
{
  __builtin_memcpy(p, &v, sizeof v);
}

struct PairFilter
{
  ModePair b0, b1, a1, x1, y1;

  void load(const simpleroom::LineFilter& l, const simpleroom::LineFilter& r)
  {
    b0 = ModePair{l.b0, r.b0};
    b1 = ModePair{l.b1, r.b1};
    a1 = ModePair{l.a1, r.a1};
    x1 = ModePair{l.x1, r.x1};
    y1 = ModePair{l.y1, r.y1};
  }
  void store(simpleroom::LineFilter& l, simpleroom::LineFilter& r) const
  {
    l.x1 = x1[0];
    r.x1 = x1[1];
    l.y1 = y1[0];
    r.y1 = y1[1];
  }
  // TapFilter::step on both lanes.
  ModePair step(ModePair x, ModePair offset)
  {
    const ModePair xo = x + offset;
    const ModePair y = (b0 * xo + b1 * x1) + a1 * y1;
    x1 = xo;
    y1 = y;
    return y;
  }
};

// The state lives in locals for the run: stores to the rings could otherwise
// alias it and force a reload after every sample written.
template <bool LowPass, bool HighPass>
void runPairs(double* samples, int32_t frames, simpleroom::ModeRun& run) noexcept
{
  constexpr int M = simpleroom::kModes;
  const double* readLeft[M];
  const double* readRight[M];
  double* writeLeft[M];
  double* writeRight[M];
  PairFilter lowPass[M];
  PairFilter highPass[M];
  ModePair history[M];
  for (int i = 0; i < M; ++i)
  {
    readLeft[i] = run.read[0][i];
    readRight[i] = run.read[1][i];
    writeLeft[i] = run.write[0][i];
    writeRight[i] = run.write[1][i];
    lowPass[i].load(run.lowPass[0][i], run.lowPass[1][i]);
    highPass[i].load(run.highPass[0][i], run.highPass[1][i]);
    history[i] = ModePair{run.history[0][i], run.history[1][i]};
  }

  const double feedbackGain = run.feedbackGain;
  const ModePair decay{run.decay, run.decay};
  const ModePair offset{run.antiDenormal, run.antiDenormal};
  const ModePair seven{7.0, 7.0};
  for (int32_t t = 0; t < frames; ++t)
  {
    const ModePair x = loadPair(samples + 2 * t);
    ModePair decayed[M];
    double sum = 0.0;
#pragma GCC unroll 7
    for (int i = 0; i < M; ++i)
    {
      decayed[i] = history[i] * decay;
      sum += decayed[i][0] + decayed[i][1];
    }
    const double fb = sum * feedbackGain;
    const ModePair feedback{fb, fb};

    ModePair out{0.0, 0.0};
#pragma GCC unroll 7
    for (int i = 0; i < M; ++i)
    {
      ModePair y{readLeft[i][t], readRight[i][t]};
      const ModePair in = feedback + (x - decayed[i]);
      writeLeft[i][t] = in[0];
      writeRight[i][t] = in[1];
      if (LowPass)
        y = lowPass[i].step(y, offset);
      if (HighPass)
        y = highPass[i].step(y, offset);
      history[i] = y;
      out = out + y;
    }
    storePair(samples + 2 * t, out / seven);
  }

  for (int i = 0; i < M; ++i)
  {
    lowPass[i].store(run.lowPass[0][i], run.lowPass[1][i]);
    highPass[i].store(run.highPass[0][i], run.highPass[1][i]);
    run.history[0][i] = history[i][0];
    run.history[1][i] = history[i][1];
  }
}

} // namespace

void simpleroom::runModesTwoLanes(double* samples, int32_t frames, ModeRun& run) noexcept
{
  if (run.lowPassOn && run.highPassOn)
    runPairs<true, true>(samples, frames, run);
  else if (run.lowPassOn)
    runPairs<true, false>(samples, frames, run);
  else if (run.highPassOn)
    runPairs<false, true>(samples, frames, run);
  else
    runPairs<false, false>(samples, frames, run);
}

void SimpleRoomNetwork::processModes(double* samples, int32_t frames) noexcept
{
  constexpr int M = kNumModes;
  const bool lowPass = mLeftLines[0].lowPassOn;
  const bool highPass = mLeftLines[0].highPassOn;
  for (int i = 0; i < M; ++i)
  {
    const RoomDelayLine* pair[2] = {&mLeftLines[i], &mRightLines[i]};
    for (const RoomDelayLine* line : pair)
      if (line->lowPassOn != lowPass || line->highPassOn != highPass)
      {
        processModesReference(samples, frames);
        return;
      }
  }

  int32_t done = 0;
  while (done < frames)
  {
    // Frames the steady loop may take from here: none while a line is still
    // filling (the frame loop reads silence for it) or silent; then up to the
    // next wrap of any index.
    int32_t run = frames - done;
    int32_t filling = 0;
    bool steady = true;
    for (int i = 0; i < 2 * M; ++i)
    {
      const RoomDelayLine& line = i < M ? mLeftLines[i] : mRightLines[i - M];
      const int32_t length = static_cast<int32_t>(line.buffer.size());
      const int32_t period = std::min(line.delaySamples, length);
      if (period <= 0)
      {
        steady = false;
        filling = frames - done;
        break;
      }
      if (line.filled < period)
      {
        steady = false;
        filling = std::max(filling, period - line.filled);
        continue;
      }
      int32_t readIndex = line.writeIndex - period;
      if (readIndex < 0)
        readIndex += length;
      run = std::min({run, length - line.writeIndex, length - readIndex});
    }
    if (!steady)
    {
      const int32_t n = std::min(filling, frames - done);
      processModesReference(samples + 2 * static_cast<size_t>(done), n);
      done += n;
      continue;
    }

    simpleroom::ModeRun modes;
    RoomDelayLine* lines[2] = {mLeftLines, mRightLines};
    double* histories[2] = {mHistoryLeft, mHistoryRight};
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < M; ++i)
      {
        RoomDelayLine& line = lines[c][i];
        const int32_t length = static_cast<int32_t>(line.buffer.size());
        const int32_t period = std::min(line.delaySamples, length);
        int32_t readIndex = line.writeIndex - period;
        if (readIndex < 0)
          readIndex += length;
        modes.read[c][i] = line.buffer.data() + readIndex;
        modes.write[c][i] = line.buffer.data() + line.writeIndex;
        const TapFilter* filters[2] = {&line.lowPass, &line.highPass};
        simpleroom::LineFilter* into[2] = {&modes.lowPass[c][i], &modes.highPass[c][i]};
        for (int f = 0; f < 2; ++f)
          *into[f] = {filters[f]->b0, filters[f]->b1, filters[f]->a1, filters[f]->x1[0], filters[f]->y1[0]};
        modes.history[c][i] = histories[c][i];
      }
    modes.decay = mDecay;
    modes.feedbackGain = (2.0 / 14.0) * mFeedbackScale;
    modes.antiDenormal = TapFilter::kAntiDenormal;
    modes.lowPassOn = lowPass;
    modes.highPassOn = highPass;

    double* at = samples + 2 * static_cast<size_t>(done);
#if VZ_SIMPLE_ROOM_FOUR_LANES
    if (DspOld::cpuHasAvx() && mSchedule == Schedule::automatic)
      simpleroom::runModesFourLanes(at, run, modes);
    else
#endif
      simpleroom::runModesTwoLanes(at, run, modes);

    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < M; ++i)
      {
        RoomDelayLine& line = lines[c][i];
        line.lowPass.x1[0] = modes.lowPass[c][i].x1;
        line.lowPass.y1[0] = modes.lowPass[c][i].y1;
        line.highPass.x1[0] = modes.highPass[c][i].x1;
        line.highPass.y1[0] = modes.highPass[c][i].y1;
        histories[c][i] = modes.history[c][i];
        const int32_t length = static_cast<int32_t>(line.buffer.size());
        line.writeIndex += run;
        if (line.writeIndex >= length)
          line.writeIndex = 0;
        line.filled = std::min(length, line.filled + run);
      }
    done += run;
  }
}
