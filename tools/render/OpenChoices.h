#pragma once
// --open-choices: which of the models and the room a command line leaves to
// a caller that adds options of its own (scripts/demo adds a headphone, a
// speaker, the ray-traced room and its size, and only where nothing the user
// gave sets them).
#include "RenderOptions.h"

#include <iosfwd>
#include <string>

namespace vzrender
{

// Answers --open-choices for `line` with the settings folder `folder` in
// force. Of --headphone, --speaker, --room and --room-size, in that order,
// it prints on `out`, one a line, those left open: each one not given; none
// with a --state-in (the state holds the whole session); none of the room
// side (--speaker, --room, --room-size) with a --room-preset or a default
// room preset in the preferences; no --headphone with a default headphone
// there; no --speaker and no --room-size with the room switched off in the
// end, which hears nothing of them: by the last --param that sets "Enable
// room simulation", or, with none, by --room off. The --param texts are read
// by the parameters' own rules (a plug-in instance, made only when there are
// any), preferences.json as the plug-in reads it (one that cannot be read
// chooses nothing). Renders nothing, writes no file and delivers no page
// message. Throws UsageError for a --param a render would refuse.
void PrintOpenChoices(const CommandLine& line, const std::string& folder, std::ostream& out);

} // namespace vzrender
