// What a save that replaces a file does when the calls that read the file's extended attributes, and the one
// that takes an inherited ACL off the new file, answer as a busy or a plainer file system does (each answer
// made here, the calls seen through the linker):
// - a file system without extended attributes (the list refused with ENOTSUP) or without ACLs (the removal
//   refused with ENOTSUP): written aside as ever;
// - an attribute added while the list is read, or one that grew while its value is read (ERANGE): read again,
//   and kept;
// - an attribute removed between the list and its value (ENODATA, at its length or at its value): left out,
//   the other kept, written aside;
// - a list or a value, or its length, that cannot be read, or an inherited ACL that cannot be taken off
//   (EIO): written in place, keeping every attribute;
// and no temporary file is left.
// vz-platform: posix
#include "SandboxFolder.h"
#include "FileAccess.h"
#include "FileKinds.h"
#include "UserFileIO.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/xattr.h>

namespace
{
enum class Call
{
  kNone,
  kList,   // llistxattr
  kGet,    // lgetxattr of the attribute `name`
  kRemove, // fremovexattr
};

// The one answer made: the `at`-th call of its kind (1 first) fails with
// `error`. `calls` counts the calls of that kind.
struct Fault
{
  Call call = Call::kNone;
  std::string name;
  int at = 0;
  int error = 0;
  int calls = 0;
};
Fault gFault;

bool FailsNow(Call call, const char* name)
{
  if (gFault.call != call || (call == Call::kGet && gFault.name != name))
    return false;
  if (++gFault.calls != gFault.at)
    return false;
  errno = gFault.error;
  return true;
}
} // namespace

extern "C"
{
  ssize_t __real_llistxattr(const char* path, char* list, size_t size);
  ssize_t __real_lgetxattr(const char* path, const char* name, void* value, size_t size);
  int __real_fremovexattr(int fd, const char* name);

  ssize_t __wrap_llistxattr(const char* path, char* list, size_t size)
  {
    return FailsNow(Call::kList, "") ? -1 : __real_llistxattr(path, list, size);
  }
  ssize_t __wrap_lgetxattr(const char* path, const char* name, void* value, size_t size)
  {
    return FailsNow(Call::kGet, name) ? -1 : __real_lgetxattr(path, name, value, size);
  }
  int __wrap_fremovexattr(int fd, const char* name)
  {
    return FailsNow(Call::kRemove, name) ? -1 : __real_fremovexattr(fd, name);
  }
}

TEST(UserFileAttributeReads, ASaveMeetsWhatTheCallsAnswer)
{
  vztest::SandboxFolder box;
  const std::string missing = vztest::AclsAndAttributesMissing(box.path());
  if (!missing.empty())
    GTEST_SKIP() << missing;
  using Attributes = std::map<std::string, std::string>;
  const Attributes both{{"user.first", "one"}, {"user.second", "two"}};
  struct Case
  {
    const char* what;
    Call call;
    int at;
    int error;
    bool inPlace;
    Attributes after; // the file's attributes afterwards
  } cases[] = {
      {"no extended attributes on its file system", Call::kList, 1, ENOTSUP, false, {}},
      {"no ACLs on its file system", Call::kRemove, 1, ENOTSUP, false, both},
      {"an attribute added while the list is read", Call::kList, 2, ERANGE, false, both},
      {"an attribute that grew while its value is read", Call::kGet, 2, ERANGE, false, both},
      {"an attribute removed before its length is read",
       Call::kGet,
       1,
       ENODATA,
       false,
       {{"user.second", "two"}}},
      {"an attribute removed before its value is read",
       Call::kGet,
       2,
       ENODATA,
       false,
       {{"user.second", "two"}}},
      {"a list's length that cannot be read", Call::kList, 1, EIO, true, both},
      {"a list that cannot be read", Call::kList, 2, EIO, true, both},
      {"a value's length that cannot be read", Call::kGet, 1, EIO, true, both},
      {"a value that cannot be read", Call::kGet, 2, EIO, true, both},
      {"an inherited ACL that cannot be taken off", Call::kRemove, 1, EIO, true, both},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = box / "kept.json";
    ASSERT_TRUE(vztest::WriteText(path, "old"));
    for (const auto& [name, value] : both)
      ASSERT_TRUE(vztest::SetAttribute(path, name, value));
    const vztest::PathIdentity before = vztest::IdentityOf(path);

    gFault = Fault{c.call, "user.first", c.at, c.error};
    const bool written = WriteFileAtomically(path, "new");
    const int calls = gFault.calls;
    gFault = Fault{};
    EXPECT_TRUE(written) << std::strerror(errno);
    EXPECT_GE(calls, c.at) << "the call answered as the case says";
    EXPECT_EQ(vztest::ReadText(path), "new");
    EXPECT_EQ(vztest::IdentityOf(path).inode == before.inode, c.inPlace)
        << (c.inPlace ? "written in place" : "written aside");
    EXPECT_EQ(vztest::AttributesOf(path), c.after);
    EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "no temporary file left";
    unlink(path.c_str());
  }
}
