// Folder creation: nested missing folders are made owner-only; an existing folder keeps its mode.
// Atomic write: every file whose own name fits the file system's 255 bytes is saved, new or replaced, also
// when the temporary name beside it would not fit, and no temporary file stays; replaces the file; a failed
// rename (target is a folder) or a missing folder leaves everything as it was and no temporary file behind; so does a write() that reports no progress (returns 0), which
// must fail the write instead of being retried forever. A file written in place whose write fails that way
// gets its old bytes back. A file written in place on a file system that cannot reserve space (here this
// program's stand-in for one) gets its new length by writing after its end, none of its old bytes touched:
// on a disk without room for them it is left as it was, its length too (ENOSPC); with room, it takes the new
// bytes whole. Each answer the reservation call can give is taken for what it says, as on every system: a
// refusal of the space (ENOSPC, EDQUOT, EFBIG, EIO) fails with it, the file as it was; any other (ENOTSUP,
// which is macOS's, EOPNOTSUPP, EINVAL, ENOSYS) has the space written. Reading: a folder, a missing file or
// a read that fails reads as failure with empty text, errno saying why (EISDIR, ENOENT, the read's EIO). A
// settings file is read up to 16 MiB, one byte more is refused by its length (EFBIG, the length named), none
// of its bytes read, also through a link to a sparse file of 3 GiB; a save in place over such a file reads
// none of it either.
// Listing: "." and ".." left out, the stop flag ends the listing early. The product folder follows the Linux
// data-folder override.
#include "DataFolder.h"
#include "SandboxFolder.h"
#include "SettingsFolder.h"
#include "UserFileIO.h"
#include "UserFileProblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#if defined(_WIN32)
#include "Utf8File.h"
#else
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

namespace
{
// Calls of write() on this thread still to answer with 0 and no bytes taken.
thread_local int tStalledWrites = 0;

// On this thread: what the file system's reservation call answers in place
// of the kernel (0: the kernel answers), as another file system or system
// would (EOPNOTSUPP: ext2 and many network file systems cannot reserve;
// ENOTSUP: macOS, which has no such call), and a disk with only so many
// bytes left for files to grow into (-1: the real disk's).
thread_local int tReservationAnswer = 0;
thread_local long long tSpaceLeft = -1;

// The bytes this process has read from files so far, by the kernel's count
// (/proc/self/io), so a test sees whether a file was read.
uint64_t BytesReadSoFar()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// How many of `size` bytes written at `at` the disk takes (those over the
// file's own bytes need no space); ENOSPC when none.
ssize_t BytesTheDiskTakes(int fd, off_t at, size_t size)
{
  struct stat info
  {
  };
  if (tSpaceLeft < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return static_cast<ssize_t>(size);
  const long long grows = std::max<long long>(0, at + static_cast<long long>(size) - info.st_size);
  if (grows <= tSpaceLeft)
  {
    tSpaceLeft -= grows;
    return static_cast<ssize_t>(size);
  }
  const long long taken = info.st_size + tSpaceLeft - at;
  tSpaceLeft = 0;
  if (taken > 0)
    return static_cast<ssize_t>(taken);
  errno = ENOSPC;
  return -1;
}
} // namespace

// This program's write() and pwrite(): a definition in the program comes
// before the C library's, so the user-file code calls this one. It passes
// every call to the kernel unless a test asked for stalled calls, which no
// regular file gives on demand, or for a disk with little space left.
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
  if (tStalledWrites > 0)
  {
    --tStalledWrites;
    return 0;
  }
  const ssize_t n = BytesTheDiskTakes(fd, lseek(fd, 0, SEEK_CUR), size);
  return n < 0 ? n : syscall(SYS_write, fd, data, static_cast<size_t>(n));
}
extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
  const ssize_t n = BytesTheDiskTakes(fd, at, size);
  return n < 0 ? n : syscall(SYS_pwrite64, fd, data, static_cast<size_t>(n), at);
}

// The reservations answered as a test asks: fallocate says what it was
// given; glibc's posix_fallocate, standing in for a file system that cannot
// reserve by reading the file a byte per block, cannot read through a
// descriptor open for writing only.
extern "C" int fallocate(int fd, int mode, off_t at, off_t length)
{
  if (tReservationAnswer != 0)
  {
    errno = tReservationAnswer;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fallocate, fd, mode, at, length));
}
extern "C" int posix_fallocate(int fd, off_t at, off_t length)
{
  if (tReservationAnswer == EOPNOTSUPP && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
    return EBADF;
  return fallocate(fd, 0, at, length) == 0 ? 0 : errno;
}
#endif

TEST(UserFileIO, EnsureFolderIsOwnerOnly)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(EnsureUserFolder(box / "a/b/c"));
#if !defined(_WIN32) // POSIX file modes
  EXPECT_EQ(vztest::ModeOf(box / "a"), 0700u);
  EXPECT_EQ(vztest::ModeOf(box / "a/b/c"), 0700u);
  ASSERT_EQ(chmod((box / "a/b/c").c_str(), 0750), 0);
  EXPECT_TRUE(EnsureUserFolder(box / "a/b/c"));
  EXPECT_EQ(vztest::ModeOf(box / "a/b/c"), 0750u);
#else
  EXPECT_TRUE(EnsureUserFolder(box / "a/b/c"));
#endif
  vztest::WriteText(box / "file", "x");
  EXPECT_FALSE(EnsureUserFolder(box / "file"));
  EXPECT_FALSE(EnsureUserFolder(""));
}

