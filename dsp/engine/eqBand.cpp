/*
 * Runs one equaliser band over a prebuilt bank of gliding single-channel filters, one per shape
 * and channel slot, with a listen counterpart for each. Setters store values under the band mutex
 * and either redesign at once or raise pending flags. applyPending then pushes Q, frequency and
 * gain into the current shape's filters before a block, a glide finish or a magnitude query.
 * processLocked picks one of these paths: a fused steady stereo pass, mid/side on one slot, a
 * linked two-slot run, or per-channel filtering. Optional saturation follows the filters.
 */
#include "eqBand.h"

#include "DspDenormals.h"
#include "EqFusedRun.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace Dsp;
namespace RD = Dsp::RBJ::Design;
namespace BD = Dsp::Butterworth::Design;

// Taken inside a band's own mutex by every redesign, so redesigns of all bands are serialised.
std::mutex gEqBandMutex;

namespace
{
// Indexed by EqShape; EqShapeText guards the index before reading.
const char* const kShapeTexts[kNumEqShapes] = {
    "Low Pass", "LP Butter", "High Pass", "HP Butter", "Bell",  "Bell Butter", "LS Reso", "LS Butter",
    "HS Reso.", "HS Butter", "Band Pass", "BP Butter", "Notch", "All Pass",    "Tilt"};

// The Butterworth designs hold up to eight poles.
constexpr int kButterMaxOrder = 8;
// Pivot that Tilt uses in place of the band's frequency, both in its design and in its listen
// filters.
constexpr int kTiltFrequencyHz = 700;
// Value that Tilt feeds to its shelf in place of the band's Q; its listen filters get it at
// position 2.
constexpr double kTiltSlope = 0.7;

// Wraps design D in a one-channel direct form II filter whose parameter changes glide over
// transitionSamples samples.
template <class D> std::unique_ptr<Filter> makeFilter(int transitionSamples)
{
  return std::make_unique<SmoothedFilterDesign<D, 1, DirectFormII>>(transitionSamples);
}

using FilterFactory = std::unique_ptr<Filter> (*)(int transitionSamples);

// The design of each shape and its listen design, which solos the region the
// shape acts on; indexed by EqShape.
struct ShapeFilters
{
  // Filter run in normal mode.
  FilterFactory design;
  // Filter run in listen mode; for Tilt, listenFilter uses the separate high/low pass pair
  // instead.
  FilterFactory listen;
};
// The row order must match EqShape, because buildFilterBank indexes this table by shape number.
const ShapeFilters kShapeFilters[kNumEqShapes] = {
    {makeFilter<RD::LowPass>, makeFilter<RD::HighPass>},                                     // Low Pass
    {makeFilter<BD::LowPass<kButterMaxOrder>>, makeFilter<BD::HighPass<kButterMaxOrder>>},   // LP Butter
    {makeFilter<RD::HighPass>, makeFilter<RD::LowPass>},                                     // High Pass
    {makeFilter<BD::HighPass<kButterMaxOrder>>, makeFilter<BD::LowPass<kButterMaxOrder>>},   // HP Butter
    {makeFilter<EqBellDesign>, makeFilter<RD::BandPass2>},                                   // Bell
    {makeFilter<BD::BandShelf<kButterMaxOrder>>, makeFilter<BD::BandPass<kButterMaxOrder>>}, // Bell Butter
    {makeFilter<RD::LowShelf>, makeFilter<RD::LowPass>},                                     // LS Reso
    {makeFilter<BD::LowShelf<kButterMaxOrder>>, makeFilter<BD::LowPass<kButterMaxOrder>>},   // LS Butter
    {makeFilter<RD::HighShelf>, makeFilter<RD::HighPass>},                                   // HS Reso.
    {makeFilter<BD::HighShelf<kButterMaxOrder>>, makeFilter<BD::HighPass<kButterMaxOrder>>}, // HS Butter
    {makeFilter<RD::BandPass2>, makeFilter<RD::BandStop>},                                   // Band Pass
    {makeFilter<BD::BandPass<kButterMaxOrder>>, makeFilter<BD::BandPass<kButterMaxOrder>>},  // BP Butter
    {makeFilter<RD::BandStop>, makeFilter<RD::BandPass2>},                                   // Notch
    {makeFilter<RD::AllPass>, makeFilter<RD::AllPass>},                                      // All Pass
    {makeFilter<RD::HighShelf>, makeFilter<RD::HighShelf>},                                  // Tilt
};

// Odd shapes from 1 to 11 are the Butterworth ones (LP, HP, Bell, LS, HS and BP Butter); for
// example, 5 gives true and 4 gives false. updateQ sets their order from Q.
bool isButterworth(int shape)
{
  return shape >= kEqLPButter && shape <= kEqBPButter && (shape & 1);
}

// The shapes whose width the band derives from its frequency: the bell's is
// kept audible around it, the Butterworth bell's and band pass's is as wide
// in Hz as the frequency.
bool widthFollowsFrequency(int shape)
{
  return shape == kEqBell || shape == kEqBellButter || shape == kEqBPButter;
}

// For example, 44100 Hz gives 20000 and 32000 Hz gives 15999.
double topOfRangeHz(double sampleRate)
{
  return std::min(0.5 * sampleRate - 1, 20000.0);
}

// Uniform integers 0..32767 for the analog variation's offsets.
int drawOffsetSeed()
{
  // The generator and its lock are shared by every band, so successive builds draw successive
  // values from one sequence that starts the same in each process.
  static std::mutex m;
  static std::minstd_rand rng(0x5eed);
  std::lock_guard<std::mutex> lock(m);
  return int(rng() % 32768u);
}

} // namespace

