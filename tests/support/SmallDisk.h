#pragma once
// A small disk of the test's own: a tmpfs of a few pages mounted on a fresh
// temporary folder while the object lives, then unmounted and removed, for
// the tests of what a writer does when the disk is full or read-only. Only the superuser
// may mount one (as CI runs the tests); a test made by another user skips
// what needs it. An ext2 disk instead (an image made by mke2fs, mounted
// through a loop device) has a file system that cannot reserve space
// (fallocate says EOPNOTSUPP), as many network and FUSE file systems. An
// ext4 disk keeps the flags chattr sets (SetAppendOnly).
//
// Header only, Linux.
#include "Utf8Fs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vztest
{

class SmallDisk
{
public:
  enum class Kind
  {
    kTmpfs,
    kExt2,
    kExt4,
  };

  // A disk of `bytes` (whole pages; whole KiB for ext2 and ext4), mounted
  // with mode 0755 so that the user nobody may enter it: on `folder`, an
  // empty folder of the test's (which stays when the disk goes), or on a
  // fresh temporary folder.
  explicit SmallDisk(size_t bytes, const std::string& folder = std::string(), Kind kind = Kind::kTmpfs)
  {
    if (folder.empty())
    {
      mPath = MakeTempFolder("vz_small_disk_");
      if (mPath.empty())
        return;
      mMadeFolder = true;
    }
    else
      mPath = folder;
    if (geteuid() != 0)
      return;
    if (kind != Kind::kTmpfs)
    {
      mMounted = MountExt(bytes, kind == Kind::kExt2 ? "ext2" : "ext4");
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mMounted = mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk()
  {
    if (mMounted)
      umount2(mPath.c_str(), MNT_DETACH); // what is on it goes with it (and the loop device)
    if (mMadeFolder)
      rmdir(mPath.c_str());
    if (!mImageFolder.empty())
    {
      unlink((mImageFolder + "/disk.img").c_str());
      rmdir(mImageFolder.c_str());
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mMounted; }
  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }

  // Mounts the disk again read-only, with what it holds, as a disk that
  // went read-only after an error is. False when it could not be.
  bool MakeReadOnly() const
  {
    return mMounted && mount(nullptr, mPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                             nullptr) == 0;
  }

  // Fills every free byte of the disk with the file `name` (zeros), so the
  // next byte any file needs finds the disk full. False when the disk did
  // not fill.
  bool Fill(const std::string& name = "filler") const
  {
    const int fd = open((*this / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    const char zeros[4096] = {};
    ssize_t n = 0;
    while ((n = write(fd, zeros, sizeof zeros)) > 0 || (n < 0 && errno == EINTR))
    {
    }
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }

  // Makes the folder or file at `path` append-only (chattr +a), or no
  // longer (chattr -a): its flags set as chattr sets them, which ext4
  // keeps. False when they could not be.
  static bool SetAppendOnly(const std::string& path, bool on) { return SetFlag(path, FS_APPEND_FL, on); }

  // Makes the folder or file at `path` immutable (chattr +i), or no longer
  // (chattr -i), as SetAppendOnly does.
  static bool SetImmutable(const std::string& path, bool on) { return SetFlag(path, FS_IMMUTABLE_FL, on); }

private:
  static bool SetFlag(const std::string& path, int flag, bool on)
  {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }

  // An ext2 or ext4 (`type`) image of `bytes` in a folder of its own, its
  // whole space the superuser's and everyone's alike (no blocks kept back,
  // no journal), mounted on mPath by mount(8) through a loop device that
  // goes with the mount.
  bool MountExt(size_t bytes, const std::string& type)
  {
    mImageFolder = MakeTempFolder("vz_small_" + type + "_");
    if (mImageFolder.empty())
      return false;
    const std::string image = mImageFolder + "/disk.img";
    const std::string command = "mke2fs -q -t " + type + " -O ^has_journal -m 0 -b 1024 -F '" + image + "' " +
                                std::to_string(bytes / 1024) +
                                " >/dev/null 2>&1 && mount -o loop,nosuid,nodev '" + image + "' '" + mPath +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  std::string mPath;
  std::string mImageFolder; // an ext2 or ext4 disk's image
  bool mMadeFolder = false;
  bool mMounted = false;
};

} // namespace vztest
