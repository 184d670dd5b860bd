/*
 * Implements the renderer's text helpers: escaping and cutting user text for messages, lowering
 * and trimming, strict decimal parsing through DecimalText, and formatting levels and lengths.
 */
#include "CliText.h"

#include "DecimalText.h"
#include "UserFileNames.h"

#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace vzrender
{

std::string Echo(std::string_view text, size_t maxBytes)
{
  if (text.size() <= maxBytes)
    return PrintableName(text);
  // The limit counts raw bytes before escaping, so the result can be longer than maxBytes once
  // escapes and "..." are added.
  return PrintableName(CutUtf8(text, maxBytes)) + "...";
}

std::string Quoted(std::string_view text)
{
  return "'" + Echo(text) + "'";
}

std::string JoinSuggestions(const std::vector<std::string>& names)
{
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
  {
    if (i)
      s += ", ";
    s += Quoted(names[i]);
  }
  return s;
}

std::string Lowered(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TrimmedBlanks(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseDouble(const std::string& text, double& out)
{
  return ParseDecimalNumber(text, out);
}

bool ParseInt(const std::string& text, int& out)
{
  long long v = 0;
  // The range is checked on the long long before narrowing, so 3000000000 is refused rather than
  // wrapped in the int.
  if (!ParseDecimalInteger(text, v) || v < -1000000000LL || v > 1000000000LL)
    return false;
  out = static_cast<int>(v);
  return true;
}

std::string DbText(double linear)
{
  std::ostringstream s;
  // Zero or less gives -inf, as log10 has no value there; 0.5 gives 20 * log10(0.5), about -6.0
  // dBFS.
  if (linear <= 0.0)
    s << "-inf dBFS";
  else
    s << std::fixed << std::setprecision(1) << 20.0 * std::log10(linear) << " dBFS";
  return s.str();
}

std::string FramesText(int64_t frames, int sampleRateHz)
{
  std::ostringstream s;
  s << frames << " frames (" << std::fixed << std::setprecision(2)
    << static_cast<double>(frames) / sampleRateHz << " s)";
  return s.str();
}

} // namespace vzrender
