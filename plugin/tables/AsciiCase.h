#pragma once
// Letter case of ASCII text, for names users type: model and room preset
// names matched in any letter case, and the Windows device names a file
// name must avoid. Bytes beyond ASCII compare as they are.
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

// Which of `count` names (`nameAt(i)` gives the i-th as text) a user's
// `typed` text names: the first equal to it, else the one equal to it in any
// ASCII letter case ("yamaha ns10"); -1 when none is, or when several are and
// letter case is all that tells them apart. Speaker models and the
// renderer's --room-preset are chosen by it. [any thread]
template <typename NameAt> int FindTypedName(size_t count, std::string_view typed, const NameAt& nameAt)
{
  for (size_t i = 0; i < count; ++i)
    if (std::string_view(nameAt(i)) == typed)
      return static_cast<int>(i);
  int found = -1;
  for (size_t i = 0; i < count; ++i)
  {
    if (!EqualsIgnoringAsciiCase(nameAt(i), typed))
      continue;
    if (found >= 0)
      return -1; // the letter case is all that tells them apart
    found = static_cast<int>(i);
  }
  return found;
}