namespace
{
// The widest a bell centred at centerHz may be, in octaves, for its lower
// edge to stay at or above 1 Hz and its upper edge at or below topHz. At the
// top of the range the upper edge is always past it: no room above, so the
// bell narrows to nothing there instead of asking for a band past the top
// (past Nyquist, below 40 kHz, which no stable section realises).
double eqBellWidestOctaves(double centerHz, double topHz)
{
  // A width of n octaves puts the edges at f/2^(n/2) and f*2^(n/2), hence the factors of 2. For
  // centre 1000 and top 20000, the lower bound is 19.93 and the upper bound is 2*log2(20)=8.64, so
  // 8.64 octaves. A centre at or below 1 Hz has no lower bound.
  const double f = std::min(centerHz, topHz);
  const double belowLowerEdge = f > 1 ? 2 * std::log2(f) : HUGE_VAL;
  return std::min(belowLowerEdge, 2 * std::log2(topHz / std::max(f, 1.0)));
}

double keptWithin(double octaves, double widest)
{
  // The outer max keeps a widest of 0, the centre at the top, at 1e-6 rather than 0.
  return std::max(1e-6, std::min(std::max(1e-6, octaves), widest));
}
} // namespace

double eqBellOctavesKeptAudible(double octaves, double centerHz, double topHz)
{
  return keptWithin(octaves, eqBellWidestOctaves(centerHz, topHz));
}

void EqBellDesign::setParams(const ParamValues& v)
{
  // v[0] is the rate and v[1] the centre; v[2] is passed through, and v[3] is the width in octaves
  // that gets limited.
  const double rate = v[0];
  const double center = v[1];
  // The limit of the glide's fixed centre is kept, so each of its samples
  // costs two comparisons.
  if (!(rate == mLimitRate && center == mLimitCenter))
  {
    // Recomputed only when rate or centre changed since the last call.
    mWidestOctaves = eqBellWidestOctaves(center, topOfRangeHz(rate));
    mLimitRate = rate;
    mLimitCenter = center;
  }
  setupBandShelf(rate, center, v[2], keptWithin(v[3], mWidestOctaves));
}

const char* EqShapeText(int shape)
{
  return (shape >= 0 && shape < kNumEqShapes) ? kShapeTexts[shape] : "";
}

// The bank is built at the default rate of 44100; setSampleRate rebuilds it later.
eqBand::eqBand() : mFusedRun(std::make_unique<eqfused::FusedRun>(1))
{
  buildFilterBank();
}

