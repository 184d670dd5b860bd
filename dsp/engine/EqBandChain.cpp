/*
 * Builds and runs an ordered chain of equaliser bands that filter the same buffers in place. The
 * chain forwards its sample rate and channel count to every band. In process, consecutive enabled
 * bands that plan a fused block are gathered into one shared FusedRun, which keeps each band's
 * lock until it is flushed. A generic band first flushes the pending run and then filters on its
 * own, so chain order holds.
 */
#include "EqBandChain.h"

#include "DspDenormals.h"
#include "EqFusedRun.h"

#include <mutex>
#include <stdexcept>

EqBandChain::EqBandChain(int count) : mRun(std::make_unique<eqfused::FusedRun>(eqfused::kMaxFusedBands))
{
  for (int i = 0; i < count; ++i)
    addBand();
}

EqBandChain::~EqBandChain()
{
  deleteBands();
}

eqBand* EqBandChain::addBand()
{
  auto b = std::make_unique<eqBand>();
  b->setSampleRate(mSampleRate);
  b->setShape(kEqBell);
  b->setEnabled(false);
  b->setQ(1.0);
  b->setFrequency(1000);
  b->setGain(0.0);
  mBands.push_back(std::move(b));
  return mBands.back().get();
}

eqBand& EqBandChain::band(int index)
{
  if (index < 0 || index >= size())
    throw std::out_of_range("EqBandChain::band: no band at this index");
  return *mBands[size_t(index)];
}

const eqBand& EqBandChain::band(int index) const
{
  if (index < 0 || index >= size())
    throw std::out_of_range("EqBandChain::band: no band at this index");
  return *mBands[size_t(index)];
}

void EqBandChain::removeBand(int index)
{
  if (index < 0 || index >= size())
    return;
  mBands.erase(mBands.begin() + index);
}

void EqBandChain::deleteBands()
{
  mBands.clear();
}

void EqBandChain::setSampleRate(int rate)
{
  mSampleRate = rate;
  for (auto& b : mBands)
    b->setSampleRate(rate);
}

void EqBandChain::setChannelCount(int n)
{
  mChannelCount = n;
  for (auto& b : mBands)
    b->setChannelCount(n);
}

void EqBandChain::finishGlides() noexcept
{
  for (auto& b : mBands)
    b->finishGlides();
}

void EqBandChain::process(double** channels, int nFrames) noexcept
{
  if (channels == nullptr)
    return;
  if (nFrames <= 0)
  {
    // Still applies what is pending, as each band's own process does.
    for (auto& b : mBands)
      if (b->isEnabled())
        b->process(channels, nFrames);
    return;
  }
  Dsp::ScopedNoDenormals denormals;
  // Steady stereo bands run together in one pass; any other band runs on its
  // own, in chain order. Band locks are taken in chain order and held until
  // the run they belong to is done.
  eqfused::FusedRun& run = *mRun;
  // Filters channels 0 and 1 through the gathered bands, then writes their state back and unlocks
  // them. finish runs even on an empty run so its counters are reset.
  auto flush = [&]
  {
    if (!run.empty())
      run.run(channels[0], channels[1], nFrames);
    run.finish();
  };
  for (auto& b : mBands)
  {
    if (!b->isEnabled())
      continue;
    std::mutex& m = b->bandMutex();
    m.lock();
    eqBand::FusedView view;
    switch (b->planBlock(view))
    {
    case eqBand::BlockPlan::Skip:
      // Nothing is queued for a skipped band, so its lock is released at once.
      m.unlock();
      break;
    case eqBand::BlockPlan::Fused:
      // Flushing a full run first keeps add within the storage sized for kMaxFusedBands.
      if (run.full())
        flush();
      run.add(view);
      run.holdLock(&m);
      break;
    case eqBand::BlockPlan::Generic:
      // Earlier fused bands must finish before this band reads the buffer, or their order would
      // change.
      flush();
      b->processLocked(channels, nFrames);
      m.unlock();
      break;
    }
  }
  // Releases the locks of the bands still waiting in the run.
  flush();
}
