#pragma once
// The host's side of one effect instance: its sample rate and stem formats,
// latency reports and the packets posted to the algorithm.
#include "AAX.h"

class AAX_IController
{
public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(AAX_CSampleRate* sampleRate) const = 0;
  virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* inputStemFormat) const = 0;
  virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* outputStemFormat) const = 0;
  // The plug-in's processing delay in samples.
  virtual AAX_Result SetSignalLatency(int32_t numSamples) = 0;
  // Sends size bytes to the algorithm's data port at fieldIndex; the host
  // copies them.
  virtual AAX_Result PostPacket(AAX_CFieldIndex fieldIndex, const void* payload, uint32_t payloadSize) = 0;
};
