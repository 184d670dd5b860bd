#pragma once
// Renders audio through the plug-in the way a host drives it, through the
// headless binding: one instance, prepared for the audio's sample rate and a
// block size; room and parameters applied as host changes; headphone and
// speaker chosen with the page's own messages; blocks processed in order
// while the idle timer is pumped; a tail of silence appended.
#include "AudioFile.h"
#include "VirizuZividiz2.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vzrender
{

enum class RoomChoice
{
  kDefault, // as the plug-in starts: room on, simple
  kOff,
  kSimple,
  kAdvanced
};

struct RenderSettings
{
  std::string headphone; // "Brand Model", "None Flat", or empty for none chosen
  std::string speaker;   // "Brand Model", "None Flat", or empty
  RoomChoice room = RoomChoice::kDefault;
  int roomSize = -1;                          // 0 small, 1 medium, 2 large; -1 as the plug-in starts
  std::vector<std::pair<int, double>> params; // index, value in the parameter's unit
  int blockFrames = 512;
  double tailSeconds = 2.0;
  // How long to wait for the ray-traced room before the first block (an
  // offline bounce gets the finished room from its first sample).
  double roomTraceTimeoutSeconds = 30.0;

  // A state chunk restored first, as a host loads a project (the bytes the
  // plug-in's state writer produces).
  bool hasStateIn = false;
  std::vector<uint8_t> stateIn;
  // A room preset of the settings folder, loaded through the page's message.
  std::string roomPreset;
  // Told what loading it did, right after.
  std::function<void(const VirizuZividiz2::PageMessageOutcome&)> onRoomPreset;
  // Page messages (tag, payload) delivered in order through the page path,
  // after the models and before the explicit parameters.
  std::vector<std::pair<int, std::string>> pageMessages;
  // Has the plug-in handle one of them (`deliver`, given its index in
  // pageMessages), then notes at once what it changed in the settings
  // folder, before anything else runs: the command line does both with the
  // ending signals held, so that no signal comes between a file a message
  // saved or removed and the note that names it. Null: `deliver` alone.
  std::function<void(size_t, const std::function<void()>& deliver)> deliverPageMessage;
  // Told what each of them did, right after it (its index in pageMessages).
  std::function<void(size_t, const VirizuZividiz2::PageMessageOutcome&)> onPageMessage;
  // Open the editor on the recording web view and log every page call.
  bool logPage = false;
  // Save the state chunk after the render.
  bool wantStateOut = false;
  // Peak and RMS of input and output for the report (a quiet render prints
  // none); non-finite output samples are counted either way.
  bool measureSignal = true;
};

struct SignalStats
{
  double peak = 0.0;
  double rms = 0.0;
  double energy = 0.0; // sum of squares per channel
};
SignalStats MeasureSignal(const std::vector<double>& samples);

struct RenderReport
{
  SignalStats input;
  SignalStats output;
  double audioSeconds = 0.0; // rendered, tail included
  double wallSeconds = 0.0;  // processing time
  double realTimeFactor = 0.0;
  int nonFiniteSamples = 0;
  // Finite output samples beyond the 32-bit float range: a float file holds
  // each as the largest float of its sign.
  int64_t beyondFloatSamples = 0;
  std::vector<uint8_t> stateOut;    // when settings.wantStateOut
  std::vector<std::string> pageLog; // when settings.logPage: one JSON text per page call
  // What the plug-in played, read from it after the render.
  std::string headphone; // "None Flat" when none
  std::string speaker;
  bool headphoneCorrection = false;
  double headphoneGainDb = 0.0; // "Headphone gain" after the render
  double correctionAmountPercent = 100.0; // "Headphone correction amount" after the render
  std::vector<int> correctionBandsOn;     // the bands (0 to 9) whose "Eq On/Off" is on
  bool room = false;
  bool advancedRoom = false;
  int roomSize = 0; // 0 small, 1 medium, 2 large
  // The room preset the room's settings were last loaded from (empty: none,
  // or a restored state's "params" replaced them), and whether it is the
  // default the preferences named, loaded as the plug-in started.
  std::string roomPreset;
  bool roomPresetIsDefault = false;
};

// One page call (a script the plug-in sent to its page) as one compact JSON
// line: {"call":"SAMFD","msgTag":13,"size":..,"text":".."} for data messages
// (payload text as UTF-8, invalid bytes replaced), {"call":"SPVFD","index":..,
// "value":..} for parameter values, and the other calls alike; a script that
// is none of them is {"call":"script","script":".."}.
std::string PageCallLogLine(const std::string& script);

using ProgressFunc = std::function<void(double fraction)>;

// Where the frames come from and go to, block by block (interleaved).
class FrameSource
{
public:
  virtual ~FrameSource() = default;
  // Up to `frames` frames of the input's channel count; fewer only at the end.
  virtual int Read(double* interleaved, int frames) = 0;
  // How much of an input of unknown length has been read, 0 to 1; negative
  // when the source cannot tell.
  virtual double FractionRead() const { return -1.0; }
  // Why fewer frames came than were asked for, when it is not the input's
  // end (a read that failed); empty at the end.
  virtual std::string Failure() const { return std::string(); }
};
class FrameSink
{
public:
  virtual ~FrameSink() = default;
  // `frames` stereo frames; false stops the render.
  virtual bool Write(const double* interleaved, int frames) = 0;
};
struct StreamInfo
{
  int sampleRateHz = 0;
  int channels = 0;   // 1 or 2
  int64_t frames = 0; // kUnknownFrames: read the source to its end
  std::string name;   // the input's file, for messages; empty: "the input"
};
constexpr int64_t kUnknownFrames = -1;

// Renders `info.frames` frames from `source` (all it holds when the length
// is unknown), then the tail, into `sink` (stereo). False with a one-line
// reason when the plug-in cannot be prepared, the source fails, an input of
// known length ends early or the sink fails. `instance`: a plug-in
// made for this render and not touched since (the command line makes one to
// read the parameter names), kept by the caller; null makes a new one.
bool RenderStream(const StreamInfo& info, FrameSource& source, const RenderSettings& settings,
                  FrameSink& sink, RenderReport& report, std::string& error,
                  const ProgressFunc& progress = nullptr, VirizuZividiz2* instance = nullptr);

// Renders `in` (mono or stereo) into `out` (stereo, same rate and sample
// format). The named headphone and speaker must exist (see FindHeadphone,
// FindSpeaker); `settings` is assumed checked. False with a one-line reason
// when the plug-in cannot be prepared.
bool RenderAudio(const AudioData& in, const RenderSettings& settings, AudioData& out, RenderReport& report,
                 std::string& error, const ProgressFunc& progress = nullptr);

// Headphone and speaker positions by full name ("None Flat": -1); -2 when
// the name is unknown. A name that matches no row exactly but matches one
// row ignoring case is taken. The headphone table holds the custom
// headphones of the settings folder once they were loaded into it (an
// instance does that, and so does the command line before it looks).
int FindHeadphone(const std::string& name);
int FindSpeaker(const std::string& name);
std::vector<std::string> HeadphoneNames();
std::vector<std::string> SpeakerNames();

// Up to `count` names closest to `wanted`, best first: the names holding the
// most of its words (letters and digits, in any case: "770" and "80" find
// "Beyerdynamic DT 770 80 Ohm"), then the nearest by edit distance ignoring
// case, a name containing the whole wanted text counting as close. Of a
// wanted text longer than twice the longest name only that many first bytes
// are compared.
std::vector<std::string> ClosestNames(const std::string& wanted, const std::vector<std::string>& names,
                                      size_t count = 3);

// Delivers a tagged page message (SAMFUI with a base64 payload) to the
// plug-in, as the page's bridge posts it. [UI thread]
void PostTaggedPageMessage(VirizuZividiz2& plug, int msgTag, const std::string& payload);

} // namespace vzrender
