#pragma once
// Who may open a file, for the tests of what a save keeps of a file it
// replaces (under its own name or its current one) or copies: the file's
// ACL as getfacl prints it (the acl package's own reader of what the file
// system holds) and setfacl to give one, its extended attributes read and
// set by the system calls, whether a folder's file system takes ACLs and
// user attributes at all, an open tried as another user, the cases of
// what a file has that those tests share (WhoMayOpenCases), and the checks
// of a file a save left (ExpectWhoMayOpenKept).
//
// Header only, Linux.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "FileKinds.h"
#include "Utf8Fs.h"

namespace vztest
{

// A user and a group with no rights of their own on the tests' files
// (Debian's "daemon", uid and gid 1), named in an ACL as "another user".
constexpr uid_t kAclUser = 1;
constexpr gid_t kAclUserGroup = 1;

// The program `name` as found on PATH, or the empty text.
inline std::string ProgramOnPath(const std::string& name)
{
  const char* path = std::getenv("PATH");
  std::string folders = path && path[0] ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= folders.size();)
  {
    size_t end = folders.find(':', at);
    if (end == std::string::npos)
      end = folders.size();
    const std::string program = folders.substr(at, end - at) + "/" + name;
    if (end > at && access(program.c_str(), X_OK) == 0)
      return program;
    at = end + 1;
  }
  return std::string();
}

// Runs the program args[0], found on PATH, with args, its standard output
// caught in `out`; returns its exit code, -1 when it could not be run.
inline int ProgramOutput(std::vector<std::string> args, std::string& out)
{
  out.clear();
  if (args.empty() || (args[0] = ProgramOnPath(args[0])).empty())
    return -1;
  return RunProgramCatching(args, STDOUT_FILENO, out);
}

// The file's ACL as `getfacl --omit-header --numeric` prints it, one entry a
// line ("user::rw-", "user:1:rw-", "group::r--", "mask::rw-", "other::---")
// and a blank line at its end; a file without an ACL shows its mode's three.
// The empty text when getfacl could not read it.
inline std::string AclOf(const std::string& path)
{
  std::string text;
  return ProgramOutput({"getfacl", "--omit-header", "--numeric", "--absolute-names", path}, text) == 0
             ? text
             : std::string();
}

// Adds the ACL entries `entries` ("u:1:rw") to the file, as setfacl -m does,
// or to a folder's default ACL, which the files made in it inherit
// (setfacl -d -m): true when setfacl did.
inline bool AddToAcl(const std::string& path, const std::string& entries, bool folderDefault = false)
{
  std::string ignored;
  return ProgramOutput(folderDefault ? std::vector<std::string>{"setfacl", "-d", "-m", entries, path}
                                     : std::vector<std::string>{"setfacl", "-m", entries, path},
                       ignored) == 0;
}

// Takes a folder's default ACL away (setfacl -k): true when setfacl did.
inline bool RemoveDefaultAcl(const std::string& folder)
{
  std::string ignored;
  return ProgramOutput({"setfacl", "-k", folder}, ignored) == 0;
}

// Every extended attribute of the file the caller may see (its ACL among
// them: "system.posix_acl_access"), by name, with its value; a link is not
// followed.
inline std::map<std::string, std::string> AttributesOf(const std::string& path)
{
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t n = llistxattr(path.c_str(), &names[0], names.size());
  for (size_t at = 0; n > 0 && at < static_cast<size_t>(n);)
  {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t size = lgetxattr(path.c_str(), name.c_str(), &value[0], value.size());
    if (size >= 0)
      attributes[name] = value.substr(0, static_cast<size_t>(size));
  }
  return attributes;
}

