// vz2-render: renders an audio file through VirizuZividiz2 (see --help).
#include "Interrupt.h"
#include "RenderCli.h"
#include "UserFileIO.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
  // Ctrl-C, a kill or a closed terminal leaves every file as it was, the
  // temporary files of the plug-in's own saves (preferences, presets,
  // profiles) removed with the render's.
  vzrender::RemovePartialOutputOnSignals();
  SetAsideFileWatch(vzrender::ArmStagedFile, vzrender::DisarmStagedFile);
  std::vector<std::string> args(argv + 1, argv + argc);
  return vzrender::RunRenderer(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
