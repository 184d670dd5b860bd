#pragma once
// The host's timeline during a render call. Positions are in ticks (960000
// per quarter note) or in samples.
#include "AAX.h"

class AAX_ITransport
{
public:
  virtual ~AAX_ITransport() = default;
  virtual AAX_Result GetCurrentTempo(double* tempoBpm) const = 0;
  virtual AAX_Result IsTransportPlaying(bool* isPlaying) const = 0;
  virtual AAX_Result GetCurrentMeter(int32_t* meterNumerator, int32_t* meterDenominator) const = 0;
  virtual AAX_Result GetCurrentTickPosition(int64_t* tickPosition) const = 0;
  virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sampleLocation) const = 0;
  virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* loopStartTick,
                                            int64_t* loopEndTick) const = 0;
};
