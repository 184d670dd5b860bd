#pragma once
// The page host: the real plug-in with its editor open on a web view that
// passes every script it is asked to evaluate out as a text line, and takes
// the page's messages in as text lines. A driver on the other end of those
// lines runs the scripts in a real browser and sends back what the page posts
// (tools/pagehost/relay.mjs), so the page and the plug-in meet as they do in a
// host, only with a pipe in place of the platform's web view.
//
// Lines out (one compact JSON object each):
//   {"ready":{"settingsFolder":DIR,"flavour":"windows"|"macos"}}  once, before the editor opens
//   {"load":HTML}        the web view was asked to load this page
//   {"script":TEXT}      the web view was asked to evaluate this script
//   {"console":TEXT}     one of the plug-in's console lines
//   {"probe":[{"hz":F,"gainDb":G}, ...]}   the answer to "!probe"
//   {"synced":TOKEN}     the answer to "!sync TOKEN"
//   {"state":BASE64}     the answer to "!save": the plug-in's state chunk
//   {"error":TEXT}       a command line that could not be carried out
//
// Lines in:
//   anything not starting with "!": a message the page posted, as the
//     platform web view hands it over (the JSON text of the posted object);
//   "!loaded"            the page's navigation completed
//   "!probe HZ [HZ ...]" play a sine at each frequency through the plug-in and
//                        report the steady-state gain of the left output
//   "!sync TOKEN"        answered at the end of the next idle tick: by then
//                        every earlier line has been handled (its scripts
//                        are out) and one idle tick has run after them
//   "!param INDEX NORM"  the host sets a parameter to a normalized value (as
//                        automation or the host's own controls do)
//   "!save"              the host saves the plug-in's state
//   "!restore BASE64"    the host restores a state "!save" gave
//   "!open", "!close"    open or close the editor
//   "!quit"              end (as the end of the input does)
//
// Threads: one. The thread that creates the host is the UI thread and the
// audio thread of the probe; timers run on the headless platform's virtual
// clock, advanced by Tick().
#include "HeadlessPlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VirizuZividiz2;

namespace pagehost
{

struct Options
{
  // Where the plug-in keeps its files; empty: a fresh temporary folder,
  // removed when the host ends.
  std::string settingsFolder;
  iplug::headless::Flavour flavour = iplug::headless::Flavour::kWindows;
  double sampleRateHz = 48000.0;
  int blockFrames = 512;
};

// Receives each line out, without its line break. May be called from any
// thread (the plug-in's console lines can come from its worker threads); the
// caller of PageHost keeps the calls apart.
using LineSink = std::function<void(const std::string& line)>;

class PageHost
{
public:
  // The idle tick of the plug-in's timer.
  static constexpr int kTickMs = 50;

  // Sets the settings folder, makes the plug-in and prepares it. Throws
  // std::runtime_error when the folder or the plug-in cannot be had.
  PageHost(const Options& options, LineSink sink);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Writes the ready line and opens the editor (which loads the page).
  void Start();
  // One line in. Never throws: a line that fails is answered with an error
  // line.
  void HandleLine(const std::string& line);
  // Advances the platform clock by kTickMs: the plug-in's idle tick runs;
  // then the pending "!sync" lines are answered.
  void Tick();
  bool QuitRequested() const { return mQuit; }

  const std::string& SettingsFolder() const { return mSettingsFolder; }
  VirizuZividiz2& Plugin() { return *mPlug; }

  // Gain in dB from the input to the left output for a sine of hz, after
  // the plug-in has settled on it.
  double ProbeGainDb(double hz);

private:
  void Emit(const char* key, const std::string& text);
  void HandleCommand(const std::string& line);

  Options mOptions;
  LineSink mSink;
  std::string mSettingsFolder;
  bool mOwnsFolder = false;
  std::string mPreviousOverride;
  std::unique_ptr<VirizuZividiz2> mPlug;
  bool mQuit = false;
  std::vector<std::string> mSyncTokens; // "!sync" lines not answered yet
  std::vector<double> mIn[2];
  std::vector<double> mOut[2];
};

} // namespace pagehost
