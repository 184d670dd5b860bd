#include "Interrupt.h"

#include "CliText.h"
#include "SettingsFolderLock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{
namespace
{

// The signals that end a render and the handler's cleanup before the end.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// The staged files a signal removes. A slot is claimed (kFilling), its path
// written, and only then armed; the handler reads the path of armed slots
// only. Lock-free atomics are safe in a handler.
enum SlotState : int
{
  kFree,
  kFilling,
  kArmed
};
constexpr int kSlots = 16;
struct Slot
{
  std::atomic<int> state{kFree};
  char path[4096];
  // The file as a line names it (quoted, escaped, cut), should it stay.
  char shown[1024];
  size_t shownLength = 0;
};
Slot gSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");

// The files reserved before they are written in place, with their lengths
// before, which a signal gives back (ftruncate is safe in a handler).
struct ReservedSlot
{
  std::atomic<int> state{kFree};
  int fd = -1;
  off_t length = 0;
};
ReservedSlot gReserved[kSlots];

// Claims a free slot of `slots`, fills it and only then arms it, so the
// handler never reads a slot half filled; its index, or -1 when every slot
// is taken.
template <typename SlotType, typename Fill> int ArmSlot(SlotType (&slots)[kSlots], const Fill& fill)
{
  for (int i = 0; i < kSlots; ++i)
  {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    fill(slots[i]);
    slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

template <typename SlotType> void FreeSlot(SlotType (&slots)[kSlots], int slot)
{
  if (slot >= 0 && slot < kSlots)
    slots[slot].state.store(kFree);
}

// The note, double-buffered: a new one is written into the buffer the
// handler does not read, then published by switching the index. A buffer
// grows to hold its note, however long, while it is not published: the
// handler, which runs on the thread that sets the notes, never reads one
// that is being changed. They are never freed, so a signal as the process
// ends still finds the note.
struct Note
{
  char* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;
};
Note gNotes[2];
std::atomic<int> gNoteIndex{-1}; // -1: no note
int gNextNote = 0;
std::atomic<bool> gProgressLineOpen{false};
std::atomic<bool> gBeforeTheRender{false};

// The thread that stages and puts the files in place. The handler does its
// work only there, in place of that thread's own: a signal that lands on
// another thread (the plug-in's workers, the timer) is passed on to it, so
// the handler never runs beside the code that arms files, sets the note or
// renames.
pthread_t gMainThread;

// Held signals: the handler, running on the main thread, defers its signal
// (gPending) while HeldSignals lives there.
std::atomic<bool> gHeld{false};
std::atomic<int> gPending{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

void WriteToStandardError(const char* text, size_t length)
{
  while (length > 0)
  {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0)
      return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

extern "C" void RemoveStagedAndRaise(int signalNumber)
{
  // pthread_self and pthread_kill are safe in a handler.
  if (!pthread_equal(pthread_self(), gMainThread))
  {
    pthread_kill(gMainThread, signalNumber);
    return;
  }
  if (gHeld.load())
  {
    int none = 0;
    gPending.compare_exchange_strong(none, signalNumber);
    return;
  }
  // A staged file its folder does not let go (an append-only folder) stays:
  // the line names it.
  bool leftBehind[kSlots] = {};
  for (int i = 0; i < kSlots; ++i)
    leftBehind[i] = gSlots[i].state.load() == kArmed && unlink(gSlots[i].path) != 0 && errno != ENOENT;
  for (ReservedSlot& slot : gReserved)
  {
    struct stat now
    {
    };
    if (slot.state.load() == kArmed && fstat(slot.fd, &now) == 0 && now.st_size != slot.length)
      (void)ftruncate(slot.fd, slot.length);
  }
  // Only write(2) from here on: it is safe in a handler.
  if (gProgressLineOpen.load())
    WriteToStandardError("\n", 1);
  const int note = gNoteIndex.load();
  if (note >= 0)
  {
    static const char kInterrupted[] = "vz2-render: the render was interrupted";
    static const char kSizeLimit[] = "vz2-render: the file size limit was reached";
    if (signalNumber == SIGXFSZ)
      WriteToStandardError(kSizeLimit, sizeof kSizeLimit - 1);
    else
      WriteToStandardError(kInterrupted, sizeof kInterrupted - 1);
    WriteToStandardError(gNotes[note].text, gNotes[note].length);
    static const char kLeftBehind[] = " is left behind (it could not be removed)";
    for (int i = 0; i < kSlots; ++i)
      if (leftBehind[i])
      {
        WriteToStandardError("; ", 2);
        WriteToStandardError(gSlots[i].shown, gSlots[i].shownLength);
        WriteToStandardError(kLeftBehind, sizeof kLeftBehind - 1);
      }
    WriteToStandardError("\n", 1);
  }
  else if (gBeforeTheRender.load())
  {
    // The file size limit before the render: a stream's copy in a
    // temporary file passed it.
    static const char kBefore[] = "vz2-render: the render was stopped before it began; no file was changed\n";
    static const char kSizeLimitBefore[] =
        "vz2-render: the file size limit was reached before the render began; no file was changed\n";
    if (signalNumber == SIGXFSZ)
      WriteToStandardError(kSizeLimitBefore, sizeof kSizeLimitBefore - 1);
    else
      WriteToStandardError(kBefore, sizeof kBefore - 1);
  }
  // The signal, blocked while this runs, is delivered again with its
  // default action when this returns.
  struct sigaction fallback
  {
  };
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);
}

// Whether an ending signal waits for HeldSignals to end. [any thread]
bool SignalHeldBack()
{
  return gPending.load() != 0;
}

void EndingSignalSet(sigset_t& set)
{
  sigemptyset(&set);
  for (int signalNumber : kEndingSignals)
    sigaddset(&set, signalNumber);
}

} // namespace

void RemovePartialOutputOnSignals()
{
  gMainThread = pthread_self();
  for (int signalNumber : kEndingSignals)
  {
    struct sigaction old
    {
    };
    if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue; // nohup and friends: the user asked for this signal to be ignored
    struct sigaction action
    {
    };
    action.sa_handler = RemoveStagedAndRaise;
    // Every ending signal waits while the handler runs, so two of them
    // never clean up at once.
    EndingSignalSet(action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
  SetSettingsLockWaitStop(SignalHeldBack);
}

int ArmStagedFile(const std::string& path)
{
  if (path.size() >= sizeof gSlots[0].path)
    return -1;
  const std::string shown = Quoted(path).substr(0, sizeof gSlots[0].shown);
  return ArmSlot(gSlots,
                 [&path, &shown](Slot& slot)
                 {
                   std::memcpy(slot.path, path.c_str(), path.size() + 1);
                   std::memcpy(slot.shown, shown.data(), shown.size());
                   slot.shownLength = shown.size();
                 });
}

void DisarmStagedFile(int slot)
{
  FreeSlot(gSlots, slot);
}

int ArmReservedFile(int fd, long long length)
{
  return ArmSlot(gReserved,
                 [fd, length](ReservedSlot& slot)
                 {
                   slot.fd = fd;
                   slot.length = static_cast<off_t>(length);
                 });
}

void DisarmReservedFile(int slot)
{
  FreeSlot(gReserved, slot);
}

void SetInterruptNote(const std::string& note)
{
  if (note.empty())
  {
    gNoteIndex.store(-1);
    return;
  }
  Note& next = gNotes[gNextNote];
  if (note.size() > next.capacity)
  {
    char* grown = new char[note.size()];
    delete[] next.text;
    next.text = grown;
    next.capacity = note.size();
  }
  std::memcpy(next.text, note.data(), note.size());
  next.length = note.size();
  gNoteIndex.store(gNextNote);
  gNextNote = 1 - gNextNote;
}

void SetStoppedBeforeTheRender(bool before)
{
  gBeforeTheRender.store(before);
}

void SetProgressLineOpen(bool open)
{
  gProgressLineOpen.store(open);
}

bool WriteWholeToStandardError(const char* text, size_t length)
{
  // Blocked, not deferred by the handler (HeldSignals): this may run on any
  // thread and inside HeldSignals' span. A signal for the process then
  // lands on another thread, whose handler passes it on to the main thread,
  // where it waits too.
  sigset_t ending, before;
  EndingSignalSet(ending);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  bool whole = true;
  while (length > 0)
  {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      if (n == 0)
        errno = EIO;
      whole = false;
      break;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return whole;
}

HeldSignals::HeldSignals()
{
  gHeld.store(true);
}

HeldSignals::~HeldSignals()
{
  gHeld.store(false);
  const int pending = gPending.exchange(0);
  if (pending != 0)
    raise(pending);
}

} // namespace vzrender
