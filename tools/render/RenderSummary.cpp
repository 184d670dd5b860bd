/*
 * Builds the text the renderer prints after a run: the one-line account of what the plug-in
 * played, the warning for a page message that did not take, a suggested gain for a much quieter
 * output, notes on inputs played past a stated length, and the summary block itself. PrintSummary
 * is the only function here that writes anything; it calls PlayedText and QuieterNote and puts
 * each non-empty note on its own "  note:" line. PageMessageNote switches on the outcome's result
 * and shares its wording with RefusalText, SameProfileNote and PresetSpeakerNote. None of the
 * helpers keep state; each only assembles words from its arguments.
 */
#include "RenderSummary.h"

#include "CliText.h"
#include "MessageTags.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "UserFileNames.h"
#include "UserFileProblem.h"
#include "eqBand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace vzrender
{
namespace
{

// An output this much below the input in power is worth a note: 10 dB.
constexpr double kMuchQuieter = 0.1;
// How far below full scale the note's suggested gain keeps the peak.
constexpr double kNoteHeadroomDb = 1.0;
// "Headphone gain" goes up to 20 dB.
constexpr double kMaxHeadphoneGainDb = 20.0;

// Why a save refused its file before writing anything (or a delete before
// removing anything): "its file '...' is not a regular file", or "its file
// '...' is a link to the input '...'".
std::string RefusalText(const SaveRefusal& refusal)
{
  // A lock refusal has its own wording and is checked first, so its error code is not taken for
  // one of the file cases below.
  if (refusal.lock)
    return SettingsLockRefusalReason(Quoted(refusal.path), refusal.error, refusal.lockWait);
  const std::string file = "its file " + Quoted(refusal.path);
  // The error code picks the wording: ENODEV is said as a file that is not regular, EFBIG as one
  // too long to save over, and any other code falls through to naming what the file reaches.
  if (refusal.error == ENODEV)
    return file + " is not a regular file";
  if (refusal.error == EFBIG)
    return file + " " + TooLongToSaveOverReason(refusal.bytes);
  using Reach = SaveRefusal::Reach;
  // The reach picks the verb, with plain " is " for any reach other than a link or another name,
  // e.g. "its file 'out.wav' is a link to the input 'in.wav'".
  const std::string how = refusal.reach == Reach::kLink        ? " is a link to "
                          : refusal.reach == Reach::kOtherName ? " is another name of "
                                                               : " is ";
  // When the file reached is standard input its path is not quoted; "(standard input)" follows its
  // description instead.
  return file + how + refusal.file.what +
         (refusal.file.standardInput ? std::string(" (standard input)") : " " + Quoted(refusal.file.path));
}

// "a", "a and b", "a, b and c".
std::string AndList(const std::vector<std::string>& items)
{
  std::string text;
  // The separator is chosen per item: none before the first, " and " before the last, ", "
  // otherwise. For {"a","b","c"}: i=0 gives "", i=1 gives ", " (2 < 3), i=2 gives " and " (3 < 3
  // fails), so "a, b and c". One item gives just "a"; none gives the empty text.
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 < items.size() ? ", " : " and ") + items[i];
  return text;
}

// Of a profile saved while other files hold the same profile: its file,
// which is played from now on, and the others, which are left out. Empty
// when no other file holds it.
std::string SameProfileNote(const VirizuZividiz2::PageMessageOutcome& outcome)
{
  const std::vector<std::string>& others = outcome.sameProfileFiles;
  if (others.empty())
    return std::string();
  std::vector<std::string> named;
  for (const std::string& other : others)
    named.push_back(Quoted(other));
  // The verb agrees with the number of other files: one other "also holds this profile and is left
  // out", two or more "also hold this profile and are left out". The saved file is named first as
  // the one played from now on.
  return "in " + Quoted(outcome.savedFile) + ", which is played from now on; " + AndList(named) +
         (others.size() == 1 ? " also holds this profile and is left out"
                             : " also hold this profile and are left out");
}

// Why a save or a delete did not take: its own refusal, or the system's
// words.
std::string RefusalOrDetail(const VirizuZividiz2::PageMessageOutcome& outcome)
{
  // A nonzero refusal error means the save or delete refused on its own terms; with a zero error
  // the outcome's detail text is given as it is.
  return outcome.refusal.error != 0 ? RefusalText(outcome.refusal) : outcome.detail;
}

} // namespace

