#pragma once
// Locale-independent number text. A host may set a comma-decimal locale for
// its whole process; the page, the JSON documents and the state must still
// see "0.500000". Formatting and parsing in the framework go through these.
#include <locale.h>

namespace iplug
{

// Switches the calling thread to the "C" locale for its lifetime and restores
// the thread's previous locale afterwards. Costs two pointer swaps; never
// allocates after the first use in the process. (Windows: nothing when the
// thread is in the "C" locale already, else two setlocale calls.)
class ScopedCLocale
{
public:
  ScopedCLocale();
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
#if defined(_WIN32)
  // Windows has no per-thread locale object to swap in: the thread is given
  // a locale of its own and set to "C", and its previous locale (by name)
  // and mode are put back afterwards.
  int mPreviousMode = 0;
  bool mSwitched = false;
  char mPrevious[512] = {};
#else
  locale_t mPrevious = (locale_t)0;
#endif
};

// Reads a decimal number like strtod in the "C" locale. *end (when given)
// receives the position after the number. A text that is no number gives 0.
double StrToDoubleC(const char* text, const char** end = nullptr);

} // namespace iplug
