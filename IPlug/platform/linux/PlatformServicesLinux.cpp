// The headless window services: a DPI scale the tests choose and a count of
// space key-downs. Plain C++, so the Windows lane's headless build uses them
// too.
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

} // namespace iplug
