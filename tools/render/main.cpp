// vz2-render: renders an audio file through VirizuZividiz2 (see --help).
#include "Interrupt.h"
#include "RenderCli.h"
#include "StandardOutput.h"

#include <string>
#include <vector>

namespace
{

// Runs before the program's static objects are built (the plug-in's
// tables take a good part of a quick run's start), so a signal meanwhile
// already ends the run with its line.
[[gnu::constructor(101)]] void AtTheStart()
{
  // A closed standard descriptor is held before any file is opened, so no
  // file of the run takes its number.
  vzrender::HoldClosedStandardDescriptors();
  // Ctrl-C, a kill or a closed terminal leaves every file as it was (a
  // save of the plug-in's own, which a page message makes with the ending
  // signals held, takes back what it made itself before the signal acts);
  // until the command line is read, every run may be a render.
  vzrender::RemovePartialOutputOnSignals();
  vzrender::SetStoppedBeforeTheRender(true);
}

} // namespace

int main(int argc, char** argv)
{
  return vzrender::RunRendererOnStandardStreams(std::vector<std::string>(argv + 1, argv + argc));
}