eqBand::~eqBand()
{
  // Releases every filter of the bank; mFusedRun goes with its unique_ptr.
  destroyFilterBank();
}

void eqBand::buildFilterBank()
{
  // A 0.1 s glide in samples; for example, 4410 at 44100 Hz.
  const int t = transitionSamplesLocked();
  // Both channel slots are always built, so a later change of the channel
  // count never runs a slot left over from an earlier build.
  for (int c = 0; c < kMaxChannels; ++c)
  {
    for (int s = 0; s < kNumEqShapes; ++s)
    {
      mDesigns[s][c] = kShapeFilters[s].design(t);
      mListenDesigns[s][c] = kShapeFilters[s].listen(t);
    }
    mTiltListenHigh[c] = makeFilter<RD::HighPass>(t);
    mTiltListenLow[c] = makeFilter<RD::LowPass>(t);
  }
  for (int s = 0; s < kNumEqShapes; ++s)
    for (int c = 0; c < kMaxChannels; ++c)
    {
      // Position 1 is the order of a Butterworth design (its capacity here)
      // and the frequency of an RBJ design, which the first update replaces.
      // A gain starts at 0 dB: a band's first glide starts from no change,
      // not from the library's default cut.
      for (Filter* f : {mDesigns[s][c].get(), mListenDesigns[s][c].get()})
      {
        // Starts from the library defaults and overrides only the rate, position 1 and any gain.
        ParamValues p = f->defaultParams();
        p[0] = mSampleRate;
        p[1] = kButterMaxOrder;
        if (const int gain = f->findParamIndex(ParamId::Gain); gain >= 0)
          p[gain] = 0.0;
        f->setParams(p);
      }
    }
  for (int c = 0; c < kMaxChannels; ++c)
    for (Filter* f : {mTiltListenHigh[c].get(), mTiltListenLow[c].get()})
    {
      // Tilt listen filters are set once to the slope and pivot; updateFrequency moves their
      // frequency only while listening.
      ParamValues p = f->defaultParams();
      p[0] = mSampleRate;
      f->setParams(p);
      f->setParam(2, kTiltSlope);
      f->setParam(1, kTiltFrequencyHz);
    }
  for (int c = 0; c < kMaxChannels; ++c)
    mRandomOffset[c] = drawOffsetSeed() / 6553.4;

  // Every build puts order 2 into each design with an Order parameter, where position 1 is the
  // order, replacing the kButterMaxOrder written above.
  mButterworthOrder = 2;
  for (int s = 0; s < kNumEqShapes; ++s)
    for (int c = 0; c < kMaxChannels; ++c)
      if (hasParam(mDesigns[s][c].get(), ParamId::Order))
        mDesigns[s][c]->setParam(1, mButterworthOrder);
  // Nothing has been applied yet; the first applyPending pushes frequency, Q and gain.
  mFrequencyPending = mQPending = mGainPending = true;
}

void eqBand::destroyFilterBank()
{
  // Pointers returned earlier by design or listenDesign dangle after this.
  for (int s = 0; s < kNumEqShapes; ++s)
    for (int c = 0; c < kMaxChannels; ++c)
    {
      mDesigns[s][c].reset();
      mListenDesigns[s][c].reset();
    }
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mTiltListenHigh[c].reset();
    mTiltListenLow[c].reset();
  }
}

void eqBand::setSampleRate(int rate)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  // The filters fall back to 44100 for a non-positive rate, but the envelopes get 0, which makes
  // updateFrequency use a follower coefficient of 0.
  mSampleRate = rate > 0 ? rate : 44100;
  destroyFilterBank();
  buildFilterBank();
  // Marks everything pending again; the rebuild already did, so this only re-validates the shape.
  setShapeLocked(mShape);
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mEnvelope[c].mSampleRate = rate > 0 ? rate : 0;
    // The block peak is cleared; the follower level mLevel carries over.
    mPeak[c] = 0.0;
  }
}

int eqBand::getSampleRate() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mSampleRate;
}

