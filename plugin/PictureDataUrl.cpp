/*
 * Checks that a text is a PNG data URL: the fixed prefix, then base64 whose length is a multiple
 * of four and whose '=' padding, at most two, comes only at the end.
 */
#include "PictureDataUrl.h"

bool IsPngDataUrl(std::string_view text)
{
  static constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (text.size() < kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix)
    return false;
  const std::string_view data = text.substr(kPrefix.size());
  if (data.size() % 4 != 0)
    return false;
  size_t padding = 0;
  for (size_t i = 0; i < data.size(); ++i)
  {
    const char c = data[i];
    if (c == '=')
    {
      ++padding;
      continue;
    }
    const bool base64 =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // Once an '=' has been counted, any later base64 character fails, so "AB=C" is refused while
    // "AB==" passes.
    if (!base64 || padding > 0)
      return false; // a character after padding, or not base64
  }
  // "A===" fails here with three; an empty payload after the prefix passes.
  return padding <= 2;
}
