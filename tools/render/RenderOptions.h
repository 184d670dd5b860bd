#pragma once
// The renderer's command line as it was given: every option and file name,
// checked for its form (numbers, choices, names a file can have) but not yet
// against the tables, the files or the plug-in.
#include "RenderJob.h"

#include <string>
#include <vector>

namespace vzrender
{

// A command line the renderer cannot take; `message` is one line without
// "vz2-render: error: ".
struct UsageError
{
  std::string message;
};

struct CommandLine
{
  RenderSettings settings;             // models, room, block, tail, room preset, page messages
  std::vector<std::string> paramSpecs; // --param texts, checked against the parameters later
  std::vector<std::string> files;      // INPUT and OUTPUT (any count: checked later)
  std::string bitsText;                // --bits as given; empty: the input's
  bool settingsGiven = false;
  std::string settingsFolder;
  std::string stateInPath, stateOutPath, pageLogPath;
  bool quiet = false;
  bool help = false;
  bool listHeadphones = false, listSpeakers = false, listParams = false;
  bool openChoices = false; // --open-choices: say which models and room settings are left open, and exit
};

// Parses `args` (without the program name). "--name=value" and "--name
// value" alike; "--" ends the options, so every argument after it is a
// file name ("-" alone is standard input). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

// Every option the renderer knows, for suggestions.
std::vector<std::string> OptionNames();

} // namespace vzrender