void eqBand::setChannelCount(int n)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  // For example, 0 becomes 1 and 5 becomes 2.
  mChannelCount = std::min(std::max(n, 1), kMaxChannels);
}

int eqBand::getChannelCount() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mChannelCount;
}

void eqBand::setEnabled(bool enabled)
{
  // Atomic, so process can test it without taking the band mutex.
  mEnabled.store(enabled, std::memory_order_release);
}

void eqBand::setShapeLocked(int shape)
{
  // Out-of-range shapes are ignored; the same shape still marks all three pending.
  if (shape < 0 || shape >= kNumEqShapes)
    return;
  mShape = shape;
  mFrequencyPending = mQPending = mGainPending = true;
}

void eqBand::setShape(int shape)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  setShapeLocked(shape);
}

int eqBand::getShape() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mShape;
}

void eqBand::setFrequency(int hz)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (hz == mFrequency)
    return;
  mFrequency = hz;
  mFrequencyPending = true;
  // A width derived from the frequency follows it, whichever of the two
  // was set last.
  if (widthFollowsFrequency(mShape))
    mQPending = true;
  // Redesigns under the band mutex; updateFrequency also takes gEqBandMutex, following the lock
  // order.
  updateFrequency();
}

int eqBand::getFrequency() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mFrequency;
}

void eqBand::setQ(double q)
{
  // Checked before locking, so NaN or infinity never reaches mQ.
  if (!std::isfinite(q))
    return;
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (q == mQ)
    return;
  mQ = q;
  mQPending = true;
  updateQ();
}

double eqBand::getQ() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  // Judged from slot 0's design of the current shape.
  if (!hasQLikeParam(mDesigns[mShape][0].get()))
    return -999;
  return mQ;
}

void eqBand::setGain(double gainDb)
{
  if (!std::isfinite(gainDb))
    return;
  // Clamped before the equality test, so setting 60 after 48 stores nothing new.
  gainDb = std::min(std::max(gainDb, -kMaxGainDb), kMaxGainDb);
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (gainDb == mGain)
    return;
  mGain = gainDb;
  // Unlike frequency and Q, gain waits for applyPending.
  mGainPending = true;
}

double eqBand::getGain() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (!hasParam(mDesigns[mShape][0].get(), ParamId::Gain))
    return -999;
  return mGain;
}

int eqBand::transitionSamplesLocked() const
{
  // For example, 48000 Hz gives 4800 and 44100 Hz gives 4410.
  return int(std::floor(0.1 * mSampleRate));
}

double eqBand::nyquistLimitHz() const
{
  return topOfRangeHz(mSampleRate);
}

void eqBand::updateFrequency()
{
  std::lock_guard<std::mutex> lock(gEqBandMutex);
  const bool tilt = mShape == kEqTilt;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    EqEnvelope& e = mEnvelope[c];
    const double f = tilt ? kTiltFrequencyHz : mFrequency;
    // Attack and release are equal. At 48000 Hz, f=1000 gives exp(-20.8), about 9e-10, so the
    // follower tracks almost at once, while f=20 gives 0.66.
    const double k = e.mSampleRate > 0 ? std::exp(-1000.0 * std::max(1.0, f) / e.mSampleRate) : 0.0;
    e.mAttack = e.mRelease = k;
  }
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double v = tilt ? kTiltFrequencyHz : mFrequency;
    // Variation is scaled by mFrequency even for Tilt, whose value is 700.
    if (mAnalogVariation)
      v = withVariation(v, mFrequency, c);
    // Kept between 20 Hz and the top of the range; for example, 30000 becomes 20000 at 44100 Hz.
    v = std::max(20.0, v);
    v = std::min(nyquistLimitHz(), v);
    // Both slots are updated even when only one channel is in use, so a later channel-count change
    // finds them current.
    setShapingParam(mDesigns[mShape][c].get(), ParamId::Frequency, v);
    // Listen filters are updated only while listening; setListen re-runs the update when listening
    // starts.
    if (mListen)
    {
      if (tilt)
      {
        mTiltListenHigh[c]->setParamById(ParamId::Frequency, v);
        mTiltListenLow[c]->setParamById(ParamId::Frequency, v);
      }
      else
      {
        setShapingParam(mListenDesigns[mShape][c].get(), ParamId::Frequency, v);
      }
    }
  }
  mFrequencyPending = false;
}

