#include "RenderCli.h"

#include "AudioFile.h"
#include "RenderJob.h"
#include "SettingsFileReport.h"
#include "VirizuZividiz2.h"

#include "ConsoleLine.h"
#include "CustomHeadphoneFiles.h"
#include "eqBand.h"
#include "DataFolder.h"
#include "DecimalText.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "RoomPresetScanner.h"
#include "SettingsFolder.h"
#include "UserFileIO.h"
#include "UserFileNames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vzrender
{
namespace
{

struct UsageError
{
  std::string message;
};

const char* const kOptions[] = {"--headphone",       "--speaker",       "--room",        "--room-size",
                                "--param",           "--block",         "--tail",        "--bits",
                                "--settings-folder", "--settings-dir",  "--state-in",    "--state-out",
                                "--room-preset",     "--page-message",  "--page-log",    "--quiet",
                                "--list-headphones", "--list-speakers", "--list-params", "--help"};

// Longest piece of a user's text an error line repeats.
constexpr size_t kMaxEchoBytes = 200;
// Longest line of the plug-in's own the renderer passes on.
constexpr size_t kMaxConsoleLineBytes = 2000;

// `text` as a message may repeat it: what a terminal would act on (control
// bytes, escape sequences, invalid UTF-8, line breaks) escaped as \xHH, and
// a long text cut, the cut marked with "...".
std::string Echo(std::string_view text, size_t maxBytes = kMaxEchoBytes)
{
  if (text.size() <= maxBytes)
    return PrintableName(text);
  return PrintableName(CutUtf8(text, maxBytes)) + "...";
}

// `text` in quotes, escaped and cut.
std::string Quoted(std::string_view text)
{
  return "'" + Echo(text) + "'";
}

std::string JoinSuggestions(const std::vector<std::string>& names)
{
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
  {
    if (i)
      s += ", ";
    s += Quoted(names[i]);
  }
  return s;
}

std::string Lowered(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decimal numbers only, blanks around them ignored (DecimalText.h).
bool ParseDouble(const std::string& text, double& out)
{
  return ParseDecimalNumber(text, out);
}

bool ParseInt(const std::string& text, int& out)
{
  long long v = 0;
  if (!ParseDecimalInteger(text, v) || v < -1000000000LL || v > 1000000000LL)
    return false;
  out = static_cast<int>(v);
  return true;
}

// `text` without the blanks (spaces, tabs) around it.
std::string TrimmedBlanks(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string DbText(double linear)
{
  std::ostringstream s;
  if (linear <= 0.0)
    s << "-inf dBFS";
  else
    s << std::fixed << std::setprecision(1) << 20.0 * std::log10(linear) << " dBFS";
  return s.str();
}

// Parameter names and lookups need an instance; one serves the whole run.
class ParamCatalogue
{
public:
  explicit ParamCatalogue(VirizuZividiz2& plug) : mPlug(plug)
  {
    for (int i = 0; i < plug.NParams(); ++i)
      mNames.emplace_back(plug.GetParam(i)->GetParamName());
  }
  const std::vector<std::string>& Names() const { return mNames; }

  // "Name=value": value as a number in the parameter's unit or one of its
  // display texts ("Medium", "on", "Advanced").
  std::pair<int, double> Parse(const std::string& spec) const
  {
    const size_t eq = spec.rfind('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError{"--param wants \"Name=value\", got " + Quoted(spec)};
    const std::string name = TrimmedBlanks(spec.substr(0, eq));
    const std::string valueText = TrimmedBlanks(spec.substr(eq + 1));
    int index = -1;
    for (size_t i = 0; i < mNames.size(); ++i)
      if (mNames[i] == name)
        index = static_cast<int>(i);
    if (index < 0)
    {
      for (size_t i = 0; i < mNames.size(); ++i)
        if (Lowered(mNames[i]) == Lowered(name))
          index = static_cast<int>(i);
    }
    if (index < 0)
      throw UsageError{"unknown parameter " + Quoted(name) +
                       "; closest: " + JoinSuggestions(ClosestNames(name, mNames)) + " (see --list-params)"};
    iplug::IParam* p = mPlug.GetParam(index);
    // A choice ("Room Size", an on/off switch, a shape) by its whole index
    // or its text; any other parameter by a decimal number.
    double value = 0.0;
    bool taken = false;
    if (p->DisplayTextCount() > 0)
    {
      long long whole = 0;
      taken = ParseDecimalInteger(valueText, whole);
      if (taken)
        value = static_cast<double>(whole);
      else
        taken = ChoiceValue(*p, valueText, value);
    }
    else
      taken = ParseDouble(valueText, value);
    if (!taken)
      throw UsageError{Quoted(valueText) + " is not a value of '" + mNames[size_t(index)] + "'" +
                       ChoicesText(*p)};
    if (value < p->GetMin() || value > p->GetMax())
    {
      std::ostringstream s;
      s << "value " << Echo(valueText) << " of '" << mNames[size_t(index)] << "' is out of range "
        << p->GetMin() << " to " << p->GetMax();
      throw UsageError{s.str()};
    }
    return {index, value};
  }

  void List(std::ostream& out) const
  {
    out << "index  name                             default      range              unit/choices\n";
    for (int i = 0; i < static_cast<int>(mNames.size()); ++i)
    {
      const iplug::IParam* p = mPlug.GetParam(i);
      std::ostringstream range;
      range << p->GetMin() << " .. " << p->GetMax();
      out << std::setw(5) << i << "  " << std::left << std::setw(33) << mNames[size_t(i)] << std::setw(13)
          << p->GetDefault() << std::setw(19) << range.str() << std::right;
      if (p->DisplayTextCount() > 0)
      {
        for (int t = 0; t < p->DisplayTextCount(); ++t)
        {
          double v = 0.0;
          const char* text = p->DisplayTextAt(t, &v);
          out << (t ? ", " : "") << v << " " << text;
        }
      }
      else
      {
        out << p->GetLabel();
      }
      out << "\n";
    }
  }

private:
  // A choice text as the parameter spells it, else the one text that matches
  // ignoring case ("medium", "ADVANCED", "On").
  static bool ChoiceValue(const iplug::IParam& p, const std::string& text, double& value)
  {
    if (p.ValueForDisplayText(text.c_str(), &value))
      return true;
    int found = 0;
    for (int t = 0; t < p.DisplayTextCount(); ++t)
    {
      double v = 0.0;
      if (Lowered(p.DisplayTextAt(t, &v)) == Lowered(text))
      {
        value = v;
        ++found;
      }
    }
    return found == 1;
  }
  static std::string ChoicesText(const iplug::IParam& p)
  {
    if (p.DisplayTextCount() == 0)
      return " (a decimal number)";
    std::string s = " (one of ";
    for (int t = 0; t < p.DisplayTextCount(); ++t)
      s += std::string(t ? ", " : "") + p.DisplayTextAt(t);
    std::ostringstream range;
    range << p.GetMin() << " to " << p.GetMax();
    return s + ", or its index " + range.str() + ")";
  }

  VirizuZividiz2& mPlug;
  std::vector<std::string> mNames;
};

class ProgressBar
{
public:
  ProgressBar(std::ostream& err, bool enabled) : mErr(err), mEnabled(enabled), mStart(Clock::now()) {}
  void Update(double fraction)
  {
    if (!mEnabled)
      return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - mStart).count();
    // Quick renders stay quiet; long ones redraw a few times a second.
    if (elapsed < 1.5 || (elapsed - mLastDraw < 0.2 && fraction < 1.0))
      return;
    mLastDraw = elapsed;
    mShown = true;
    const int width = 40;
    const int filled = static_cast<int>(fraction * width);
    const double eta = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::ostringstream line;
    line << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(width - filled), '-') << "] "
         << std::setw(3) << static_cast<int>(fraction * 100.0) << "%  " << std::fixed << std::setprecision(0)
         << eta << " s left ";
    // The line counts as open before its first byte is out, and goes out in
    // one write: a signal at any point ends it before saying what stopped
    // the render.
    SetProgressLineOpen(true);
    mErr << line.str() << std::flush;
  }
  void Finish()
  {
    if (mShown)
      mErr << "\r" << std::string(70, ' ') << "\r" << std::flush;
    SetProgressLineOpen(false);
  }

private:
  using Clock = std::chrono::steady_clock;
  std::ostream& mErr;
  bool mEnabled;
  Clock::time_point mStart;
  double mLastDraw = -1.0;
  bool mShown = false;
};

// The absolute form of `path` with "." and ".." resolved and the symlinks
// of the part that exists followed; empty when it cannot be made.
std::filesystem::path ResolvedPath(const std::string& path)
{
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec)
    return {};
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

// True when `a` and `b` name one file: the same file already (through a
// symlink or a hard link), or the same place once written (relative and
// absolute paths, "./", "..", symlinked folders, or one folder reached by
// two names).
bool SamePath(const std::string& a, const std::string& b)
{
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec))
    return true;
  const fs::path ra = ResolvedPath(a);
  const fs::path rb = ResolvedPath(b);
  if (ra.empty() || rb.empty())
    return false;
  if (ra == rb)
    return true;
  // A file not there yet: the same name in the same folder.
  if (ra.filename().empty() || ra.filename() != rb.filename())
    return false;
  ec.clear();
  const fs::path pa = ra.parent_path(), pb = rb.parent_path();
  return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec) && !ec;
}

