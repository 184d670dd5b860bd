#pragma once
// What the renderer tells about a run: the summary of what was rendered
// and played, the note on an output much quieter than its input, and the
// warning on a page message that had no effect.
#include "AudioFile.h"
#include "RenderJob.h"
#include "VirizuZividiz2.h"

#include <ostream>
#include <string>

namespace vzrender
{

// The shapes a correction band plays, by their texts: "\"Bell\", ...".
std::string PlayedShapesText();

// What the plug-in played: "Sennheiser HD 600 correction; Yamaha NS10 in
// the medium ray-traced room". A correction "at 50 %" below the full
// "Headphone correction amount"; none, and the "Headphone gain" where it is
// not 0 dB, where no band plays ("Sennheiser HD 600 at a correction amount
// of 0 %: no correction but "Headphone gain" -6.4 dB", "Custom Dup with
// every band off: no correction"). Without a profile, the bands switched on
// and the gain, which play all the same ("no headphone profile but Eq band 0
// correction and "Headphone gain" 3.0 dB", "no headphone profile: no
// correction but "Headphone gain" 3.0 dB").
std::string PlayedText(const RenderReport& report);

// A note on an output (`written`: the levels the file holds) much quieter
// (10 dB) than its input: the current "Headphone gain" and the one that
// makes up for it as far as the peak allows, kept 1 dB below full scale and
// within the parameter's range. Empty when the output is not much quieter.
std::string QuieterNote(const RenderReport& report, const SignalStats& written);

// The rest of a warning line about a page message that did not do what it
// asked ("had no effect: ..."; for a room preset loaded without the speaker
// it names, "loaded a room preset that names ..."), or the empty text when
// it did.
std::string PageMessageNote(int tag, const std::string& text,
                            const VirizuZividiz2::PageMessageOutcome& outcome,
                            const std::string& settingsFolder);

// For a room preset loaded without the speaker it names (`outcome` of its
// load): "names the speaker 'X', which is not here (see --list-speakers);
// the speaker was left as it was: 'Y'" ("none" for no speaker), or the
// empty text when it named none such.
std::string PresetSpeakerNote(const VirizuZividiz2::PageMessageOutcome& outcome);

// A note on an input played past the length its header gives (`bandFrames`,
// a placeholder's size a tool writing into a pipe may have written):
// `pastFrames` more were played. Empty when none were.
std::string PastHeaderNote(int64_t bandFrames, int64_t pastFrames, int sampleRateHz);

// A note on an input whose samples' size wrapped past the top of its
// field (`topBytes`, 4 GiB): `pastFrames` were played past the
// `sizeFrames` it gives. Empty when none were.
std::string WrappedSizeNote(int64_t sizeFrames, int64_t pastFrames, int sampleRateHz, uint64_t topBytes);

// A note on an AIFF whose "SSND" size gives `sizeFrames`, fewer than the
// `countFrames` its "COMM" count and its FORM size agree on: `pastFrames`
// were played past the size. Empty when none were.
std::string ShortSizeNote(int64_t sizeFrames, int64_t countFrames, int64_t pastFrames, int sampleRateHz);

// The summary on standard output: levels, what was played (and the room
// preset its room settings came from), notes (`inputNote` too, when not
// empty), speed, and the file written. The output's levels are `written`'s,
// what the file holds (after rounding, clipping, holding to the float
// range); its clipping is the render's.
void PrintSummary(std::ostream& out, const RenderReport& report, const SignalStats& written,
                  const StreamInfo& info, SampleFormat format, const std::string& outPath,
                  const std::string& inputNote = std::string());

} // namespace vzrender