void eqBand::updateQ()
{
  std::lock_guard<std::mutex> lock(gEqBandMutex);
  const bool tilt = mShape == kEqTilt;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double q = mQ;
    if (mAnalogVariation)
      q = withVariation(q, mQ, c);
    if (tilt)
      q = kTiltSlope;
    // Limited to 0.1..8; for example, a Q of 12 runs as 8.
    const double qc = std::max(0.1, std::min(q, 8.0));

    for (Filter* f : {mDesigns[mShape][c].get(), mListenDesigns[mShape][c].get()})
    {
      if (hasParam(f, ParamId::Q))
      {
        setShapingParam(f, ParamId::Q, qc);
      }
      else if (hasParam(f, ParamId::BandwidthOctaves))
      {
        // Q is converted to octaves, tripling it for band-pass kinds. For qc=0.707, u≈1.0 and
        // n=log2(3.0)≈1.585. For a band pass, m=2.12 gives n≈0.53.
        const double m = f->getKind() == ResponseKind::BandPass ? 3 * qc : qc;
        const double u = 1 / (2 * m * m);
        double n = std::log2(1 + u + std::sqrt(u));
        if (mShape == kEqBell || mShape == kEqBellButter)
          n = eqBellOctavesKeptAudible(n, mFrequency, nyquistLimitHz());
        setShapingParam(f, ParamId::BandwidthOctaves, n);
      }
      else if (hasParam(f, ParamId::BandwidthHz))
      {
        // The band's own frequency as the width, limited like the centre so
        // the band-shelf's centre correction stays defined (width < 2 x centre).
        const double w = std::min(std::max(20.0, double(mFrequency)), nyquistLimitHz());
        setShapingParam(f, ParamId::BandwidthHz, w);
      }
      else if (hasParam(f, ParamId::Slope))
      {
        setShapingParam(f, ParamId::Slope, qc);
      }
    }
    // The rounded Q becomes the order, replacing what setButterworthOrder wrote; for example,
    // 0.707 gives 1 and 2.6 gives 3, with at most 8 from the clamp above.
    if (isButterworth(mShape))
    {
      const double order = std::max(1.0, std::round(qc));
      mDesigns[mShape][c]->setParam(1, order);
      mListenDesigns[mShape][c]->setParam(1, order);
    }
  }
  mQPending = false;
}

void eqBand::updateGain()
{
  std::lock_guard<std::mutex> lock(gEqBandMutex);
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double g = mGain;
    if (mAnalogVariation)
      g = withVariation(g, mGain, c);
    // The shelf gets twice the band gain, so 6 dB becomes 12 dB; outputFactor takes half of it
    // off.
    if (mShape == kEqTilt)
      g = 2 * g;
    // Shapes without a Gain parameter ignore the gain.
    for (Filter* f : {mDesigns[mShape][c].get(), mListenDesigns[mShape][c].get()})
      if (hasParam(f, ParamId::Gain))
        f->setParamById(ParamId::Gain, g);
  }
  mGainPending = false;
}

void eqBand::applyPending()
{
  // Runs only the updates marked; each clears its own flag.
  if (mQPending)
    updateQ();
  if (mFrequencyPending)
    updateFrequency();
  if (mGainPending)
    updateGain();
}

double eqBand::tiltGainDb() const
{
  // Position 2 of slot 0's Tilt design, read as its dB value; without variation, both slots hold
  // the same value.
  return mDesigns[kEqTilt][0]->getParam(2);
}

double eqBand::outputFactor() const
{
  // Tilt's shelf carries twice the band gain; half of it comes off as a
  // broadband level so the tilt pivots around its frequency.
  return mShape == kEqTilt ? std::exp(-0.5 * tiltGainDb() * kDbToNeper) : 1.0;
}

