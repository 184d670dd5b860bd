#pragma once
// Switches the process to a comma-decimal locale for one test and puts the
// previous locale back when it goes out of scope, also after a failed
// assertion. Active() is false where no such locale is installed.
#include <clocale>
#include <string>

namespace vztest
{

class ScopedCommaLocale
{
public:
  static constexpr const char* kSkipReason =
      "locale de_DE.UTF-8 is not installed (run scripts/setup); locale test skipped";

  ScopedCommaLocale()
  {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    mSaved = previous ? previous : "C";
    mActive = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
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
