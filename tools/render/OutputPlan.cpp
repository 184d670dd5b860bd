#include "OutputPlan.h"

#include "CliText.h"
#include "Interrupt.h"
#include "TempFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vzrender
{
namespace
{

// A staged file is written through stdio with a large buffer: libsndfile
// moves its data 4 KB at a time, one system call each otherwise.
constexpr size_t kStreamBuffer = size_t(1) << 20;

// How many staging names are tried beside one file.
constexpr int kStagingNames = 100;

// An in-place file is copied from its staged copy in pieces of this size.
constexpr size_t kCopyPiece = size_t(1) << 16;

// Writes all of `bytes` to `fd`, counting in `written` what went in also
// when a later write fails; false with errno.
bool WriteCounting(int fd, std::string_view bytes, uint64_t& written)
{
  while (!bytes.empty())
  {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      if (n == 0)
        errno = EIO; // no progress and no error, as WriteAllBytes says
      return false;
    }
    written += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to `size` bytes at `at` of the file open at `fd` into `into`;
// how many (fewer only at its end, or on an error).
size_t ReadAt(int fd, char* into, size_t size, uint64_t at)
{
  size_t got = 0;
  while (got < size)
  {
    const ssize_t n = pread(fd, into + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// The part of a regular file written in place that its new bytes (the
// staged copy at `staged`) change: [begin, end), found from both ends of
// its first `length` bytes as the file open at `target` holds them now
// (its old bytes, and zeros where its length was reserved). Bytes that
// are already what they become (a silent end in reserved zeros, the same
// render again) are left out, so that the file holds its new bytes whole
// exactly when the last of that part is in. Each end stops at the first
// difference, so a file that changes throughout is read little. A byte
// that cannot be read counts as changed.
void ChangedPart(int staged, int target, uint64_t length, uint64_t& begin, uint64_t& end)
{
  constexpr uint64_t kStep = uint64_t(1) << 16;
  std::vector<char> a(kStep), b(kStep);
  begin = 0;
  while (begin < length)
  {
    const size_t n = static_cast<size_t>(std::min(kStep, length - begin));
    const size_t both = std::min(ReadAt(staged, a.data(), n, begin), ReadAt(target, b.data(), n, begin));
    const auto same =
        static_cast<size_t>(std::mismatch(a.begin(), a.begin() + both, b.begin()).first - a.begin());
    begin += same;
    if (same < n)
      break;
  }
  end = length;
  while (end > begin)
  {
    const size_t n = static_cast<size_t>(std::min(kStep, end - begin));
    const uint64_t from = end - n;
    if (ReadAt(staged, a.data(), n, from) < n || ReadAt(target, b.data(), n, from) < n)
      break;
    size_t same = 0;
    while (same < n && a[n - 1 - same] == b[n - 1 - same])
      ++same;
    end -= same;
    if (same < n)
      break;
  }
}

// A second descriptor of the regular file open at `fd` (`path`), for
// reading it; -1 when it cannot be read, or `path` is now another file.
int OpenToRead(const std::string& path, int fd)
{
  struct stat written
  {
  }, read{};
  const int readFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (readFd >= 0 && fstat(fd, &written) == 0 && fstat(readFd, &read) == 0 && written.st_dev == read.st_dev &&
      written.st_ino == read.st_ino)
    return readFd;
  if (readFd >= 0)
    close(readFd);
  return -1;
}

// Waits until the FIFO or device open at `fd` takes PIPE_BUF bytes without
// waiting (a FIFO whose reader left takes the write that fails at once);
// false with errno.
bool WaitForRoom(int fd)
{
  pollfd room{fd, POLLOUT, 0};
  int n = 0;
  while ((n = poll(&room, 1, -1)) < 0 && errno == EINTR)
  {
  }
  return n >= 0;
}

} // namespace

OutputPlan::~OutputPlan()
{
  Discard();
  // Once a file of the run has changed, its note stays to the process's
  // end: a signal after the run (its summary's reader gone, the program
  // ending) still says what became of each file.
  if (mAnnounce && !Changed())
    SetInterruptNote("");
}

bool OutputPlan::Changed() const
{
  if (!mOtherFates.empty())
    return true;
  for (const File& file : mFiles)
    if (file.progress == Progress::kWriting || file.progress == Progress::kWritten ||
        !file.leftBehind.empty())
      return true;
  return false;
}

std::FILE* OutputPlan::OpenStagedCopy(File& file)
{
  file.tempFolder = TemporaryFolder();
  return OpenTemporaryFile(file.problem);
}

std::string OutputPlan::WriteFailure(const File& file, int why) const
{
  // A file written in place is made whole in its temporary file first: a
  // full disk there is that folder's, not the file's own.
  const std::string where =
      file.plan.way == FileWritePlan::Way::kInPlace && file.progress == Progress::kStaged
          ? "the temporary file in " + Quoted(file.tempFolder) + " could not be written: "
          : std::string();
  return "writing " + Quoted(file.path) + " failed: " + where + std::strerror(why ? why : EIO);
}

size_t OutputPlan::Add(const std::string& path)
{
  File file;
  file.path = path;
  file.plan = PlanFileWrite(path);
  struct stat info
  {
  };
  file.existed = lstat(path.c_str(), &info) == 0;
  // A file written in place is made whole first in an unnamed temporary
  // file (TempFile.h), made now: a run whose temporary folder cannot take
  // one is refused before the render, whichever file it is for.
  if (file.plan.way == FileWritePlan::Way::kInPlace)
    file.stream = OpenStagedCopy(file);
  mFiles.push_back(std::move(file));
  UpdateNote();
  return mFiles.size() - 1;
}

std::string OutputPlan::Problem(size_t index) const
{
  const FileWritePlan& plan = mFiles[index].plan;
  if (plan.way == FileWritePlan::Way::kInPlace)
    return mFiles[index].stream ? std::string() : mFiles[index].problem;
  if (plan.way != FileWritePlan::Way::kRefused)
    return std::string();
  if (plan.folderProblem)
  {
    const std::string folder = FolderOfFile(plan.target);
    if (plan.error == ENOENT)
      return "its folder " + Quoted(folder) + " does not exist";
    if (plan.error == ENOTDIR)
      return Quoted(folder) + " is not a folder";
    if (plan.error == EPERM && IsAppendOnlyFolder(folder))
      return "its folder " + Quoted(folder) +
             " is append-only: a file made there could be neither put in place nor removed";
    return std::string(std::strerror(plan.error)) + " (its folder " + Quoted(folder) + ")";
  }
  if (plan.error == EPERM && IsAppendOnlyFile(plan.target))
    return "it is append-only: it could be neither replaced nor written from its start";
  if (plan.error == EISDIR)
    return "it is a folder";
  if (plan.error == ENXIO)
    return "it is a socket, which cannot be opened";
  return std::strerror(plan.error);
}

std::FILE* OutputPlan::Stage(size_t index, std::string& error)
{
  File& file = mFiles[index];
  if (file.progress == Progress::kStaged)
    return file.stream;
  std::FILE* stream = nullptr;
  switch (file.plan.way)
  {
  case FileWritePlan::Way::kRefused:
    error = "cannot write " + Quoted(file.path) + ": " + Problem(index);
    return nullptr;
  case FileWritePlan::Way::kAside:
  {
    int why = 0;
    {
      HeldSignals held;
      stream = CreateStagedFile(file, why);
    }
    // A file whose group or attributes its staged copy could not take is
    // written in place instead, keeping them.
    if (!stream && file.plan.way == FileWritePlan::Way::kInPlace)
    {
      stream = OpenStagedCopy(file);
      if (!stream)
      {
        error = "cannot write " + Quoted(file.path) + ": " + file.problem;
        return nullptr;
      }
      break;
    }
    if (!stream)
    {
      error = "cannot write " + Quoted(file.path) + ": " + std::strerror(why);
      return nullptr;
    }
    break;
  }
  case FileWritePlan::Way::kInPlace:
    stream = file.stream ? file.stream : OpenStagedCopy(file);
    if (!stream)
    {
      error = "cannot write " + Quoted(file.path) + ": " + file.problem;
      return nullptr;
    }
    break;
  }
  // glibc takes a size only with a buffer of the caller's.
  file.buffer.resize(kStreamBuffer);
  std::setvbuf(stream, file.buffer.data(), _IOFBF, file.buffer.size());
  file.stream = stream;
  file.progress = Progress::kStaged;
  mStarted = true;
  UpdateNote();
  return stream;
}

std::FILE* OutputPlan::CreateStagedFile(File& file, int& why)
{
  // Beside the file it becomes, so the rename stays in one folder, under
  // the first name of "<file>.partial-<pid>", "-2", "-3", ... that nothing
  // bears: a file of the user's with that name stays as it is. A name too
  // long for the file system (a file's own name of up to 255 bytes takes
  // those 16 more) is staged as "vz2-render.partial-<pid>" in that folder
  // instead, and so on. Called with the ending signals held, so the handler
  // never removes a name not yet made here, nor misses one that is.
  const std::string pid = std::to_string(getpid());
  const std::string stems[] = {file.plan.target + ".partial-" + pid,
                               FolderOfFile(file.plan.target) + "/vz2-render.partial-" + pid};
  int fd = -1;
  why = 0;
  for (const std::string& stem : stems)
  {
    for (int n = 1; n <= kStagingNames && fd < 0; ++n)
    {
      file.temp = n == 1 ? stem : stem + "-" + std::to_string(n);
      bool inPlaceInstead = false;
      fd = CreateAsideFile(file.plan, file.temp, inPlaceInstead);
      why = errno;
      if (inPlaceInstead)
      {
        // Its group or an attribute could not be given to a new file: the
        // file itself is written, as one of another owner's is.
        file.plan = InPlaceInstead(file.plan);
        file.temp.clear();
        return nullptr;
      }
      if (fd < 0 && why != EEXIST)
        break;
    }
    if (fd >= 0 || why != ENAMETOOLONG)
      break;
  }
  std::FILE* stream = nullptr;
  if (fd >= 0)
  {
    file.armSlot = ArmStagedFile(file.temp);
    stream = fdopen(fd, "w+b");
    why = errno;
    if (!stream)
    {
      close(fd);
      unlink(file.temp.c_str());
      DisarmStagedFile(file.armSlot);
      file.armSlot = -1;
    }
  }
  if (!stream)
    file.temp.clear();
  return stream;
}

bool OutputPlan::StageBytes(size_t index, std::string_view bytes, std::string& error)
{
  std::FILE* stream = Stage(index, error);
  if (!stream)
    return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
  {
    const File& file = mFiles[index];
    error = file.plan.way == FileWritePlan::Way::kInPlace
                ? WriteFailure(file, errno)
                : "cannot write " + Quoted(file.path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputPlan::Flush(File& file, std::string& error)
{
  // An aside file is flushed to disk and closed; an in-place one stays
  // open, to be copied from.
  bool ok = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
  int why = errno;
  if (ok && file.plan.way == FileWritePlan::Way::kAside)
  {
    ok = fsync(fileno(file.stream)) == 0;
    why = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (ok && !closed)
    {
      ok = false;
      why = errno;
    }
  }
  if (!ok)
    error = WriteFailure(file, why);
  return ok;
}

bool OutputPlan::Reserve(File& file, std::string& error)
{
  // Opened (a regular file does not wait) and given the staged length, its
  // length before armed for the signal handler first, which cuts the file
  // back to it should a signal come before its first byte is written.
  struct stat staged
  {
  }, target{};
  if (fstat(fileno(file.stream), &staged) != 0)
  {
    error = "writing " + Quoted(file.path) + " failed: " + std::strerror(errno);
    return false;
  }
  file.length = static_cast<uint64_t>(staged.st_size);
  const int fd = OpenInPlaceTarget(file.plan);
  if (fd < 0 || fstat(fd, &target) != 0)
  {
    error = "cannot write " + Quoted(file.path) + ": " + std::strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  file.fd = fd;
  file.lengthBefore = target.st_size;
  file.reservedSlot = ArmReservedFile(fd, target.st_size);
  if (!ReserveLength(fd, file.length))
  {
    error = "cannot write " + Quoted(file.path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputPlan::WriteInPlace(File& file, std::string& error)
{
  // A FIFO or a device is opened only now (a FIFO waits here for its
  // reader); a regular file was opened and reserved already.
  if (file.fd < 0)
  {
    struct stat staged
    {
    };
    if (fstat(fileno(file.stream), &staged) != 0)
    {
      error = "writing " + Quoted(file.path) + " failed: " + std::strerror(errno);
      return false;
    }
    file.length = static_cast<uint64_t>(staged.st_size);
    file.fd = OpenInPlaceTarget(file.plan);
    if (file.fd < 0)
    {
      error = "cannot write " + Quoted(file.path) + ": " + std::strerror(errno);
      return false;
    }
  }
  // Of a regular file that can be read, only the part its new bytes
  // change is written (ChangedPart).
  uint64_t done = 0, end = file.length;
  const bool flushed = std::fflush(file.stream) == 0;
  if (flushed && file.plan.regular)
  {
    const int readFd = OpenToRead(file.plan.target, file.fd);
    if (readFd >= 0)
    {
      ChangedPart(fileno(file.stream), readFd, file.length, done, end);
      close(readFd);
    }
  }
  if (!flushed || fseeko(file.stream, static_cast<off_t>(done), SEEK_SET) != 0 ||
      (done > 0 && lseek(file.fd, static_cast<off_t>(done), SEEK_SET) < 0))
  {
    error = "writing " + Quoted(file.path) + " failed: " + std::strerror(errno);
    return false;
  }
  // Copied as cp would, but for its first and its last piece: each goes in
  // with the ending signals held, and the note changes with it, so that a
  // signal finds the file as it was (nothing in it changed yet; a reserved
  // one is cut back to its length), holding part of its new bytes, or
  // whole, its last changed byte and its length in, and says which. A held
  // piece never waits long: a regular file takes it at once, and a FIFO or
  // a device takes PIPE_BUF bytes once poll says it has room.
  const size_t heldPiece = file.plan.regular ? kCopyPiece : PIPE_BUF;
  std::vector<char> chunk(kCopyPiece);
  const uint64_t start = done;
  bool ok = true;
  int why = 0;
  for (bool last = false; ok && !last;)
  {
    const uint64_t left = end - done;
    const bool first = done == start;
    last = left <= heldPiece;
    // A piece between the two leaves the last one a byte at least.
    const size_t n = first || last ? static_cast<size_t>(std::min<uint64_t>(left, heldPiece))
                                   : static_cast<size_t>(std::min<uint64_t>(kCopyPiece, left - 1));
    if (std::fread(chunk.data(), 1, n, file.stream) != n)
    {
      ok = false;
      why = std::ferror(file.stream) ? errno : EIO;
      break;
    }
    const std::string_view piece(chunk.data(), n);
    if (!first && !last)
    {
      ok = WriteCounting(file.fd, piece, done);
      why = errno;
      continue;
    }
    // A FIFO or a device waits for room here, and a regular file's bytes so
    // far go to its disk, so that the held step is short (EndInPlace
    // flushes only the last piece).
    if (file.plan.regular ? last && !first && fsync(file.fd) != 0 : !WaitForRoom(file.fd))
    {
      ok = false;
      why = errno;
      break;
    }
    HeldSignals held;
    ok = WriteCounting(file.fd, piece, done) && (!last || EndInPlace(file.fd, file.length));
    why = errno;
    if (done > start || (ok && last))
    {
      // Written into: a signal leaves it as it is from now on.
      DisarmReservation(file);
      file.progress = ok && last ? Progress::kWritten : Progress::kWriting;
      UpdateNote();
    }
  }
  // Nothing went in: the file stays open for Discard, which gives it back
  // its length.
  if (!ok && file.progress == Progress::kStaged)
  {
    error = "writing " + Quoted(file.path) + " failed: " + std::strerror(why ? why : EIO);
    return false;
  }
  if (close(file.fd) != 0 && ok)
  {
    ok = false;
    why = errno;
    file.progress = Progress::kWriting; // its last bytes may not be there
    UpdateNote();
  }
  file.fd = -1;
  if (!ok)
  {
    error = "writing " + Quoted(file.path) + " failed: " + std::strerror(why ? why : EIO);
    return false;
  }
  std::fclose(file.stream);
  file.stream = nullptr;
  return true;
}

void OutputPlan::DisarmReservation(File& file)
{
  DisarmReservedFile(file.reservedSlot);
  file.reservedSlot = -1;
}

bool OutputPlan::Commit(std::string& error)
{
  // Everything made whole first.
  for (File& file : mFiles)
    if (file.progress == Progress::kStaged && !Flush(file, error))
    {
      Discard();
      return false;
    }
  // Then what can only be written in place: every regular file of those
  // given its new length on its disk before the first old byte of any of
  // them is touched, so that a full disk or the file size limit is found
  // while each is whole; then the FIFOs and devices, whose readers may
  // leave or wait (the regular files meanwhile cut back by a signal); then
  // the regular files, which nothing stops once they have their space.
  const auto inPlace = [](const File& file)
  { return file.progress == Progress::kStaged && file.plan.way == FileWritePlan::Way::kInPlace; };
  for (File& file : mFiles)
    if (inPlace(file) && file.plan.regular && !Reserve(file, error))
    {
      Discard();
      return false;
    }
  for (const bool regular : {false, true})
    for (File& file : mFiles)
      if (inPlace(file) && file.plan.regular == regular && !WriteInPlace(file, error))
      {
        Discard();
        return false;
      }
  // Then the regular files, together, with the ending signals held: one
  // that comes meanwhile ends the run as the hold ends, once the note says
  // what became of each file.
  bool ok = true;
  {
    HeldSignals held;
    ok = RenameStaged(error);
    UpdateNote();
  }
  // The note stays, to the process's end: a signal after this (while the
  // run prints its summary, say) says each file was written, which is true.
  return ok;
}

bool OutputPlan::RenameStaged(std::string& error)
{
  // New files first, whose names are taken back should one fail, then those
  // that replace a file.
  std::vector<File*> placed;
  for (const bool replacing : {false, true})
  {
    for (File& file : mFiles)
    {
      if (file.progress != Progress::kStaged || file.plan.way != FileWritePlan::Way::kAside ||
          file.plan.replaces != replacing)
        continue;
      if (!RenameAsideFile(file.plan, file.temp))
      {
        const int why = errno;
        error = "cannot put the finished file in place as " + Quoted(file.path) + ": " + std::strerror(why);
        for (File* done : placed)
        {
          // A file it replaced is gone, and one its folder does not let
          // go stays: FatesText says each was written.
          if (!done->plan.replaces && unlink(done->plan.target.c_str()) == 0)
            done->progress = Progress::kPlanned;
        }
        Discard();
        return false;
      }
      DisarmStagedFile(file.armSlot);
      file.armSlot = -1;
      file.temp.clear();
      file.progress = Progress::kWritten;
      placed.push_back(&file);
    }
  }
  return true;
}

void OutputPlan::Forget(File& file)
{
  if (file.fd >= 0)
  {
    // Reserved and not written into: the length it had, so that not a byte
    // of it differs.
    struct stat now
    {
    };
    if (file.progress == Progress::kStaged && fstat(file.fd, &now) == 0 && now.st_size != file.lengthBefore)
      (void)ftruncate(file.fd, file.lengthBefore);
    DisarmReservation(file);
    close(file.fd);
    file.fd = -1;
  }
  if (file.stream)
  {
    std::fclose(file.stream);
    file.stream = nullptr;
  }
  if (!file.temp.empty())
  {
    // A staged copy its folder does not let go (an append-only folder)
    // stays, and the line names it.
    if (unlink(file.temp.c_str()) != 0 && errno != ENOENT)
    {
      file.leftBehind = file.temp;
      file.leftBehindError = errno;
    }
    file.temp.clear();
  }
  DisarmStagedFile(file.armSlot);
  file.armSlot = -1;
  if (file.progress == Progress::kStaged)
    file.progress = Progress::kPlanned;
}

void OutputPlan::Discard()
{
  for (File& file : mFiles)
    Forget(file);
  UpdateNote();
}

std::string OutputPlan::FatesText() const
{
  std::string text;
  for (const File& file : mFiles)
  {
    std::string fate;
    switch (file.progress)
    {
    case Progress::kPlanned:
    case Progress::kStaged:
      fate = file.existed ? " was left as it was" : " was not written";
      break;
    case Progress::kWriting:
      fate = " got only part of its bytes";
      break;
    case Progress::kWritten:
      fate = " was written";
      break;
    }
    text += (text.empty() ? "" : "; ") + Quoted(file.path) + fate;
    if (!file.leftBehind.empty())
      text += "; " + Quoted(file.leftBehind) +
              " is left behind (it could not be removed: " + std::strerror(file.leftBehindError) + ")";
  }
  for (const auto& [path, fate] : mOtherFates)
    text += (text.empty() ? "" : "; ") + Quoted(path) + fate;
  return text;
}

void OutputPlan::SetOtherFates(std::vector<std::pair<std::string, std::string>> fates)
{
  mOtherFates = std::move(fates);
  UpdateNote();
}

void OutputPlan::AnnounceOnInterrupt()
{
  mAnnounce = true;
  UpdateNote();
}

void OutputPlan::UpdateNote()
{
  if (mAnnounce)
  {
    const std::string fates = FatesText();
    SetInterruptNote(fates.empty() ? std::string() : "; " + fates);
  }
}

} // namespace vzrender
