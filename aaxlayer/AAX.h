#pragma once
// Basic types, records and macros of the AAX interface, as the plug-in's AAX
// binding uses them. Our own declarations: the names are the SDK's, so the
// SDK's headers can take this folder's place (see README.md).
#include <cstddef>
#include <cstdint>

// Calling convention of the host's callbacks (the default one on x86-64).
#ifndef AAX_CALLBACK
#define AAX_CALLBACK
#endif

// Result of every AAX call: 0 (AAX_SUCCESS) or a negative error code
// (AAX_Errors.h).
typedef int32_t AAX_Result;
// A four-character code, first character in the highest byte ('zE8Z').
typedef uint32_t AAX_CTypeID;
// A parameter's identifier text.
typedef const char* AAX_CParamID;
// Index of a field of an algorithm context: its position counted in
// pointer-sized entries (AAX_FIELD_INDEX).
typedef int32_t AAX_CFieldIndex;
typedef int32_t AAX_CPropertyValue;
typedef uint8_t AAX_CBoolean;
typedef uint32_t AAX_CSelector;
typedef float AAX_CSampleRate;
// The host's sample clock, registered as field 3 of an algorithm context.
typedef uint64_t AAX_CTimestamp;
// Identifies a creation procedure registered with AddProcPtr.
typedef int32_t AAX_CProcPtrID;

// The field index of a member of an algorithm context: contexts are arrays
// of pointer-sized entries.
#define AAX_FIELD_INDEX(aContextType, aMember)                                                               \
  (static_cast<AAX_CFieldIndex>(offsetof(aContextType, aMember) / sizeof(void*)))

// A view size or position in pixels.
struct AAX_Point
{
  AAX_Point() = default;
  AAX_Point(float v, float h) : vert(v), horz(h) {}
  float vert = 0.0f;
  float horz = 0.0f;
};

// A plug-in chunk as the host hands it over: a header the host fills, then
// fSize data bytes. The host allocates the record with room for the size
// that GetChunkSize reported; fData is the first of those bytes.
struct AAX_SPlugInChunk
{
  int32_t fSize;
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  unsigned char fName[32];
  char fData[1];
};

// One MIDI packet of a node's stream: 16 bytes.
struct AAX_CMidiPacket
{
  uint32_t mTimestamp; // sample offset in the block
  uint32_t mLength;    // bytes of mData in use (1 to 4)
  unsigned char mData[4];
  AAX_CBoolean mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16, "a MIDI packet is 16 bytes");

// The packets a MIDI node holds for the current render call.
struct AAX_CMidiStream
{
  uint32_t mBufferSize; // packet count
  AAX_CMidiPacket* mBuffer;
};

#include "AAX_Enums.h"
#include "AAX_Errors.h"