inline bool SetAttribute(const std::string& path, const std::string& name, const std::string& value)
{
  return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// What the file system of `folder` lacks of ACLs and user attributes, for a
// test's skip message ("its file system takes no ACLs: Operation not
// supported"), or the empty text when it takes both. Asked with the system
// calls on a file made there and removed again.
inline std::string AclsAndAttributesMissing(const std::string& folder)
{
  const std::string probe = folder + "/.acl-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return "no file can be made in '" + folder + "' to ask: " + std::strerror(errno);
  close(fd);
  // The ACL of mode 0644 (version 2; owner rw-, group r--, others r--),
  // as the kernel takes it.
  const unsigned char acl[] = {2, 0, 0,    0,    1,    0,    6,    0, 0xff, 0xff, 0xff, 0xff, 4,    0,
                               4, 0, 0xff, 0xff, 0xff, 0xff, 0x20, 0, 4,    0,    0xff, 0xff, 0xff, 0xff};
  std::string missing;
  if (setxattr(probe.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0)
    missing = "the file system of '" + folder + "' takes no ACLs: " + std::strerror(errno);
  else if (!SetAttribute(probe, "user.probe", "1"))
    missing = "the file system of '" + folder + "' takes no user attributes: " + std::strerror(errno);
  unlink(probe.c_str());
  return missing;
}

// Whether the user `uid` of the group `group` (and no other) may open the
// file with `flags`, tried in a child that becomes that user: 0 when it
// opened, the errno of the refusal when not, -1 when that cannot be tried
// (only the superuser can become another user).
inline int OpenAsUser(uid_t uid, gid_t group, const std::string& path, int flags)
{
  if (geteuid() != 0)
    return -1;
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
  {
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(uid) != 0)
      _exit(255);
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// How a case's path names its file.
enum class LinkKind
{
  kNone,
  kSymbolic,   // the path is a symbolic link to the file, in the folder "linked" beside it
  kSecondName, // the file has a second name (a hard link), in the folder "linked" beside it
};

// What decides who may open a file beside its owner and mode, as the tests
// of saves give it to a file of the writer's own, with how a save is to
// write the file and who else may still open it afterwards.
struct WhoMayOpen
{
  const char* what;
  mode_t mode;
  bool (*give)(const std::string& path); // false: it could not be given
  bool asSuperuser;                      // only the superuser can give it
  bool plannedInPlace;                   // the write rule plans it in place from the start
  bool inPlace;                          // the path's own entry takes the new bytes (its inode stays)
  uid_t otherUser;                       // beside its owner, who may read and write it (0: none)
  gid_t otherGroup;
  gid_t writerAlsoIn; // a group its writer is a member of besides its own (kNobodyGroup: none)
  bool copyRefused;   // a new file of its writer's cannot be given it: no copy of the file is kept
  LinkKind link;
};

inline std::string FolderOfPath(const std::string& path)
{
  return path.substr(0, path.rfind('/'));
}

inline std::string LeafOfPath(const std::string& path)
{
  return path.substr(path.rfind('/') + 1);
}

// Where a link of a case leads, or the file's second name is: the file of
// the same name in the folder "linked" beside `path`.
inline std::string LinkedFileOf(const std::string& path)
{
  return FolderOfPath(path) + "/linked/" + LeafOfPath(path);
}

// Makes the folder "linked" beside `path`, of the owner and group of the
// file there: another folder of the user's.
inline bool MakeLinkedFolder(const std::string& path)
{
  const std::string folder = FolderOfPath(LinkedFileOf(path));
  struct stat file
  {
  };
  return stat(path.c_str(), &file) == 0 && (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) &&
         chown(folder.c_str(), file.st_uid, file.st_gid) == 0;
}

inline bool LetOtherUserReadAndWrite(const std::string& path)
{
  return AddToAcl(path, "u:" + std::to_string(kAclUser) + ":rw") &&
         SetAttribute(path, "user.vz2-note", "kept");
}

// The file a case's path names: where its link leads (one step: the
// cases' links lead to files), or the path itself.
inline std::string FileNamedBy(const std::string& path)
{
  const PathIdentity entry = IdentityOf(path);
  if (!S_ISLNK(entry.mode))
    return path;
  return entry.linkText.front() == '/' ? entry.linkText : FolderOfPath(path) + "/" + entry.linkText;
}

// What decides who may open the file a path names, as a save finds it or
// leaves it: the path itself (a link, a file and its inode) and the file it
// names (where a link leads), with its ACL and extended attributes.
struct AccessSnapshot
{
  std::string path;
  PathIdentity entry;
  PathIdentity file;
  std::string acl;
  std::map<std::string, std::string> attributes;
};

inline AccessSnapshot AccessOf(const std::string& path)
{
  const std::string file = FileNamedBy(path);
  return {path, IdentityOf(path), IdentityOf(file), AclOf(file), AttributesOf(file)};
}

// Checks that the file a save left at `path` opens for whoever could open
// the file of the case `c` as it was (`before`), and for no one else: the
// file itself at its own name or its current one (`copy` false: the path
// is what it was, a link to the same file, the file itself where it is
// written in place, its second name still one of its names), or a copy of
// it kept beside it (a file of its own). [test thread]
inline void ExpectWhoMayOpenKept(const WhoMayOpen& c, const AccessSnapshot& before, const std::string& path,
                                 bool copy)
{
  const AccessSnapshot after = AccessOf(path);
  EXPECT_EQ(after.file.mode, before.file.mode);
  EXPECT_EQ(after.file.owner, before.file.owner);
  EXPECT_EQ(after.file.group, before.file.group);
  EXPECT_EQ(after.acl, before.acl);
  EXPECT_EQ(after.attributes, before.attributes);
  if (copy)
  {
    EXPECT_TRUE(S_ISREG(after.entry.mode)) << "a copy is a file";
    EXPECT_NE(after.entry.inode, before.file.inode) << "a copy is a file of its own";
  }
  else
  {
    EXPECT_EQ(after.entry.mode, before.entry.mode) << "a link stays a link";
    EXPECT_EQ(after.entry.linkText, before.entry.linkText);
    EXPECT_EQ(after.entry.inode == before.entry.inode, c.inPlace)
        << (c.inPlace ? "written in place (a link through)" : "written aside");
    if (c.link == LinkKind::kSecondName)
    {
      EXPECT_EQ(IdentityOf(LinkedFileOf(before.path)).inode, after.entry.inode) << "its second name stays";
    }
  }
  if (geteuid() == 0 && c.otherUser != 0)
  {
    EXPECT_EQ(OpenAsUser(c.otherUser, c.otherGroup, path, O_RDWR), 0) << "it may still open it";
  }
}

// The cases: an ACL that names another user and a user attribute (kept on
// the file written aside); a group its user is also in besides its own
// (given to the file written aside); a group its user is not in (planned
// in place); an attribute its user may not set (found as the file is
// written aside, then written in place); none of them (aside, as ever),
// also in a folder whose default ACL names another user (which the file
// must not take); a symbolic link to a file of mode 0600 with an ACL and a
// user attribute in another folder (written through, the link stays), and
// a file of mode 0600 with a second name in another folder (written in
// place). A copy of a file of a group its user is not in, or with an
// attribute its user may not set, is not made.
// What they give a folder is taken back by TakeBackWhatCasesGave.
inline std::vector<WhoMayOpen> WhoMayOpenCases()
{
  return {
      {"an ACL that lets another user read and write, and a user attribute", 0640, LetOtherUserReadAndWrite,
       false, false, false, kAclUser, kAclUserGroup, kNobodyGroup, false, LinkKind::kNone},
      {"a group its user is also in besides its own", 0664,
       [](const std::string& path)
       { return chown(path.c_str(), static_cast<uid_t>(-1), kAclUserGroup) == 0; },
       true, false, false, kAclUser, kAclUserGroup, kAclUserGroup, false, LinkKind::kNone},
      {"a group its user is not in", 0664,
       [](const std::string& path) { return chown(path.c_str(), static_cast<uid_t>(-1), 0) == 0; }, true,
       true, true, kAclUser, 0, kNobodyGroup, true, LinkKind::kNone},
      {"an attribute its user may not set", 0644,
       [](const std::string& path) { return SetAttribute(path, "security.vz2-note", "kept"); }, true, false,
       true, 0, 0, kNobodyGroup, true, LinkKind::kNone},
      {"none of them", 0644, [](const std::string&) { return true; }, false, false, false, 0, 0, kNobodyGroup,
       false, LinkKind::kNone},
      {"none of them, in a folder whose default ACL names another user", 0640,
       [](const std::string& path)
       { return AddToAcl(FolderOfPath(path), "u:" + std::to_string(kAclUser) + ":rw", true); },
       false, false, false, 0, 0, kNobodyGroup, false, LinkKind::kNone},
      {"a symbolic link to a file in another folder, with an ACL and a user attribute", 0600,
       [](const std::string& path)
       {
         const std::string linked = LinkedFileOf(path);
         return MakeLinkedFolder(path) && rename(path.c_str(), linked.c_str()) == 0 &&
                symlink(("linked/" + LeafOfPath(path)).c_str(), path.c_str()) == 0 &&
                LetOtherUserReadAndWrite(linked);
       },
       false, false, true, kAclUser, kAclUserGroup, kNobodyGroup, false, LinkKind::kSymbolic},
      {"a second name in another folder", 0600,
       [](const std::string& path)
       { return MakeLinkedFolder(path) && link(path.c_str(), LinkedFileOf(path).c_str()) == 0; },
       false, true, true, 0, 0, kNobodyGroup, false, LinkKind::kSecondName},
  };
}

// Takes back what a case gave the folder of each of `paths`: its default
// ACL, and the folder "linked" beside them with what it holds.
inline bool TakeBackWhatCasesGave(const std::vector<std::string>& paths)
{
  bool ok = true;
  for (const std::string& path : paths)
  {
    ok = RemoveDefaultAcl(FolderOfPath(path)) && ok;
    const std::string linked = FolderOfPath(LinkedFileOf(path));
    for (const std::string& name : ListFolder(linked))
      unlink((linked + "/" + name).c_str());
    rmdir(linked.c_str());
  }
  return ok;
}

} // namespace vztest
