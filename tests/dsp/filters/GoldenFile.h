#pragma once
// Loads a reference file written by tools/gen_dsp_filters_golden.py.
#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

namespace vztest
{
inline nlohmann::json LoadGolden(const std::string& name)
{
  const std::string path = std::string(VZ_SOURCE_DIR) + "/tests/dsp/filters/golden/" + name;
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("missing golden file " + path);
  return nlohmann::json::parse(in);
}
} // namespace vztest
