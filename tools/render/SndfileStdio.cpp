/*
 * Implements libsndfile's virtual I/O calls on the FILE* given as user data, so every transfer
 * passes through that stream's stdio buffer; gStreamIo lists them in the field order of
 * SF_VIRTUAL_IO.
 */
#include "SndfileStdio.h"

#include <sys/stat.h>

namespace vzrender
{

sf_count_t StreamLength(void* user)
{
  FILE* f = static_cast<FILE*>(user);
  struct stat st
  {
  };
  // Written data still in the buffer counts too.
  if (std::fflush(f) != 0 || fstat(fileno(f), &st) != 0)
    return -1;
  return static_cast<sf_count_t>(st.st_size);
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
  FILE* f = static_cast<FILE*>(user);
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0)
    return -1;
  // On success the new position is read back with ftello and returned; -1 when fseeko fails.
  return static_cast<sf_count_t>(ftello(f));
}

sf_count_t StreamRead(void* ptr, sf_count_t count, void* user)
{
  // A short count means end of file or an error; the count alone does not tell which.
  return static_cast<sf_count_t>(std::fread(ptr, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t StreamWrite(const void* ptr, sf_count_t count, void* user)
{
  return static_cast<sf_count_t>(std::fwrite(ptr, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t StreamTell(void* user)
{
  return static_cast<sf_count_t>(ftello(static_cast<FILE*>(user)));
}

SF_VIRTUAL_IO gStreamIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

} // namespace vzrender
