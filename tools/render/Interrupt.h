#pragma once
// What a terminating signal does to a render in progress. The files a run
// writes are made under names of their own first (OutputPlan.h) and put in
// place only at its end; a signal that arrives before then removes every
// one of them (and cuts a file reserved for an in-place write back to its
// length), ends an open progress line, says in one line on standard
// error what stopped the run and what became of each file it was given,
// and ends the process by that same signal, so the caller sees the usual
// status (a shell reports 130 for Ctrl-C, 143 for a kill).
//
// Everything here is meant for the renderer's main thread, and so is the
// handler's work: a signal that lands on another thread (the plug-in's) is
// passed on to the main thread, so the cleanup never runs beside the code
// whose files it removes. The handler reads only buffers filled before it
// runs and lock-free flags; it allocates nothing.
#include <cstddef>
#include <string>

namespace vzrender
{

// For programs: from now on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and
// SIGXFSZ (the file size limit reached) act as above. A signal ignored when
// this is called stays ignored (nohup). A save that waits for its settings
// folder's lock (SettingsFolderLock.h) while such a signal is held back
// (HeldSignals: a page message's save) stops waiting and saves nothing, so
// the signal acts at once rather than once another program's save is done.
// Call once, from the main thread, before any file is staged.
void RemovePartialOutputOnSignals();

// Registers `path`, a file about to be created, as one the handler
// removes; returns its slot, or -1 when every slot is taken (it is then not
// removed by a signal). Call before creating it. A
// file its folder does not let the handler remove (an append-only folder)
// is named at the end of the handler's line: "; 'out.wav.partial-42' is
// left behind (it could not be removed)".
int ArmStagedFile(const std::string& path);
// The file at `slot` was renamed or removed: the handler leaves it alone.
void DisarmStagedFile(int slot);

// Registers the regular file open at `fd`, `length` bytes long, whose new
// length is about to be reserved before it is written in place: a signal
// cuts it back to `length`, so that a file none of whose bytes was written
// yet is as it was. Returns its slot, or -1 when every slot is taken (call
// it with the ending signals held, HeldSignals, when that must not be).
int ArmReservedFile(int fd, long long length);
// The file at `slot` is being written, or is closed: the handler leaves it
// alone.
void DisarmReservedFile(int slot);

// The end of the line a signal writes after "vz2-render: the render was
// interrupted" (or "...: the file size limit was reached"), e.g. "; 'out.wav'
// was left as it was", whole however long. The empty text writes no line
// (before a render, and after one that changed no file). A note stays until
// it is replaced, also past the end of the run, to the process's end.
void SetInterruptNote(const std::string& note);

// While set, and no note is, a signal says "vz2-render: the render was
// stopped before it began; no file was changed" (SIGXFSZ: "vz2-render: the
// file size limit was reached before the render began; no file was
// changed"): for the moments of a render before its first file is staged
// (the plug-in loading, an input FIFO waiting for its writer, a FLAC
// stream being copied), when that is true. Clear it once a note takes
// over, and before anything is written.
void SetStoppedBeforeTheRender(bool before);

// Whether a progress line stands unfinished on standard error (a terminal):
// a signal ends it with a line break before anything else.
void SetProgressLineOpen(bool open);

// Writes all of `text` (whole lines) to standard error with the ending
// signals blocked on the calling thread, so that no signal's line lands
// inside them: a signal that comes meanwhile acts once they are out. False
// when a write failed (errno says why). [any thread]
bool WriteWholeToStandardError(const char* text, size_t length);

// Holds the ending signals back while it lives: one that arrives meanwhile
// (on any thread) is taken up again when it ends. For the few steps that
// must not be cut in two (making a staged file and arming it, a page
// message's save and the note that names its file, putting finished files
// in place). Not nested.
class HeldSignals
{
public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

} // namespace vzrender
