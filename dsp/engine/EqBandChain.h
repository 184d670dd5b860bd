#pragma once
// An ordered list of equaliser bands that share a sample rate and channel
// count and filter the same buffers one after the other. The chain owns its
// bands. It takes no lock of its own; each band guards itself (eqBand.h).
#include "eqBand.h"

#include <memory>
#include <vector>

namespace eqfused
{
class FusedRun;
}

class EqBandChain
{
public:
  // [reset thread] count disabled Bells at 1000 Hz, 0 dB, Q 1.
  explicit EqBandChain(int count);
  ~EqBandChain();
  EqBandChain(const EqBandChain&) = delete;
  EqBandChain& operator=(const EqBandChain&) = delete;

  // [reset thread] Creates a band at the chain's rate, appends it, returns it.
  eqBand* addBand();
  // [any thread] The band at index; throws std::out_of_range outside
  // 0 .. size() - 1 rather than reading past the list.
  eqBand& band(int index);
  const eqBand& band(int index) const;
  int size() const { return int(mBands.size()); }
  // [reset thread] Removes and destroys a band (later ones move up); an index
  // outside the list is ignored.
  void removeBand(int index);
  void deleteBands();

  // [reset thread] Passed to every band; 0 stays 0 here but gives the bands 44100.
  void setSampleRate(int rate);
  int getSampleRate() const { return mSampleRate; }
  // [reset or audio thread]
  void setChannelCount(int n);
  int getChannelCount() const { return mChannelCount; }

  // [audio thread, or a thread no processing overlaps] eqBand::finishGlides
  // on every band: the chain plays its settings from its next sample.
  void finishGlides() noexcept;

  // [audio thread] Every enabled band in order, in place. Allocates nothing.
  // One call at a time: the chain's fused pass keeps its storage here.
  void process(double** channels, int nFrames) noexcept;

private:
  std::vector<std::unique_ptr<eqBand>> mBands;
  std::unique_ptr<eqfused::FusedRun> mRun; // sized once for kMaxFusedBands
  int mSampleRate = 44100;
  int mChannelCount = 2;
};
