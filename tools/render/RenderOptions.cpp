/*
 * Turns the command-line arguments into a CommandLine: the render settings, the paths, the listing
 * and help flags and the files. ParseCommandLine reads the arguments once, left to right. Each
 * option's value is checked as soon as it is taken, and the first bad argument throws a UsageError
 * naming it. OptionNames feeds the "did you mean" hint for an unknown option, and UsageText holds
 * the help. Checks that need the plug-in, the files or the settings folder are left to the caller:
 * model names, `--param` specs and the file count.
 */
#include "RenderOptions.h"

#include "AudioFile.h"
#include "CliText.h"
#include "RoomPresetFiles.h"

#include <cstddef>
#include <iterator>
#include <map>

namespace vzrender
{
namespace
{

// The long option names offered as suggestions for a mistyped option. The short forms -h and -q
// are not listed, so they are never suggested.
const char* const kOptions[] = {"--headphone",       "--speaker",       "--room",        "--room-size",
                                "--param",           "--block",         "--tail",        "--bits",
                                "--settings-folder", "--settings-dir",  "--state-in",    "--state-out",
                                "--room-preset",     "--page-message",  "--page-log",    "--quiet",
                                "--list-headphones", "--list-speakers", "--list-params", "--help",
                                "--open-choices"};

} // namespace

// Returns a fresh copy of the table, in the table's order.
std::vector<std::string> OptionNames()
{
  return std::vector<std::string>(std::begin(kOptions), std::end(kOptions));
}

// Returns the help text; nothing in this file prints it.
std::string UsageText()
{
  return "usage: vz2-render [options] INPUT OUTPUT\n"
         "Renders INPUT through VirizuZividiz2 as a host would and writes OUTPUT (stereo).\n"
         "Files: WAV, FLAC or AIFF; 8/16/24/32-bit integer or 32/64-bit float; mono or\n"
         "stereo input (mono feeds both channels); 8 kHz to 384 kHz. INPUT - is standard\n"
         "input. OUTPUT's format follows its extension, its samples the input's (8-bit\n"
         "as 16, 64-bit float as 32) unless --bits says.\n"
         "\n"
         "options:\n"
         "  --headphone \"Brand Model\"   headphone profile to correct for (\"None Flat\": none),\n"
         "                              a built-in one or one saved in the settings folder\n"
         "  --speaker \"Brand Model\"     speaker model to simulate (\"None Flat\": none)\n"
         "  --room off|simple|advanced  room simulation (default: simple, as the plug-in starts)\n"
         "  --room-size small|medium|large\n"
         "                              400x500, 500x600 or 600x700 cm\n"
         "  --param \"Name=value\"        set any parameter by name, as a decimal number in\n"
         "                              its unit or a choice by its text or whole index;\n"
         "                              repeatable; applied last; every range\n"
         "                              is in --list-params\n"
         "  --block N                   block size in frames, 1 to 65536 (default 512)\n"
         "  --tail SECONDS              silence appended to let the room ring out, 0 to 60\n"
         "                              (default 2)\n"
         "  --bits 16|24|32|float       output sample format (default: the input's; FLAC\n"
         "                              holds 16 or 24)\n"
         "  --settings-folder DIR       folder of preferences, room presets and custom\n"
         "                              headphones (default: the per-user data folder)\n"
         "  --settings-dir DIR          the same as --settings-folder\n"
         "  --state-in FILE             restore a saved plug-in state (chunk bytes) first\n"
         "  --state-out FILE            write the plug-in state after the render\n"
         "  --room-preset NAME          load a room preset of the settings folder\n"
         "  --page-message TAG:TEXT     deliver a page message (as the editor page sends it);\n"
         "                              repeatable, in order, after the models\n"
         "  --page-log FILE             write every message sent to the page, one JSON\n"
         "                              line each\n"
         "  --quiet                     no progress bar, no summary, no plug-in messages\n"
         "  --list-headphones           list the headphone profiles and exit\n"
         "  --list-speakers             list the speaker models and exit\n"
         "  --list-params               list the parameters with ranges and exit\n"
         "  --open-choices              print which of --headphone, --speaker, --room and\n"
         "                              --room-size the other options, the state and the\n"
         "                              settings folder leave open, one a line, and exit\n"
         "                              (nothing is rendered or written)\n"
         "  --help                      show this text and exit\n"
         "  --                          the arguments after it are files, even those\n"
         "                              that start with \"-\"\n"
         "Names and choice texts may be given in any case where only one name fits (a\n"
         "model, a --room-preset); a room preset a --page-message or the preferences name\n"
         "is found by its file, as the page sends it: give it exactly (Linux tells its\n"
         "letter case apart).\n"
         "\n"
         "example:\n"
         "  vz2-render --headphone \"Sennheiser HD 600\" --speaker \"Yamaha NS10\" \\\n"
         "             --room advanced --room-size medium mix.wav mix-on-speakers.wav\n";
}

// Stops at the first bad argument by throwing a UsageError, so the returned line is only ever
// fully parsed. Options and files may be mixed in any order, and anything not starting with '-'
// (including "-" itself) is a file.
CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
  CommandLine line;
  // Each option that takes one value, by the name it is known by, and how it
  // was first given ("--state-out 'a.state'"): a second one is refused
  // rather than one of the two dropped.
  std::map<std::string, std::string> given;
  // Records a single-valued option the first time it is seen and throws on the second, even if
  // both values are the same.
  const auto once = [&given](const std::string& option, const std::string& value)
  {
    // The two spellings of the settings-folder option share one key, so `--settings-dir A
    // --settings-folder B` is refused as a repeat.
    const std::string key = option == "--settings-dir" ? "--settings-folder" : option;
    const std::string said = option + " " + Quoted(value);
    // emplace leaves an existing entry untouched, so the error quotes the first occurrence as
    // given and the second as now seen.
    const auto first = given.emplace(key, said);
    if (!first.second)
      throw UsageError{"option given twice: " + first.first->second + " and " + said +
                       " (it takes one value)"};
  };
  for (size_t i = 0; i < args.size(); ++i)
  {
    std::string arg = args[i];
    std::string value;
    bool hasInlineValue = false;
    // Only a long option can carry `=value`. The split is at the first '=', so `--param=Gain=3`
    // becomes option `--param` with value "Gain=3".
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
    {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos)
      {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // Takes the value from the `=` part, or else from the next argument, which is consumed even if
    // it starts with "-". For example, `--state-out --quiet` writes the state to a file named
    // "--quiet".
    auto takeValue = [&]() -> std::string
    {
      if (!hasInlineValue)
      {
        // An option that needs a value but comes last on the line has none to take.
        if (i + 1 >= args.size())
          throw UsageError{arg + " needs a value"};
        value = args[++i];
      }
      // --param and --page-message are the repeatable ones.
      if (arg != "--param" && arg != "--page-message")
        once(arg, value);
      return value;
    };

    // Everything after "--" is a file, even text that looks like an option. The loop ends here, so
    // the line is returned as parsed so far.
    if (arg == "--")
    {
      // Every argument after it is a file, whatever it looks like.
      line.files.insert(line.files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // Help returns at once and ignores what follows it. Arguments before it are still checked and
    // can throw first.
    if (arg == "--help" || arg == "-h")
    {
      line.help = true;
      return line;
    }
    else if (arg == "--headphone" || arg == "--speaker")
    {
      // An empty name would choose nothing and leave what plays as it was.
      std::string& name = arg == "--headphone" ? line.settings.headphone : line.settings.speaker;
      name = takeValue();
      if (name.empty())
        throw UsageError{arg + " needs a model name (\"None Flat\" for none), not an empty text"};
    }
    else if (arg == "--room")
    {
      const std::string v = takeValue();
      // Choice words are matched in any case, and the error echoes the text as given.
      const std::string lower = Lowered(v);
      if (lower == "off")
        line.settings.room = RoomChoice::kOff;
      else if (lower == "simple")
        line.settings.room = RoomChoice::kSimple;
      else if (lower == "advanced")
        line.settings.room = RoomChoice::kAdvanced;
      else
        throw UsageError{"--room takes off, simple or advanced, not " + Quoted(v)};
    }
    else if (arg == "--room-size")
    {
      const std::string v = takeValue();
      const std::string lower = Lowered(v);
      // The sizes map to 0, 1 and 2, the values RenderSettings uses; -1 stays when the option is
      // absent.
      if (lower == "small")
        line.settings.roomSize = 0;
      else if (lower == "medium")
        line.settings.roomSize = 1;
      else if (lower == "large")
        line.settings.roomSize = 2;
      else
        throw UsageError{"--room-size takes small, medium or large, not " + Quoted(v)};
    }
    else if (arg == "--param")
      line.paramSpecs.push_back(takeValue());
    else if (arg == "--block")
    {
      const std::string v = takeValue();
      // ParseInt writes straight into the setting, but any failure or out-of-range value throws,
      // so a bad value is never kept.
      if (!ParseInt(v, line.settings.blockFrames) || line.settings.blockFrames < 1 ||
          line.settings.blockFrames > 65536)
        throw UsageError{"--block takes a whole number from 1 to 65536, not " + Quoted(v)};
    }
    else if (arg == "--tail")
    {
      const std::string v = takeValue();
      if (!ParseDouble(v, line.settings.tailSeconds) || line.settings.tailSeconds < 0.0 ||
          line.settings.tailSeconds > 60.0)
        throw UsageError{"--tail takes seconds from 0 to 60, not " + Quoted(v)};
    }
    else if (arg == "--bits")
    {
      line.bitsText = takeValue();
      SampleFormat f;
      // Only the text is kept. The parsed format in `f` just proves the text is valid.
      if (!ParseSampleFormat(line.bitsText, f))
        throw UsageError{"--bits takes 16, 24, 32 or float, not " + Quoted(line.bitsText)};
    }
    else if (arg == "--settings-folder" || arg == "--settings-dir")
    {
      line.settingsFolder = takeValue();
      // This is set before the emptiness check, but an empty folder throws, so it never stays set
      // for one.
      line.settingsGiven = true;
      if (line.settingsFolder.empty())
        throw UsageError{arg + " needs a folder, not an empty text"};
      // "-" is refused so it cannot be mistaken for standard input or output. "./-" still names a
      // folder called "-".
      if (line.settingsFolder == "-")
        throw UsageError{arg + " takes a folder, not '-' (./- is a folder named \"-\")"};
    }
    else if (arg == "--state-in" || arg == "--state-out" || arg == "--page-log")
    {
      // The three path options share one check. Each keeps its own repeat key, since `once` is
      // keyed by the option name.
      std::string& path = arg == "--state-in"    ? line.stateInPath
                          : arg == "--state-out" ? line.stateOutPath
                                                 : line.pageLogPath;
      path = takeValue();
      if (path.empty())
        throw UsageError{arg + " needs a file name, not an empty text"};
      // "-" is a stream only for INPUT: these files are no streams.
      if (path == "-")
        throw UsageError{
            arg + " takes a file name, not '-' (it " +
            (arg == "--state-in" ? "does not read standard input" : "does not write to standard output") +
            "; ./- is a file named \"-\")"};
    }
    else if (arg == "--room-preset")
    {
      line.settings.roomPreset = takeValue();
      // The preset name is only checked for form here; whether that preset exists is left to the
      // caller.
      if (!IsRoomPresetName(line.settings.roomPreset))
        throw UsageError{"--room-preset takes a preset name (UTF-8, at most 127 bytes), not " +
                         Quoted(line.settings.roomPreset)};
    }
    else if (arg == "--page-message")
    {
      const std::string v = takeValue();
      // The split is at the first colon only, so "14:a:b" gives tag 14 and text "a:b". The text
      // may be empty, as in "14:".
      const size_t colon = v.find(':');
      int tag = 0;
      if (colon == std::string::npos || !ParseInt(v.substr(0, colon), tag))
        throw UsageError{"--page-message takes TAG:TEXT (for instance 14:Studio), not " + Quoted(v)};
      // Messages keep their command-line order, which is the order they are later delivered.
      line.settings.pageMessages.emplace_back(tag, v.substr(colon + 1));
    }
    else if (arg == "--quiet" || arg == "-q")
      line.quiet = true;
    else if (arg == "--list-headphones")
      line.listHeadphones = true;
    else if (arg == "--list-speakers")
      line.listSpeakers = true;
    else if (arg == "--list-params")
      line.listParams = true;
    else if (arg == "--open-choices")
      line.openChoices = true;
    else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
    {
      // An unknown option is reported without any `=value` part and with the single closest option
      // name. Any argument that starts with '-', other than "-" itself, ends up here.
      throw UsageError{"unknown option " + Quoted(arg) + "; did you mean " +
                       JoinSuggestions(ClosestNames(arg, OptionNames(), 1)) + "?"};
    }
    else
      line.files.push_back(args[i]);
  }
  // The file count is not checked here; that is left to the caller.
  return line;
}

} // namespace vzrender
