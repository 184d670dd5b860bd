#pragma once
// A finished WAV file past 4 GiB made RF64 in place: the container whose
// sizes are 64-bit (a "ds64" chunk after the header holds them).
#include <cstdint>
#include <cstdio>

namespace vzrender
{

// Turns the finished WAV file in `stream`, whose RIFF and "data" sizes
// could not hold its length, into RF64: the header becomes "RF64", a
// "ds64" chunk after it gives the file's, the data's and the frame count's
// 64-bit sizes, and the 32-bit fields hold all ones (a "fact" chunk keeps
// its frame count while it fits). Every chunk, the samples too, moves 36
// bytes on, from the end back, within the file. False with errno.
bool MakeRf64(std::FILE* stream, int64_t frames, int64_t dataBytes);

} // namespace vzrender
