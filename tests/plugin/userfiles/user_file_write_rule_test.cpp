// The write rule every user file and every file of the renderer follows (POSIX):
// - a new file, and a regular file of the writer's own, are written aside and renamed; a replaced file keeps
//   its mode, whatever the umask;
// - written in place, keeping what the path is: a FIFO (its reader gets the bytes), a character device node
//   (one made here, as the superuser), a file with a second name (both names keep the one file), a file of
//   another owner;
// - a symbolic link is written through, a dangling one too (its file is made); the link stays;
// - refused with the errno that says why, nothing touched: a folder, a loop of links, a missing folder, a
//   socket, and a file the writer may not write (checked as the user nobody when the tests run as root).
// vz-platform: posix
#include "SandboxFolder.h"
#include "FileKinds.h"
#include "UserFileIO.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
using Way = FileWritePlan::Way;

const char* WayName(Way way)
{
  return way == Way::kAside ? "aside" : way == Way::kInPlace ? "in place" : "refused";
}

// A UNIX socket bound at `path`; closed again, the name stays.
bool MakeSocket(const std::string& path)
{
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path)
    return false;
  path.copy(address.sun_path, path.size());
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}
} // namespace

TEST(UserFileWriteRule, EachKindOfPathIsWrittenAsCpWouldOrRefused)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  const mode_t mask = umask(0);
  umask(mask);
  struct Case
  {
    const char* what;
    std::function<bool(const std::string& path)> make; // false: not possible here, skipped
    Way way;
    int error; // refused
    // After writing "new": what the path and the file it names hold.
    std::function<void(const std::string& path, const vztest::PathIdentity& before)> check;
  };
  const auto regularWithNew = [](const std::string& path, const vztest::PathIdentity&)
  {
    EXPECT_EQ(vztest::ReadText(path), "new");
    EXPECT_TRUE(S_ISREG(vztest::IdentityOf(path).mode));
  };
  const auto unchanged = [](const std::string& path, const vztest::PathIdentity& before)
  { EXPECT_EQ(vztest::IdentityOf(path), before); };
  const Case cases[] = {
      {"a new file", [](const std::string&) { return true; }, Way::kAside, 0,
       [mask](const std::string& path, const vztest::PathIdentity&)
       {
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::ModeOf(path), 0666u & ~mask) << "the user's default mode";
       }},
      {"a file of one's own, mode 0640",
       [](const std::string& path)
       { return vztest::WriteText(path, "old") && chmod(path.c_str(), 0640) == 0; },
       Way::kAside, 0,
       [](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::IdentityOf(path).mode, before.mode) << "the mode is kept";
         EXPECT_NE(vztest::IdentityOf(path).inode, before.inode) << "a new file took its place";
       }},
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, Way::kInPlace, 0,
       unchanged},
      {"a null device node", vztest::MakeNullDeviceNode, Way::kInPlace, 0, unchanged},
      {"a file with a second name",
       [&box](const std::string& path)
       { return vztest::WriteText(path, "old") && link(path.c_str(), (box / "second").c_str()) == 0; },
       Way::kInPlace, 0,
       [&box](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before);
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::ReadText(box / "second"), "new") << "one file under both names";
       }},
      {"a file of another owner",
       [root](const std::string& path) {
         return root && vztest::WriteText(path, "old") && chown(path.c_str(), vztest::kNobodyUser, -1) == 0;
       },
       Way::kInPlace, 0,
       [](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before) << "still the other's file";
         EXPECT_EQ(vztest::ReadText(path), "new");
       }},
      {"a link to a file",
       [&box](const std::string& path)
       { return vztest::WriteText(box / "linked", "old") && symlink("linked", path.c_str()) == 0; },
       Way::kAside, 0,
       [&box, regularWithNew](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before) << "the link stays";
         regularWithNew(box / "linked", before);
       }},
      {"a link to a link to nothing yet",
       [&box](const std::string& path)
       { return symlink("hop", path.c_str()) == 0 && symlink("made", (box / "hop").c_str()) == 0; },
       Way::kAside, 0,
       [&box, regularWithNew](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before);
         regularWithNew(box / "made", before);
       }},
      {"a link to a FIFO",
       [&box](const std::string& path)
       { return mkfifo((box / "pipe").c_str(), 0600) == 0 && symlink("pipe", path.c_str()) == 0; },
       Way::kInPlace, 0, unchanged},
      {"a folder", [](const std::string& path) { return vztest::MakeFolder(path); }, Way::kRefused, EISDIR,
       unchanged},
      {"a loop of links", [](const std::string& path) { return symlink("x", path.c_str()) == 0; },
       Way::kRefused, ELOOP, unchanged},
      {"a socket", MakeSocket, Way::kRefused, ENXIO, unchanged},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = box / "x";
    if (!c.make(path))
    {
      EXPECT_FALSE(root) << "only a non-superuser skips a case";
      continue;
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);
    const FileWritePlan plan = PlanFileWrite(path);
    EXPECT_EQ(WayName(plan.way), std::string(WayName(c.way)));
    EXPECT_EQ(plan.error, c.error);
    // A FIFO there, behind a link or not, gets a reader (before the write,
    // which waits for one).
    std::unique_ptr<vztest::FifoReader> reader;
    for (const std::string& fifo : {path, box / "pipe"})
      if (S_ISFIFO(vztest::IdentityOf(fifo).mode))
        reader = std::make_unique<vztest::FifoReader>(fifo);
    errno = 0;
    EXPECT_EQ(WriteFileAtomically(path, "new"), c.way != Way::kRefused);
    if (c.way == Way::kRefused)
    {
      EXPECT_EQ(errno, c.error);
    }
    if (reader)
    {
      EXPECT_EQ(reader->Finish(), "new") << "the reader got the bytes";
    }
    c.check(path, before);
    reader.reset();
    // Clear the box for the next case (a FIFO is never opened here).
    for (const char* name : {"x", "second", "linked", "hop", "made", "pipe"})
    {
      if (vztest::IdentityOf(box / name).exists && S_ISDIR(vztest::IdentityOf(box / name).mode))
        rmdir((box / name).c_str());
      else
        unlink((box / name).c_str());
    }
    EXPECT_TRUE(vztest::SnapshotTree(box.path()).empty()) << "no temporary file left";
  }

  // A missing folder, and a name through a file.
  vztest::WriteText(box / "file", "kept");
  for (const auto& [path, error] : {std::pair<std::string, int>{box / "missing/x", ENOENT},
                                    std::pair<std::string, int>{box / "file/x", ENOTDIR}})
  {
    const FileWritePlan plan = PlanFileWrite(path);
    EXPECT_EQ(plan.way, Way::kRefused) << path;
    EXPECT_EQ(plan.error, error) << path;
    EXPECT_TRUE(plan.folderProblem) << path;
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
  }
  EXPECT_EQ(vztest::ReadText(box / "file"), "kept");
}

