#pragma once
// A finished WAV file's header changed in place, through the descriptor of
// the staged file: bytes read and written at an offset until all are in,
// samples moved on within the file, and the format chunk a WAV of float
// samples needs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

namespace vzrender
{

// Reads all `count` bytes at `offset` of `fd`; false with errno (EIO where
// the file ends first).
bool ReadAllAt(int fd, unsigned char* bytes, size_t count, off_t offset);
// Writes all of `bytes` at `offset` of `fd`; false with errno.
bool WriteAllAt(int fd, const unsigned char* bytes, size_t count, off_t offset);
// Moves the bytes of `fd` from `from` to `end` by `by` bytes on, from the
// end back, so none is overwritten before it is moved. False with errno.
bool MoveBytesOn(int fd, int64_t from, int64_t end, int64_t by);

// Gives the finished WAV file in `stream`, of `frames` frames, what a WAV
// whose samples are not PCM (float) must hold: an 18-byte "fmt " chunk (its
// last field, the size of an extension, 0) and a "fact" chunk with the
// frame count, before the samples. libsndfile writes a 16-byte one, and a
// "PAD " chunk where a PEAK chunk was left out: the two more bytes come out
// of that, so nothing else moves; without room there the samples move on.
// A PCM or extensible format chunk, or one of 18 bytes already, is left as
// it is. The stream goes on from the file's new end. False with errno (EIO
// for a file that is no such WAV).
bool CompleteNonPcmFormat(std::FILE* stream, int64_t frames);

} // namespace vzrender
