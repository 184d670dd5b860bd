#pragma once
// Every file one run of the renderer writes (the audio output, the saved
// state, the page log), planned before the render and put in place together
// at its end, so that a run that fails or is stopped leaves each file it was
// given as it was.
//
// Each file is written by the user files' rule (PlanFileWrite, UserFileIO.h):
// - a regular file of the user's own, or a new one, is staged under
//   "<file>.partial-<pid>" beside it (so the rename stays in one folder;
//   "<file>.partial-<pid>-2", "-3", ... when a file bears that name;
//   "vz2-render.partial-<pid>" in that folder when the file's own name
//   leaves no room for those 16 bytes), given the group, the extended
//   attributes (the ACL among them) and the mode of the file it replaces;
// - a device, a FIFO, a file shared with others (hard links, another
//   owner's) or one whose group or attributes a new file cannot take (a
//   group its user is not in, an attribute its user may not set) is staged
//   in an unnamed temporary file (TempFile.h, made as it is added to the
//   plan, or, for an attribute found as the file is staged, then) and
//   copied into the file itself only once everything is made;
// - a symbolic link is followed to its file; a file its user may not write,
//   an append-only file, a folder, a missing folder, or an in-place file
//   while no temporary file can be made is refused before anything is
//   staged.
// Commit then writes the in-place files first: every regular one given its
// new length on its disk before any of them is touched (cut back to its
// length by a failure or a signal before it is copied into), then the FIFOs
// (each waits for its reader there) and devices, then the regular ones, of
// which only the part their new bytes change is written. The first and the
// last bytes of each go in with the ending signals held back, the note
// changed with them, so that a signal finds each file as it was, holding
// part of its new bytes, or whole (its last changed byte and its length
// in), and says which. Only then it renames every staged file into place:
// the new files first, then the replacements, with the ending signals held
// back, so the regular files change together or not at all; a signal held
// there ends the run once they are done, its line saying what became of
// each file. Destroying a plan before its Commit removes every staged file;
// one its folder does not let go (an append-only folder) is named in
// FatesText.
//
// Staged files are armed for the signal handler (Interrupt.h); a plan that
// announces itself keeps the handler's note saying what would become of
// each file ("'out.wav' was left as it was; 'run.state' was not written"),
// and once a file of the run has changed, leaves it when it is destroyed,
// so that a signal up to the process's end still says so.
// [main thread]
#include "UserFileIO.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vzrender
{

class OutputPlan
{
public:
  OutputPlan() = default;
  ~OutputPlan();
  OutputPlan(const OutputPlan&) = delete;
  OutputPlan& operator=(const OutputPlan&) = delete;

  // Adds a file to the plan and asks the file system how it will be
  // written. Returns its number in the plan.
  size_t Add(const std::string& path);

  // Why the file cannot be written, in the words cp would use ("Permission
  // denied", "it is a folder"), or the empty text when it can.
  std::string Problem(size_t file) const;

  // For a file written in place, the folder its staged copy is made in
  // (TemporaryFolder, TempFile.h), which a failed write of the copy names;
  // the empty text for a file staged beside itself.
  const std::string& TemporaryFolderOf(size_t file) const { return mFiles[file].tempFolder; }

  // Opens the file's staged copy for writing (buffered by the plan) and
  // returns it, or null with `error` naming the file and the cause. The
  // stream stays the plan's: write to it, flush it, never close it.
  std::FILE* Stage(size_t file, std::string& error);

  // Stages `bytes` as the whole file. False with `error`.
  bool StageBytes(size_t file, std::string_view bytes, std::string& error);

  // Puts every staged file in place, as above. False with `error` when a
  // file could not be written; every regular file is then as it was, but
  // in the unlikely case of a rename refused after one that replaced a file
  // (FatesText then says which was written).
  bool Commit(std::string& error);

  // Removes every staged file not yet in place.
  void Discard();

  // Whether anything was staged yet (also when it was discarded since).
  bool Started() const { return mStarted; }

  // What has become of each file given, for the line that ends a failed or
  // stopped run: "'out.wav' was left as it was; 'run.state' was not
  // written" ("got only part of its bytes" for an in-place file written
  // into when the run stopped, "was written" for one done; after a file
  // whose staged copy its folder did not let go, "'out.wav.partial-42' is
  // left behind (it could not be removed: Operation not permitted)"), then
  // the other files the run changed.
  std::string FatesText() const;

  // The files outside the plan that the run has changed so far, each with
  // what became of it ({"sd/preferences.json", " was saved by a page
  // message"}), for FatesText and the signal handler's note.
  void SetOtherFates(std::vector<std::pair<std::string, std::string>> fates);

  // From now on the signal handler's note follows FatesText().
  void AnnounceOnInterrupt();

private:
  enum class Progress
  {
    kPlanned,
    kStaged,
    kWriting, // in place, partly written
    kWritten,
  };
  struct File
  {
    std::string path;
    FileWritePlan plan;
    bool existed = false; // the path named something before the run
    Progress progress = Progress::kPlanned;
    std::FILE* stream = nullptr;
    std::vector<char> buffer;
    std::string temp; // the staged copy beside the target (aside files)
    int armSlot = -1;
    std::string problem;    // in place: why no temporary file could be made
    std::string tempFolder; // in place: the folder of that temporary file
    // A staged copy that could not be removed, and why (errno).
    std::string leftBehind;
    int leftBehindError = 0;
    // In place: the target, once open; its length before, and its new one.
    int fd = -1;
    off_t lengthBefore = 0;
    uint64_t length = 0;
    int reservedSlot = -1; // the signal handler's (ArmReservedFile)
  };

  std::FILE* CreateStagedFile(File& file, int& why);
  std::FILE* OpenStagedCopy(File& file);
  std::string WriteFailure(const File& file, int why) const;
  bool Changed() const;
  bool Flush(File& file, std::string& error);
  bool RenameStaged(std::string& error);
  bool Reserve(File& file, std::string& error);
  bool WriteInPlace(File& file, std::string& error);
  static void DisarmReservation(File& file);
  void Forget(File& file);
  void UpdateNote();

  std::vector<File> mFiles;
  std::vector<std::pair<std::string, std::string>> mOtherFates;
  bool mAnnounce = false;
  bool mStarted = false;
};

} // namespace vzrender
