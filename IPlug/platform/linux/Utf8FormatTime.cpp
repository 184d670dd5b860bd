// Linux texts are UTF-8 already: the time stamp is plain strftime.
#include "PlatformServices.h"

#include <ctime>

namespace iplug
{

size_t Utf8FormatTime(char* out, size_t size, const char* format, const struct tm* time)
{
  if (!out || size == 0)
    return 0;
  out[0] = '\0';
  if (!format || !time)
    return 0;
  // strftime writes nothing useful on overflow, so the buffer is emptied.
  const size_t n = std::strftime(out, size, format, time);
  if (n == 0)
    out[0] = '\0';
  return n;
}

} // namespace iplug
