// The POSIX file calls (Linux, macOS); Windows: UserFileIOWindows.cpp.
#if !defined(_WIN32)
#include "UserFileIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace
{
bool IsFolder(const std::string& path)
{
  struct stat info
  {
  };
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The writer's own permission, as the kernel would grant it to open() or
// rename() (effective ids).
bool MayAccess(const std::string& path, int how)
{
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

std::string LeafOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of symbolic links at `path` ends: each link's text read
// from its own folder. False with errno for a loop or a link that cannot be
// read; a missing end is not an error here.
bool FollowLinks(const std::string& path, std::string& target, struct stat& info, bool& exists)
{
  target = path;
  for (int hops = 0;; ++hops)
  {
    if (lstat(target.c_str(), &info) != 0)
    {
      if (errno != ENOENT && errno != ENOTDIR)
        return false;
      exists = false;
      return true;
    }
    if (!S_ISLNK(info.st_mode))
    {
      exists = true;
      return true;
    }
    if (hops == 40) // the kernel's own limit
    {
      errno = ELOOP;
      return false;
    }
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(target.c_str(), &link[0], link.size());
    if (n < 0)
      return false;
    link.resize(static_cast<size_t>(n));
    if (link.empty())
    {
      errno = ENOENT;
      return false;
    }
    target = link.front() == '/' ? link : FolderOfFile(target) + "/" + link;
  }
}

// Writes `bytes` and closes `fd` whatever happens; false with errno (the
// first failure) when either failed.
bool WriteAndClose(int fd, std::string_view bytes)
{
  bool ok = WriteAllBytes(fd, bytes);
  int error = errno;
  if (close(fd) != 0 && ok)
  {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

FileWritePlan Refused(FileWritePlan plan, int error, bool folderProblem)
{
  plan.way = FileWritePlan::Way::kRefused;
  plan.error = error;
  plan.folderProblem = folderProblem;
  return plan;
}

std::atomic<unsigned> sTempCounter{0};

// Whether the writer may give a file of its own the group `group`: its
// own group, one it is a member of, or any for the superuser (chown(2)).
bool MayGiveGroup(gid_t group)
{
  if (geteuid() == 0 || group == getegid())
    return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

#if defined(__linux__)
// An extended attribute: its name ("user.note", "system.posix_acl_access")
// and its value, as the file system holds them.
struct Attribute
{
  std::string name;
  std::string value;
};

// The extended attributes the writer can see on the file at `path` (a
// link is not followed: the caller names the file itself), the access ACL
// among them. A file system without extended attributes has none. False
// with errno when they cannot be read.
bool ReadAttributes(const std::string& path, std::vector<Attribute>& out)
{
  out.clear();
  std::string names;
  for (;;)
  {
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size < 0)
      return errno == ENOTSUP || errno == ENOSYS;
    names.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : llistxattr(path.c_str(), &names[0], names.size());
    if (got >= 0)
    {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) // ERANGE: one was added meanwhile
      return false;
  }
  for (size_t at = 0; at < names.size();)
  {
    const size_t end = names.find('\0', at);
    Attribute attribute;
    attribute.name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? names.size() : end + 1;
    if (attribute.name.empty())
      continue;
    for (;;)
    {
      const ssize_t size = lgetxattr(path.c_str(), attribute.name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA)
        break; // removed meanwhile
      if (size < 0)
        return false;
      attribute.value.assign(static_cast<size_t>(size), '\0');
      const ssize_t got = size == 0 ? 0
                                    : lgetxattr(path.c_str(), attribute.name.c_str(), &attribute.value[0],
                                                attribute.value.size());
      if (got >= 0)
      {
        attribute.value.resize(static_cast<size_t>(got));
        out.push_back(std::move(attribute));
        break;
      }
      if (errno == ENODATA)
        break;
      if (errno != ERANGE) // ERANGE: it grew meanwhile
        return false;
    }
  }
  return true;
}

// Gives the file open at `fd` the attribute, unless it holds that value
// already (a security label the new file got from its folder, an ACL it
// inherited that is the same): 0, or the errno of the refusal (EPERM for a
// name the writer may not set, as trusted.* or security.*; ENOTSUP).
int GiveAttribute(int fd, const Attribute& attribute)
{
  std::string held(attribute.value.size(), '\0');
  const ssize_t got = fgetxattr(fd, attribute.name.c_str(), held.empty() ? nullptr : &held[0], held.size());
  if (got == static_cast<ssize_t>(attribute.value.size()) && held == attribute.value)
    return 0;
  return fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) == 0
             ? 0
             : errno;
}

// A file's access ACL, as the file system names it.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// Attributes of the "system." namespace are the file system's own view of
// the file's permissions (the access ACL, an NFSv4 ACL): a chmod rewrites
// them, so they are set after the mode, and nothing changes the mode after
// them (a chmod would turn an ACL's mask into the group's permission).
bool IsPermissionAttribute(const Attribute& attribute)
{
  return attribute.name.rfind("system.", 0) == 0;
}
#endif

// Gives the new file open at `fd`, written aside to replace `plan`'s
// target (or to be a copy of `copyOf`), what decides who may open that
// file: its group, its extended attributes (its ACL among them; an ACL the
// new file inherited from its folder's default ACL is taken away again
// when that file has none) and its mode, in that order. 0, or the errno of
// the step that failed;
// `inPlaceInstead` is set when that step was the group or an attribute,
// which the new file cannot take: the target is then to be written in
// place, where it keeps them all.
int GiveWhatItReplaces(int fd, const FileWritePlan& plan, bool& inPlaceInstead)
{
  const auto cannotTake = [&inPlaceInstead](int error)
  {
    inPlaceInstead = true;
    return error;
  };
  struct stat info
  {
  };
  if (fstat(fd, &info) != 0)
    return errno;
  if (info.st_gid != static_cast<gid_t>(plan.group) &&
      fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(plan.group)) != 0)
    return cannotTake(errno);
#if defined(__linux__)
  std::vector<Attribute> attributes;
  if (!ReadAttributes(plan.copyOf.empty() ? plan.target : plan.copyOf, attributes))
    return cannotTake(errno);
  bool hasAcl = false;
  for (const Attribute& attribute : attributes)
  {
    hasAcl = hasAcl || attribute.name == kAccessAcl;
    const int error = IsPermissionAttribute(attribute) ? 0 : GiveAttribute(fd, attribute);
    if (error != 0)
      return cannotTake(error);
  }
  if (!hasAcl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return cannotTake(errno);
#endif
  if (fchmod(fd, static_cast<mode_t>(plan.mode)) != 0)
    return errno;
#if defined(__linux__)
  for (const Attribute& attribute : attributes)
  {
    const int error = IsPermissionAttribute(attribute) ? GiveAttribute(fd, attribute) : 0;
    if (error != 0)
      return cannotTake(error);
  }
#endif
  return 0;
}

// Asks the file system for the disk space of the first `length` bytes of
// the file open at `fd`: 0, or the errno of a refusal.
int AllocateSpace(int fd, off_t length)
{
  int error = 0;
#if defined(__linux__)
  // The system call itself: glibc's posix_fallocate stands in for a file
  // system that cannot reserve by reading the file a byte at a time, which a
  // descriptor open for writing only cannot, and says EBADF then.
  while (fallocate(fd, 0, 0, length) != 0 && (error = errno) == EINTR)
    error = 0;
#else
  // macOS has no posix_fallocate, and its F_PREALLOCATE takes blocks past
  // the file's allocated end only, never a sparse file's holes: the space
  // is written instead (TakeSpaceByWriting), as on a Linux file system that
  // cannot reserve. The user files it writes are small.
  (void)fd;
  (void)length;
  error = ENOTSUP;
#endif
  return error;
}

// Whether a refusal of AllocateSpace is one the file's disk gives for the
// space itself (full, over quota, past the file size limit, failing), as a
// write would; any other means the file system cannot reserve.
bool IsRefusalOfSpace(int error)
{
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// Writes zeros over the bytes [from, to) of the file open at `fd`; 0 or
// errno.
int WriteZeros(int fd, off_t from, off_t to)
{
  static const char kZeros[65536] = {};
  while (from < to)
  {
    const size_t chunk = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(sizeof kZeros)));
    const ssize_t n = pwrite(fd, kZeros, chunk, from);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO; // no progress and no error, as WriteAllBytes says
    from += n;
  }
  return 0;
}

// The space of the first `length` bytes of a regular file of `oldLength`
// bytes, taken where the file system cannot reserve it: zeros written
// where the file holds none of its own bytes on the disk, so that no byte
// it holds changes. They go into the holes of a sparse file (which read as
// zeros already; a file system that cannot tell its holes shows none) and
// after its end, up to `length`. 0, or the errno of the write that found
// the disk full; the file may then be longer, which the caller undoes.
int TakeSpaceByWriting(int fd, off_t oldLength, off_t length)
{
  // Finding the holes moves the descriptor's offset: it is put back, so the
  // file is still written from where it was.
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  int error = 0;
  const off_t within = std::min(oldLength, length);
  for (off_t at = 0; at < within && error == 0;)
  {
    const off_t hole = lseek(fd, at, SEEK_HOLE);
    if (hole < 0 || hole >= within)
      break;
    off_t data = lseek(fd, hole, SEEK_DATA);
    if (data < 0 || data > within)
      data = within; // the hole runs to the end
    error = WriteZeros(fd, hole, data);
    at = data;
  }
  if (error == 0 && length > oldLength)
    error = WriteZeros(fd, oldLength, length);
  if (offset >= 0)
    lseek(fd, offset, SEEK_SET);
  return error;
}
} // namespace

bool ReserveLength(int fd, uint64_t length)
{
  struct stat before
  {
  };
  if (length == 0 || fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
    return true;
  if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
  {
    errno = EFBIG;
    return false;
  }
  const off_t wanted = static_cast<off_t>(length);
  int error = AllocateSpace(fd, wanted);
  if (error != 0 && !IsRefusalOfSpace(error))
    error = TakeSpaceByWriting(fd, before.st_size, wanted);
  if (error == 0)
    return true;
  // What a failed reservation had grown (zeros past the old end) is cut
  // off again, so no byte of the file differs.
  struct stat after
  {
  };
  if (fstat(fd, &after) == 0 && after.st_size != before.st_size)
    (void)ftruncate(fd, before.st_size);
  errno = error;
  return false;
}

namespace
{
// Reads all of the file open at `fd` from its start into `out`; false
// with errno.
bool ReadAllFrom(int fd, std::string& out)
{
  out.clear();
  char buffer[16384];
  for (off_t at = 0;;)
  {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    out.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// The kInPlace way of WriteFileAtomically. A regular file's old bytes are
// read first, through the descriptor that writes it, so that they can be
// put back should the write fail once the length is reserved (a failing
// disk, a write that makes no progress): the file then holds the old bytes
// again, at their old length.
bool WriteInPlace(const FileWritePlan& plan, std::string_view bytes)
{
  std::string old;
  bool kept = false;
  const int fd = OpenInPlace(plan, bytes.size(), plan.regular ? &old : nullptr, &kept);
  if (fd < 0)
    return false;
  bool ok = WriteAllBytes(fd, bytes) && EndInPlace(fd, bytes.size());
  int error = errno;
  if (!ok && kept && lseek(fd, 0, SEEK_SET) == 0)
    (void)(WriteAllBytes(fd, old) && EndInPlace(fd, old.size()));
  if (close(fd) != 0 && ok)
  {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}
} // namespace

std::string EndOfLinks(const std::string& path)
{
  std::string target;
  struct stat info
  {
  };
  bool exists = false;
  (void)FollowLinks(path, target, info, exists);
  return target;
}

std::string FolderOfFile(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool IsAppendOnlyFolder(const std::string& folder)
{
#if defined(__linux__)
  // The folder's own flags, as lsattr reads them.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  int flags = 0;
  const bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return appendOnly;
#elif defined(__APPLE__)
  struct stat info
  {
  };
  return stat(folder.c_str(), &info) == 0 && (info.st_flags & (UF_APPEND | SF_APPEND)) != 0;
#else
  (void)folder;
  return false;
#endif
}

bool IsAppendOnlyFile(const std::string& path)
{
#if defined(__linux__)
  // The file's attributes, as lsattr reads its flags, from its status: the
  // file is never opened (a device's open may do something).
  struct statx info
  {
  };
  return statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &info) == 0 &&
         (info.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
         (info.stx_attributes & STATX_ATTR_APPEND) != 0;
#elif defined(__APPLE__)
  struct stat info
  {
  };
  return stat(path.c_str(), &info) == 0 && (info.st_flags & (UF_APPEND | SF_APPEND)) != 0;
#else
  (void)path;
  return false;
#endif
}

bool WriteAllBytes(int fd, std::string_view bytes)
{
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
    {
      errno = EIO; // no progress and no error: retrying could spin forever
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool EnsureUserFolder(const std::string& folder, std::vector<MadeFolder>* made)
{
  if (folder.empty())
  {
    errno = ENOENT;
    return false;
  }
  if (IsFolder(folder))
    return true;
  // Create the missing parents first, outermost first. A parent that
  // cannot be made says why (a read-only file system, another user's
  // folder), not the missing parent the folder's own mkdir would find.
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !EnsureUserFolder(folder.substr(0, slash), made))
    return false;
  if (mkdir(folder.c_str(), 0700) == 0)
  {
    if (made)
      made->push_back(MadeFolder{folder});
    return true;
  }
  const int error = errno;
  if (IsFolder(folder)) // another process may have made it meanwhile
    return true;
  // Something else holds the name: a file, or a symbolic link that leads
  // nowhere (mkdir does not follow it), which stat names as missing.
  struct stat info
  {
  };
  errno = error != EEXIST ? error : stat(folder.c_str(), &info) != 0 ? errno : ENOTDIR;
  return false;
}

void RemoveMadeFolders(const std::vector<MadeFolder>& made)
{
  const int error = errno; // the failed save's cause stays the caller's
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
    rmdir(folder->path.c_str()); // refused for a folder that is not empty
  errno = error;
}

namespace
{
// The files no save may write (SetFilesSavesNeverWrite): none in a host.
std::mutex sOffLimitsMutex;
std::vector<FileOffLimits> sOffLimits;

// The place a file is written at: its folder resolved (symbolic links, "."
// and ".."), then its name; empty when the folder cannot be resolved.
std::string PlaceOf(const std::string& path)
{
  const std::string leaf = LeafOf(path);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return std::string();
  char* folder = realpath(FolderOfFile(path).c_str(), nullptr);
  if (!folder)
    return std::string();
  const std::string resolved(folder);
  free(folder);
  return (resolved == "/" ? std::string() : resolved) + "/" + leaf;
}

// Whether the file a save of `path` writes (`target`, where its links
// lead) is one of the files off limits, as they are now: the same file by
// device and inode, or the same place, where a file not there yet will be.
// Fills in `refusal` for the first it is.
bool IsOffLimits(const std::string& path, const std::string& target, SaveRefusal& refusal)
{
  std::vector<FileOffLimits> files;
  {
    std::lock_guard<std::mutex> lock(sOffLimitsMutex);
    files = sOffLimits;
  }
  if (files.empty())
    return false;
  struct stat written
  {
  };
  const bool there = stat(target.c_str(), &written) == 0;
  const std::string place = PlaceOf(target);
  for (const FileOffLimits& file : files)
  {
    struct stat kept
    {
    };
    const bool keptThere =
        file.standardInput ? fstat(STDIN_FILENO, &kept) == 0 : stat(file.path.c_str(), &kept) == 0;
    bool same = there && keptThere && kept.st_dev == written.st_dev && kept.st_ino == written.st_ino;
    // Where the program's own write of the file goes: the end of its links.
    std::string keptPlace;
    std::string end;
    struct stat info
    {
    };
    bool exists = false;
    if (!file.standardInput && FollowLinks(file.path, end, info, exists))
      keptPlace = PlaceOf(end);
    same = same || (!place.empty() && place == keptPlace);
    if (!same)
      continue;
    refusal.error = EPERM;
    refusal.path = path;
    refusal.file = file;
    struct stat own
    {
    };
    if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
      refusal.reach = SaveRefusal::Reach::kLink;
    else if (!keptPlace.empty() && PlaceOf(path) == keptPlace)
      refusal.reach = SaveRefusal::Reach::kSameName;
    else
      refusal.reach = SaveRefusal::Reach::kOtherName;
    return true;
  }
  return false;
}

// A save's own refusals, before anything is opened: a file that is not a
// regular file (a FIFO would hold the save until a reader comes, a device
// would take the text for its own), which the write rule alone writes in
// place, and a file off limits. Then the rule's own refusal. Notes what it
// refused for LastSaveRefusal.
bool SaveMayWrite(const std::string& path, const FileWritePlan& plan)
{
  ForgetSaveRefusal();
  struct stat info
  {
  };
  const bool kindKnown = plan.way != FileWritePlan::Way::kRefused || plan.error == ENXIO; // ENXIO: a socket
  if (kindKnown && !plan.target.empty() && lstat(plan.target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode))
  {
    SaveRefusal refusal;
    refusal.error = ENODEV;
    refusal.path = path;
    NoteSaveRefusal(std::move(refusal));
    errno = ENODEV;
    return false;
  }
  if (plan.way == FileWritePlan::Way::kRefused)
  {
    errno = plan.error;
    return false;
  }
  SaveRefusal refusal;
  if (IsOffLimits(path, plan.target, refusal))
  {
    NoteSaveRefusal(std::move(refusal));
    errno = EPERM;
    return false;
  }
  return true;
}
} // namespace

void SetFilesSavesNeverWrite(std::vector<FileOffLimits> files)
{
  std::lock_guard<std::mutex> lock(sOffLimitsMutex);
  sOffLimits = std::move(files);
}

bool MaySaveTo(const std::string& path)
{
  return SaveMayWrite(path, PlanFileWrite(path));
}

bool MayRemoveUserFile(const std::string& path)
{
  ForgetSaveRefusal();
  struct stat entry
  {
  };
  if (lstat(path.c_str(), &entry) != 0)
    return true; // nothing there to remove
  SaveRefusal refusal;
  if (!IsOffLimits(path, EndOfLinks(path), refusal))
    return true;
  NoteSaveRefusal(std::move(refusal));
  errno = EPERM;
  return false;
}

FileWritePlan PlanFileWrite(const std::string& path)
{
  FileWritePlan plan;
  if (path.empty())
    return Refused(plan, ENOENT, false);
  struct stat info
  {
  };
  bool exists = false;
  if (!FollowLinks(path, plan.target, info, exists))
    return Refused(plan, errno, false);
  const std::string folder = FolderOfFile(plan.target);
  if (!exists)
  {
    // A new file: its folder must take it.
    struct stat folderInfo
    {
    };
    if (stat(folder.c_str(), &folderInfo) != 0)
      return Refused(plan, errno, true);
    if (!S_ISDIR(folderInfo.st_mode))
      return Refused(plan, ENOTDIR, true);
    if (!MayAccess(folder, W_OK | X_OK))
      return Refused(plan, errno, true);
    if (plan.target.back() == '/')
      return Refused(plan, EISDIR, false);
    if (IsAppendOnlyFolder(folder))
      return Refused(plan, EPERM, true);
    plan.way = FileWritePlan::Way::kAside;
    return plan;
  }
  if (S_ISDIR(info.st_mode))
    return Refused(plan, EISDIR, false);
  if (S_ISSOCK(info.st_mode))
    return Refused(plan, ENXIO, false);
  if (!MayAccess(plan.target, W_OK))
    return Refused(plan, errno, false);
  // An append-only file takes bytes after its end only: it can be neither
  // renamed over nor written from its start.
  if (IsAppendOnlyFile(plan.target))
    return Refused(plan, EPERM, false);
  // A file written aside is a new file: it can be given the old one's
  // group only by a member of that group (CreateAsideFile gives it the
  // rest, or the file is written in place after all).
  if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1 &&
      MayAccess(folder, W_OK | X_OK) && !IsAppendOnlyFolder(folder) && MayGiveGroup(info.st_gid))
  {
    plan.way = FileWritePlan::Way::kAside;
    plan.replaces = true;
    plan.mode = static_cast<unsigned>(info.st_mode & 07777);
    plan.group = static_cast<unsigned>(info.st_gid);
    return plan;
  }
  plan.way = FileWritePlan::Way::kInPlace;
  plan.regular = S_ISREG(info.st_mode);
  return plan;
}

int CreateAsideFile(const FileWritePlan& plan, const std::string& tempPath, bool& inPlaceInstead)
{
  inPlaceInstead = false;
  const bool takesAccess = plan.replaces || !plan.copyOf.empty();
  const int fd = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, takesAccess ? 0600 : 0666);
  if (fd < 0 || !takesAccess)
    return fd;
  // The replaced file's group, attributes and mode, whatever the umask.
  const int error = GiveWhatItReplaces(fd, plan, inPlaceInstead);
  if (error != 0)
  {
    close(fd);
    unlink(tempPath.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

FileWritePlan InPlaceInstead(const FileWritePlan& plan)
{
  FileWritePlan inPlace;
  inPlace.way = FileWritePlan::Way::kInPlace;
  inPlace.target = plan.target;
  inPlace.regular = true;
  return inPlace;
}

bool PutAsideFileInPlace(const FileWritePlan& plan, const std::string& tempPath)
{
  const int fd = open(tempPath.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0)
    close(fd);
  if (!synced || !RenameAsideFile(plan, tempPath))
  {
    const int why = synced ? errno : error;
    unlink(tempPath.c_str());
    errno = why;
    return false;
  }
  return true;
}

namespace
{
// Makes a new entry of the folder of `path` (a rename) durable; a failure
// here loses nothing already visible, so it is not reported.
void SyncFolderOf(const std::string& path)
{
  const int dirFd = open(FolderOfFile(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0)
  {
    fsync(dirFd);
    close(dirFd);
  }
}
} // namespace

bool RenameAsideFile(const FileWritePlan& plan, const std::string& tempPath)
{
  if (rename(tempPath.c_str(), plan.target.c_str()) != 0)
    return false;
  SyncFolderOf(plan.target);
  return true;
}

int OpenInPlaceTarget(const FileWritePlan& plan, std::string* old, bool* kept)
{
  if (kept)
    *kept = false;
  int fd = -1;
  // A FIFO is never opened for reading: that would make the writer its
  // reader. A regular file whose old bytes are wanted is read through the
  // descriptor that writes it, when the writer may read it.
  if (old && plan.regular)
  {
    do
      fd = open(plan.target.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    // A file past the settings files' limit is none of the program's own:
    // its bytes are not read (gigabytes would hold up the saving thread and
    // fill the memory), and its reserved length alone guards it.
    struct stat info
    {
    };
    if (fd >= 0 && kept && fstat(fd, &info) == 0 &&
        static_cast<uint64_t>(info.st_size) <= kMaxSettingsFileBytes)
      *kept = ReadAllFrom(fd, *old);
  }
  if (fd < 0)
  {
    do
      fd = open(plan.target.c_str(), O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  return fd;
}

int OpenInPlace(const FileWritePlan& plan, uint64_t length, std::string* old, bool* kept)
{
  const int fd = OpenInPlaceTarget(plan, old, kept);
  if (fd >= 0 && !ReserveLength(fd, length))
  {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool EndInPlace(int fd, uint64_t length)
{
  struct stat info
  {
  };
  if (fstat(fd, &info) != 0)
    return false;
  if (!S_ISREG(info.st_mode))
    return true;
  if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
  {
    errno = EFBIG;
    return false;
  }
  int result = 0;
  do
    result = ftruncate(fd, static_cast<off_t>(length));
  while (result != 0 && errno == EINTR);
  return result == 0 && fsync(fd) == 0;
}

namespace
{
// WriteFileAtomically by a plan made for `path`.
bool WriteByPlan(const std::string& path, const FileWritePlan& plan, std::string_view bytes)
{
  if (!SaveMayWrite(path, plan))
    return false;
  switch (plan.way)
  {
  case FileWritePlan::Way::kRefused:
    errno = plan.error;
    return false;
  case FileWritePlan::Way::kInPlace:
    return WriteInPlace(plan, bytes);
  case FileWritePlan::Way::kAside:
    break;
  }
  // A hidden name with a ".tmp" tail, which neither the preset scan (".json")
  // nor the headphone reader (".headphone") will ever pick up. A target
  // whose own name is near the file system's limit (255 bytes) leaves no
  // room for the "." and ".<pid>-<n>.tmp" around it: such a file is staged
  // as ".vz2-save.<pid>-<n>.tmp" in the same folder instead, so every file
  // whose own name fits is saved.
  const std::string folder = FolderOfFile(plan.target) + "/";
  const std::string leaf = LeafOf(plan.target);
  std::string temp;
  int fd = -1;
  bool shortName = false;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
  {
    temp = folder + "." + (shortName ? std::string("vz2-save") : leaf) + "." + std::to_string(getpid()) +
           "-" + std::to_string(sTempCounter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    bool inPlaceInstead = false;
    fd = CreateAsideFile(plan, temp, inPlaceInstead);
    if (inPlaceInstead && plan.copyOf.empty())
      return WriteInPlace(InPlaceInstead(plan), bytes);
    if (fd < 0)
    {
      if (errno == ENAMETOOLONG && !shortName)
        shortName = true;
      else if (errno != EEXIST)
        return false;
    }
  }
  if (fd < 0)
    return false;

  if (!WriteAndClose(fd, bytes))
  {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return PutAsideFileInPlace(plan, temp);
}

// Renames the entry `from` to `to` where `to` is free: false with EEXIST
// where it is taken, the entries as they were.
bool RenameToFreeName(const std::string& from, const std::string& to)
{
#if defined(__linux__)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) // a file system that cannot rename so: asked first, below
    return false;
#elif defined(__APPLE__)
  if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0)
    return true;
  if (errno != ENOTSUP)
    return false;
#endif
  struct stat info
  {
  };
  if (lstat(to.c_str(), &info) == 0)
  {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}
} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
  return WriteByPlan(path, PlanFileWrite(path), bytes);
}

bool WriteCopyOfFile(const std::string& path, const std::string& original, std::string_view bytes)
{
  FileWritePlan plan = PlanFileWrite(path);
  struct stat info
  {
  };
  if (plan.way == FileWritePlan::Way::kAside && !plan.replaces && stat(original.c_str(), &info) == 0 &&
      S_ISREG(info.st_mode))
  {
    plan.copyOf = EndOfLinks(original);
    plan.mode = static_cast<unsigned>(info.st_mode & 07777);
    plan.group = static_cast<unsigned>(info.st_gid);
  }
  return WriteByPlan(path, plan, bytes);
}

bool WriteFileTakingPlaceOf(const std::string& path, const std::string& earlier, std::string_view bytes)
{
  struct stat entry
  {
  };
  struct stat file
  {
  };
  // Only a file (or a link) of the earlier name takes the place, and only a
  // free one.
  const bool earlierFile =
      lstat(earlier.c_str(), &entry) == 0 && !(stat(earlier.c_str(), &file) == 0 && S_ISDIR(file.st_mode));
  if (!earlierFile || lstat(path.c_str(), &entry) == 0 || errno != ENOENT)
    return WriteFileAtomically(path, bytes);
  // Refused as a save of the earlier name refuses it, before it moves.
  if (!MaySaveTo(earlier))
    return false;
  if (!RenameToFreeName(earlier, path))
    return errno == EEXIST ? WriteFileAtomically(path, bytes) : false;
  SyncFolderOf(path);
  if (WriteFileAtomically(path, bytes))
    return true;
  const int error = errno;
  if (RenameToFreeName(path, earlier))
    SyncFolderOf(earlier);
  errno = error;
  return false;
}

namespace
{
// Reads the whole regular file at `path` into `out`, up to `limit` bytes: a
// longer one, by its status or as it is read, is EFBIG, its length in
// `size`.
bool ReadFileUpTo(const std::string& path, std::string& out, uint64_t limit, uint64_t* size)
{
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block us
  if (fd < 0)
    return false;
  struct stat info
  {
  };
  const bool stated = fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > limit)
  {
    const int error = !stated                  ? errno
                      : S_ISDIR(info.st_mode)  ? EISDIR
                      : !S_ISREG(info.st_mode) ? ENODEV
                                               : EFBIG;
    if (error == EFBIG && size)
      *size = static_cast<uint64_t>(info.st_size);
    close(fd);
    errno = error;
    return false;
  }
  char buffer[16384];
  bool ok = true;
  int error = 0;
  for (;;)
  {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      error = errno;
      ok = false;
      break;
    }
    if (n == 0)
      break;
    if (static_cast<uint64_t>(n) > limit - out.size())
    {
      // Grown past the limit since its status was taken.
      if (size)
        *size = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size)
                                      : out.size() + static_cast<uint64_t>(n);
      error = EFBIG;
      ok = false;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok)
  {
    out.clear();
    errno = error;
  }
  return ok;
}
} // namespace

bool ReadWholeFile(const std::string& path, std::string& out)
{
  return ReadFileUpTo(path, out, std::numeric_limits<uint64_t>::max(), nullptr);
}

bool ReadSettingsFile(const std::string& path, std::string& out, uint64_t* size)
{
  return ReadFileUpTo(path, out, kMaxSettingsFileBytes, size);
}

bool RemoveUserFile(const std::string& path)
{
  return unlink(path.c_str()) == 0;
}

bool IsEntryOfItsFolder(const std::string& path)
{
  struct stat info
  {
  };
  const bool found = lstat(path.c_str(), &info) == 0;
  const int error = errno;
  if (!found && error != EACCES)
    return false;
  // The lookup may take another spelling (a file system that ignores case)
  // or be refused (a folder that is listed but not searched): the listing
  // decides where there is one.
  const size_t slash = path.rfind('/');
  std::vector<std::string> names;
  if (slash == std::string::npos || !ListFolderEntries(path.substr(0, slash), names))
  {
    errno = error;
    return found;
  }
  if (std::find(names.begin(), names.end(), std::string_view(path).substr(slash + 1)) != names.end())
    return true;
  errno = ENOENT;
  return false;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
  struct stat first
  {
  };
  struct stat second
  {
  };
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool ListFolderEntries(const std::string& folder, std::vector<std::string>& names,
                       const std::atomic<bool>* stop)
{
  names.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return false;
  // readdir on a stream owned by this thread alone is thread-safe in glibc.
  while (const dirent* entry = readdir(dir))
  {
    if (stop && stop->load(std::memory_order_acquire))
      break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
      continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return true;
}
#endif // !_WIN32
