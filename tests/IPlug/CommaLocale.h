#pragma once
// Switches the process to a comma-decimal locale for one test and puts the
// previous locale back when it goes out of scope, also after a failed
// assertion. Active() is false where no such locale is installed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace vztest
{

class ScopedCommaLocale
{
public:
  ScopedCommaLocale()
  {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    mSaved = previous ? previous : "C";
#if defined(_WIN32)
    // The C run time's names of a German locale (every Windows has it).
    mActive = std::setlocale(LC_ALL, "German_Germany.1252") || std::setlocale(LC_ALL, "de-DE");
#else
    mActive = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
#endif
  }
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, mSaved.c_str()); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return mActive; }

private:
  std::string mSaved;
  bool mActive = false;
};

} // namespace vztest

// scripts/setup installs the locale, so a machine without it must say so
// rather than pass quietly; VZ_ALLOW_MISSING_LOCALE=1 turns the failure into
// a skip where that is wanted.
#define VZ_REQUIRE_COMMA_LOCALE(scoped)                                                                      \
  do                                                                                                         \
  {                                                                                                          \
    if (!(scoped).Active())                                                                                  \
    {                                                                                                        \
      if (std::getenv("VZ_ALLOW_MISSING_LOCALE"))                                                            \
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; skipped (VZ_ALLOW_MISSING_LOCALE)";            \
      FAIL() << "locale de_DE.UTF-8 is not installed: run scripts/setup, or set VZ_ALLOW_MISSING_LOCALE=1"; \
    }                                                                                                        \
  } while (false)
