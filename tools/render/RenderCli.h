#pragma once
// The command line of vz2-render: parses the options (RenderOptions.h),
// checks every name, value and file before any audio is touched, renders,
// puts every file it writes in place together at the end (OutputPlan.h),
// and prints a summary (RenderSummary.h).
// Every failure is one line on `err` and a non-zero result: 2 for a usage
// error, 1 for a file or render error.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vzrender
{

// args excludes the program name. `err` also gets the progress bar when
// `errIsTerminal` allows it (only on a terminal, and only for renders that
// take longer than a moment). `out` gets the summary, the lists or the
// usage, and is finished by a run that succeeds (FinishOutput,
// StandardOutput.h: flushed, and closed when it is standard output); what
// did not reach it makes the run fail (1), its line naming the cause.
int RunRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool errIsTerminal = false);

// The program on its standard streams, as main runs it: `out` writes to
// standard output (DescriptorOutput, StandardOutput.h) and `err` to standard
// error line by line, each line whole also when a signal comes (LineOutput);
// the exit code.
int RunRendererOnStandardStreams(const std::vector<std::string>& args);

// While it lives, the plug-in's console lines ("Saving Room Preset to: ...")
// go to `err` with control bytes and invalid UTF-8 escaped as \xHH, or
// nowhere when `quiet`; standard output keeps only what the renderer prints.
// The framework's traces of its page road, which tell a developer and not a
// user anything ("OnWebContentLoaded called!", "WebView is now ready!",
// "Sending params via SendJSONFromDelegate", "Received JSREADY message from
// JavaScript - DOM is ready!"), go nowhere, and a line said once is not said
// again. Afterwards the lines are standard-output lines again. RunRenderer
// holds one.
class ConsoleRedirect
{
public:
  ConsoleRedirect(std::ostream& err, bool quiet);
  ~ConsoleRedirect();
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

  // Counts `line` as said already (a line the renderer has said in its own
  // words). Call it while no plug-in instance prints.
  void AlreadySaid(const std::string& line);

  struct Sink;

private:
  std::unique_ptr<Sink> mSink;
};

} // namespace vzrender
