#include "RenderCli.h"

#include "AudioFile.h"
#include "CliText.h"
#include "ContainerHeader.h"
#include "FileRules.h"
#include "Interrupt.h"
#include "OpenChoices.h"
#include "OutputPlan.h"
#include "ParamCatalogue.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "RenderSummary.h"
#include "SettingsFileReport.h"
#include "StandardOutput.h"
#include "VirizuZividiz2.h"

#include "AsciiCase.h"
#include "ConsoleLine.h"
#include "CustomHeadphoneFiles.h"
#include "DataFolder.h"
#include "HeadphoneTable.h"
#include "ParamIndex.h"
#include "RoomPresetFiles.h"
#include "RoomPresetScanner.h"
#include "SettingsFolder.h"
#include "UserFileIO.h"
#include "UserFileNames.h"
#include "eqBand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vzrender
{
namespace
{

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

// The moments of a render before its first file is staged, for the signal
// handler's line (Interrupt.h); over when the run ends, whatever its end. A
// run that lists or shows the usage has no render to speak of.
class BeforeTheRender
{
public:
  explicit BeforeTheRender(bool rendering) { SetStoppedBeforeTheRender(rendering); }
  ~BeforeTheRender() { Over(); }
  BeforeTheRender(const BeforeTheRender&) = delete;
  BeforeTheRender& operator=(const BeforeTheRender&) = delete;
  void Over() { SetStoppedBeforeTheRender(false); }
};

// The run's files kept off limits to the saves for the length of one run.
class OffLimitsScope
{
public:
  OffLimitsScope() = default;
  ~OffLimitsScope() { SetFilesSavesNeverWrite({}); }
  OffLimitsScope(const OffLimitsScope&) = delete;
  OffLimitsScope& operator=(const OffLimitsScope&) = delete;
};

// The room preset of `presets` (a RoomPresets folder) a user's `typed`
// name names, as --speaker names a model: the preset of that very name,
// else the one whose name is it in another letter case. A usage error when
// none is, with the closest names, or when several are and letter case
// alone tells them apart, with those names.
std::string RoomPresetTyped(const std::string& typed, const std::string& presets)
{
  const std::atomic<bool> stop{false};
  // Each name once, also one whose file is there in its earlier form too.
  const std::vector<std::string> names = ListRoomPresetNames(presets, stop);
  const int found =
      FindTypedName(names.size(), typed, [&names](size_t i) -> const std::string& { return names[i]; });
  if (found >= 0)
    return names[static_cast<size_t>(found)];
  std::vector<std::string> cased;
  std::copy_if(names.begin(), names.end(), std::back_inserter(cased),
               [&typed](const std::string& name) { return EqualsIgnoringAsciiCase(name, typed); });
  const std::string none = "no room preset " + Quoted(typed) + " in " + Quoted(presets);
  if (cased.size() > 1)
  {
    std::sort(cased.begin(), cased.end()); // in one order, whatever the folder's
    throw UsageError{none + "; in another letter case: " + JoinSuggestions(cased) +
                     " (letter case alone tells them apart: give one exactly)"};
  }
  throw UsageError{
      none + (names.empty() ? std::string() : "; closest: " + JoinSuggestions(ClosestNames(typed, names)))};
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

int RunRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool errIsTerminal)
{
  SettingsFolderScope settingsScope;
  OffLimitsScope offLimitsScope;
  // A note an earlier run of this process left (Interrupt.h) is not this
  // run's.
  SetInterruptNote(std::string());
  // Every file the run writes: staged during it, put in place at its end,
  // and left as it was when anything fails before then.
  OutputPlan files;
  // A failure once the render has begun: one line that also says what
  // became of each file the run was given.
  const auto fail = [&files, &err](const std::string& error)
  {
    err << "vz2-render: error: " << PrintableName(error)
        << (files.Started() ? "; " + files.FatesText() : std::string()) << "\n";
    return 1;
  };
  try
  {
    CommandLine line = ParseCommandLine(args);
    // What went to standard output is all there, or the run fails.
    const auto finishOutput = [&out, &fail]
    {
      const std::string lost = FinishOutput(out);
      return lost.empty() ? 0 : fail("writing to standard output failed: " + lost);
    };
    const bool listing = line.listHeadphones || line.listSpeakers || line.listParams || line.openChoices;
    BeforeTheRender before(!line.help && !listing);
    if (line.help)
    {
      out << UsageText();
      return finishOutput();
    }
    RenderSettings& settings = line.settings;
    ConsoleRedirect console(err, line.quiet || line.openChoices);
    if (line.settingsGiven)
      iplug::SetPluginDataFolderOverride(line.settingsFolder);
    const std::string folder = ProductSettingsFolder();
    if (line.openChoices)
    {
      PrintOpenChoices(line, folder, out);
      return finishOutput();
    }
    // The user's own headphone profiles join the table, as every plug-in
    // instance reads them, so they can be named and listed; a settings file
    // that cannot be read is named.
    const SettingsFileReport settingsFiles(folder, gHeadphoneModels);
    settingsFiles.Warn(err, console);

    if (line.listHeadphones)
    {
      // A custom name is the user's text: escaped as the summary escapes
      // it, so each headphone keeps one line and nothing reaches the
      // terminal as a control.
      const auto names = HeadphoneNames();
      for (size_t i = 0; i < names.size(); ++i)
        out << i << "\t" << PrintableName(names[i]) << "\n";
    }
    if (line.listSpeakers)
    {
      const auto names = SpeakerNames();
      for (size_t i = 0; i < names.size(); ++i)
        out << i << "\t" << names[i] << "\n";
    }
    // Parameter names need an instance; made only when asked for, and then
    // the one the render uses.
    std::unique_ptr<VirizuZividiz2> catalogueOwner;
    std::unique_ptr<ParamCatalogue> catalogue;
    if (line.listParams || !line.paramSpecs.empty())
    {
      catalogueOwner.reset(MakePluginInstance());
      catalogue = std::make_unique<ParamCatalogue>(*catalogueOwner);
    }
    if (line.listParams)
      catalogue->List(out);
    if (listing)
      return finishOutput();

    if (line.files.size() != 2)
      throw UsageError{line.files.size() < 2 ? "need an INPUT and an OUTPUT file (see --help)"
                                             : "too many files: " + Quoted(line.files[2]) + " (see --help)"};
    const std::string& inPath = line.files[0];
    const std::string& outPath = line.files[1];
    // Held with /dev/null (StandardOutput.h), a closed standard input would
    // read as an empty device.
    if (inPath == "-" && StandardInputWasClosed())
    {
      err << "vz2-render: error: cannot read " << Quoted(inPath) << ": " << std::strerror(EBADF) << "\n";
      return 1;
    }

    if (!settings.headphone.empty() && FindHeadphone(settings.headphone) == -2)
    {
      settingsFiles.CheckHeadphone(settings.headphone);
      throw UsageError{"unknown headphone " + Quoted(settings.headphone) + settingsFiles.UnlistedNote() +
                       "; closest: " + JoinSuggestions(ClosestNames(settings.headphone, HeadphoneNames())) +
                       " (see --list-headphones)"};
    }
    if (!settings.speaker.empty() && FindSpeaker(settings.speaker) == -2)
      throw UsageError{"unknown speaker " + Quoted(settings.speaker) +
                       "; closest: " + JoinSuggestions(ClosestNames(settings.speaker, SpeakerNames())) +
                       " (see --list-speakers)"};
    for (const std::string& spec : line.paramSpecs)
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
      // From here on the preset goes by its own name: its file is the one
      // loaded, and the warnings and the summary name it so.
      settings.roomPreset = RoomPresetTyped(settings.roomPreset, RoomPresetsFolder(folder));
      SettingsFileReport::CheckRoomPreset(folder, settings.roomPreset);
    }

    std::string error;
    if (!IsWritableExtension(outPath, error))
      throw UsageError{PrintableName(error)};
    SampleFormat wantedFormat = SampleFormat::kPcm24;
    if (!line.bitsText.empty() && ParseSampleFormat(line.bitsText, wantedFormat) &&
        !ContainerHolds(outPath, wantedFormat))
      throw UsageError{std::string("FLAC holds 16 or 24 bits, not ") + SampleFormatName(wantedFormat) +
                       " (use --bits 16 or 24, or a .wav or .aiff output)"};
    std::vector<FileRole> reads{{"the input", inPath, inPath == "-"}};
    if (!line.stateInPath.empty())
      reads.push_back({"the state file", line.stateInPath});
    std::vector<FileRole> writes{{"the output", outPath}};
    if (!line.stateOutPath.empty())
      writes.push_back({"--state-out", line.stateOutPath});
    if (!line.pageLogPath.empty())
      writes.push_back({"--page-log", line.pageLogPath});
    CheckWrittenFiles(reads, writes, folder);
    // The other way round: no save of a page message writes a file of the
    // run's, whatever link or second name in the settings folder leads to
    // it (the plug-in's saves refuse it, UserFileIO.h).
    std::vector<FileOffLimits> offLimits;
    for (const std::vector<FileRole>* roles : {&reads, &writes})
      for (const FileRole& role : *roles)
        offLimits.push_back(FileOffLimits{role.what, role.path, role.standardInput});
    SetFilesSavesNeverWrite(std::move(offLimits));
    // Every file the render writes is refused now, before any audio is
    // read, when it cannot be written: a file its user may not write, a
    // folder, a missing folder.
    for (const FileRole& write : writes)
    {
      const size_t file = files.Add(write.path);
      const std::string problem = files.Problem(file);
      if (!problem.empty())
      {
        err << "vz2-render: error: " << write.what << " cannot be written to " << Quoted(write.path) << ": "
            << problem << "\n";
        return 1;
      }
    }
    constexpr size_t kOutputFile = 0;
    const size_t stateOutFile = line.stateOutPath.empty() ? 0 : 1;
    const size_t pageLogFile = line.pageLogPath.empty() ? 0 : writes.size() - 1;

    if (!line.stateInPath.empty())
    {
      std::string bytes;
      const std::string problem = StateFileProblem(line.stateInPath, bytes);
      if (!problem.empty())
      {
        err << "vz2-render: error: " << problem << "\n";
        return 1;
      }
      settings.hasStateIn = true;
      settings.stateIn.assign(bytes.begin(), bytes.end());
      // --headphone replaces the headphone such a state names.
      if (settings.headphone.empty())
        settingsFiles.CheckStateHeadphone(line.stateInPath, settings.stateIn);
    }
    settings.wantStateOut = !line.stateOutPath.empty();
    settings.measureSignal = !line.quiet; // for the summary
    settings.logPage = !line.pageLogPath.empty();

    AudioReader reader;
    if (!reader.Open(inPath, error))
    {
      err << "vz2-render: error: " << PrintableName(error) << "\n";
      return 1;
    }
    // A file cut short (a copy or a download that stopped) renders what it
    // holds, and says so: a file before the render, a stream (whose length
    // shows only at its end) after it.
    // One that goes on past that length with what is no chunk renders the
    // length, and says how much follows it: a stream once it has ended; so
    // does a FLAC with frames after its header's count, and any input with
    // a second stream joined on after its samples.
    // Such an input is not cut short, whatever frame count its header
    // gives besides (an AIFF's "COMM" past its "SSND" size).
    const auto sayHowItEnds = [&](int64_t holds)
    {
      if (reader.HeaderFrames() > holds && holds >= 0 && reader.FramesLeftOut() == 0)
        err << "vz2-render: warning: " << Quoted(inPath) << " is cut short: it holds "
            << FramesText(holds, reader.SampleRate()) << " of the "
            << FramesText(reader.HeaderFrames(), reader.SampleRate())
            << " its header gives; the render takes what it holds\n";
      // What is no chunk is counted in bytes, as it may be no samples (a
      // tag), with the frames they would make.
      const std::string after =
          " after the " + FramesText(reader.HeaderEndFrames(), reader.SampleRate()) + " its header gives";
      if (reader.FramesLeftOut() > 0 && reader.LeftOutSizeWrapped())
        err << "vz2-render: warning: " << Quoted(inPath) << " holds "
            << FramesText(reader.FramesLeftOut(), reader.SampleRate()) << after
            << ": the size of its samples wrapped past " << ByteSizeText(SizeFieldTop())
            << ", which a stream shows only at its end, and the render left them out (from a file, it takes "
               "them)\n";
      else if (reader.FramesLeftOut() > 0)
        err << "vz2-render: warning: " << Quoted(inPath) << " holds " << ByteSizeText(reader.BytesLeftOut())
            << after << " that are no chunk, as many as "
            << FramesText(reader.FramesLeftOut(), reader.SampleRate()) << "; the render leaves them out\n";
      for (const std::string& line : reader.LeftOut())
        err << "vz2-render: warning: " << line << "\n";
    };
    if (reader.Frames() >= 0)
      sayHowItEnds(reader.Frames());
    SampleFormat format = reader.Format();
    if (!line.bitsText.empty())
      ParseSampleFormat(line.bitsText, format);
    else if (!ContainerHolds(outPath, format))
      format = SampleFormat::kPcm24; // FLAC holds at most 24 bits: a 32-bit input goes out at 24 there

    // Page messages save presets, preferences and profiles there.
    const std::string folderProblem = SettingsFolderProblem(folder);
    if (!folderProblem.empty())
      err << "vz2-render: warning: " << folderProblem << "\n";

    files.AnnounceOnInterrupt();
    before.Over();
    AudioWriter writer;
    std::FILE* stream = files.Stage(kOutputFile, error);
    // Known once staged: a file planned aside may be written in place after
    // all (its group or an attribute kept there).
    writer.SetTemporaryFolder(files.TemporaryFolderOf(kOutputFile));
    if (!stream || !writer.Open(stream, outPath, reader.SampleRate(), 2, format, error))
      return fail(error);
    // An output too long for its container is refused before the render
    // when the input's length is known.
    const int64_t tailFrames =
        static_cast<int64_t>(std::llround(std::max(0.0, settings.tailSeconds) * reader.SampleRate()));
    if (reader.ExpectedFrames() >= 0 && !writer.Holds(reader.ExpectedFrames() + tailFrames, error))
    {
      err << "vz2-render: error: " << PrintableName(error) << "\n";
      return 1;
    }

    struct ReaderSource : FrameSource
    {
      AudioReader& r;
      explicit ReaderSource(AudioReader& reader) : r(reader) {}
      int Read(double* interleaved, int frames) override { return r.Read(interleaved, frames); }
      double FractionRead() const override { return r.FractionRead(); }
      std::string Failure() const override { return r.Failure(); }
    } source(reader);
    struct WriterSink : FrameSink
    {
      AudioWriter& w;
      explicit WriterSink(AudioWriter& writer) : w(writer) {}
      bool Write(const double* interleaved, int frames) override { return w.Write(interleaved, frames); }
    } sink(writer);

    // What the page messages saved in the settings folder stays, and the
    // line that ends a failed or stopped run names it: each message is
    // handled and what it changed noted with the ending signals held, so a
    // signal meanwhile ends the run once the message is handled (its save
    // made or failed), its line naming each file saved or removed so far.
    // What a page message did not do is said as it happens, one line each.
    std::optional<SettingsFolderState> settingsBefore;
    if (!settings.pageMessages.empty())
      settingsBefore.emplace(folder);
    settings.deliverPageMessage = [&](size_t, const std::function<void()>& deliver)
    {
      HeldSignals held;
      deliver();
      files.SetOtherFates(SettingsFolderState(folder).ChangesSince(*settingsBefore));
    };
    settings.onRoomPreset = [&](const VirizuZividiz2::PageMessageOutcome& outcome)
    {
      const std::string note = PresetSpeakerNote(outcome);
      if (!note.empty())
        err << "vz2-render: warning: the room preset " << Quoted(settings.roomPreset) << " " << note << "\n";
    };
    settings.onPageMessage = [&](size_t index, const VirizuZividiz2::PageMessageOutcome& outcome)
    {
      const auto& message = settings.pageMessages[index];
      const std::string note = PageMessageNote(message.first, message.second, outcome, folder);
      if (!note.empty())
        err << "vz2-render: warning: --page-message "
            << Echo(std::to_string(message.first) + ":" + message.second) << " " << note << "\n";
    };

    RenderReport report;
    ProgressBar bar(err, errIsTerminal && !line.quiet);
    const StreamInfo info{reader.SampleRate(), reader.Channels(), reader.Frames(), inPath};
    const bool rendered = RenderStream(
        info, source, settings, sink, report, error, [&bar](double f) { bar.Update(f); },
        catalogueOwner.get());
    bar.Finish();
    if (rendered && reader.Frames() < 0)
      sayHowItEnds(reader.FramesRead());
    // A write that failed is the writer's to name, with its cause ("File
    // too large" at the file size limit) or the container's limit.
    if (!rendered)
      return fail(!writer.Failure().empty() ? writer.Failure() : error);
    if (!writer.Finish(error))
      return fail(error);
    // The side files are made whole beside the output, and all of them are
    // put in place together.
    if (settings.wantStateOut &&
        !files.StageBytes(stateOutFile, std::string(report.stateOut.begin(), report.stateOut.end()), error))
      return fail(error);
    if (settings.logPage)
    {
      std::string log;
      for (const std::string& entry : report.pageLog)
        log += entry + "\n";
      if (!files.StageBytes(pageLogFile, log, error))
        return fail(error);
    }
    if (!files.Commit(error))
      return fail(error);

    // Options taken that change nothing heard.
    if (!report.room && !settings.speaker.empty())
      err << "vz2-render: warning: --speaker has no effect with the room off (the speaker's equaliser is "
             "part of the room simulation)\n";
    if (!report.room && settings.roomSize >= 0)
      err << "vz2-render: warning: --room-size has no effect with the room off\n";
    if (report.nonFiniteSamples > 0)
      err << "vz2-render: warning: " << report.nonFiniteSamples << " output samples were not finite\n";
    if (!line.quiet)
    {
      // The output's levels as the file holds them.
      const WrittenLevel& level = writer.Level();
      SignalStats written;
      written.peak = level.peak;
      written.rms =
          level.samples > 0 ? std::sqrt(level.sumOfSquares / static_cast<double>(level.samples)) : 0.0;
      written.energy = level.sumOfSquares / 2.0;
      PrintSummary(out, report, written, info, format, outPath,
                   PastHeaderNote(reader.BandFrames(), reader.FramesPastHeader(), reader.SampleRate()) +
                       WrappedSizeNote(reader.WrappedSizeFrames(), reader.FramesPastWrappedSize(),
                                       reader.SampleRate(), SizeFieldTop()) +
                       ShortSizeNote(reader.ShortSizeFrames(), reader.HeaderFrames(),
                                     reader.FramesPastShortSize(), reader.SampleRate()));
    }
    // Out while the plan lives, so a reader gone (SIGPIPE) ends the run with
    // the line that says each file was written, and so does a summary that
    // could not be written.
    return finishOutput();
  }
  catch (const UsageError& e)
  {
    err << "vz2-render: error: " << PrintableName(e.message) << "\n";
    return 2;
  }
  catch (const std::exception& e)
  {
    return fail(Echo(e.what(), kMaxConsoleLineBytes));
  }
}

int RunRendererOnStandardStreams(const std::vector<std::string>& args)
{
  // Standard output is written and closed by the run, each write checked.
  DescriptorOutput standardOutput(STDOUT_FILENO);
  std::ostream out(&standardOutput);
  LineOutput standardError;
  std::ostream err(&standardError);
  return RunRenderer(args, out, err, isatty(STDERR_FILENO) != 0);
}

} // namespace vzrender
