#pragma once
// A MIDI node of an algorithm context: the packets of this render call, the
// packets the plug-in sends, and (for the transport node) the transport.
// [render thread]
#include "AAX.h"

class AAX_ITransport;

class AAX_IMIDINode
{
public:
  virtual ~AAX_IMIDINode() = default;
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
  virtual AAX_ITransport* GetTransport() = 0;
};