// A file its user may not write is refused (as cp refuses it): one of the
// user's own, mode 0444, in a folder the user may change; one of the
// superuser's, in a folder anyone may change. The writer here is this
// process, or, when the tests run as the superuser (who may write every
// file), a child running as the user nobody.
TEST(UserFileWriteRule, AFileItsUserMayNotWriteIsRefused)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(box.path().c_str(), 0777), 0);
  struct Case
  {
    const char* what;
    bool rootOwned;
  } cases[] = {{"the writer's own file, mode 0444", false}, {"the superuser's file, mode 0644", true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (c.rootOwned && !root)
      continue; // only the superuser makes one
    const std::string path = box / "kept.json";
    ASSERT_TRUE(vztest::WriteText(path, "old"));
    ASSERT_EQ(chmod(path.c_str(), c.rootOwned ? 0644 : 0444), 0);
    if (root && !c.rootOwned)
    {
      ASSERT_EQ(chown(path.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);

    const auto attempt = [&path]() -> int
    {
      const FileWritePlan plan = PlanFileWrite(path);
      if (plan.way != Way::kRefused || plan.error != EACCES)
        return 1;
      return WriteFileAtomically(path, "new") || errno != EACCES ? 2 : 0;
    };
    EXPECT_EQ(vztest::AsUnprivilegedUser(attempt), 0)
        << "1: not refused, 2: written, 3: could not become nobody";
    EXPECT_EQ(vztest::IdentityOf(path), before);
    EXPECT_EQ(vztest::ReadText(path), "old");
    EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "no temporary file left";
    chmod(path.c_str(), 0644);
    unlink(path.c_str());
  }
}
