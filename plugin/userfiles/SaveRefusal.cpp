// The last refusal of a save on each thread (LastSaveRefusal in
// UserFileIO.h), kept alike on every platform.
#include "UserFileIO.h"

#include <cerrno>
#include <utility>

namespace
{
thread_local SaveRefusal tLastRefusal;
} // namespace

SaveRefusal LastSaveRefusal()
{
  return tLastRefusal;
}

void ForgetSaveRefusal()
{
  tLastRefusal = SaveRefusal{};
}

void NoteSaveRefusal(SaveRefusal refusal)
{
  tLastRefusal = std::move(refusal);
}

void NoteTooLongToSaveOver(const std::string& path, uint64_t bytes)
{
  SaveRefusal refusal;
  refusal.error = EFBIG;
  refusal.path = path;
  refusal.bytes = bytes;
  tLastRefusal = std::move(refusal);
  errno = EFBIG;
}
