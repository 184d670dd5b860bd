/*
 * Turns "--param Name=value" texts into a plugin parameter's index and value, and prints every
 * parameter as a table. The constructor copies each parameter's name once. Parse and List then
 * match names against that list, while ranges, defaults and choice texts are read from the
 * plugin's parameters each time. Parse reports any text it cannot take by throwing UsageError.
 */
#include "ParamCatalogue.h"

#include "CliText.h"
#include "DecimalText.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <iomanip>
#include <sstream>

namespace vzrender
{
namespace
{

// A choice text as the parameter spells it, else the one text that matches
// ignoring case ("medium", "ADVANCED", "On").
bool ChoiceValue(const iplug::IParam& p, const std::string& text, double& value)
{
  if (p.ValueForDisplayText(text.c_str(), &value))
    return true;
  // Counts case-insensitive matches, so two choice texts that differ only in case make the text
  // ambiguous and it is refused.
  int found = 0;
  for (int t = 0; t < p.DisplayTextCount(); ++t)
  {
    double v = 0.0;
    if (Lowered(p.DisplayTextAt(t, &v)) == Lowered(text))
    {
      value = v;
      ++found;
    }
  }
  return found == 1;
}

std::string ChoicesText(const iplug::IParam& p)
{
  if (p.DisplayTextCount() == 0)
    return " (a decimal number)";
  std::string s = " (one of ";
  for (int t = 0; t < p.DisplayTextCount(); ++t)
    s += std::string(t ? ", " : "") + p.DisplayTextAt(t);
  // The index range comes from the parameter's min and max, so a choice whose values start at 1
  // shows "1 to 3".
  std::ostringstream range;
  range << p.GetMin() << " to " << p.GetMax();
  return s + ", or its index " + range.str() + ")";
}

} // namespace

ParamCatalogue::ParamCatalogue(VirizuZividiz2& plug) : mPlug(plug)
{
  for (int i = 0; i < plug.NParams(); ++i)
    mNames.emplace_back(plug.GetParam(i)->GetParamName());
}

std::pair<int, double> ParamCatalogue::Parse(const std::string& spec) const
{
  // The last '=' splits the text, so "A=B=1" gives the name "A=B" and the value "1". An '=' at the
  // start means there is no name.
  const size_t eq = spec.rfind('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError{"--param wants \"Name=value\", got " + Quoted(spec)};
  const std::string name = TrimmedBlanks(spec.substr(0, eq));
  const std::string valueText = TrimmedBlanks(spec.substr(eq + 1));
  int index = -1;
  // An exact name is tried before a case-insensitive one. When names repeat, both loops keep the
  // last match.
  for (size_t i = 0; i < mNames.size(); ++i)
    if (mNames[i] == name)
      index = static_cast<int>(i);
  if (index < 0)
  {
    for (size_t i = 0; i < mNames.size(); ++i)
      if (Lowered(mNames[i]) == Lowered(name))
        index = static_cast<int>(i);
  }
  if (index < 0)
    throw UsageError{"unknown parameter " + Quoted(name) +
                     "; closest: " + JoinSuggestions(ClosestNames(name, mNames)) + " (see --list-params)"};
  iplug::IParam* p = mPlug.GetParam(index);
  // A choice ("Room Size", an on/off switch, a shape) by its whole index
  // or its text; any other parameter by a decimal number.
  double value = 0.0;
  bool taken = false;
  // A whole number is read as a choice's index before any text is tried, so a choice text made
  // only of digits is reached only through its index.
  if (p->DisplayTextCount() > 0)
  {
    long long whole = 0;
    taken = ParseDecimalInteger(valueText, whole);
    if (taken)
      value = static_cast<double>(whole);
    else
      taken = ChoiceValue(*p, valueText, value);
  }
  else
    taken = ParseDouble(valueText, value);
  if (!taken)
    throw UsageError{Quoted(valueText) + " is not a value of '" + mNames[size_t(index)] + "'" +
                     ChoicesText(*p)};
  // The range check applies to choice indexes and decimal numbers alike.
  if (value < p->GetMin() || value > p->GetMax())
  {
    std::ostringstream s;
    s << "value " << Echo(valueText) << " of '" << mNames[size_t(index)] << "' is out of range "
      << p->GetMin() << " to " << p->GetMax();
    throw UsageError{s.str()};
  }
  return {index, value};
}

void ParamCatalogue::List(std::ostream& out) const
{
  out << "index  name                             default      range              unit/choices\n";
  for (int i = 0; i < static_cast<int>(mNames.size()); ++i)
  {
    const iplug::IParam* p = mPlug.GetParam(i);
    std::ostringstream range;
    range << p->GetMin() << " .. " << p->GetMax();
    // std::left pads the name columns, and std::right is restored so the next row's index stays
    // right-aligned.
    out << std::setw(5) << i << "  " << std::left << std::setw(33) << mNames[size_t(i)] << std::setw(13)
        << p->GetDefault() << std::setw(19) << range.str() << std::right;
    if (p->DisplayTextCount() > 0)
    {
      for (int t = 0; t < p->DisplayTextCount(); ++t)
      {
        double v = 0.0;
        const char* text = p->DisplayTextAt(t, &v);
        // Each choice prints as its value and then its text, such as "0 Off, 1 On".
        out << (t ? ", " : "") << v << " " << text;
      }
    }
    else
    {
      out << p->GetLabel();
    }
    out << "\n";
  }
}

} // namespace vzrender
