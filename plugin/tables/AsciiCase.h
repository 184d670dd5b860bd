#pragma once
// Letter case of ASCII text, for names users type: model names matched in
// any letter case, and the Windows device names a file name must avoid.
// Bytes beyond ASCII compare as they are.
#include <cstddef>
#include <string_view>

// True when `a` and `b` are equal once their ASCII letters are of one case.
// [any thread]
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i]))
      return false;
  return true;
}