TEST(UserFileIO, AtomicWriteReplacesOrLeavesAlone)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(WriteFileAtomically(box / "f.json", "one"));
  ASSERT_TRUE(WriteFileAtomically(box / "f.json", "two"));
  EXPECT_EQ(vztest::ReadText(box / "f.json"), "two");
  ASSERT_TRUE(WriteFileAtomically(box / "empty.json", ""));
  EXPECT_EQ(vztest::ReadText(box / "empty.json"), "");

  ASSERT_TRUE(vztest::MakeFolder(box / "dir.json"));
  vztest::WriteText(box / "dir.json/inside", "kept");
  EXPECT_FALSE(WriteFileAtomically(box / "dir.json", "x")); // rename over a folder fails
  EXPECT_EQ(vztest::ReadText(box / "dir.json/inside"), "kept");
  EXPECT_FALSE(WriteFileAtomically(box / "missing/f.json", "x"));
  EXPECT_FALSE(WriteFileAtomically(box / "dir.json/", "x"));

  const auto tree = vztest::SnapshotTree(box.path());
  EXPECT_EQ(tree.size(), 4u) << "f.json, empty.json, dir.json, dir.json/inside: no temporary left";
}

TEST(UserFileIO, ANameNearTheLimitIsSaved)
{
  vztest::SandboxFolder box;
  for (const size_t bytes : {size_t(240), size_t(250), size_t(255)})
  {
    SCOPED_TRACE(bytes);
    const std::string path = box.path() + "/" + std::string(bytes - 5, 'n') + ".json";
    ASSERT_TRUE(WriteFileAtomically(path, "new")) << std::strerror(errno);
    EXPECT_EQ(vztest::ReadText(path), "new");
    ASSERT_TRUE(WriteFileAtomically(path, "replaced")) << std::strerror(errno);
    EXPECT_EQ(vztest::ReadText(path), "replaced");
  }
  // One byte more is no file name: refused, nothing made.
  EXPECT_FALSE(WriteFileAtomically(box.path() + "/" + std::string(256, 'n'), "x"));
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolderEntries(box.path(), names));
  EXPECT_EQ(names.size(), 3u) << "no temporary file stays";
}

TEST(UserFileIO, WriteWithoutProgressFails)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(WriteFileAtomically(box / "f.json", "old"));
#if defined(_WIN32)
  // WriteFile cannot be made to stall here; the file layer's own hook fails
  // the write instead.
  iplug::Utf8FileFailNextAt(iplug::Utf8FileStep::kWrite);
  EXPECT_FALSE(WriteFileAtomically(box / "f.json", "new"));
#else
  tStalledWrites = 1; // one stalled call, then writes go through again
  EXPECT_FALSE(WriteFileAtomically(box / "f.json", "new"));
  EXPECT_EQ(tStalledWrites, 0);
#endif
  EXPECT_EQ(vztest::ReadText(box / "f.json"), "old");
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "no temporary left";
}

#if !defined(_WIN32)
// A file written in place (here: one with a second name) whose write fails
// once its length is reserved gets its old bytes back, at their old length;
// both names keep the one file. A shorter text that is written leaves no
// byte of the longer old one behind.
TEST(UserFileIO, AnInPlaceWriteThatFailsPutsTheOldBytesBack)
{
  vztest::SandboxFolder box;
  const std::string path = box / "f.json";
  ASSERT_TRUE(vztest::WriteText(path, "the old text"));
  ASSERT_EQ(link(path.c_str(), (box / "second").c_str()), 0);
  ASSERT_EQ(PlanFileWrite(path).way, FileWritePlan::Way::kInPlace);
  const struct stat before = [&]
  {
    struct stat info
    {
    };
    stat(path.c_str(), &info);
    return info;
  }();

  tStalledWrites = 1; // the new bytes' write stalls; the old bytes' goes through
  errno = 0;
  EXPECT_FALSE(WriteFileAtomically(path, "a new and longer text"));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(tStalledWrites, 0);
  EXPECT_EQ(vztest::ReadText(path), "the old text");
  struct stat after
  {
  };
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);

  ASSERT_TRUE(WriteFileAtomically(path, "short"));
  EXPECT_EQ(vztest::ReadText(box / "second"), "short");
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 2u) << "no temporary left";
}
#endif