// Lists, comma-separated and each in double quotes, every shape for which IsCorrectionShape holds,
// in shape number order from 0 up to kNumEqShapes - 1.
std::string PlayedShapesText()
{
  std::string text;
  for (int shape = 0; shape < kNumEqShapes; ++shape)
    if (VirizuZividiz2::IsCorrectionShape(shape))
      text += std::string(text.empty() ? "" : ", ") + "\"" + EqShapeText(shape) + "\"";
  return text;
}

std::string PlayedText(const RenderReport& r)
{
  // Indexed by the room size clamped into 0..2 at the end, so a size below 0 reads as "small" and
  // one above 2 as "large".
  static const char* const kSizes[] = {"small", "medium", "large"};
  // An empty headphone name and the kNoModelName name both count as no profile.
  const bool noProfile = r.headphone.empty() || r.headphone == VirizuZividiz2::kNoModelName;
  const bool bandsOn = !r.correctionBandsOn.empty();
  // The gain plays with or without a profile; a profile's own is said
  // where nothing else of it plays, and one set without a profile always.
  std::string gain;
  // A gain under 0.05 dB in size is left unsaid; one decimal is printed, so 3.0 gives "\"Headphone
  // gain\" 3.0 dB" and -0.04 gives no gain text.
  if (std::fabs(r.headphoneGainDb) >= 0.05)
  {
    std::ostringstream said;
    said << std::fixed << std::setprecision(1) << "\"Headphone gain\" " << r.headphoneGainDb << " dB";
    gain = said.str();
  }
  // Without a profile, the bands a parameter switched on play all the same.
  std::vector<std::string> numbers;
  for (const int band : r.correctionBandsOn)
    numbers.push_back(std::to_string(band));
  // Built even when no band is on; it is only used where bandsOn holds. Bands {0, 3} give "Eq
  // bands 0 and 3", band {2} gives "Eq band 2".
  const std::string bands = (numbers.size() == 1 ? "Eq band " : "Eq bands ") + AndList(numbers);
  std::string text;
  // The cases are tried in order: correction off outranks everything; then nothing at all to hear;
  // then the flat cases, where no band is on or the amount is not above 0 (the negated comparison
  // also takes a NaN amount as flat); last a correction that plays.
  if (!r.headphoneCorrection)
    text = "headphone correction off";
  else if (noProfile && !bandsOn && gain.empty())
    text = "no headphone profile";
  else if (!bandsOn || !(r.correctionAmountPercent > 0.0))
  {
    // Every band plays flat: only the gain can be heard.
    std::ostringstream said;
    // With a profile and no band on, it is said to play with every band off; with bands on, at an
    // amount of 0 %; without a profile and no band on, nothing comes before ": no correction".
    said << (noProfile ? std::string("no headphone profile") + (bandsOn ? ", " + bands : "")
                       : Echo(r.headphone))
         << (bandsOn     ? " at a correction amount of 0 %"
             : noProfile ? ""
                         : " with every band off")
         << ": no correction";
    if (!gain.empty())
      said << " but " << gain;
    text = said.str();
  }
  else
  {
    std::ostringstream said;
    said << (noProfile ? "no headphone profile but " + bands : Echo(r.headphone)) << " correction";
    // Only an amount below 100 is said, in the stream's default format: 50 gives " at 50 %"; 100
    // or more reads as a full correction.
    if (r.correctionAmountPercent < 100.0)
      said << " at " << r.correctionAmountPercent << " %";
    // A profile's gain is said only in the flat case above; without a profile it is named here, as
    // it plays anyway.
    if (noProfile && !gain.empty())
      said << " and " << gain;
    text = said.str();
  }
  text += "; ";
  // With the room off, neither the speaker nor the room size is said.
  if (!r.room)
    return text + "room off";
  text += r.speaker.empty() || r.speaker == VirizuZividiz2::kNoModelName ? std::string("no speaker")
                                                                         : Echo(r.speaker);
  // advancedRoom picks "ray-traced room" over "simple room", e.g. "; Yamaha NS10 in the medium
  // simple room".
  return text + " in the " + kSizes[std::min(std::max(r.roomSize, 0), 2)] +
         (r.advancedRoom ? " ray-traced room" : " simple room");
}

