#pragma once
// The plug-in's parameters by name, for --param and --list-params: names
// and lookups need an instance, and one serves the whole run.
#include "VirizuZividiz2.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vzrender
{

class ParamCatalogue
{
public:
  explicit ParamCatalogue(VirizuZividiz2& plug);
  const std::vector<std::string>& Names() const { return mNames; }

  // "Name=value": the parameter's index and the value in its unit; the
  // value as a decimal number, or a choice ("Room Size", an on/off switch,
  // a shape) by its whole index or its text ("Medium", "on", "Advanced"),
  // in any case. Throws UsageError for an unknown name or a value out of
  // range, with the closest names or the choices.
  std::pair<int, double> Parse(const std::string& spec) const;

  // The table --list-params prints.
  void List(std::ostream& out) const;

private:
  VirizuZividiz2& mPlug;
  std::vector<std::string> mNames;
};

} // namespace vzrender