// True when `path` names a file the plug-in keeps in the settings folder:
// preferences.json or a custom headphone in the folder itself, a room preset
// in its RoomPresets folder, whether or not the file exists yet.
bool IsSettingsFile(const std::string& path, const std::string& settingsFolder)
{
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty())
    return false;
  const std::string parent = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  if (SamePath(parent, settingsFolder))
    return name == fs::path(PreferencesPath(settingsFolder)).filename().string() ||
           IsCustomHeadphoneFileName(name);
  std::string preset;
  return SamePath(parent, RoomPresetsFolder(settingsFolder)) && RoomPresetNameFromEntry(name, preset);
}

// Why files cannot be saved into the settings folder, or the empty text when
// they can. A folder that does not exist yet is created on first use, with
// its missing parents, so the nearest folder above it that exists decides.
std::string SettingsFolderProblem(const std::string& folder)
{
  std::error_code ec;
  const fs::path path = fs::absolute(folder, ec);
  if (ec)
    return "it cannot be found";
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status))
  {
    if (!fs::is_directory(status))
      return "it is not a folder";
    return access(path.c_str(), W_OK | X_OK) == 0 ? std::string() : std::string("it is read-only");
  }
  for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path())
  {
    const fs::file_status s = fs::status(above, ec);
    if (fs::exists(s))
    {
      if (!fs::is_directory(s))
        return "it cannot be created: '" + PrintableName(above.string()) + "' is not a folder";
      if (access(above.c_str(), W_OK | X_OK) != 0)
        return "it cannot be created: '" + PrintableName(above.string()) + "' is read-only";
      return std::string();
    }
    if (above == above.root_path())
      break;
  }
  return std::string();
}

