#pragma once
// Locale-independent number text. A host may set a comma-decimal locale for
// its whole process; the page, the JSON documents and the state must still
// see "0.500000". Formatting and parsing in the framework go through these.
#include <locale.h>

namespace iplug
{

// Switches the calling thread to the "C" locale for its lifetime and restores
// the thread's previous locale afterwards. Costs two pointer swaps; never
// allocates after the first use in the process.
class ScopedCLocale
{
public:
  ScopedCLocale();
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
  locale_t mPrevious = (locale_t)0;
};

// Reads a decimal number like strtod in the "C" locale. *end (when given)
// receives the position after the number. A text that is no number gives 0.
double StrToDoubleC(const char* text, const char** end = nullptr);

} // namespace iplug
