#pragma once
// A loop device of the test's own: a block device that reads the file
// `image` while the object lives, its node made in a folder of the test's
// (never one of the system's nodes in /dev), read-only, and cleared by the
// kernel once the last descriptor of it closes (so a test that dies leaves
// none behind). Only the superuser may make one (as CI runs the tests);
// Path() is empty otherwise, and Why() says why, for the test to say so.
//
// Header only, Linux.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vztest
{

class LoopDevice
{
public:
  // A device reading `image`, its node at `node` (a name not yet taken).
  LoopDevice(const std::string& image, const std::string& node)
  {
    if (geteuid() != 0)
    {
      mWhy = "only the superuser makes a loop device";
      return;
    }
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int backing = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (control < 0 || backing < 0)
      mWhy = std::string(control < 0 ? "/dev/loop-control" : image) + ": " + std::strerror(errno);
    // Another process may take the free device first: then the next one.
    for (int attempt = 0; attempt < 8 && mWhy.empty() && mFd < 0; ++attempt)
    {
      const int number = ioctl(control, LOOP_CTL_GET_FREE);
      unlink(node.c_str());
      if (number < 0 || mknod(node.c_str(), S_IFBLK | 0600, makedev(7, static_cast<unsigned>(number))) != 0)
      {
        mWhy = std::string("no loop device: ") + std::strerror(errno);
        break;
      }
      const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && ioctl(fd, LOOP_SET_FD, backing) == 0)
      {
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(fd, LOOP_SET_STATUS64, &info) != 0)
        {
          mWhy = std::string("the loop device takes no settings: ") + std::strerror(errno);
          ioctl(fd, LOOP_CLR_FD, 0);
          close(fd);
          break;
        }
        mFd = fd;
        mPath = node;
        break;
      }
      const int why = errno;
      if (fd >= 0)
        close(fd);
      if (why != EBUSY)
        mWhy = std::string("no loop device: ") + std::strerror(why);
    }
    if (mFd < 0 && mWhy.empty())
      mWhy = "every free loop device was taken meanwhile";
    if (mFd < 0)
      unlink(node.c_str());
    if (backing >= 0)
      close(backing);
    if (control >= 0)
      close(control);
  }
  ~LoopDevice()
  {
    if (mFd >= 0)
    {
      ioctl(mFd, LOOP_CLR_FD, 0);
      close(mFd);
      unlink(mPath.c_str());
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Path() const { return mPath; }
  const std::string& Why() const { return mWhy; }

private:
  int mFd = -1;
  std::string mPath;
  std::string mWhy;
};

} // namespace vztest
