#include "HeadlessPlatform.h"
#include "PlatformServices.h"

#include <atomic>

namespace iplug
{
namespace
{
std::atomic<float> gDpiScale{1.0f};
std::atomic<int> gSpaceKeys{0};
} // namespace

namespace headless
{
void SetWindowDpiScale(float scale)
{
  gDpiScale.store(scale > 0.0f ? scale : 1.0f);
}
int PostedSpaceKeyDowns()
{
  return gSpaceKeys.load();
}
} // namespace headless

float WindowDpiScale(void*)
{
  return gDpiScale.load();
}

void PostSpaceKeyDown(void*)
{
  gSpaceKeys.fetch_add(1);
}

size_t Utf8FormatTime(char* out, size_t size, const char* format, const struct tm* time)
{
  if (!out || size == 0)
    return 0;
  out[0] = '\0';
  if (!format || !time)
    return 0;
  // Linux texts are UTF-8 already; strftime writes nothing useful on
  // overflow, so the buffer is emptied then.
  const size_t n = std::strftime(out, size, format, time);
  if (n == 0)
    out[0] = '\0';
  return n;
}

} // namespace iplug