Filter* eqBand::listenFilter(int c) const
{
  if (mShape == kEqTilt)
    return tiltGainDb() > 0 ? mTiltListenHigh[c].get() : mTiltListenLow[c].get();
  return mListenDesigns[mShape][c].get();
}

void eqBand::setShapingParam(Filter* f, ParamId id, double value)
{
  // Parameters this filter lacks are skipped, so callers may pass any id.
  const int position = f->findParamIndex(id);
  if (position < 0)
    return;
  // A band heard at 0 dB sounds the same whatever its frequency, width or
  // slope: those are taken at once, so the gain's glide alone is heard and
  // stays between where it starts and where it ends.
  const int gain = f->findParamIndex(ParamId::Gain);
  if (gain >= 0 && f->getHeardParams()[gain] == 0.0)
    f->setParamAtOnce(position, value);
  else
    f->setParamById(id, value);
}

double eqBand::withVariation(double value, double scale, int c) const
{
  const double d = scale / 100;
  // For Q 0.707, offset 2.0 and peak 0.5: d=0.00707, so the result is 0.707+0.0141+0.0106≈0.732.
  return value + d * mRandomOffset[c] + 3 * d * mPeak[c];
}

bool eqBand::hasQLikeParam(const Filter* f) const
{
  return hasParam(f, ParamId::Q) || hasParam(f, ParamId::BandwidthOctaves) ||
         hasParam(f, ParamId::BandwidthHz) || hasParam(f, ParamId::Slope);
}

void eqBand::scale(double** channels, int nFrames, double factor) const
{
  // Only Tilt gives a factor other than 1.
  if (factor == 1.0)
    return;
  for (int c = 0; c < mChannelCount; ++c)
    for (int i = 0; i < nFrames; ++i)
      channels[c][i] *= factor;
}

void eqBand::channelStep(int c, double* data, int nFrames)
{
  // Each filter is single-channel, so one pointer is wrapped as a channel array.
  double* ch[1] = {data};
  if (mListen)
  {
    // Listen output skips Tilt's output factor.
    listenFilter(c)->process(nFrames, ch);
    return;
  }
  mDesigns[mShape][c]->process(nFrames, ch);
  const double k = outputFactor();
  if (k != 1.0)
    for (int i = 0; i < nFrames; ++i)
      data[i] *= k;
}

bool eqBand::steadyStereoView(FusedView& view) const
{
  // Requires exactly two channels, both processed alike, and no per-block redesign.
  if (mChannelCount != 2 || mListen || mStereoMode == 1 || mStereoMode == 2 || mAnalogVariation)
    return false;
  // A view is refused while a filter glides, which is how isSteady tests steadiness.
  if (!mDesigns[mShape][0]->getDirectFormView(0, view.left) ||
      !mDesigns[mShape][1]->getDirectFormView(0, view.right))
    return false;
  // Slots whose stage counts differ, such as Butterworth slots of different orders, run the
  // generic paths.
  if (view.left.numStages != view.right.numStages || view.left.numStages <= 0)
    return false;
  view.outputGain = outputFactor();
  return true;
}

bool eqBand::processStereoSteady(double** channels, int nFrames)
{
  FusedView view;
  if (!steadyStereoView(view))
    return false;
  // This band's own runner: one view is added, run over the block, then finished.
  mFusedRun->add(view);
  mFusedRun->run(channels[0], channels[1], nFrames);
  mFusedRun->finish();
  return true;
}

eqBand::BlockPlan eqBand::planBlock(FusedView& view)
{
  // A bypassed band returns before applyPending, so its pending changes wait.
  if (mBypass)
    return BlockPlan::Skip;
  // Applied before the view is taken; a change that starts a glide makes the view fail and the
  // plan Generic.
  applyPending();
  // Saturation follows the filters in processLocked, so it cannot be fused.
  if (mSaturate || !steadyStereoView(view))
    return BlockPlan::Generic;
  return BlockPlan::Fused;
}

void eqBand::process(double** channels, int nFrames) noexcept
{
  // A disabled band returns without taking the lock.
  if (!isEnabled())
    return;
  std::lock_guard<std::mutex> lock(mBandMutex);
  processLocked(channels, nFrames);
}

