#pragma once
// One band of a parametric equaliser that can take any of 15 filter kinds.
//
// The band builds, in advance, one gliding single-channel filter per shape and
// per channel slot (two slots), plus a "listen" filter per shape that solos the
// region the shape acts on. A shape change only switches which filter runs, so
// nothing allocates while audio flows. Frequency and Q are redesigned at once
// by their setters; gain and shape changes are marked pending and applied by
// the band when it next processes a block or is asked for its magnitude.
// Every parameter change reaches the sound through a glide of 0.1 s, unless
// finishGlides ends the glides at once (the owner does so where a stream
// starts, so what was set before it is heard from its first sample).
//
// Locking. Each band has its own mutex that keeps its filters from being
// redesigned, rebuilt or queried while the audio thread runs them: process,
// magnitudeAt and every setter take it, and no holder keeps it longer than one
// redesign (or one block on the audio thread). Inside it, every redesign takes
// the process-wide gEqBandMutex, so no two redesigns run at once anywhere.
// Lock order: the caller's own lock (the plug-in's DSP mutex), then the band
// mutex, then gEqBandMutex.
//
// Besides what the product uses, the band carries facilities that start
// switched off: listen mode, mid/side processing, soft saturation, analog
// variation and bypass.
#include "Dsp.h"

#include <atomic>
#include <memory>
#include <mutex>

enum EqShape : int
{
  kEqLowPass = 0,    // "Low Pass"
  kEqLPButter = 1,   // "LP Butter"
  kEqHighPass = 2,   // "High Pass"
  kEqHPButter = 3,   // "HP Butter"
  kEqBell = 4,       // "Bell"
  kEqBellButter = 5, // "Bell Butter"
  kEqLSReso = 6,     // "LS Reso"
  kEqLSButter = 7,   // "LS Butter"
  kEqHSReso = 8,     // "HS Reso."
  kEqHSButter = 9,   // "HS Butter"
  kEqBandPass = 10,  // "Band Pass"
  kEqBPButter = 11,  // "BP Butter"
  kEqNotch = 12,     // "Notch"
  kEqAllPass = 13,   // "All Pass"
  kEqTilt = 14,      // "Tilt"
  kNumEqShapes = 15
};

// Display text of a shape; "" outside 0..14.
const char* EqShapeText(int shape);
// ln(10) / 20: a level of d dB is the factor exp(d * kDbToNeper).
constexpr double kDbToNeper = 0.1151292546497;

namespace eqfused
{
class FusedRun;
}

// The width of a bell in octaves kept inside the audible band: its lower edge
// stays at or above 1 Hz and its upper edge at or below `topHz`, the top of
// the band's frequency range (min(20 kHz, Nyquist - 1 Hz)). A bell at the top
// has no room above it and narrows to nothing (1e-6 octaves), as just below
// it, at every rate.
double eqBellOctavesKeptAudible(double octaves, double centerHz, double topHz);

// The RBJ band shelf the "Bell" shape runs, its width kept audible for the
// centre and rate each design is computed for. In a glide the centre takes
// its new value at once while the width moves, so every step of the glide is
// held inside the band for the centre it runs at: a width meant for an older
// centre never reaches past the top of the range.
class EqBellDesign : public Dsp::RBJ::Design::BandShelf
{
public:
  void setParams(const Dsp::ParamValues& v);

private:
  // The width limit of the last centre and rate: a glide keeps both.
  double mLimitRate = 0.0;
  double mLimitCenter = -1.0;
  double mWidestOctaves = 0.0;
};

// The one lock every band's redesign takes (process-wide).
extern std::mutex gEqBandMutex;

// Level follower of the analog variation.
struct EqEnvelope
{
  double mLevel = 0.0;
  int mSampleRate = 0;
  double mAttack = 0.0;
  double mRelease = 0.0;
};

class eqBand
{
public:
  static constexpr int kMaxChannels = 2;
  // Band gains are limited to this many dB either way (Tilt doubles it).
  static constexpr double kMaxGainDb = 48.0;

  eqBand();
  virtual ~eqBand();
  eqBand(const eqBand&) = delete;
  eqBand& operator=(const eqBand&) = delete;

  // [reset thread] Rebuilds every filter at the new rate (0 or less: 44100);
  // frequency, Q and gain are applied again. Allocates.
  void setSampleRate(int rate);
  // The getters take the band mutex (isEnabled reads an atomic). [any thread]
  int getSampleRate() const;
  // [reset or audio thread] 1 or 2 channels (values outside are limited).
  void setChannelCount(int n);
  int getChannelCount() const;

  // [any thread]
  void setEnabled(bool enabled);
  bool isEnabled() const { return mEnabled.load(std::memory_order_acquire); }

  // [any thread] Stores the shape (values outside 0..14 are ignored) and
  // marks frequency, Q and gain pending, also when unchanged.
  virtual void setShape(int shape);
  int getShape() const;
  // [any thread] Redesigns at once when the value changed.
  void setFrequency(int hz);
  int getFrequency() const;
  // [any thread] Redesigns at once when the value changed; non-finite values
  // are ignored.
  void setQ(double q);
  // Q, or -999 when the current shape has no Q-like parameter.
  double getQ() const;
  // [any thread] Marks the gain pending when it changed; non-finite values
  // are ignored and the gain is limited to +-kMaxGainDb.
  void setGain(double gainDb);
  // Gain in dB, or -999 when the current shape has no gain.
  double getGain() const;