// The shapes a correction band plays, by their texts.
std::string PlayedShapesText()
{
  std::string text;
  for (int shape = 0; shape < kNumEqShapes; ++shape)
    if (VirizuZividiz2::IsCorrectionShape(shape))
      text += std::string(text.empty() ? "" : ", ") + "\"" + EqShapeText(shape) + "\"";
  return text;
}

// What the plug-in played: "Sennheiser HD 600 correction; Yamaha NS10 in
// the medium ray-traced room".
std::string PlayedText(const RenderReport& r)
{
  static const char* const kSizes[] = {"small", "medium", "large"};
  std::string text;
  if (!r.headphoneCorrection)
    text = "headphone correction off";
  else if (r.headphone.empty() || r.headphone == VirizuZividiz2::kNoModelName)
    text = "no headphone profile";
  else
    text = Echo(r.headphone) + " correction";
  text += "; ";
  if (!r.room)
    return text + "room off";
  text += r.speaker.empty() || r.speaker == VirizuZividiz2::kNoModelName ? std::string("no speaker")
                                                                         : Echo(r.speaker);
  return text + " in the " + kSizes[std::min(std::max(r.roomSize, 0), 2)] +
         (r.advancedRoom ? " ray-traced room" : " simple room");
}

// An output this much below the input in power is worth a note: 10 dB.
constexpr double kMuchQuieter = 0.1;
// How far below full scale the note's suggested gain keeps the peak.
constexpr double kNoteHeadroomDb = 1.0;
// "Headphone gain" goes up to 20 dB.
constexpr double kMaxHeadphoneGainDb = 20.0;

// The framework's traces of the page's loading: a developer's, not a user's.
bool IsDeveloperTrace(std::string_view line)
{
  static const std::string_view kTraces[] = {"OnWebContentLoaded called!", "WebView is now ready!",
                                             "Sending params via SendJSONFromDelegate",
                                             "Received JSREADY message from JavaScript - DOM is ready!"};
  return std::find(std::begin(kTraces), std::end(kTraces), line) != std::end(kTraces);
}

void ConsoleDiscard(void*, const char*, size_t) {}

// --settings-dir for the length of one run; the folder in force before it
// comes back afterwards.
class SettingsFolderScope
{
public:
  SettingsFolderScope() : mPrevious(iplug::PluginDataFolderOverride()) {}
  ~SettingsFolderScope() { iplug::SetPluginDataFolderOverride(mPrevious); }
  SettingsFolderScope(const SettingsFolderScope&) = delete;
  SettingsFolderScope& operator=(const SettingsFolderScope&) = delete;

private:
  std::string mPrevious;
};

struct FileRole
{
  std::string what; // "the input", "--state-out", ...
  std::string path;
};

// No file the render writes may be one it reads, another one it writes, or
// a file of the settings folder.
void CheckWrittenFiles(const std::vector<FileRole>& reads, const std::vector<FileRole>& writes,
                       const std::string& settingsFolder)
{
  for (size_t w = 0; w < writes.size(); ++w)
  {
    const FileRole& write = writes[w];
    for (const FileRole& read : reads)
      if (SamePath(read.path, write.path))
        throw UsageError{write.what + " would overwrite " + read.what + " " + Quoted(read.path)};
    for (size_t other = 0; other < w; ++other)
      if (SamePath(writes[other].path, write.path))
        throw UsageError{writes[other].what + " and " + write.what + " name the same file " +
                         Quoted(write.path)};
    if (IsSettingsFile(write.path, settingsFolder))
      throw UsageError{write.what + " would overwrite a file of the settings folder: " + Quoted(write.path)};
  }
}

// Why a file cannot be written, in the words cp would use ("Permission
// denied"), or the empty text when it can.
std::string WriteProblem(const FileWritePlan& plan)
{
  if (plan.way != FileWritePlan::Way::kRefused)
    return std::string();
  if (plan.folderProblem)
  {
    const std::string folder = FolderOfFile(plan.target);
    if (plan.error == ENOENT)
      return "its folder " + Quoted(folder) + " does not exist";
    if (plan.error == ENOTDIR)
      return Quoted(folder) + " is not a folder";
    return std::string(std::strerror(plan.error)) + " (its folder " + Quoted(folder) + ")";
  }
  if (plan.error == EISDIR)
    return "it is a folder";
  if (plan.error == ENXIO)
    return "it is a socket, which cannot be opened";
  return std::strerror(plan.error);
}

