#pragma once
// A FLAC file that holds no frames: "fLaC", its STREAMINFO giving 0
// samples, and the vendor's comment block, as libFLAC's encoder begins
// every file it writes. libsndfile writes nothing at all for a FLAC file
// closed before its first frame, which no reader then takes for FLAC.
// [main thread]
#include <cstdio>

namespace vzrender
{

// Writes that file at `stream`'s position. False with errno when a write
// failed (0 when the encoder refused the format and set none).
bool WriteFlacOfNoFrames(std::FILE* stream, int sampleRateHz, int channels, int bitsPerSample);

} // namespace vzrender