  // [audio thread] Filters channels[0 .. channelCount-1] in place.
  void process(double** channels, int nFrames) noexcept;
  // [audio thread, or a thread no processing of the band overlaps] Applies
  // what is pending and ends every glide at its target, so the band plays
  // its settings from its next sample as if they had been set long ago. For
  // the start of a stream: what was set before the first sample is heard
  // from it. A disabled or bypassed band is left as it is (what is pending
  // stays pending, and is applied, gliding, when it next processes).
  void finishGlides() noexcept;
  // [UI thread] Linear magnitude of the band's response at hz (clamped to
  // 1 .. min(0.5 * rate - 1, 20000)); 1.0 when off, bypassed or shapeless.
  // Applies what is pending first. The second argument is not read (callers
  // that pass a channel index keep compiling).
  double magnitudeAt(double hz, int unused = 0);

  // Facilities the product keeps switched off. [any thread]
  void setButterworthOrder(int order);
  int getButterworthOrder() const;
  void resetFilters();
  void setListen(bool listen);
  bool isListening() const;
  void setStereoMode(int mode); // 0 both channels, 1 mid only, 2 side only
  int getStereoMode() const;
  void setSaturation(bool on);
  bool isSaturating() const;
  // Drive of the saturation stage; values <= 0 or non-finite are ignored.
  void setSaturationDrive(double drive);
  void setAnalogVariation(bool on);
  bool isAnalogVariation() const;
  void setBypass(bool bypass);
  bool isBypassed() const;

  // Used by EqBandChain to run several steady bands in one pass over the
  // block. The caller locks bandMutex() first (in chain order) and keeps it
  // until the block is done.
  enum class BlockPlan
  {
    Skip,   // bypassed: nothing to do
    Fused,  // steady stereo: the view is filled, the caller runs it
    Generic // anything else: the caller calls processLocked
  };
  struct FusedView
  {
    Dsp::DirectFormView left, right;
    double outputGain = 1.0; // Tilt's broadband factor, 1 otherwise
  };
  std::mutex& bandMutex() const { return mBandMutex; }
  // [audio thread, band mutex held] Applies what is pending and says how the
  // coming block can run.
  BlockPlan planBlock(FusedView& view);
  // [audio thread, band mutex held] process() without taking the lock.
  void processLocked(double** channels, int nFrames) noexcept;

  // For tests and tools: the filter of a shape and channel slot (nullptr
  // outside the ranges). Read without the band mutex and valid until the next
  // setSampleRate. [any thread, while the band neither processes nor rebuilds]
  const Dsp::Filter* design(int shape, int channel) const;
  const Dsp::Filter* listenDesign(int shape, int channel) const;
  // [any thread]
  int transitionSamples() const;
  // [any thread] True when the filters that process would run for the
  // channels in use (listen filters in listen mode) have no glide in progress.
  bool isSteady() const;

protected:
  // Redesigns; the caller holds mBandMutex. Each takes gEqBandMutex.
  virtual void updateFrequency();
  virtual void updateQ();
  virtual void updateGain();

private:
  void buildFilterBank();
  void destroyFilterBank();
  void applyPending();
  void setShapeLocked(int shape);
  void channelStep(int c, double* data, int nFrames);
  bool processStereoSteady(double** channels, int nFrames);
  double tiltGainDb() const;
  // Broadband factor after the filters: Tilt's level correction, 1 otherwise.
  double outputFactor() const;
  // The filter listen mode runs for channel slot c.
  Dsp::Filter* listenFilter(int c) const;
  // Sets a parameter that shapes the filter (frequency, width, slope): at
  // once while the filter is heard at 0 dB, with a glide otherwise.
  void setShapingParam(Dsp::Filter* f, Dsp::ParamId id, double value);
  // value moved by the analog variation of slot c, in steps of scale / 100.
  double withVariation(double value, double scale, int c) const;
  // Fills the view when both slots can run as one steady stereo pass.
  bool steadyStereoView(FusedView& view) const;
  // Multiplies the channels in use by factor (nothing to do at 1).
  void scale(double** channels, int nFrames, double factor) const;
  bool hasParam(const Dsp::Filter* f, Dsp::ParamId id) const { return f && f->findParamIndex(id) >= 0; }
  // Q, a bandwidth or a slope: what the band's Q drives.
  bool hasQLikeParam(const Dsp::Filter* f) const;
  double nyquistLimitHz() const;
  // Every glide lasts 0.1 s.
  int transitionSamplesLocked() const;

  int mSampleRate = 44100;
  int mChannelCount = 2;
  bool mFrequencyPending = false;
  bool mQPending = false;
  bool mGainPending = false;
  int mFrequency = 1000;
  int mButterworthOrder = 2; // what every build of the filter bank starts from
  double mGain = 0.0;
  double mQ = 0.707;
  int mStereoMode = 0;
  int mShape = kEqBell;
  std::atomic<bool> mEnabled{false};
  bool mSaturate = false;
  bool mAnalogVariation = false;
  bool mBypass = false;
  bool mListen = false;
  double mSaturationDrive = 1.0;
  double mRandomOffset[kMaxChannels] = {0.0, 0.0};
  double mPeak[kMaxChannels] = {0.0, 0.0};
  EqEnvelope mEnvelope[kMaxChannels];
  std::unique_ptr<Dsp::Filter> mDesigns[kNumEqShapes][kMaxChannels];
  std::unique_ptr<Dsp::Filter> mListenDesigns[kNumEqShapes][kMaxChannels];
  std::unique_ptr<Dsp::Filter> mTiltListenHigh[kMaxChannels];
  std::unique_ptr<Dsp::Filter> mTiltListenLow[kMaxChannels];
  // The steady stereo pass of this band alone; used under mBandMutex.
  std::unique_ptr<eqfused::FusedRun> mFusedRun;
  mutable std::mutex mBandMutex;
};
