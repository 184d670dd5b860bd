/*
 * Works out which of four model and room options a command line leaves unset and prints them one a
 * line. PrintOpenChoices turns each --param text into an index and value through a catalogue of a
 * plug-in instance, then OpenChoices weighs those against the settings and the preferences.
 */
#include "OpenChoices.h"

#include "ParamCatalogue.h"
#include "ParamIndex.h"
#include "PreferencesFile.h"
#include "VirizuZividiz2.h"

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace vzrender
{
namespace
{

// The options left open, as the header says; `params` are the --param texts
// read (parameter index and value), in the order given.
std::vector<std::string> OpenChoices(const CommandLine& line,
                                     const std::vector<std::pair<int, double>>& params,
                                     const Preferences& prefs)
{
  const RenderSettings& s = line.settings;
  bool roomOff = s.room == RoomChoice::kOff;
  // Each matching --param replaces the choice before it, so the last one wins: values 1 then 0.3
  // leave the room off.
  for (const auto& p : params)
    if (p.first == kEnableRoomSimulation)
      roomOff = p.second <= 0.5; // on above one half, as the summary tells it
  const bool session = !line.stateInPath.empty();
  // A session or any room preset settles the whole room side, so none of its three options is
  // open.
  const bool roomSide = session || !s.roomPreset.empty() || prefs.defaultRoomPreset[0] != '\0';
  const struct
  {
    const char* option;
    bool set;
  } choices[] = {
      {"--headphone", session || !s.headphone.empty() || prefs.defaultHeadphone[0] != '\0'},
      {"--speaker", roomSide || roomOff || !s.speaker.empty()},
      {"--room", roomSide || s.room != RoomChoice::kDefault},
      {"--room-size", roomSide || roomOff || s.roomSize >= 0},
  };
  std::vector<std::string> open;
  // The table's order is the printed order.
  for (const auto& choice : choices)
    if (!choice.set)
      open.emplace_back(choice.option);
  return open;
}

} // namespace

void PrintOpenChoices(const CommandLine& line, const std::string& folder, std::ostream& out)
{
  std::vector<std::pair<int, double>> params;
  if (!line.paramSpecs.empty())
  {
    const std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
    const ParamCatalogue catalogue(*plug);
    for (const std::string& spec : line.paramSpecs)
      params.push_back(catalogue.Parse(spec));
  }
  for (const std::string& option : OpenChoices(line, params, ReadPreferencesFile(folder)))
    out << option << "\n";
}

} // namespace vzrender
