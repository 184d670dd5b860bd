/*
 * Parses decimal text in two steps. A hand-written scan first checks that the whole trimmed text
 * has the allowed shape, and only then does std::from_chars convert it. from_chars ignores the
 * process locale and stops at the first byte it cannot use, so the scan is what refuses trailing
 * text.
 */
#include "DecimalText.h"

#include <charconv>
#include <cmath>

namespace
{
bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text)
{
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Drops a leading plus sign (from_chars takes a minus only); false when a
// minus follows it: "+-3" has two signs, and is no number.
bool TakePlusSign(std::string_view& text)
{
  if (text.empty() || text.front() != '+')
    return true;
  text.remove_prefix(1);
  // For example, "+-3" is refused, while "+3" leaves "3".
  return text.empty() || text.front() != '-';
}

// Skips the digits at `at`; returns how many there were.
size_t SkipDigits(std::string_view text, size_t& at)
{
  const size_t start = at;
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  return at - start;
}
} // namespace

bool ParseDecimalInteger(std::string_view text, long long& value)
{
  text = Trimmed(text);
  if (!TakePlusSign(text))
    return false;
  // An optional minus is stepped over before the digits are counted. A lone "-" therefore has no
  // digits and is refused.
  size_t at = text.empty() || text.front() != '-' ? 0 : 1;
  if (SkipDigits(text, at) == 0 || at != text.size())
    return false;
  long long parsed = 0;
  // from_chars reports result_out_of_range for a value outside long long, such as
  // "9223372036854775808".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size())
    return false;
  value = parsed;
  return true;
}

bool ParseDecimalNumber(std::string_view text, double& value)
{
  text = Trimmed(text);
  if (!TakePlusSign(text))
    return false;
  size_t at = text.empty() || text.front() != '-' ? 0 : 1;
  size_t digits = SkipDigits(text, at);
  if (at < text.size() && text[at] == '.')
  {
    ++at;
    digits += SkipDigits(text, at);
  }
  // "." and "-." have no digits in front of or after the point, and are refused.
  if (digits == 0)
    return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
  {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    // An exponent needs digits: "1e" and "1e+" are refused.
    if (SkipDigits(text, at) == 0)
      return false;
  }
  if (at != text.size())
    return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // An exponent too large, such as "1e400", makes from_chars report out of range. The isfinite
  // test is a second guard against an infinite result.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}