void eqBand::processLocked(double** channels, int nFrames) noexcept
{
  if (mBypass)
    return;
  // Applied even when the block is empty or null.
  applyPending();
  if (nFrames <= 0 || channels == nullptr)
    return;
  // Denormal handling is set for the rest of the block.
  Dsp::ScopedNoDenormals denormals;

  if (mAnalogVariation)
  {
    // Per sample and per channel, the follower level moves toward |x|; mPeak keeps the block's
    // highest level.
    for (int i = 0; i < nFrames; ++i)
      for (int c = 0; c < mChannelCount; ++c)
      {
        EqEnvelope& e = mEnvelope[c];
        const double x = std::fabs(channels[c][i]);
        const double k = x > e.mLevel ? e.mAttack : e.mRelease;
        e.mLevel = e.mLevel * k + (1 - k) * x;
        mPeak[c] = std::max(mPeak[c], e.mLevel);
      }
    // With variation on, the band is redesigned once per block from this block's peak.
    const Filter* f = mDesigns[mShape][0].get();
    if (hasParam(f, ParamId::Gain))
      updateGain();
    if (hasQLikeParam(f))
      updateQ();
    updateFrequency();
    // Cleared so the next block's peak starts from 0.
    for (double& p : mPeak)
      p = 0.0;
  }

  if (mChannelCount == 2)
  {
    // The fused pass is tried first; when it ran, the empty statement ends the chain.
    if (processStereoSteady(channels, nFrames))
      ;
    else if (mStereoMode == 1 || mStereoMode == 2)
    {
      double* L = channels[0];
      double* R = channels[1];
      for (int i = 0; i < nFrames; ++i)
      {
        // Mid and side are formed as halves; L=1, R=0 gives m=0.5 and s=0.5, and m+s, m-s restore
        // 1 and 0.
        const double m = (L[i] + R[i]) * 0.5;
        const double s = (L[i] - R[i]) * 0.5;
        L[i] = m;
        R[i] = s;
      }
      // Mode 1 filters mid in slot 0; mode 2 filters side in slot 1.
      const int c = mStereoMode == 1 ? 0 : 1;
      channelStep(c, channels[c], nFrames);
      if (mListen)
      {
        // In listen mode, the soloed mid or side goes to both outputs instead of being decoded.
        std::copy(channels[c], channels[c] + nFrames, channels[1 - c]);
      }
      else
      {
        for (int i = 0; i < nFrames; ++i)
        {
          const double m = L[i];
          const double s = R[i];
          L[i] = m + s;
          R[i] = m - s;
        }
      }
    }
    else if (!mListen &&
             mDesigns[mShape][0]->processLinked(*mDesigns[mShape][1], nFrames, channels[0], channels[1]))
    {
      // Both slots alike and gliding: one coefficient computation per sample.
      scale(channels, nFrames, outputFactor());
    }
    else
    {
      // The path taken when linking is refused or listening.
      channelStep(0, channels[0], nFrames);
      channelStep(1, channels[1], nFrames);
    }
  }
  else
  {
    // Mono uses slot 0 only.
    for (int c = 0; c < mChannelCount; ++c)
      channelStep(c, channels[c], nFrames);
  }

  if (mSaturate)
  {
    // About -18 dB into the curve and +18 dB out of it.
    const double drive = mSaturationDrive;
    for (int c = 0; c < mChannelCount; ++c)
      for (int i = 0; i < nFrames; ++i)
        channels[c][i] = std::tanh(channels[c][i] * 0.125893 * drive) * (1 / drive) * 7.94325339772664;
  }
}

void eqBand::finishGlides() noexcept
{
  if (!isEnabled())
    return;
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (mBypass)
    return;
  // Pending values become targets first, so the glides end at the new settings.
  applyPending();
  // Every filter of the bank: a shape or listen filter switched to later
  // starts from its target too.
  for (int c = 0; c < kMaxChannels; ++c)
  {
    for (int s = 0; s < kNumEqShapes; ++s)
    {
      mDesigns[s][c]->finishGlide();
      mListenDesigns[s][c]->finishGlide();
    }
    mTiltListenHigh[c]->finishGlide();
    mTiltListenLow[c]->finishGlide();
  }
}

