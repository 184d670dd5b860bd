#pragma once
// A small disk of the test's own: a tmpfs of a few pages mounted on a fresh
// temporary folder while the object lives, then unmounted and removed, for
// the tests of what a writer does when the disk is full or read-only. Only the superuser
// may mount one (as CI runs the tests); a test made by another user skips
// what needs it.
//
// Header only, Linux.
#include "Utf8Fs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vztest
{

class SmallDisk
{
public:
  // A disk of `bytes` (whole pages), mounted with mode 0755 so that the
  // user nobody may enter it: on `folder`, an empty folder of the test's
  // (which stays when the disk goes), or on a fresh temporary folder.
  explicit SmallDisk(size_t bytes, const std::string& folder = std::string())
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
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mMounted =
        geteuid() == 0 && mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk()
  {
    if (mMounted)
      umount2(mPath.c_str(), MNT_DETACH); // what is on it goes with it
    if (mMadeFolder)
      rmdir(mPath.c_str());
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

private:
  std::string mPath;
  bool mMadeFolder = false;
  bool mMounted = false;
};

} // namespace vztest