#if !defined(_WIN32)
// Where no disk of its own can be mounted, a file system that cannot
// reserve and a full disk are this program's (above); the renderer's run
// table has the real ones (a small ext2 disk).
TEST(UserFileIO, WithoutReservationTheSpaceIsWrittenAfterTheOldBytes)
{
  vztest::SandboxFolder box;
  const std::string path = box / "f.json";
  const std::string old(5000, 'o'); // more than a block
  const std::string bytes(12000, 'n');
  ASSERT_TRUE(vztest::WriteText(path, old));
  ASSERT_EQ(link(path.c_str(), (box / "second").c_str()), 0);
  const FileWritePlan plan = PlanFileWrite(path);
  ASSERT_EQ(plan.way, FileWritePlan::Way::kInPlace);
  tReservationAnswer = EOPNOTSUPP;

  // Room for all but the last byte: nothing written over the old bytes.
  tSpaceLeft = static_cast<long long>(bytes.size() - old.size()) - 1;
  errno = 0;
  EXPECT_EQ(OpenInPlace(plan, bytes.size()), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(vztest::ReadText(path) == old) << "its bytes and length as they were";

  // Room for them all: the old bytes stay until the new ones come.
  tSpaceLeft = static_cast<long long>(bytes.size() - old.size());
  const int fd = OpenInPlace(plan, bytes.size());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(tSpaceLeft, 0);
  EXPECT_TRUE(vztest::ReadText(path) == old + std::string(bytes.size() - old.size(), '\0'));
  EXPECT_TRUE(WriteAllBytes(fd, bytes) && EndInPlace(fd, bytes.size()));
  close(fd);
  EXPECT_TRUE(vztest::ReadText(box / "second") == bytes);

  // The user files' own in-place write the same way.
  tSpaceLeft = 10;
  errno = 0;
  EXPECT_FALSE(WriteFileAtomically(path, bytes + bytes));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(vztest::ReadText(path) == bytes);
  tReservationAnswer = 0;
  tSpaceLeft = -1;
}

// What a reservation does with each answer of the file system's call, the
// same on every system (macOS has no such call: its answer is ENOTSUP). A
// refusal of the space itself (a full disk, a quota, the file size limit, a
// failing disk) fails with its cause, the file as it was; any other answer
// says the file system cannot reserve, and the space is written after the
// old bytes instead.
TEST(UserFileIO, EachAnswerOfTheReservationCallIsTakenForWhatItSays)
{
  const struct
  {
    int answer;
    bool written;
  } cases[] = {{ENOTSUP, true}, {EOPNOTSUPP, true}, {EINVAL, true}, {ENOSYS, true},
               {ENOSPC, false}, {EDQUOT, false},    {EFBIG, false}, {EIO, false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::strerror(c.answer));
    vztest::SandboxFolder box;
    const std::string path = box / "f.json";
    const std::string old(5000, 'o');
    ASSERT_TRUE(vztest::WriteText(path, old));
    ASSERT_EQ(link(path.c_str(), (box / "second").c_str()), 0);
    const FileWritePlan plan = PlanFileWrite(path);
    ASSERT_EQ(plan.way, FileWritePlan::Way::kInPlace);
    tReservationAnswer = c.answer;
    errno = 0;
    const int fd = OpenInPlace(plan, 12000);
    const int error = errno;
    tReservationAnswer = 0;
    if (c.written)
    {
      EXPECT_GE(fd, 0) << std::strerror(error);
      EXPECT_TRUE(vztest::ReadText(path) == old + std::string(12000 - old.size(), '\0'));
    }
    else
    {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, c.answer);
      EXPECT_TRUE(vztest::ReadText(path) == old) << "its bytes and length as they were";
    }
    if (fd >= 0)
      close(fd);
  }
}
#endif

TEST(UserFileIO, ReadWholeFile)
{
  vztest::SandboxFolder box;
  std::string text = "stale";
  // Whether it read, and the errno it left.
  const auto read = [&text](const std::string& path)
  {
    errno = 0;
    const bool ok = ReadWholeFile(path, text);
    return std::make_pair(ok, ok ? 0 : errno);
  };
  EXPECT_EQ(read(box / "none"), std::make_pair(false, ENOENT));
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(read(box.path()), std::make_pair(false, EISDIR));
  const std::string big(100000, 'b');
  vztest::WriteText(box / "big", big);
  EXPECT_TRUE(ReadWholeFile(box / "big", text));
  EXPECT_EQ(text, big);
#if defined(__linux__)
  // A regular file whose read fails part-way (this process's memory at
  // address 0): the read's own cause, and no text.
  EXPECT_EQ(read("/proc/self/mem"), std::make_pair(false, EIO));
  EXPECT_TRUE(text.empty());
#endif
}