// Reads the state file into `bytes`; why it cannot be taken, or the empty
// text.
std::string StateFileProblem(const std::string& path, std::string& bytes)
{
  const std::string file = "the state file " + Quoted(path);
  struct stat info
  {
  };
  if (stat(path.c_str(), &info) != 0)
    return "cannot read " + file + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode))
    return file + " is a folder";
  if (!S_ISREG(info.st_mode))
    return file + " is not a regular file";
  if (info.st_size > (int64_t(64) << 20))
    return file + " is larger than 64 MB";
  if (!ReadWholeFile(path, bytes))
    return "cannot read " + file + ": " + std::strerror(errno);
  if (bytes.empty())
    return file + " is empty";
  return std::string();
}

// "1239 frames (0.03 s)".
std::string FramesText(int64_t frames, int sampleRateHz)
{
  std::ostringstream s;
  s << frames << " frames (" << std::fixed << std::setprecision(2)
    << static_cast<double>(frames) / sampleRateHz << " s)";
  return s.str();
}

// The rest of a warning line about a page message that did not do what it
// asked ("had no effect: ..."), or the empty text when it did.
std::string PageMessageNote(int tag, const std::string& text,
                            const VirizuZividiz2::PageMessageOutcome& outcome,
                            const std::string& settingsFolder)
{
  using Result = VirizuZividiz2::PageMessageResult;
  const std::string none = "had no effect: ";
  const bool speaker = tag == kSelectSpeaker;
  const int rows =
      speaker ? static_cast<int>(SpeakerNames().size()) : static_cast<int>(HeadphoneNames().size());
  const std::string list = speaker ? "speaker" : "headphone";
  const std::string rowsText =
      "a whole number from -1 (none) to " + std::to_string(rows - 1) + "; see --list-" + list + "s";
  const std::string presets = Quoted(RoomPresetsFolder(settingsFolder));
  switch (outcome.result)
  {
  case Result::kDone:
    return std::string();
  case Result::kSavedAs:
  {
    // "<name> (k)": the name it gave is held by another profile.
    const std::string& saved = outcome.detail;
    const size_t open = saved.rfind(" (");
    return "saved its profile as " + Quoted(saved) + ", as another profile is named " +
           Quoted(saved.substr(0, open)) + " already";
  }
  case Result::kUnknownTag:
    return none + "the page sends no message with tag " + std::to_string(tag);
  case Result::kNotAnIndex:
    return none + Quoted(text) + " is not a " + list + " index (" + rowsText + ")";
  case Result::kNoSuchIndex:
    return none + "there is no " + list + " " + Echo(text) + " (" + rowsText + ")";
  case Result::kNotJson:
    return none + "its text is not JSON";
  case Result::kWrongDocument:
    if (tag == kSaveCustomHeadphone)
      return none + "its text is not a custom headphone profile (an object with \"model\", \"preamp\" and up "
                    "to ten \"filters\", its texts UTF-8)";
    if (tag == kUpdatePreferences)
      return none + "its text is not {\"dark\":\"0\"}, {\"dark\":\"1\"} or {\"dark\":\"2\"}";
    return none + "its text is not {\"x\":WIDTH,\"y\":HEIGHT}";
  case Result::kUnusableName:
    if (tag == kSaveCustomHeadphone)
      return none + (outcome.detail.empty()
                         ? std::string("the profile's model name is empty")
                         : "the model name " + Quoted(outcome.detail) + " makes no file name");
    return none + "a room preset's name has 1 to " + std::to_string(kMaxPresetNameBytes) +
           " bytes of UTF-8; this one has " + std::to_string(outcome.detail.size()) +
           (IsValidUtf8(outcome.detail) ? "" : " and is not UTF-8");
  case Result::kNoSuchPreset:
    return none + "there is no room preset " + Quoted(outcome.detail) + " in " + presets;
  case Result::kUnreadablePreset:
    return none + "the file of the room preset " + Quoted(outcome.detail) + " in " + presets +
           " holds no room preset";
  case Result::kNoSuchHeadphone:
    return none + "there is no headphone " + Quoted(outcome.detail) + " (see --list-headphones)";
  case Result::kNotSaved:
    if (tag == kSaveRoomPreset)
      return none + "the room preset could not be saved in " + presets + ": " + outcome.detail;
    if (tag == kSaveCustomHeadphone)
      return none + "the profile could not be saved in " + Quoted(settingsFolder) + ": " + outcome.detail;
    return none + "the preferences could not be saved in " + Quoted(settingsFolder) + ": " + outcome.detail;
  case Result::kNameTaken:
    return none + "the profile was not saved: " + Quoted(outcome.detail) + " and " +
           Quoted(outcome.detail + " (2)") + " to " + Quoted(outcome.detail + " (9)") +
           " all name other profiles";
  case Result::kFailed:
    return none + Echo(outcome.detail);
  }
  return std::string();
}

