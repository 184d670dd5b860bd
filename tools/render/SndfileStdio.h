#pragma once
// libsndfile's virtual I/O over a stdio stream, so that a file is read and
// written through a buffer of the caller's size instead of libsndfile's own
// 4 KB system calls.
#include <sndfile.h>

#include <cstddef>
#include <cstdio>

namespace vzrender
{

// libsndfile moves data to and from the files it opens itself 4 KB at a
// time, one system call each: a minute of stereo float takes some 11 000.
// Through a stdio stream with a large buffer the same file takes a few dozen.
constexpr size_t kStreamBuffer = size_t(1) << 20;

// The calls of gStreamIo, each on the FILE* it is given as user data.
sf_count_t StreamLength(void* user); // the file's size, buffered bytes flushed first; -1 with errno
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user);
sf_count_t StreamRead(void* ptr, sf_count_t count, void* user);
sf_count_t StreamWrite(const void* ptr, sf_count_t count, void* user);
sf_count_t StreamTell(void* user);

extern SF_VIRTUAL_IO gStreamIo;

} // namespace vzrender
