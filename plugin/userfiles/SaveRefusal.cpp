// The last refusal of a save on each thread (LastSaveRefusal in
// UserFileIO.h), kept alike on every platform.
//
// Kept in one table under a mutex, by thread, rather than in a thread_local:
// a thread_local whose type has a destructor (the refusal's texts) makes the
// runtime hold the plug-in's module loaded until that thread ends (mingw's
// and glibc's thread-exit destructors alike), so a host that unloads the
// plug-in and loads it again would find the old module still mapped, and
// could not replace or remove its file. A thread's entry goes with its next
// save that is not refused, so the table holds no more than the threads
// whose last save was refused (ended ones among them: a thread given an
// ended one's id finds its refusal until it saves or forgets).
#include "UserFileIO.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
std::mutex sRefusalsMutex;
std::map<std::thread::id, SaveRefusal> sRefusals;
} // namespace

SaveRefusal LastSaveRefusal()
{
  std::lock_guard<std::mutex> lock(sRefusalsMutex);
  const auto kept = sRefusals.find(std::this_thread::get_id());
  return kept == sRefusals.end() ? SaveRefusal{} : kept->second;
}

void ForgetSaveRefusal()
{
  std::lock_guard<std::mutex> lock(sRefusalsMutex);
  sRefusals.erase(std::this_thread::get_id());
}

void NoteSaveRefusal(SaveRefusal refusal)
{
  std::lock_guard<std::mutex> lock(sRefusalsMutex);
  sRefusals[std::this_thread::get_id()] = std::move(refusal);
}

void NoteTooLongToSaveOver(const std::string& path, uint64_t bytes)
{
  SaveRefusal refusal;
  refusal.error = EFBIG;
  refusal.path = path;
  refusal.bytes = bytes;
  NoteSaveRefusal(std::move(refusal));
  errno = EFBIG;
}
