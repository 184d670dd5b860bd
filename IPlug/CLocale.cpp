#include "CLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace iplug
{
#if defined(_WIN32)
namespace
{
_locale_t CLocaleHandle()
{
  static const _locale_t loc = _create_locale(LC_ALL, "C");
  return loc;
}
} // namespace

ScopedCLocale::ScopedCLocale()
{
  mPreviousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* current = std::setlocale(LC_ALL, nullptr);
  if (!current || std::strcmp(current, "C") == 0 || std::strlen(current) >= sizeof mPrevious)
    return; // already "C" (or a name too long to put back: left alone)
  std::strcpy(mPrevious, current);
  mSwitched = std::setlocale(LC_ALL, "C") != nullptr;
}

ScopedCLocale::~ScopedCLocale()
{
  if (mSwitched)
    std::setlocale(LC_ALL, mPrevious);
  if (mPreviousMode == _DISABLE_PER_THREAD_LOCALE)
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
}

// strtod in the "C" locale (one per platform; StrToDoubleC below).
static double StrToDoubleIn(const char* text, char** stop)
{
  if (_locale_t c = CLocaleHandle())
    return _strtod_l(text, stop, c);
  return std::strtod(text, stop);
}
#else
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

static double StrToDoubleIn(const char* text, char** stop)
{
  if (locale_t c = CLocaleHandle())
    return strtod_l(text, stop, c);
  return std::strtod(text, stop);
}
#endif

double StrToDoubleC(const char* text, const char** end)
{
  if (!text)
  {
    if (end)
      *end = text;
    return 0.0;
  }
  char* stop = nullptr;
  const double v = StrToDoubleIn(text, &stop);
  if (end)
    *end = stop;
  return v;
}
} // namespace iplug