// A settings file is read up to kMaxSettingsFileBytes; a longer one (here a
// sparse file, and a symbolic link to one of 3 GiB) is refused by its
// length alone, EFBIG and the length, none of its bytes read.
TEST(UserFileIO, ASettingsFilePastItsLimitIsNotRead)
{
  vztest::SandboxFolder box;
  std::error_code ec;
  const auto sized = [&](const std::string& name, uint64_t bytes)
  {
    vztest::WriteText(box / name, "{");
    std::filesystem::resize_file(vztest::NativePath(box / name), bytes, ec);
    return !ec;
  };
  ASSERT_TRUE(sized("limit", kMaxSettingsFileBytes));
  ASSERT_TRUE(sized("over", kMaxSettingsFileBytes + 1));
  std::string text = "stale";
  uint64_t size = 0;
  EXPECT_TRUE(ReadSettingsFile(box / "limit", text, &size));
  EXPECT_EQ(text.size(), kMaxSettingsFileBytes);
  const auto refused = [&](const std::string& path, uint64_t bytes)
  {
    text = "stale";
    size = 0;
    errno = 0;
#if defined(__linux__)
    const uint64_t readBefore = BytesReadSoFar();
#endif
    EXPECT_FALSE(ReadSettingsFile(path, text, &size));
    EXPECT_EQ(errno, EFBIG);
#if defined(__linux__)
    EXPECT_LT(BytesReadSoFar() - readBefore, 65536u) << "its bytes were read";
#endif
    EXPECT_EQ(size, bytes);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadErrorReason(EFBIG, size),
              "it is " + std::to_string(bytes) + " bytes long; a settings file of more than 16 MiB is not read");
  };
  refused(box / "over", kMaxSettingsFileBytes + 1);
#if !defined(_WIN32)
  const uint64_t huge = uint64_t(3) << 30;
  ASSERT_TRUE(sized("huge", huge));
  ASSERT_EQ(symlink("huge", (box / "link").c_str()), 0);
  refused(box / "link", huge);
#endif
  // Any file is read whole by ReadWholeFile.
  EXPECT_TRUE(ReadWholeFile(box / "over", text));
  EXPECT_EQ(text.size(), kMaxSettingsFileBytes + 1);
}

#if defined(__linux__)
// A save written in place (here over a file with a second name) keeps the
// old bytes of a settings file to put back, but reads none of a file past
// the settings files' limit: the new text replaces it all the same.
TEST(UserFileIO, AnInPlaceSaveReadsNoneOfAFilePastTheLimit)
{
  vztest::SandboxFolder box;
  const std::string path = box / "big.json";
  ASSERT_TRUE(vztest::WriteText(path, "{"));
  std::error_code ec;
  std::filesystem::resize_file(path, kMaxSettingsFileBytes + 1, ec);
  ASSERT_FALSE(ec);
  ASSERT_EQ(link(path.c_str(), (box / "second").c_str()), 0);
  ASSERT_EQ(PlanFileWrite(path).way, FileWritePlan::Way::kInPlace);
  const uint64_t readBefore = BytesReadSoFar();
  EXPECT_TRUE(WriteFileAtomically(path, "{}"));
  EXPECT_LT(BytesReadSoFar() - readBefore, 65536u) << "its bytes were read";
  EXPECT_EQ(vztest::ReadText(box / "second"), "{}");
}
#endif

TEST(UserFileIO, ListingAndStop)
{
  vztest::SandboxFolder box;
  for (int i = 0; i < 10; ++i)
    vztest::WriteText(box / ("e" + std::to_string(i)), "");
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolderEntries(box.path(), names));
  EXPECT_EQ(names.size(), 10u);
  const std::atomic<bool> stop{true};
  ASSERT_TRUE(ListFolderEntries(box.path(), names, &stop));
  EXPECT_TRUE(names.empty()) << "stopped after the first entry read";
  EXPECT_FALSE(ListFolderEntries(box / "none", names));
}

TEST(UserFileIO, ProductFolderFollowsOverride)
{
  vztest::SandboxFolder box;
  iplug::SetPluginDataFolderOverride(box.path());
  EXPECT_EQ(ProductSettingsFolder(), box.path());
  iplug::SetPluginDataFolderOverride("");
  const std::string normal = ProductSettingsFolder();
  if (!normal.empty())
  {
#if defined(_WIN32)
    EXPECT_EQ(normal.substr(normal.size() - 15), "\\VirizuZividiz2");
#else
    EXPECT_EQ(normal.substr(normal.size() - 15), "/VirizuZividiz2");
#endif
  }
}
