#include "TempFile.h"

#include "CliText.h"
#include "Interrupt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vzrender
{

std::string TemporaryFolder()
{
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

std::FILE* OpenTemporaryFile(std::string& error)
{
  const std::string folder = TemporaryFolder();
  // Without a name from the start where the file system can (Linux's
  // O_TMPFILE); elsewhere made under a unique name and unlinked at once,
  // the ending signals held meanwhile so that no signal leaves it behind.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
  {
    HeldSignals held;
    std::string name = folder + "/vz2-render-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
      unlink(name.c_str());
  }
  std::FILE* file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!file)
  {
    const int why = errno;
    if (fd >= 0)
      close(fd);
    error = "no temporary file can be made in " + Quoted(folder) + ": " + std::strerror(why);
  }
  return file;
}

} // namespace vzrender