double eqBand::magnitudeAt(double hz, int)
{
  if (!isEnabled())
    return 1.0;
  std::lock_guard<std::mutex> lock(mBandMutex);
  if (mBypass || !mDesigns[mShape][0])
    return 1.0;
  applyPending();
  // Clamped, then normalised to the rate; for example, 30000 Hz at 48000 gives 20000/48000≈0.417.
  const double f = std::min(nyquistLimitHz(), std::max(1.0, hz));
  // Slot 0 only; in listen mode, Tilt reports its listen shelf, not the high/low pair.
  const Filter* d = mListen ? mListenDesigns[mShape][0].get() : mDesigns[mShape][0].get();
  return std::abs(d->response(f / mSampleRate)) * outputFactor();
}

void eqBand::setButterworthOrder(int order)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  // Limited to 1..8.
  order = std::min(std::max(order, 1), kButterMaxOrder);
  mButterworthOrder = order;
  {
    std::lock_guard<std::mutex> redesign(gEqBandMutex);
    for (int s = 0; s < kNumEqShapes; ++s)
      for (int c = 0; c < kMaxChannels; ++c)
        if (hasParam(mDesigns[s][c].get(), ParamId::Order))
          mDesigns[s][c]->setParam(1, order);
  }
  mFrequencyPending = mQPending = mGainPending = true;
}

int eqBand::getButterworthOrder() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mButterworthOrder;
}

void eqBand::resetFilters()
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  for (int c = 0; c < kMaxChannels; ++c)
    mDesigns[mShape][c]->reset();
}

void eqBand::setListen(bool listen)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  mListen = listen;
  mFrequencyPending = mQPending = mGainPending = true;
  // Redesigns at once rather than waiting for a block, so listen filters get current values.
  updateQ();
  updateFrequency();
  updateGain();
}

bool eqBand::isListening() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mListen;
}

void eqBand::setStereoMode(int mode)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  // Stored as given; values other than 1 and 2 run both channels.
  mStereoMode = mode;
}

int eqBand::getStereoMode() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mStereoMode;
}

void eqBand::setSaturation(bool on)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  mSaturate = on;
}

bool eqBand::isSaturating() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mSaturate;
}

void eqBand::setSaturationDrive(double drive)
{
  // !(drive > 0) also rejects NaN.
  if (!(drive > 0) || !std::isfinite(drive))
    return;
  std::lock_guard<std::mutex> lock(mBandMutex);
  mSaturationDrive = drive;
}

void eqBand::setAnalogVariation(bool on)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  mAnalogVariation = on;
}

bool eqBand::isAnalogVariation() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mAnalogVariation;
}

void eqBand::setBypass(bool bypass)
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  mBypass = bypass;
}

bool eqBand::isBypassed() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return mBypass;
}

const Filter* eqBand::design(int shape, int channel) const
{
  // Range-checked without the band mutex; see the header for when this is allowed.
  if (shape < 0 || shape >= kNumEqShapes || channel < 0 || channel >= kMaxChannels)
    return nullptr;
  return mDesigns[shape][channel].get();
}

const Filter* eqBand::listenDesign(int shape, int channel) const
{
  if (shape < 0 || shape >= kNumEqShapes || channel < 0 || channel >= kMaxChannels)
    return nullptr;
  return mListenDesigns[shape][channel].get();
}

int eqBand::transitionSamples() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  return transitionSamplesLocked();
}

bool eqBand::isSteady() const
{
  std::lock_guard<std::mutex> lock(mBandMutex);
  Dsp::DirectFormView v;
  for (int c = 0; c < mChannelCount; ++c)
  {
    // Only the channels in use are checked; for Tilt, the listen filter follows the gain's sign.
    Filter* f = mListen ? listenFilter(c) : mDesigns[mShape][c].get();
    if (!f->getDirectFormView(0, v))
      return false;
  }
  return true;
}