std::string PageMessageNote(int tag, const std::string& text,
                            const VirizuZividiz2::PageMessageOutcome& outcome,
                            const std::string& settingsFolder)
{
  using Result = VirizuZividiz2::PageMessageResult;
  const std::string none = "had no effect: ";
  // Only kSelectSpeaker is described with the speaker list and count; every other tag is described
  // with the headphone list.
  const bool speaker = tag == kSelectSpeaker;
  const int rows =
      speaker ? static_cast<int>(SpeakerNames().size()) : static_cast<int>(HeadphoneNames().size());
  const std::string list = speaker ? "speaker" : "headphone";
  // The indices run from -1 (none) to one below the row count: 12 speakers give "a whole number
  // from -1 (none) to 11; see --list-speakers".
  const std::string rowsText =
      "a whole number from -1 (none) to " + std::to_string(rows - 1) + "; see --list-" + list + "s";
  const std::string presets = Quoted(RoomPresetsFolder(settingsFolder));
  switch (outcome.result)
  {
  // A message that took still gets a note when a loaded preset named a missing speaker or a saved
  // profile is held by other files too; otherwise the empty text says it took.
  case Result::kDone:
  {
    if (outcome.missingSpeaker)
      return "loaded a room preset that " + PresetSpeakerNote(outcome);
    const std::string same = SameProfileNote(outcome);
    // An empty SameProfileNote is returned as it is, so no other file holding the profile means no
    // note.
    return same.empty() ? same : "saved its profile " + same;
  }
  case Result::kSavedAs:
  {
    // "<name> (k)": the name it gave is held by another profile.
    const std::string& saved = outcome.detail;
    // The last " (" splits the number off the saved name, so "Dup (2)" names "Dup" as taken; with
    // no " (" the position is npos and substr keeps the whole name.
    const size_t open = saved.rfind(" (");
    const std::string same = SameProfileNote(outcome);
    return "saved its profile as " + Quoted(saved) + ", as another profile is named " +
           Quoted(saved.substr(0, open)) + " already" + (same.empty() ? same : ", " + same);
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
    // The expected document depends on the tag: a custom headphone profile, the preferences' dark
    // setting, or, for any other tag, a size object with "x" and "y".
    if (tag == kSaveCustomHeadphone)
      return none + "its text is not a custom headphone profile (an object with \"model\", \"preamp\" and up "
                    "to ten \"filters\", its texts UTF-8)";
    if (tag == kUpdatePreferences)
      return none + "its text is not {\"dark\":\"0\"}, {\"dark\":\"1\"} or {\"dark\":\"2\"}";
    return none + "its text is not {\"x\":WIDTH,\"y\":HEIGHT}";
  case Result::kUnusableName:
    // A default headphone's name is refused by length: the detail holds the name, and its byte
    // count is set against kPreferencesTextBytes.
    if (tag == kSetDefaultHeadphone)
      return none + "a default headphone's name has at most " + std::to_string(kPreferencesTextBytes) +
             " bytes; this one has " + std::to_string(outcome.detail.size());
    if (tag == kSaveCustomHeadphone)
      return none + (outcome.detail.empty()
                         ? std::string("the profile's model name is empty")
                         : "the model name " + Quoted(outcome.detail) + " makes no file name");
    // A name of the right size whose file name would be too long (each
    // "/" or control byte takes three bytes there).
    if (!outcome.detail.empty() && outcome.detail.size() <= kMaxPresetNameBytes &&
        IsValidUtf8(outcome.detail))
      return none + "the room preset name " + Quoted(outcome.detail) + " makes no file name";
    // Otherwise the preset name is empty, longer than kMaxPresetNameBytes or not UTF-8; its byte
    // count is given, with " and is not UTF-8" added when it is not.
    return none + "a room preset's name has 1 to " + std::to_string(kMaxPresetNameBytes) +
           " bytes of UTF-8; this one has " + std::to_string(outcome.detail.size()) +
           (IsValidUtf8(outcome.detail) ? "" : " and is not UTF-8");
  case Result::kNoSuchPreset:
    return none + "there is no room preset " + Quoted(outcome.detail) + " in " + presets;
  case Result::kUnreadablePreset:
    return none + "the file of the room preset " + Quoted(outcome.detail) + " in " + presets +
           " holds no room preset";
  case Result::kPresetNotRead:
    return none + "cannot read the room preset " + Quoted(outcome.detail) + " from its file " +
           Quoted(outcome.problem.path) + ": " + outcome.problem.reason;
  case Result::kNoSuchHeadphone:
    return none + "there is no headphone " + Quoted(outcome.detail) + " (see --list-headphones)";
  case Result::kNotSaved:
  {
    const std::string why = RefusalOrDetail(outcome);
    // The folder named follows the tag: the presets folder for a room preset, the settings folder
    // for a custom profile, and the settings folder as preferences for any other tag.
    if (tag == kSaveRoomPreset)
      return none + "the room preset could not be saved in " + presets + ": " + why;
    if (tag == kSaveCustomHeadphone)
      return none + "the profile could not be saved in " + Quoted(settingsFolder) + ": " + why;
    return none + "the preferences could not be saved in " + Quoted(settingsFolder) + ": " + why;
  }
  case Result::kNotRemoved:
    return none + "the room preset could not be removed from " + presets + ": " + RefusalOrDetail(outcome);
  case Result::kNameTaken:
    // Names the base name and its numbered forms from " (2)" to " (9)" as all held by other
    // profiles, e.g. "Dup", "Dup (2)" to "Dup (9)".
    return none + "the profile was not saved: " + Quoted(outcome.detail) + " and " +
           Quoted(outcome.detail + " (2)") + " to " + Quoted(outcome.detail + " (9)") +
           " all name other profiles";
  case Result::kFileInTheWay:
    return none + "the profile was not saved: its file name is taken by " + Quoted(outcome.detail) +
           ", which holds another profile or cannot be read and is left as it is";
  case Result::kFailed:
    return none + Echo(outcome.detail);
  }
  // A result outside the cases above gives the empty text, the same as a message that took.
  return std::string();
}

std::string PresetSpeakerNote(const VirizuZividiz2::PageMessageOutcome& outcome)
{
  // Empty when the load named no missing speaker; a kept speaker that is empty or kNoModelName is
  // said as "none".
  if (!outcome.missingSpeaker)
    return std::string();
  const std::string& kept = outcome.keptSpeaker;
  return "names the speaker " + Quoted(*outcome.missingSpeaker) +
         ", which is not here (see --list-speakers); the speaker was left as it was: " +
         (kept.empty() || kept == VirizuZividiz2::kNoModelName ? std::string("none") : Quoted(kept));
}

std::string QuieterNote(const RenderReport& report, const SignalStats& written)
{
  const double inPower = report.input.energy, outPower = written.energy;
  // A note only when the input has power and the output has less than a tenth of it; the negated
  // test also leaves it out when either value is NaN. Input 1.0 and output 0.05 give a note;
  // output 0.2 gives none.
  if (!(inPower > 0.0 && outPower < inPower * kMuchQuieter))
    return std::string();
  std::ostringstream note;
  note << std::fixed << std::setprecision(1);
  // The power ratio in dB: input 1.0 and output 0.05 give 10·log10(20) ≈ 13.0 dB. A silent output
  // is printed as 999.0 dB quieter.
  const double quieterDb = outPower > 0.0 ? 10.0 * std::log10(inPower / outPower) : 999.0;
  note << "the output is " << quieterDb << " dB quieter than the input";
  // With correction off no gain is suggested, and without a positive peak there is no level to
  // keep below full scale.
  if (!report.headphoneCorrection || !(written.peak > 0.0))
    return note.str();
  // The gain scales the whole output, so the peak moves with it dB for dB.
  const double peakDb = 20.0 * std::log10(written.peak);
  const double gainDb = report.headphoneGainDb;
  // The raise is the quieter gap, capped so the peak ends 1 dB below full scale. Peak 0.5 is about
  // -6.02 dBFS, so the cap is -1 + 6.02 = 5.02; with a 13.0 dB gap the wanted raise is 5.02 dB.
  const double wantedDb = std::min(quieterDb, -kNoteHeadroomDb - peakDb);
  // Rounded down to a tenth of a dB and held at most 20 dB. With the gain at -6.4: -6.4 + 5.02 =
  // -1.38, floor(-13.8) / 10 = -1.4.
  const double suggestedDb = std::min(kMaxHeadphoneGainDb, std::floor((gainDb + wantedDb) * 10.0) / 10.0);
  note << "; \"Headphone gain\" is " << gainDb << " dB";
  // A raise under 0.1 dB counts as none, including a suggestion below the current gain when the
  // peak is already near full scale.
  if (suggestedDb - gainDb < 0.1)
    return note.str() + " and the peak, at " + DbText(written.peak) + ", leaves no room to raise it";
  // Continuing the example: "Headphone gain=-1.4" makes up 5.0 dB with the peak at -6.02 + 5.0 ≈
  // -1.0 dBFS.
  note << ": --param \"Headphone gain=" << suggestedDb << "\" makes up " << suggestedDb - gainDb
       << " dB with the peak at " << peakDb + suggestedDb - gainDb << " dBFS";
  return note.str();
}

std::string PastHeaderNote(int64_t bandFrames, int64_t pastFrames, int sampleRateHz)
{
  // A negative header length or no frames played past it gives the empty text.
  if (bandFrames < 0 || pastFrames <= 0)
    return std::string();
  return "played " + FramesText(pastFrames, sampleRateHz) + " past the " +
         FramesText(bandFrames, sampleRateHz) +
         " the input's header gives: that length is one tools write into a pipe, and the header does not "
         "confirm it";
}

std::string WrappedSizeNote(int64_t sizeFrames, int64_t pastFrames, int sampleRateHz, uint64_t topBytes)
{
  // A negative size in frames or no frames played past it gives the empty text.
  if (sizeFrames < 0 || pastFrames <= 0)
    return std::string();
  return "played " + FramesText(pastFrames, sampleRateHz) + " past the " +
         FramesText(sizeFrames, sampleRateHz) +
         " the size of the input's samples gives: that size wrapped past " + ByteSizeText(topBytes);
}

std::string ShortSizeNote(int64_t sizeFrames, int64_t countFrames, int64_t pastFrames, int sampleRateHz)
{
  // Same empty cases as the other length notes: a negative size or nothing played past it.
  if (sizeFrames < 0 || pastFrames <= 0)
    return std::string();
  return "played " + FramesText(pastFrames, sampleRateHz) + " past the " +
         FramesText(sizeFrames, sampleRateHz) +
         " the size of the input's \"SSND\" chunk gives: its \"COMM\" chunk's frame count and its FORM size "
         "agree on " +
         FramesText(countFrames, sampleRateHz);
}

void PrintSummary(std::ostream& out, const RenderReport& report, const SignalStats& written,
                  const StreamInfo& info, SampleFormat format, const std::string& outPath,
                  const std::string& inputNote)
{
  // Two decimals for the seconds; precision changes further down, and these format settings stay
  // on `out` after the call.
  out << std::fixed << std::setprecision(2);
  // A channel count of 1 is said as mono; any other count is said as stereo.
  out << "rendered " << report.audioSeconds << " s at " << info.sampleRateHz << " Hz ("
      << (info.channels == 1 ? "mono" : "stereo") << " in, stereo out, " << SampleFormatDescription(format)
      << ")\n";
  out << "  input:  peak " << DbText(report.input.peak) << ", RMS " << DbText(report.input.rms) << "\n";
  out << "  output: peak " << DbText(written.peak) << ", RMS " << DbText(written.rms) << "\n";
  out << "  played: " << PlayedText(report) << "\n";
  if (!report.roomPreset.empty())
    out << "  room preset: " << Echo(report.roomPreset)
        << (report.roomPresetIsDefault ? " (the default in the preferences)" : "") << "\n";
  if (!inputNote.empty())
    out << "  note: " << inputNote << "\n";
  // The quieter note follows the input's note, each on its own line.
  const std::string quieter = QuieterNote(report, written);
  if (!quieter.empty())
    out << "  note: " << quieter << "\n";
  // One decimal for the real-time factor, then back to two for the wall-clock seconds.
  out << std::fixed << std::setprecision(1) << "  speed:  " << report.realTimeFactor << "x real time ("
      << std::setprecision(2) << report.wallSeconds << " s)\n";
  // --bits float only where the output's container holds it.
  if (report.output.peak > 1.0 && format != SampleFormat::kFloat32)
    out << "  note: the output peaks above full scale and was clipped; lower \"Headphone gain\""
        << (ContainerHolds(outPath, SampleFormat::kFloat32) ? " or use --bits float" : "") << "\n";
  // Samples beyond the float range are counted only for float output; a count of 1 takes the
  // singular wording.
  if (report.beyondFloatSamples > 0 && format == SampleFormat::kFloat32)
    out << "  note: " << report.beyondFloatSamples
        << (report.beyondFloatSamples == 1 ? " output sample lay beyond the 32-bit float range and was"
                                           : " output samples lay beyond the 32-bit float range and were")
        << " clipped to the largest float\n";
  out << "  wrote " << Echo(outPath, kMaxConsoleLineBytes) << "\n";
}

} // namespace vzrender
