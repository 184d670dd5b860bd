#pragma once
// Reader of tests/plugin/tables/golden/autoeq_textbook.tsv (written by
// tools/gen_autoeq_golden.py): the textbook RBJ cascade of every AutoEq row's
// published filters, in dB without the preamp, at 44.1 and 48 kHz on a log grid
// from 20 Hz to 16 kHz.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vztest
{
struct AutoEqGolden
{
  std::vector<double> hz;
  // (row, sample rate) -> dB at each grid frequency
  std::map<std::pair<int, int>, std::vector<double>> db;
  std::vector<int> rows; // in file order, each once
};

inline AutoEqGolden LoadAutoEqGolden()
{
  AutoEqGolden g;
  std::ifstream in(VZ_SOURCE_DIR "/tests/plugin/tables/golden/autoeq_textbook.tsv");
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    if (line.compare(0, 3, "hz\t") == 0)
    {
      std::string tag;
      fields >> tag;
      for (double f; fields >> f;)
        g.hz.push_back(f);
      continue;
    }
    int row = 0, rate = 0;
    fields >> row >> rate;
    std::vector<double>& values = g.db[{row, rate}];
    for (double v; fields >> v;)
      values.push_back(v);
    if (g.rows.empty() || g.rows.back() != row)
      g.rows.push_back(row);
  }
  return g;
}
// One line of tests/plugin/tables/golden/autoeq_preamps.tsv (written by the
// same generator from headphones.tsv): an AutoEq row, the preamp it was
// published with, and its full name.
struct AutoEqPreamp
{
  int row = -1;
  double preampDb = 0.0;
  std::string fullName;
};

inline std::vector<AutoEqPreamp> LoadAutoEqPreamps()
{
  std::vector<AutoEqPreamp> out;
  std::ifstream in(VZ_SOURCE_DIR "/tests/plugin/tables/golden/autoeq_preamps.tsv");
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos)
      continue;
    AutoEqPreamp p;
    p.row = std::stoi(line.substr(0, tab1));
    p.preampDb = std::stod(line.substr(tab1 + 1, tab2 - tab1 - 1));
    p.fullName = line.substr(tab2 + 1);
    out.push_back(p);
  }
  return out;
}
} // namespace vztest
