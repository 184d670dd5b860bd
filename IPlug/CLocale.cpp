#include "CLocale.h"

#include <cstdlib>

namespace iplug
{
namespace
{
locale_t CLocaleHandle()
{
  // Created once; glibc may also hand back the built-in C locale object.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}
} // namespace

ScopedCLocale::ScopedCLocale()
{
  if (locale_t c = CLocaleHandle())
    mPrevious = uselocale(c);
}

ScopedCLocale::~ScopedCLocale()
{
  if (mPrevious)
    uselocale(mPrevious);
}

double StrToDoubleC(const char* text, const char** end)
{
  if (!text)
  {
    if (end)
      *end = text;
    return 0.0;
  }
  char* stop = nullptr;
  double v;
  if (locale_t c = CLocaleHandle())
    v = strtod_l(text, &stop, c);
  else
    v = std::strtod(text, &stop);
  if (end)
    *end = stop;
  return v;
}

} // namespace iplug