// A note on an output much quieter than its input: the current "Headphone
// gain" and the one that makes up for it as far as the peak allows, kept
// below full scale by kNoteHeadroomDb. Empty when the output is not much
// quieter.
std::string QuieterNote(const RenderReport& report)
{
  const double inPower = report.input.energy, outPower = report.output.energy;
  if (!(inPower > 0.0 && outPower < inPower * kMuchQuieter))
    return std::string();
  std::ostringstream note;
  note << std::fixed << std::setprecision(1);
  const double quieterDb = outPower > 0.0 ? 10.0 * std::log10(inPower / outPower) : 999.0;
  note << "the output is " << quieterDb << " dB quieter than the input";
  if (!report.headphoneCorrection || !(report.output.peak > 0.0))
    return note.str();
  // The gain scales the whole output, so the peak moves with it dB for dB.
  const double peakDb = 20.0 * std::log10(report.output.peak);
  const double gainDb = report.headphoneGainDb;
  const double wantedDb = std::min(quieterDb, -kNoteHeadroomDb - peakDb);
  const double suggestedDb = std::min(kMaxHeadphoneGainDb, std::floor((gainDb + wantedDb) * 10.0) / 10.0);
  note << "; \"Headphone gain\" is " << gainDb << " dB";
  if (suggestedDb - gainDb < 0.1)
    return note.str() + " and the peak, at " + DbText(report.output.peak) + ", leaves no room to raise it";
  note << ": --param \"Headphone gain=" << suggestedDb << "\" makes up " << suggestedDb - gainDb
       << " dB with the peak at " << peakDb + suggestedDb - gainDb << " dBFS";
  return note.str();
}

} // namespace

struct ConsoleRedirect::Sink
{
  std::ostream& err;
  std::set<std::string> said;

  // The console's calls come one at a time (ConsoleLine.h).
  static void Line(void* context, const char* text, size_t length)
  {
    Sink& sink = *static_cast<Sink*>(context);
    const std::string_view line(text, length);
    if (IsDeveloperTrace(line) || !sink.said.emplace(line).second)
      return;
    sink.err << Echo(line, kMaxConsoleLineBytes) << '\n';
  }
};

ConsoleRedirect::ConsoleRedirect(std::ostream& err, bool quiet)
{
  if (quiet)
  {
    iplug::SetConsoleSink(ConsoleDiscard, nullptr);
    return;
  }
  mSink.reset(new Sink{err, {}});
  iplug::SetConsoleSink(Sink::Line, mSink.get());
}

ConsoleRedirect::~ConsoleRedirect()
{
  iplug::SetConsoleSink(nullptr, nullptr);
}

void ConsoleRedirect::AlreadySaid(const std::string& line)
{
  if (mSink)
    mSink->said.insert(line);
}

std::string UsageText()
{
  return "usage: vz2-render [options] INPUT OUTPUT\n"
         "Renders INPUT through VirizuZividiz2 as a host would and writes OUTPUT (stereo).\n"
         "Files: WAV, FLAC or AIFF; 16/24/32-bit integer or 32-bit float; mono or stereo\n"
         "input (mono feeds both channels); 8 kHz to 384 kHz. OUTPUT's format follows\n"
         "its extension.\n"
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
         "  --help                      show this text and exit\n"
         "Names and choice texts may be given in any case.\n"
         "\n"
         "example:\n"
         "  vz2-render --headphone \"Sennheiser HD 600\" --speaker \"Yamaha NS10\" \\\n"
         "             --room advanced --room-size medium mix.wav mix-on-speakers.wav\n";
}

int RunRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool errIsTerminal)
{
  SettingsFolderScope settingsScope;
  try
  {
    RenderSettings settings;
    std::vector<std::string> paramSpecs;
    std::vector<std::string> positional;
    std::string bitsText;
    bool settingsGiven = false;
    std::string settingsFolder;
    std::string stateInPath, stateOutPath, pageLogPath;
    bool quiet = false;
    bool listHeadphones = false, listSpeakers = false, listParams = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
      std::string arg = args[i];
      std::string value;
      bool hasInlineValue = false;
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
      auto takeValue = [&]() -> std::string
      {
        if (hasInlineValue)
          return value;
        if (i + 1 >= args.size())
          throw UsageError{arg + " needs a value"};
        return args[++i];
      };

      if (arg == "--help" || arg == "-h")
      {
        out << UsageText();
        return 0;
      }
      else if (arg == "--headphone")
        settings.headphone = takeValue();
      else if (arg == "--speaker")
        settings.speaker = takeValue();
      else if (arg == "--room")
      {
        const std::string v = takeValue();
        const std::string lower = Lowered(v);
        if (lower == "off")
          settings.room = RoomChoice::kOff;
        else if (lower == "simple")
          settings.room = RoomChoice::kSimple;
        else if (lower == "advanced")
          settings.room = RoomChoice::kAdvanced;
        else
          throw UsageError{"--room takes off, simple or advanced, not " + Quoted(v)};
      }
      else if (arg == "--room-size")
      {
        const std::string v = takeValue();
        const std::string lower = Lowered(v);
        if (lower == "small")
          settings.roomSize = 0;
        else if (lower == "medium")
          settings.roomSize = 1;
        else if (lower == "large")
          settings.roomSize = 2;
        else
          throw UsageError{"--room-size takes small, medium or large, not " + Quoted(v)};
      }
      else if (arg == "--param")
        paramSpecs.push_back(takeValue());
      else if (arg == "--block")
      {
        const std::string v = takeValue();
        if (!ParseInt(v, settings.blockFrames) || settings.blockFrames < 1 || settings.blockFrames > 65536)
          throw UsageError{"--block takes a whole number from 1 to 65536, not " + Quoted(v)};
      }
      else if (arg == "--tail")
      {
        const std::string v = takeValue();
        if (!ParseDouble(v, settings.tailSeconds) || settings.tailSeconds < 0.0 ||
            settings.tailSeconds > 60.0)
          throw UsageError{"--tail takes seconds from 0 to 60, not " + Quoted(v)};
      }
      else if (arg == "--bits")
      {
        bitsText = takeValue();
        SampleFormat f;
        if (!ParseSampleFormat(bitsText, f))
          throw UsageError{"--bits takes 16, 24, 32 or float, not " + Quoted(bitsText)};
      }
      else if (arg == "--settings-folder" || arg == "--settings-dir")
      {
        settingsFolder = takeValue();
        settingsGiven = true;
        if (settingsFolder.empty())
          throw UsageError{arg + " needs a folder, not an empty text"};
      }
      else if (arg == "--state-in" || arg == "--state-out" || arg == "--page-log")
      {
        std::string& path = arg == "--state-in"    ? stateInPath
                            : arg == "--state-out" ? stateOutPath
                                                   : pageLogPath;
        path = takeValue();
        if (path.empty())
          throw UsageError{arg + " needs a file name, not an empty text"};
      }
      else if (arg == "--room-preset")
      {
        settings.roomPreset = takeValue();
        if (!IsRoomPresetName(settings.roomPreset))
          throw UsageError{"--room-preset takes a preset name (UTF-8, at most 127 bytes), not " +
                           Quoted(settings.roomPreset)};
      }
      else if (arg == "--page-message")
      {
        const std::string v = takeValue();
        const size_t colon = v.find(':');
        int tag = 0;
        if (colon == std::string::npos || !ParseInt(v.substr(0, colon), tag))
          throw UsageError{"--page-message takes TAG:TEXT (for instance 14:Studio), not " + Quoted(v)};
        settings.pageMessages.emplace_back(tag, v.substr(colon + 1));
      }
      else if (arg == "--quiet" || arg == "-q")
        quiet = true;
      else if (arg == "--list-headphones")
        listHeadphones = true;
      else if (arg == "--list-speakers")
        listSpeakers = true;
      else if (arg == "--list-params")
        listParams = true;
      else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
      {
        std::vector<std::string> options(std::begin(kOptions), std::end(kOptions));
        throw UsageError{"unknown option " + Quoted(arg) + "; did you mean " +
                         JoinSuggestions(ClosestNames(arg, options, 1)) + "?"};
      }
      else
        positional.push_back(args[i]);
    }
    ConsoleRedirect console(err, quiet);
    if (settingsGiven)
      iplug::SetPluginDataFolderOverride(settingsFolder);
    const std::string folder = ProductSettingsFolder();
    // The user's own headphone profiles join the table, as every plug-in
    // instance reads them, so they can be named and listed; a settings file
    // that cannot be read is named.
    const SettingsFileReport settingsFiles(folder, gHeadphoneModels);
    settingsFiles.Warn(err, console);

    if (listHeadphones)
    {
      const auto names = HeadphoneNames();
      for (size_t i = 0; i < names.size(); ++i)
        out << i << "\t" << names[i] << "\n";
    }
    if (listSpeakers)
    {
      const auto names = SpeakerNames();
      for (size_t i = 0; i < names.size(); ++i)
        out << i << "\t" << names[i] << "\n";
    }
    // Parameter names need an instance; made only when asked for, and then
    // the one the render uses.
    std::unique_ptr<VirizuZividiz2> catalogueOwner;
    std::unique_ptr<ParamCatalogue> catalogue;
    if (listParams || !paramSpecs.empty())
    {
      catalogueOwner.reset(MakePluginInstance());
      catalogue = std::make_unique<ParamCatalogue>(*catalogueOwner);
    }
    if (listParams)
      catalogue->List(out);
    if (listHeadphones || listSpeakers || listParams)
      return 0;

    if (positional.size() != 2)
      throw UsageError{positional.size() < 2 ? "need an INPUT and an OUTPUT file (see --help)"
                                             : "too many files: " + Quoted(positional[2]) + " (see --help)"};
    const std::string& inPath = positional[0];
    const std::string& outPath = positional[1];

    if (!settings.headphone.empty() && FindHeadphone(settings.headphone) == -2)
    {
      settingsFiles.CheckHeadphone(settings.headphone);
      throw UsageError{"unknown headphone " + Quoted(settings.headphone) +
                       "; closest: " + JoinSuggestions(ClosestNames(settings.headphone, HeadphoneNames())) +
                       " (see --list-headphones)"};
    }
    if (!settings.speaker.empty() && FindSpeaker(settings.speaker) == -2)
      throw UsageError{"unknown speaker " + Quoted(settings.speaker) +
                       "; closest: " + JoinSuggestions(ClosestNames(settings.speaker, SpeakerNames())) +
                       " (see --list-speakers)"};
    for (const std::string& spec : paramSpecs)
      settings.params.push_back(catalogue->Parse(spec));
    // A shape a correction band does not play is taken and kept, as the
    // plug-in keeps it, and named once.
    std::set<int> shapeWarned;
    for (const auto& p : settings.params)
    {
      const int shape = static_cast<int>(std::lround(p.second));
      if (p.first < kEnableHeadphoneCorrection && p.first % kEqParamsPerBand == kEqShape &&
          !VirizuZividiz2::IsCorrectionShape(shape) && shapeWarned.insert(p.first).second)
        err << "vz2-render: warning: --param \"" << catalogue->Names()[size_t(p.first)] << "="
            << EqShapeText(shape) << "\" has no effect: a correction band plays only " << PlayedShapesText()
            << ", and keeps the shape it had\n";
    }
    catalogue.reset();

    if (!settings.roomPreset.empty())
    {
      const std::string presets = RoomPresetsFolder(folder);
      const std::atomic<bool> stop{false};
      const std::vector<std::string> names = ListRoomPresetNames(presets, stop);
      if (std::find(names.begin(), names.end(), settings.roomPreset) == names.end())
        throw UsageError{"no room preset " + Quoted(settings.roomPreset) + " in " + Quoted(presets) +
                         (names.empty()
                              ? std::string()
                              : "; closest: " + JoinSuggestions(ClosestNames(settings.roomPreset, names)))};
      SettingsFileReport::CheckRoomPreset(folder, settings.roomPreset);
    }

    std::string error;
    if (!IsWritableExtension(outPath, error))
      throw UsageError{PrintableName(error)};
    const bool flacOut = Lowered(fs::path(outPath).extension().string()) == ".flac";
    SampleFormat wantedFormat = SampleFormat::kPcm24;
    if (!bitsText.empty() && ParseSampleFormat(bitsText, wantedFormat) && flacOut &&
        (wantedFormat == SampleFormat::kPcm32 || wantedFormat == SampleFormat::kFloat32))
      throw UsageError{std::string("FLAC holds 16 or 24 bits, not ") + SampleFormatName(wantedFormat) +
                       " (use --bits 16 or 24, or a .wav or .aiff output)"};
    std::vector<FileRole> reads{{"the input", inPath}};
    if (!stateInPath.empty())
      reads.push_back({"the state file", stateInPath});
    std::vector<FileRole> writes{{"the output", outPath}};
    if (!stateOutPath.empty())
      writes.push_back({"--state-out", stateOutPath});
    if (!pageLogPath.empty())
      writes.push_back({"--page-log", pageLogPath});
    CheckWrittenFiles(reads, writes, folder);
    // Every file the render writes is refused now, before any audio is
    // read, when it cannot be written: a file its user may not write, a
    // folder, a missing folder.
    for (const FileRole& write : writes)
    {
      const std::string problem = WriteProblem(PlanFileWrite(write.path));
      if (!problem.empty())
      {
        err << "vz2-render: error: " << write.what << " cannot be written to " << Quoted(write.path) << ": "
            << problem << "\n";
        return 1;
      }
    }

    if (!stateInPath.empty())
    {
      std::string bytes;
      const std::string problem = StateFileProblem(stateInPath, bytes);
      if (!problem.empty())
      {
        err << "vz2-render: error: " << problem << "\n";
        return 1;
      }
      settings.hasStateIn = true;
      settings.stateIn.assign(bytes.begin(), bytes.end());
    }
    settings.wantStateOut = !stateOutPath.empty();
    settings.measureSignal = !quiet; // for the summary
    settings.logPage = !pageLogPath.empty();

    AudioReader reader;
    if (!reader.Open(inPath, error))
    {
      err << "vz2-render: error: " << PrintableName(error) << "\n";
      return 1;
    }
    // A file cut short (a copy or a download that stopped) renders what it
    // holds, and says so.
    if (reader.HeaderFrames() > reader.Frames() && reader.Frames() >= 0)
      err << "vz2-render: warning: " << Quoted(inPath) << " is cut short: it holds "
          << FramesText(reader.Frames(), reader.SampleRate()) << " of the "
          << FramesText(reader.HeaderFrames(), reader.SampleRate())
          << " its header gives; the render takes what it holds\n";
    SampleFormat format = reader.Format();
    if (!bitsText.empty())
      ParseSampleFormat(bitsText, format);
    else if ((format == SampleFormat::kPcm32 || format == SampleFormat::kFloat32) && flacOut)
      format = SampleFormat::kPcm24; // FLAC holds at most 24 bits: a 32-bit input goes out at 24 there

    // Page messages save presets, preferences and profiles there.
    const std::string folderProblem = SettingsFolderProblem(folder);
    if (!folderProblem.empty())
      err << "vz2-render: warning: nothing can be saved in the settings folder " << Quoted(folder) << " ("
          << folderProblem << ")\n";

    SetInterruptNote("; " + Quoted(outPath) + " was left as it was");
    AudioWriter writer;
    if (!writer.Open(outPath, reader.SampleRate(), 2, format, error))
    {
      SetInterruptNote("");
      err << "vz2-render: error: " << PrintableName(error) << "\n";
      return 1;
    }

    struct ReaderSource : FrameSource
    {
      AudioReader& r;
      explicit ReaderSource(AudioReader& reader) : r(reader) {}
      int Read(double* interleaved, int frames) override { return r.Read(interleaved, frames); }
      double FractionRead() const override { return r.FractionRead(); }
    } source(reader);
    struct WriterSink : FrameSink
    {
      AudioWriter& w;
      explicit WriterSink(AudioWriter& writer) : w(writer) {}
      bool Write(const double* interleaved, int frames) override { return w.Write(interleaved, frames); }
    } sink(writer);

    // What a page message did not do is said as it happens, one line each.
    settings.onPageMessage = [&](size_t index, const VirizuZividiz2::PageMessageOutcome& outcome)
    {
      const auto& message = settings.pageMessages[index];
      const std::string note = PageMessageNote(message.first, message.second, outcome, folder);
      if (!note.empty())
        err << "vz2-render: warning: --page-message "
            << Echo(std::to_string(message.first) + ":" + message.second) << " " << note << "\n";
    };

    RenderReport report;
    ProgressBar bar(err, errIsTerminal && !quiet);
    const StreamInfo info{reader.SampleRate(), reader.Channels(), reader.Frames(), inPath};
    const bool rendered = RenderStream(
        info, source, settings, sink, report, error, [&bar](double f) { bar.Update(f); },
        catalogueOwner.get());
    bar.Finish();
    if (!rendered || !writer.Commit(error))
    {
      SetInterruptNote("");
      err << "vz2-render: error: " << PrintableName(error) << "\n";
      return 1;
    }
    SetInterruptNote("");
    if (!stateOutPath.empty() &&
        !WriteFileAtomically(stateOutPath, std::string(report.stateOut.begin(), report.stateOut.end())))
    {
      err << "vz2-render: error: cannot write the state file " << Quoted(stateOutPath) << ": "
          << std::strerror(errno) << "\n";
      return 1;
    }
    if (!pageLogPath.empty())
    {
      std::string log;
      for (const std::string& line : report.pageLog)
        log += line + "\n";
      if (!WriteFileAtomically(pageLogPath, log))
      {
        err << "vz2-render: error: cannot write the page log " << Quoted(pageLogPath) << ": "
            << std::strerror(errno) << "\n";
        return 1;
      }
    }
    // Options taken that change nothing heard.
    if (!report.room && !settings.speaker.empty())
      err << "vz2-render: warning: --speaker has no effect with the room off (the speaker's equaliser is "
             "part "
             "of the room simulation)\n";
    if (!report.room && settings.roomSize >= 0)
      err << "vz2-render: warning: --room-size has no effect with the room off\n";
    if (report.nonFiniteSamples > 0)
      err << "vz2-render: warning: " << report.nonFiniteSamples << " output samples were not finite\n";

    if (!quiet)
    {
      out << std::fixed << std::setprecision(2);
      out << "rendered " << report.audioSeconds << " s at " << info.sampleRateHz << " Hz ("
          << (info.channels == 1 ? "mono" : "stereo") << " in, stereo out, "
          << SampleFormatDescription(format) << ")\n";
      out << "  input:  peak " << DbText(report.input.peak) << ", RMS " << DbText(report.input.rms) << "\n";
      out << "  output: peak " << DbText(report.output.peak) << ", RMS " << DbText(report.output.rms) << "\n";
      out << "  played: " << PlayedText(report) << "\n";
      const std::string quieter = QuieterNote(report);
      if (!quieter.empty())
        out << "  note: " << quieter << "\n";
      out << std::fixed << std::setprecision(1) << "  speed:  " << report.realTimeFactor << "x real time ("
          << std::setprecision(2) << report.wallSeconds << " s)\n";
      if (report.output.peak > 1.0 && format != SampleFormat::kFloat32)
        out << "  note: the output peaks above full scale and was clipped; lower \"Headphone gain\" or use "
               "--bits float\n";
      out << "  wrote " << Echo(outPath, kMaxConsoleLineBytes) << "\n";
    }
    return 0;
  }
  catch (const UsageError& e)
  {
    err << "vz2-render: error: " << PrintableName(e.message) << "\n";
    return 2;
  }
  catch (const std::exception& e)
  {
    err << "vz2-render: error: " << Echo(e.what(), kMaxConsoleLineBytes) << "\n";
    return 1;
  }
}

} // namespace vzrender
